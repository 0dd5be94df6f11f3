#pragma once

#include "base/programfolder.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "net/workerthread.h"
#include "send/sendmessages.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace vantrel {

class ClientContext;
class DynDnsBook;
class RecentHosts;
struct SendCounters;

// Connects (directly, or over a session taken from a tunnel), writes the transfer request
// and reads the reply. Reports through notices posted to the transfer; the notice of
// acceptance hands the session over for the data phase.
class ConnectWorker
{
public:
    struct Request
    {
        // Direct send: the typed host text and the trust list. Tunnel send: the session and
        // the tunnel's host text.
        QString hostText;
        std::unique_ptr<TlsSession> tunnelSession;
        QString trustListFile;
        // Where the authority that answered for each host is remembered; empty: not checked.
        ProgramFolder folder;
        QByteArray nickName;
        QByteArray fileName;
        QByteArray comment;
        std::uint32_t dirCount = 0;
        std::uint32_t fileCount = 0;
        std::uint32_t totalSize = 0;
        std::int32_t senderPort = 0;
        std::int32_t rawFlag = RawFlagArchive;
        // How long the receiver may take over the TLS handshake (the answer to the request
        // has no bound: a person may be deciding).
        std::chrono::milliseconds handshakeBound = SecureChannel::HandshakeBound;
    };

    ConnectWorker(SendWorkerInbox* transfer, std::uint64_t run, Request request,
                  SendCounters& shared, RecentHosts* recent, DynDnsBook* book);
    ~ConnectWorker(); // stops and joins
    ConnectWorker(const ConnectWorker&) = delete;
    ConnectWorker& operator=(const ConnectWorker&) = delete;

    void Start();
    // Cuts a blocked lookup, connect, handshake or read short; no further notices.
    void RequestStop();
    void Join();

private:
    void Run();
    bool Connect(); // direct send: resolve, dynamic DNS check, handshake
    void Exchange();
    void Post(SendNotice notice);
    void Status(SendNotice::Status status, const QString& subject = QString());
    void Failure(SendNotice::Status status, const QString& subject = QString());
    void EndSession();

    SendWorkerInbox* m_transfer;
    std::uint64_t m_run;
    Request m_request;
    SendCounters& m_shared;
    bool m_direct;
    RecentHosts* m_recent;
    DynDnsBook* m_book;
    std::unique_ptr<ClientContext> m_context; // outlives the session made from it
    std::unique_ptr<TlsSession> m_session;
    QString m_host;     // host name used (direct) or the tunnel's host text
    QString m_peerText; // dotted address (direct) or the tunnel's host text
    std::uint16_t m_port = 0;
    QByteArray m_presentedCertificate; // an untrusted receiver's certificate
    QByteArray m_presentedAuthority;   // and its authority, when it presented one
    QByteArray m_verifiedAuthority;    // on success, the trusted authority that vouched for it
    QByteArray m_changedAuthority;     // it, when another one answered for the host before
    QString m_rememberedFingerprint;   // that other one
    WorkerThread m_worker;
};

} // namespace vantrel
