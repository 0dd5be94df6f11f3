/*
 * Drives the open-tunnel window. Open starts one TunnelOpenWorker per attempt, the worker's
 * notices come back through Take, and the View holds what the window shows. m_run numbers the
 * attempts; EndWorker increases it, so notices still queued by an ended worker are ignored in
 * Take. A failure that brought a certificate becomes a trust offer. TrustPeer appends the
 * presented authority to the trust list and calls Open again with the last host text. On success
 * the session becomes an Outgoing row of the TunnelList and opened() is emitted.
 */
#include "tunnel/tunnelopener.h"

#include "base/soundplayer.h"
#include "net/authoritytexts.h"
#include "net/certificates.h"
#include "net/trustlist.h"
#include "net/trustsightings.h"
#include "tunnel/tunnellist.h"
#include "tunnel/tunnelopenworker.h"

#include <QDateTime>

namespace vantrel {

using tunnel::OpenerNotice;

TunnelOpener::TunnelOpener(const TransferServices& services, TunnelList& list, QObject* parent)
    : QObject(parent), m_services(services), m_list(list)
{
}

TunnelOpener::~TunnelOpener()
{
    EndWorker();
}

void TunnelOpener::EndWorker()
{
    ++m_run; // whatever the ended worker still queued is ignored, its session freed
    // The run number is increased even when no worker is running, so any queued notice is always
    // stale afterwards.
    if (!m_worker)
        return;
    m_worker->RequestStop();
    // Joining before the reset makes sure the thread has finished before the worker object is
    // destroyed.
    m_worker->Join();
    m_worker.reset();
}

void TunnelOpener::Open(const QString& hostText)
{
    // Whitespace-only text is ignored and leaves the view unchanged.
    if (hostText.trimmed().isEmpty())
        return;
    // Ending any earlier worker keeps one at a time and makes its run number stale.
    EndWorker();
    m_lastHostText = hostText;
    // Clearing the authority keeps TrustPeer from appending one that an earlier attempt presented.
    m_presentedAuthority.clear();
    m_view.trustShown = false;
    m_view.failure = false; // a new attempt; its first status follows at once
    TunnelOpenWorker::Request request;
    request.hostText = hostText;
    request.trustListFile = m_services.folder.file(QStringLiteral("clientcalist.pem"));
    // Missing callbacks give an empty nickname and port 0 in the registration.
    request.nickName = m_services.ownNickName ? m_services.ownNickName() : QByteArray();
    request.senderPort = m_services.ownServerPort ? m_services.ownServerPort() : 0;
    m_view.openEnabled = false;
    emit viewChanged();
    // m_run is passed after EndWorker increased it, so only this worker's notices pass the check
    // in Take.
    m_worker = std::make_unique<TunnelOpenWorker>(this, m_run, std::move(request));
    m_worker->Start();
}

void TunnelOpener::Abort()
{
    // The running state is read before EndWorker resets m_worker.
    const bool wasRunning = running();
    EndWorker();
    // The view is changed and signalled only when OPEN was actually disabled or a worker was
    // running.
    if (wasRunning || !m_view.openEnabled) {
        m_view.openEnabled = true;
        emit viewChanged();
    }
}

void TunnelOpener::Reset()
{
    EndWorker();
    // A default View means status "Status: Idle", no red, OPEN enabled and no trust offer.
    m_view = View();
    emit viewChanged();
}

void TunnelOpener::OfferTrust(const QByteArray& certificate, const QByteArray& authority)
{
    // An authority that --trust would refuse is shown, with why, but not offered.
    const certificates::AuthorityCheck check =
        certificates::CheckAuthority(authority, QDateTime::currentSecsSinceEpoch());
    // Only an Acceptable authority is kept for TrustPeer and offered. Any other result leaves
    // m_presentedAuthority empty.
    const bool fit = check == certificates::AuthorityCheck::Acceptable;
    m_presentedAuthority = fit ? authority : QByteArray();
    // The name and fingerprint shown are those of the authority when one was presented, otherwise
    // those of the certificate.
    const QByteArray& shown = authority.isEmpty() ? certificate : authority;
    m_view.trustShown = true;
    m_view.trustOffered = fit;
    m_view.trustName = certificates::SubjectText(shown);
    m_view.trustFingerprint = certificates::ReadableFingerprint(shown);
    // A presented but unfit authority is explained, with its remedy, and not offered.
    if (!authority.isEmpty() && !fit) {
        m_view.trustText = tr("The other computer's authority cannot be trusted: %1. %2")
                               .arg(AuthorityTexts::Unfit(check),
                                    AuthorityTexts::NewAuthorityRemedy());
        return;
    }
    m_view.trustText =
        m_view.trustOffered
            ? tr("This computer does not trust the other computer's authority yet. Compare the "
                 "fingerprint with the one on its Options page and trust it only when they are "
                 "the same.")
            : tr("The other computer presented its own certificate without its authority, so it "
                 "cannot be trusted from here. Import its authority file (from vantrel "
                 "--export-ca there) in the Trusted computers window, or with vantrel --trust "
                 "FILE.");
}

void TunnelOpener::TrustPeer()
{
    // Needs a shown offer, a kept authority and no running attempt.
    if (!m_view.trustShown || m_presentedAuthority.isEmpty() || running())
        return;
    m_view.trustShown = false;
    // A negative result from Append means the list could not be written. The status turns red and
    // the offer is put away without opening again.
    if (TrustList(m_services.folder).Append({m_presentedAuthority}) < 0) {
        m_view.statusText = tr("Status: Cannot write the list of trusted computers");
        m_view.failure = true;
        if (m_services.sounds)
            m_services.sounds->Play(Sound::Error);
        emit viewChanged();
        return;
    }
    // Opening again clears the offer state and starts a new run with the same host text.
    Open(m_lastHostText);
}

void TunnelOpener::DeclineTrust()
{
    if (!m_view.trustShown)
        return;
    m_view.trustShown = false;
    emit viewChanged();
}

void TunnelOpener::Take(OpenerNotice notice)
{
    if (notice.run != m_run)
        return; // an ended attempt: a session it opened goes with the notice
    switch (notice.kind) {
    case OpenerNotice::Kind::Status:
        m_view.statusText = notice.statusText;
        m_view.failure = false;
        emit viewChanged();
        return;
    case OpenerNotice::Kind::Failed:
        // Ending the worker first joins its thread and makes any later notice of it stale.
        EndWorker();
        m_view.statusText = notice.statusText;
        m_view.failure = true;
        m_view.openEnabled = true;
        // A trust offer is made only when the failure came with a presented certificate.
        if (!notice.presentedCertificate.isEmpty())
            OfferTrust(notice.presentedCertificate, notice.presentedAuthority);
        if (m_services.sounds)
            m_services.sounds->Play(Sound::Error);
        emit viewChanged();
        return;
    case OpenerNotice::Kind::Opened:
        break;
    }
    // The worker has handed over the session and is ended before the row is listed.
    EndWorker();
    // A registration has no answer, so the host alone is known; the nickname seen before stays.
    TrustSightings(m_services.folder)
        .Record(notice.verifiedAuthority, {QString(), notice.host, QDateTime::currentDateTimeUtc()});
    // The session's ownership moves from the notice to the list's new Outgoing row.
    m_list.AddOutgoing(notice.host, std::move(notice.session));
    m_view.openEnabled = true;
    emit viewChanged();
    // opened() follows viewChanged(), so the view already shows OPEN enabled.
    emit opened();
}

} // namespace vantrel
