#pragma once

#include "base/rowref.h"
#include "base/runcounter.h"
#include "base/soundplayer.h"
#include "base/transferlistmodel.h"
#include "base/transferservices.h"
#include "net/securechannel.h"
#include "net/wirerecords.h"
#include "send/sendcounters.h"
#include "send/sendfacts.h"
#include "send/sendinputs.h"
#include "send/sendmessages.h"
#include "send/sendoutcome.h"
#include "send/sendprogress.h"
#include "send/sendstatusfact.h"
#include "stats/transferprogress.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

class CompressWorker;
class ConnectWorker;
class DataWorker;
class TlsSession;

// One outgoing transfer of one file or directory tree, from the hand-off of its path until
// its window closes. Lives on the UI thread; its workers (compression, connect-and-request,
// data) report by handing messages to it, and share only the counters of SendCounters and the
// compression progress. It publishes where it stands as typed values (outcome, facts,
// progress) and words nothing of its window: the window's presenter does.
class SendTransfer : public QObject, public SendWorkerInbox, public Accepts<send::ArchiveFinished>
{
    Q_OBJECT
public:
    using State = SendState;

    static constexpr int CompressInterval = 200;  // ms
    static constexpr int ProgressInterval = 2000; // ms
    // How long the receiver may keep the session open after the last byte before the send
    // ends as unconfirmed.
    static constexpr std::chrono::milliseconds ReceiptBound{30000};

    SendTransfer(const TransferServices& services, const QString& sourcePath, RowRef row,
                 QObject* parent = nullptr);
    ~SendTransfer() override; // stops and joins whatever still runs

    // The start of the transfer when the window is first shown: examines the path, fills the
    // row and starts compressing. Later calls do nothing.
    void FirstShow();
    // The compression toggle: only for a file, and only before the first SEND.
    void SetCompression(bool on);
    // SEND: a direct send to inputs.hostText, or a tunnel send through inputs.tunnelText.
    void Send(const SendInputs& inputs);
    // CompressTimer (every 200 ms): waits for the archive after acceptance, then starts the data
    // phase.
    void CompressTick();
    // ProgTimer (every 2000 ms): data text, speed, time left, row progress.
    void ProgressTick();
    // The Abort buttons (and Escape): marks the row, then closes.
    void Abort();
    // The trust panel's answers. Trusting adds the receiver's authority to the trust list and
    // sends again as SEND would; declining changes nothing and goes back to the request.
    void TrustReceiver();
    void DeclineTrust();
    // What an untrusted receiver presented at the last attempt (PEM; empty otherwise).
    const QByteArray& presentedCertificate() const { return m_facts.presentedCertificate; }
    const QByteArray& presentedAuthority() const { return m_facts.presentedAuthority; }
    // "Send Again" on the completion, error or refusal panel.
    void SendAgain();
    // Ends everything without waiting for the peer, deletes the archive and tells the hub.
    void Close();
    // Kb/sec (1024-byte units), 0 = none; takes effect at once, also during the data phase.
    void SetBandLimit(std::uint32_t kbPerSecond);
    std::uint32_t bandLimit() const;
    // "Clear List" of the host field.
    void ClearRecentHosts();
    // The answer to dynDnsDetected: Yes adds the host to the dynamic DNS book.
    void AnswerDynDns(bool yes, const QString& host, const QString& address);

    State state() const { return m_outcome.state; }
    const SendOutcome& outcome() const { return m_outcome; }
    // True once the send has ended, or has stopped while preparing at a failure that waits
    // for the user (the path could not be read): nothing more happens unless asked.
    bool Settled() const { return IsSettled(m_outcome); }
    // What the transfer has found out and what was chosen for it (see factsChanged).
    SendFacts facts() const;
    // The figures of the current attempt (see progressed).
    const SendProgress& progress() const { return m_figures; }
    // The host drop-down's entries, loaded at creation.
    const QStringList& recentHosts() const { return m_recentHosts; }
    RowRef row() const { return m_row; }
    const QString& sourcePath() const { return m_sourcePath; }
    bool isDirectory() const { return m_facts.isDirectory; }
    std::uint32_t dirCount() const { return m_facts.dirCount; }
    std::uint32_t fileCount() const { return m_facts.fileCount; }
    std::uint32_t totalSize() const { return m_totalSize; }
    // The archive being (or last) written; empty when there is none.
    const QString& archivePath() const { return m_archivePath; }
    // The stream position the data worker has reached.
    std::uint32_t sentBytes() const;

    // The millisecond tick source of the progress arithmetic and of the data worker's
    // band-limit windows, which calls it from its own thread (tests supply their own).
    void SetClock(std::function<std::uint32_t()> clock);
    // The wait for the receiver's confirmation after the last byte (tests shorten it).
    void SetReceiptBound(std::chrono::milliseconds bound) { m_receiptBound = bound; }
    // The bound of the receiver's part of the TLS handshake (tests shorten it).
    void SetHandshakeBound(std::chrono::milliseconds bound) { m_handshakeBound = bound; }

signals:
    // Each change of state, and each failure a preparing send stops at (a missing path just
    // before the close), with the outcome as it stands after it.
    void stateChanged(const vantrel::SendOutcome& outcome);
    // Each time the send settles (see Settled()): an attempt ended, a failure waits for the
    // user, or the transfer closed. Slots must not close or delete the transfer directly.
    void ended(const vantrel::SendOutcome& outcome);
    // What facts() returns may have changed: the source examined, the compression choice, the
    // status line's report, the trust question, who accepted, or the end of the connect step.
    void factsChanged();
    // The figures moved: the archive grew, the data phase started, a progress tick, the last
    // byte left, or a fresh attempt began.
    void progressed(const vantrel::SendProgress& progress);
    // The typed host looks like a dynamic DNS name: ask, then call AnswerDynDns.
    void dynDnsDetected(const QString& host, const QString& address);
    // The tunnel choices may have changed ("Tunnel Closed", "Send Again").
    void refreshTunnelChoices();
    void closed();

private:
    // The hand-overs, on the UI thread. The workers' are dropped when their attempt is no
    // longer the current one (a later SEND, or the close).
    void Take(SendNotice notice) override;
    void Take(send::UM_SEND_REFUSED message) override;
    void Take(send::UM_SEND_BROKEN message) override;
    void Take(send::UM_SEND_COMPLETED message) override;
    void Take(send::UM_SEND_RECEIPT message) override;
    void Take(send::UM_DYNDNS_DETECTED message) override;
    void Take(send::ArchiveFinished) override;

    bool ExamineSource();
    void RefuseSource(SendReason reason);
    void StartCompression();
    void StopCompression();
    void OnRefused();
    void OnBroken();
    void OnCompleted();
    void OnReceipt(send::Receipt receipt);
    // The receipt settles a completed send: a new reason, announced as an ending.
    void Settle(SendReason reason);
    void StartDataPhase();
    void FailBeforeData(SendReason reason);
    void OfferTrust(const QByteArray& certificate, const QByteArray& authority);
    // A receiver answered: whose computer the trusted authority it was verified by is (when
    // there is one).
    void RecordSighting(const QByteArray& authority, const QString& nick, const QString& host);
    // The one way the state changes: records it with the reason and announces both.
    void SetState(State next, SendReason reason);
    void SetState(State next) { SetState(next, m_outcome.reason); }
    void StopWorkers();
    void SetStatus(const SendStatusFact& status);
    // A failure the transfer found itself, for the status line.
    SendStatusFact Found(SendReason reason) const;
    void Play(Sound sound);
    void SetRow(TransferListModel::Column column, const QString& text);
    void Changed();

    TransferServices m_services;
    RowRef m_row;
    QString m_sourcePath;
    QByteArray m_ownNickName;
    QByteArray m_baseName;
    QStringList m_recentHosts;
    std::uint32_t m_totalSize = 0;

    SendOutcome m_outcome;
    SendFacts m_facts; // but connectRunning, which facts() reads from m_connect
    SendProgress m_figures;

    std::unique_ptr<CompressWorker> m_compress;
    QString m_archivePath;
    std::unique_ptr<ConnectWorker> m_connect;
    std::unique_ptr<TlsSession> m_session; // between acceptance and the data phase
    std::unique_ptr<DataWorker> m_data;
    RunCounter m_attempts; // one run per SEND

    SendInputs m_lastInputs; // of the last SEND, for a send again after trusting
    QString m_hostText;      // the accepted host
    std::int32_t m_rawFlag = RawFlagArchive;
    std::uint32_t m_resumeOffset = 0;
    std::uint32_t m_streamBytes = 0;
    SendCounters m_counters;
    TransferProgress m_progress;
    QString m_dataSource; // what the data worker streams: the file, or the archive
    std::function<std::uint32_t()> m_clock;
    std::chrono::milliseconds m_receiptBound = ReceiptBound;
    std::chrono::milliseconds m_handshakeBound = SecureChannel::HandshakeBound;

    QTimer m_compressTimer;
    QTimer m_progressTimer;
};

} // namespace vantrel
