#pragma once

#include "core/programcore.h"

#include <QString>

namespace vantrel::initerrortexts {

// The words of a failed start-up, the same in the main window's message box and on the
// standard error of a copy without a display.
inline QString Caption()
{
    return QStringLiteral("Init Error!");
}

inline QString Of(ProgramCore::InitResult result)
{
    switch (result) {
    case ProgramCore::InitResult::SslInitFailed:
        return QStringLiteral("Unable to initialize SSL Lib");
    case ProgramCore::InitResult::ZipInitFailed:
        return QStringLiteral("Unable to initialize Zip DLL");
    case ProgramCore::InitResult::Ok:
        break;
    }
    return {};
}

} // namespace vantrel::initerrortexts
