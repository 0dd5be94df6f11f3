#pragma once

#include "net/wirerecords.h"
#include "tunnel/incomingpolicy.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

// A connection the incoming policy turned away, as the hub tells its front doors.
struct DroppedConnection
{
    QString peerName;
    QString address; // dotted
    QByteArray nickName;
    PolicyMode policy = PolicyMode::AcceptAll; // the mode in force when it was dropped
    std::optional<RequestHeader> request;      // absent for a tunnel registration
};

} // namespace vantrel
