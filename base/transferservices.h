#pragma once

#include "base/hubmessages.h"
#include "base/programfolder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

class DynDnsBook;
class RateCounters;
class RecentHosts;
class ResumeCache;
class SoundPlayer;
class TlsSession;
class ArchiveUnpacker;
class ZipBridgeLoader;

// One open tunnel a send can go through: its row, and "host (nick)" as the send window lists it.
// Two users of one computer each open their own, so the row, not the host, says which.
struct TunnelChoice
{
    std::uint64_t id = 0;
    QString text;
};

// What one running copy lends each of its transfers. Everything here outlives the transfers.
struct TransferServices
{
    ProgramFolder folder;
    RateCounters* counters = nullptr;
    SoundPlayer* sounds = nullptr;
    ZipBridgeLoader* zip = nullptr;            // send side: compression
    const ArchiveUnpacker* unpacker = nullptr; // receive side: unpacking
    ResumeCache* resumes = nullptr;            // receive side
    RecentHosts* recentHosts = nullptr;        // send side
    DynDnsBook* book = nullptr;                // send side
    HubInbox* hub = nullptr;                   // takes the transfers' closing and resume-list news
    std::function<QByteArray()> ownNickName;   // the NickName setting now (UTF-8)
    std::function<int()> ownServerPort;        // the port the listener took at start
    // Takes the session of the open Incoming tunnel `tunnelId` from `host` (tunnel send), or
    // with id 0 the newest one from `host`; none when there is no such tunnel. Called on the
    // UI thread.
    std::function<std::unique_ptr<TlsSession>(const QString& host, std::uint64_t tunnelId)>
        takeTunnel;
};

} // namespace vantrel
