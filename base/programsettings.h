#pragma once

#include "base/nickname.h"
#include "base/serverport.h"

#include <QString>

#include <optional>

namespace vantrel {

// The general settings as the Options page holds them (its live copies), with Load and
// Save over the store. Texts are kept as typed; the numeric views apply the defaults.
struct Settings
{
    // Field texts, at most 31 characters each.
    QString nickName = AnonymousNickName;
    QString serverPortText = QString::number(DefaultServerPort);
    bool autoUpdateCheck = true;
    bool startWithDesktop = false;
    QString programFolder; // SProgramPath, written only by the installation

    // The field's text as a port number: the default port when it is not a decimal number.
    int ServerPort() const;
    // The nickname to send: "Anonymous" when the field is empty.
    QString EffectiveNickName() const;
};

// A port is one to five decimal digits naming 1..65535; blanks around it are tolerated.
// Anything else (signs, letters, 0, out of range) is not a usable port.
std::optional<int> ParsePortText(const QString& text);

} // namespace vantrel
