// SendTransfer, continued: the workers' events, the two ticks and the data phase.
#include "send/sendtransfer.h"

#include "base/peertext.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "send/compressworker.h"
#include "send/connectworker.h"
#include "send/dataworker.h"
#include "send/sendnotice.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>

namespace vantrel {

void SendTransfer::Take(send::ArchiveFinished)
{
    if (state() == State::WaitingForArchive)
        CompressTick();
}

void SendTransfer::Take(send::UM_SEND_REFUSED message)
{
    if (!m_attempts.IsStale(message))
        OnRefused();
}

void SendTransfer::Take(send::UM_SEND_BROKEN message)
{
    if (!m_attempts.IsStale(message))
        OnBroken();
}

void SendTransfer::Take(send::UM_SEND_COMPLETED message)
{
    if (!m_attempts.IsStale(message))
        OnCompleted();
}

void SendTransfer::Take(send::UM_SEND_RECEIPT message)
{
    if (!m_attempts.IsStale(message) && state() == State::Completed)
        OnReceipt(message.receipt);
}

void SendTransfer::Take(send::UM_DYNDNS_DETECTED message)
{
    if (!m_attempts.IsStale(message))
        emit dynDnsDetected(message.hostText, message.address);
}

void SendTransfer::Take(SendNotice notice)
{
    if (m_attempts.IsStale(notice))
        return; // from an attempt that has been given up, or a closed transfer
    const QString nick = PeerText(notice.nickName);
    switch (notice.kind) {
    case SendNotice::Kind::Status: {
        SendStatusFact status;
        status.what = notice.status;
        status.subject = notice.subject;
        status.source = m_dataSource;
        status.kind = notice.statusKind;
        SetStatus(status);
        // Announced with the change of state that follows the failure.
        if (const SendReason reason = ReasonOf(notice.status); reason != SendReason::None)
            m_outcome.reason = reason;
        if (notice.sound)
            Play(*notice.sound);
        break;
    }
    case SendNotice::Kind::ConnectFailed:
        if (m_connect)
            m_connect->Join();
        m_connect.reset();
        if (!notice.presentedCertificate.isEmpty())
            OfferTrust(notice.presentedCertificate, notice.presentedAuthority);
        if (!notice.changedAuthority.isEmpty()) {
            m_facts.changedAuthority = notice.changedAuthority;
            m_facts.rememberedFingerprint = notice.rememberedFingerprint;
            m_facts.changedHost = notice.hostText;
            m_facts.changedPort = notice.port;
            m_facts.trustQuestion = true;
        }
        SetState(State::Preparing);
        break;
    case SendNotice::Kind::Refused:
        SetRow(TransferListModel::Host, notice.hostText);
        SetRow(TransferListModel::Status, tr("Refused"));
        SetRow(TransferListModel::NickName, nick);
        m_outcome.hostText = notice.hostText;
        m_outcome.peerNickName = nick;
        m_outcome.refusalComment = PeerText(notice.comment);
        RecordSighting(notice.verifiedAuthority, nick, notice.hostText);
        SetState(State::Refused, SendReason::Refused);
        break;
    case SendNotice::Kind::Accepted:
        m_session = std::move(notice.session);
        m_resumeOffset = notice.resumeOffset;
        m_hostText = notice.hostText;
        m_facts.acceptedBy = nick;
        SetRow(TransferListModel::Host, notice.hostText);
        m_row.SetIcon(TransferListModel::IconCompressing);
        SetRow(TransferListModel::Status, tr("Compressing data..."));
        SetRow(TransferListModel::NickName, nick);
        m_outcome.hostText = notice.hostText;
        m_outcome.peerNickName = nick;
        RecordSighting(notice.verifiedAuthority, nick, notice.hostText);
        SetState(State::WaitingForArchive);
        m_compressTimer.start();
        break;
    }
    Changed();
    // An archive that is already complete (or no compression) starts the data phase now.
    if (notice.kind == SendNotice::Kind::Accepted && state() == State::WaitingForArchive)
        CompressTick();
}

// The connect worker has told all of the refusal (the status line, the sound) and paused, so
// that a minimised window has a moment to come back before it shows the refusal.
void SendTransfer::OnRefused()
{
    if (m_connect)
        m_connect->Join();
    m_connect.reset();
    Changed();
}

void SendTransfer::OnBroken()
{
    m_compressTimer.stop();
    m_progressTimer.stop();
    m_connect.reset();
    m_data.reset();
    m_session.reset();
    SetRow(TransferListModel::Status, tr("Connection error"));
    SetRow(TransferListModel::Speed, QStringLiteral("-"));
    SetRow(TransferListModel::Progress, QStringLiteral("-"));
    m_row.SetIcon(TransferListModel::IconWaiting);
    SetState(State::Broken);
    Changed();
}

// The last byte has left; the data worker goes on waiting for the receiver's answer.
void SendTransfer::OnCompleted()
{
    m_progressTimer.stop();
    m_figures.position = m_figures.maximum;
    m_connect.reset();
    SetRow(TransferListModel::Status, tr("Completed"));
    SetRow(TransferListModel::Speed, QStringLiteral("-"));
    SetRow(TransferListModel::Progress, QStringLiteral("-"));
    m_row.SetIcon(TransferListModel::IconSendCompleted);
    SetState(State::Completed, SendReason::None); // settled by the receipt
    emit progressed(m_figures);
    Changed();
}

void SendTransfer::OnReceipt(send::Receipt receipt)
{
    if (m_data)
        m_data->Join(); // it handed the receipt over as its last act
    m_data.reset();
    switch (receipt) {
    case send::Receipt::Confirmed:
        SetRow(TransferListModel::Status, tr("Delivered"));
        Settle(SendReason::Delivered);
        return;
    case send::Receipt::Unconfirmed:
        SetRow(TransferListModel::Status, tr("Not confirmed"));
        Settle(SendReason::Unconfirmed);
        return;
    case send::Receipt::Lost:
        // Gone before saying it has everything: what it holds waits there for a resume.
        m_outcome.reason = SendReason::ConnectionReset;
        SendStatusFact status;
        status.what = SendNotice::Status(DataStatus::ConnectionReset);
        status.source = m_dataSource;
        status.kind = StatusKind::Failure;
        SetStatus(status);
        Play(Sound::Error);
        OnBroken();
        return;
    }
}

void SendTransfer::Settle(SendReason reason)
{
    m_outcome.reason = reason;
    m_outcome.sentBytes = sentBytes();
    emit ended(m_outcome);
}

void SendTransfer::CompressTick()
{
    if (state() != State::WaitingForArchive) {
        m_compressTimer.stop();
        return;
    }
    if (m_connect) {
        // The connect worker posted acceptance, with the session, as its last act.
        m_connect->Join();
        m_connect.reset();
        Changed();
    }
    if (m_facts.compressionOn) {
        // Ready means the component has returned with a complete, closed archive: an empty
        // source reaches its total of 0 before the archive exists.
        const auto outcome = m_compress ? m_compress->outcome() : CompressWorker::Outcome::Failed;
        if (outcome == CompressWorker::Outcome::Running) {
            m_figures.maximum = m_totalSize > 0 ? m_totalSize : 100;
            m_figures.position = m_totalSize > 0 ? m_compress->progress() : 0;
            emit progressed(m_figures);
            return;
        }
        if (outcome == CompressWorker::Outcome::Failed) {
            m_compressTimer.stop();
            FailBeforeData(m_compress && m_compress->noSpace() ? SendReason::NoSpaceToCompress
                                                               : SendReason::CompressionFailed);
            return;
        }
    }
    m_row.SetIcon(TransferListModel::IconTransferring);
    m_compressTimer.stop();
    m_figures.position = 0;
    m_figures.maximum = 100;
    emit progressed(m_figures);
    if (m_compress)
        m_compress->Join();
    StartDataPhase();
}

void SendTransfer::StartDataPhase()
{
    if (!m_session) {
        FailBeforeData(SendReason::ConnectionReset);
        return;
    }
    QString source = m_sourcePath;
    const bool streamed = m_facts.compressionOn && m_compress && m_compress->streamed();
    std::optional<std::int64_t> efficiency; // none: the file travels as it is
    if (m_facts.compressionOn) {
        // A stored archive produced while it is sent has the file itself as its source.
        const qint64 archiveSize = streamed ? static_cast<qint64>(m_compress->streamedSize())
                                            : QFileInfo(m_archivePath).size();
        if (archiveSize < 0 || static_cast<std::uint64_t>(archiveSize) >= SizeFieldLimit) {
            FailBeforeData(SendReason::ArchiveTooLarge);
            return;
        }
        m_streamBytes = static_cast<std::uint32_t>(archiveSize);
        efficiency = TransferProgress::EfficiencyPercent(m_totalSize, m_streamBytes);
        source = streamed ? m_sourcePath : m_archivePath;
    } else {
        m_streamBytes = m_totalSize;
    }
    m_counters.sentBytes.store(m_resumeOffset, std::memory_order_relaxed);
    m_progress.Start(m_clock(), m_resumeOffset); // the first speed counts only this run
    m_figures.dataPhase = true;
    m_figures.sent = 0; // what this run has sent is known from the first tick
    m_figures.streamBytes = m_streamBytes;
    m_figures.cipher = m_session->CipherText();
    m_figures.efficiency = efficiency;
    SetRow(TransferListModel::Status, tr("Sending data"));
    m_progressTimer.start();

    m_dataSource = source;
    DataWorker::Stream stream;
    stream.sourcePath = source;
    stream.storedArchive = streamed ? m_services.zip : nullptr;
    stream.streamBytes = m_streamBytes;
    stream.resumeOffset = m_resumeOffset;
    stream.rawFlag = m_rawFlag;
    stream.clock = m_clock;
    stream.receiptBound = m_receiptBound;
    m_data = std::make_unique<DataWorker>(this, m_attempts.current(), std::move(m_session), stream,
                                          m_counters, m_services.counters);
    m_data->Start();
    SetState(State::Streaming);
    emit progressed(m_figures);
}

// The status line keeps the verification failure; the question stays open until it is
// answered or the next SEND. Only an authority that signed the receiver's certificate can be
// trusted; a certificate alone never is in its place, and an authority that --trust would
// refuse (expired, weak key or signature) is shown but not offered.
void SendTransfer::OfferTrust(const QByteArray& certificate, const QByteArray& authority)
{
    m_facts.presentedCertificate = certificate;
    m_facts.presentedAuthority = authority;
    m_facts.presentedAuthorityCheck =
        certificates::CheckAuthority(authority, QDateTime::currentSecsSinceEpoch());
    m_facts.trustQuestion = true;
}

// The data phase cannot start: the peer, waiting for the data header, sees the session end.
void SendTransfer::FailBeforeData(SendReason reason)
{
    if (m_session)
        m_session->Close();
    m_session.reset();
    m_outcome.reason = reason; // announced by the break
    SetStatus(Found(reason));
    Play(Sound::Error);
    OnBroken();
}

void SendTransfer::ProgressTick()
{
    if (state() != State::Streaming)
        return;
    const std::uint32_t sent = m_counters.sentBytes.load(std::memory_order_relaxed);
    const std::optional<TransferProgress::Reading> reading =
        m_progress.Measure(m_clock(), sent, m_streamBytes);
    m_figures.sent = sent;
    m_figures.maximum = m_streamBytes > 0 ? m_streamBytes : 1;
    m_figures.position = m_streamBytes > 0 ? sent : 1;
    if (reading) {
        m_figures.reading = reading;
        SetRow(TransferListModel::Speed,
               ProgressTexts::Speed(FormatSizeFixed(reading->bytesPerSecond)));
        SetRow(TransferListModel::Progress,
               ProgressTexts::Percent(TransferProgress::Percent(sent, m_streamBytes)));
    }
    emit progressed(m_figures);
}

} // namespace vantrel
