#pragma once

#include "tunnel/tunnelhandle.h"
#include "tunnel/tunnelstate.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace vantrel {

// A tunnel registration as the hub records it (the payload of UM_TUNNEL_REGISTERED).
struct TunnelRegistration
{
    QString peerName;
    std::uint32_t peerAddress = 0; // host order
    QByteArray nickName;
    TunnelState state = TunnelState::Dropped; // Open or Dropped
    std::unique_ptr<TunnelHandle> tunnel;     // set only when open
};

} // namespace vantrel
