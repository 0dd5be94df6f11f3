#pragma once

#include "base/statuskind.h"
#include "send/sendnotice.h"
#include "send/sendoutcome.h"

#include <QString>

#include <variant>

namespace vantrel {

// What the status line of a send reports, kept as the facts it is worded from
// (SendStatusTexts::Of): the engine holds no display text, and every front words it alike.
struct SendStatusFact
{
    // Nothing reported yet, a worker's status, or a failure the transfer found itself.
    std::variant<std::monostate, SendNotice::Status, SendReason> what;
    // A worker's status: what a connect status names. A folder that cannot be read: the entry
    // that cannot, relative to the folder (empty for the folder itself).
    QString subject;
    QString source;      // what the data worker streams: the file, or the archive
    bool folder = false; // the source is a folder
    StatusKind kind = StatusKind::Work;
};

} // namespace vantrel
