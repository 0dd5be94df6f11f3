/*
 * Runs one send from the command line. It checks the path, installs the profile if needed, starts
 * a ProgramCore that does not listen, opens a SendTransfer through the hub and drives it inside a
 * local QEventLoop. A 250 ms timer polls the transfer: it feeds Progress and quits the loop once
 * the send has settled or is gone. A quit signal quits the loop as interrupted. After each loop
 * the outcome is printed and mapped to an exit code. When the receiver is untrusted or its
 * authority changed, a yes at the terminal or a matching --trust-fingerprint trusts it and the
 * send is tried again in the same loop.
 */
#include "core/commandlinesend.h"

#include "base/onelinetext.h"
#include "base/settingsstore.h"
#include "core/installation.h"
#include "core/profile.h"
#include "core/programcore.h"
#include "core/quitonsignals.h"
#include "core/transferhub.h"
#include "net/authoritytexts.h"
#include "net/certificates.h"
#include "send/sendinputs.h"
#include "send/sendstatustexts.h"
#include "send/sendtexts.h"
#include "send/sendtransfer.h"
#include "stats/bandpacer.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"
#include "stats/spanrate.h"
#include "stats/transferprogress.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace vantrel::commandlinesend {

namespace {

// The status line's words for where the send stands, without their "Status:". They may name
// the receiver by the nickname it chose, printed as OneLineText shows it.
QString StatusOf(const SendTransfer& send)
{
    // Only a leading "Status:" (seven characters) is cut, with the blanks after it, so "Status:
    // X" gives "X"; a text without that prefix is returned whole.
    const QString status = OneLineText(SendStatusTexts::Of(send.facts().status));
    return status.startsWith(QLatin1String("Status:")) ? status.mid(7).trimmed() : status;
}


// Prints progress at each poll. On a terminal one bar is redrawn in place; otherwise a plain line
// is printed only when a new quarter is reached. Finish must follow each run of polls so that the
// bar's line is ended.
class Progress
{
public:
    // With a band limit the bytes move in bursts, one per pacing window: the rate is taken
    // over two whole windows so that it stays steady.
    Progress(QTextStream& out, bool terminal, bool limited)
        : m_out(out), m_terminal(terminal),
          m_rate(limited ? 2 * BandPacer::WindowMs : SendTransfer::ProgressInterval)
    {
        // The rate's time axis is milliseconds since this object was built, not since the send
        // began.
        m_clock.start();
    }

    void Show(const SendTransfer& send)
    {
        const SendProgress& figures = send.progress();
        // Before the data phase a poll prints nothing, neither a bar nor a quarter line.
        if (!figures.dataPhase)
            return;
        const QString data = sendtexts::Streamed(figures.sent, figures.streamBytes);
        const std::uint32_t sent = send.sentBytes();
        const std::uint32_t total = send.outcome().streamBytes;
        // The percentage comes from sentBytes and the outcome's streamBytes, while the data text
        // uses the progress figures.
        const int percent = TransferProgress::Percent(sent, total);
        // Each poll adds one sample of elapsed milliseconds and bytes sent; the rate is taken over
        // the span given to the constructor.
        m_rate.Add(static_cast<std::uint32_t>(m_clock.elapsed()), sent);
        // Until SpanRate has a rate, the speed reads as not available and no time left is given.
        const std::optional<std::uint32_t> rate = m_rate.BytesPerSecond();
        const QString speed =
            rate ? ProgressTexts::Speed(FormatSizeFixed(*rate)) : ProgressTexts::NotAvailable();
        std::optional<std::uint32_t> left;
        // Time left is the whole seconds for the bytes still to go, guarded against a zero rate
        // and against sent exceeding total. For example, total 10 000 000, sent 4 000 000 and rate
        // 2 000 000 give 3.
        if (rate && *rate > 0)
            left = (total > sent ? total - sent : 0) / *rate;
        if (m_terminal) {
            // Bar of Width characters: 50% gives 15 '#' and 15 blanks; 33% gives 9 '#', since 990
            // / 100 rounds down.
            const int filled = percent * Width / 100;
            // '\r' returns to the start of the line so the bar overwrites itself, and "\x1b[K"
            // erases what a longer earlier line left behind.
            m_out << '\r' << '[' << QString(filled, QLatin1Char('#'))
                  << QString(Width - filled, QLatin1Char(' ')) << "] " << percent << "%  " << data
                  << "  " << speed << "  " << ProgressTexts::ClockTimeLeft(left) << "\x1b[K";
            m_out.flush();
            // The cursor now sits at the end of a bar line, which Finish must end.
            m_drawn = true;
            return;
        }
        // Plain lines: one at each quarter reached.
        const int quarter = percent / 25;
        // m_quarter starts at -1, so the first data-phase poll prints (quarter 0). Polls at 10,
        // 24, 26, 60 and 100% print at 10, 26, 60 and 100.
        if (quarter <= m_quarter)
            return;
        m_quarter = quarter;
        m_out << percent << "%  " << data << "  " << speed << Qt::endl;
    }

    // A newline is written only after a drawn bar, so plain-line output gets no empty line.
    // Resetting the flag lets a retry's bar start afresh.
    void Finish()
    {
        if (m_drawn)
            m_out << Qt::endl;
        m_drawn = false;
    }

private:
    // Bar width in characters.
    static constexpr int Width = 30;
    QTextStream& m_out;
    bool m_terminal;
    SpanRate m_rate;
    QElapsedTimer m_clock;
    bool m_drawn = false;
    int m_quarter = -1;
};

// Prints how the send ended and returns its exit code. Only a delivery goes to `out`; every other
// outcome goes to `errors`.
int Outcome(const SendTransfer& send, const SendRequest& request, QTextStream& out,
            QTextStream& errors)
{
    const SendOutcome& outcome = send.outcome();
    const int code = ExitCodeOf(outcome.reason);
    if (code == Delivered) {
        out << "Delivered: " << request.path << " to " << request.hostText << Qt::endl;
        return code;
    }
    // Unconfirmed and NotVantrel get their own message in place of the status line.
    if (outcome.reason == SendReason::Unconfirmed) {
        errors << "Vantrel: sent; the receiver did not confirm receipt." << Qt::endl;
        return code;
    }
    if (outcome.reason == SendReason::NotVantrel) {
        errors << "Vantrel: " << request.hostText
               << " is not a Vantrel receiver: what answers there does not speak TLS, or is a "
                  "server with a certificate of the public web."
               << Qt::endl;
        return code;
    }
    errors << "Vantrel: " << StatusOf(send) << Qt::endl;
    // The receiver's refusal comment is printed only when it has one, labelled with its nickname.
    if (outcome.reason == SendReason::Refused && !outcome.refusalComment.isEmpty())
        errors << sendtexts::RefusalLabel(OneLineText(outcome.peerNickName)) << ": "
               << OneLineText(outcome.refusalComment) << Qt::endl;
    // This advice appears only when no certificate was presented and the authority did not change.
    // Run explains those two cases with ShowUntrusted and ShowChanged.
    if (code == Untrusted && send.presentedCertificate().isEmpty() &&
        send.facts().changedAuthority.isEmpty())
        errors << "The receiver's certificate is not signed by an authority this profile "
                  "trusts. Get its authority (vantrel --export-ca FILE on the receiver), "
                  "check its fingerprint there (vantrel --print-ca), and trust it here with "
                  "vantrel --trust FILE."
               << Qt::endl;
    return code;
}

QString Indented(const QString& text)
{
    // Puts two spaces before each line: "AB\nCD" becomes "  AB\n  CD".
    return QStringLiteral("  ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
}

// Keeps only letters and digits, upper-cased: "ab:12:cd" gives "AB12CD".
QString HexDigits(const QString& fingerprint)
{
    QString digits;
    for (const QChar c : fingerprint) {
        if (c.isLetterOrNumber())
            digits += c.toUpper();
    }
    return digits;
}

// Whether `authority` is to be taken: its fingerprint is the one given with --trust-fingerprint,
// or, without one, the person at the terminal answers `question` with yes.
bool Confirmed(const QByteArray& authority, const SendRequest& request, QTextStream& errors,
               const std::function<bool(const QString&)>& ask, const QString& question)
{
    // A given fingerprint takes precedence and no question is asked. It is compared verbatim with
    // HexDigits' result, so it must already be upper-case without separators; a mismatch refuses.
    if (!request.trustFingerprint.isEmpty()) {
        if (HexDigits(certificates::Fingerprint(authority)) == request.trustFingerprint)
            return true;
        errors << "Vantrel: that is not the fingerprint given with --trust-fingerprint; "
                  "nothing was changed."
               << Qt::endl;
        return false;
    }
    // With no `ask` (no terminal), nothing is trusted.
    return ask && ask(question);
}

// What an untrusted receiver presented, and how to trust it. True when its authority is to be
// trusted now: its fingerprint is the one given with --trust-fingerprint, or the person at
// the terminal said yes.
bool ShowUntrusted(const SendTransfer& send, const SendRequest& request, QTextStream& errors,
                   const std::function<bool(const QString&)>& ask)
{
    // An empty authority means only the receiver's own certificate came; that can never be trusted
    // here, so false is returned without asking.
    const QByteArray& authority = send.presentedAuthority();
    if (authority.isEmpty()) {
        const QByteArray& certificate = send.presentedCertificate();
        errors << "The receiver presented its own certificate (" << AuthorityTexts::SubjectLine(certificate)
               << ") without its authority; its certificate's SHA-256 fingerprint is:\n"
               << Indented(certificates::ReadableFingerprint(certificate)) << "\n"
               << "A certificate alone cannot be trusted. Get the receiver's authority file "
                  "(vantrel --export-ca FILE there, or its ca.pem) and trust it here with "
                  "vantrel --trust FILE, or in the Trusted computers window."
               << Qt::endl;
        return false;
    }
    errors << "The receiver's authority is " << AuthorityTexts::SubjectLine(authority) << ", SHA-256 fingerprint:\n"
           << Indented(certificates::ReadableFingerprint(authority)) << "\n";
    // An authority that fails the check is refused before Confirmed, even when the fingerprint
    // would match.
    if (const certificates::AuthorityCheck check = send.facts().presentedAuthorityCheck;
        check != certificates::AuthorityCheck::Acceptable) {
        errors << "It cannot be trusted: " << AuthorityTexts::Unfit(check)
               << ". Nothing was changed; its owner needs a new authority (vantrel --install "
                  "there, with ca.pem and cakey.pem moved away)."
               << Qt::endl;
        return false;
    }
    errors << "Compare it with the one the receiver shows (its Options page, or vantrel "
              "--print-ca there). To trust it: answer yes here on a terminal, send again with "
              "--trust-fingerprint and that fingerprint, or import its authority file with "
              "vantrel --trust FILE (also in the Trusted computers window)."
           << Qt::endl;
    return Confirmed(authority, request, errors, ask, QStringLiteral("Trust this computer? [y/N] "));
}

// A trusted authority that is not the one that answered for the host before: what changed, and
// how to accept it. True when it is to answer for the host from now on: its fingerprint is the
// one given with --trust-fingerprint, or the person at the terminal said yes.
bool ShowChanged(const SendTransfer& send, const SendRequest& request, QTextStream& errors,
                 const std::function<bool(const QString&)>& ask)
{
    // Shows the remembered fingerprint beside the new authority's so the two can be compared.
    const SendFacts& facts = send.facts();
    errors << "Another authority than before answered for " << request.hostText
           << ", so another computer may be answering in its place.\n"
           << "Before: SHA-256 fingerprint\n"
           << Indented(certificates::ReadableFingerprintOf(facts.rememberedFingerprint)) << "\n"
           << "Now: " << AuthorityTexts::SubjectLine(facts.changedAuthority)
           << ", SHA-256 fingerprint\n"
           << Indented(certificates::ReadableFingerprint(facts.changedAuthority)) << "\n"
           << "Accept it only when you know why it changed (the receiver was installed again) and "
              "the receiver shows the new fingerprint (its Options page, or vantrel --print-ca "
              "there): answer yes here on a terminal, or send again with --trust-fingerprint and "
              "that fingerprint."
           << Qt::endl;
    return Confirmed(facts.changedAuthority, request, errors, ask,
                     QStringLiteral("Accept the new authority for this host? [y/N] "));
}

} // namespace

// Each reason is listed with no default, and every listed reason without its own code falls
// through to Failed. NotVantrel counts as Unreachable and HandshakeFailed as Untrusted.
int ExitCodeOf(SendReason reason)
{
    switch (reason) {
    case SendReason::Delivered:
        return Delivered;
    case SendReason::Refused:
        return Refused;
    case SendReason::Unresolved:
    case SendReason::Unreachable:
    case SendReason::NotVantrel:
        return Unreachable;
    case SendReason::NotTrusted:
    case SendReason::AuthorityChanged:
    case SendReason::HandshakeFailed:
        return Untrusted;
    case SendReason::VersionMismatch:
        return VersionMismatch;
    case SendReason::Unconfirmed:
        return Unconfirmed;
    case SendReason::Cancelled:
        return Interrupted;
    case SendReason::None:
    case SendReason::TlsUnavailable:
    case SendReason::TrustListUnreadable:
    case SendReason::TrustListUnwritable:
    case SendReason::TunnelClosed:
    case SendReason::ConnectionReset:
    case SendReason::PathMissing:
    case SendReason::NotSendable:
    case SendReason::TooLarge:
    case SendReason::NoName:
    case SendReason::NameTooLong:
    case SendReason::CompressionFailed:
    case SendReason::NoSpaceToCompress:
    case SendReason::ArchiveTooLarge:
    case SendReason::SourceUnreadable:
    case SendReason::SourceShrank:
    case SendReason::ChangedWhileSent:
    case SendReason::ResumeBeyondEnd:
        break;
    }
    return Failed;
}

int Run(const Profile& profile, const SendRequest& request, QTextStream& out, QTextStream& errors,
        bool terminal, const std::function<bool(const QString& question)>& ask)
{
    // Checked first, before any installation is done or ProgramCore is set up.
    if (!QFileInfo::exists(request.path)) {
        errors << "Vantrel: " << request.path << " does not exist." << Qt::endl;
        return Failed;
    }
    {
        // The store lives only in this block, so it is destroyed before ProgramCore is built. A
        // profile not yet installed is installed here; a failed install ends the run with its
        // message.
        SettingsStore store(profile.iniFile());
        if (!installation::IsInstalled(store)) {
            const installation::Result installed = installation::Install(profile, store);
            if (!installed.ok) {
                errors << installed.message << Qt::endl;
                return Failed;
            }
        }
    }
    ProgramCore core(profile);
    ProgramCore::Options options;
    // This copy never accepts connections.
    options.listen = false;
    if (core.Initialise(options) != ProgramCore::InitResult::Ok) {
        errors << "Vantrel: cannot set up the TLS library or the compression component."
               << Qt::endl;
        return Failed;
    }

    // Its quitRequested is connected below, and it marks the run as interrupted.
    QuitOnSignals stop;
    // The QPointer becomes null if the transfer object is deleted; the poll and the loop test it
    // before each use.
    QPointer<SendTransfer> send = core.hub()->OpenSend(request.path);
    send->FirstShow();
    // FirstShow examines the path. A send already settled afterwards ends the run with its own
    // status and code.
    if (send->Settled()) { // the path could not be read
        errors << "Vantrel: " << StatusOf(*send) << Qt::endl;
        return ExitCodeOf(send->outcome().reason);
    }
    const SendOutcome& examined = send->outcome();
    // leftOutCount may exceed the names listed: 12 left out with 10 names prints the names and
    // then "and 2 more".
    if (examined.leftOutCount > 0) {
        errors << "Vantrel: " << examined.leftOutCount
               << (examined.leftOutCount == 1 ? " entry" : " entries")
               << " of the folder (links, pipes, sockets, devices) will be left out: "
               << OneLineText(examined.leftOut.join(QStringLiteral(", ")));
        if (examined.leftOutCount > static_cast<std::uint32_t>(examined.leftOut.size()))
            errors << " and "
                   << examined.leftOutCount - static_cast<std::uint32_t>(examined.leftOut.size())
                   << " more";
        errors << Qt::endl;
    }
    send->SetCompression(request.compress);
    send->SetBandLimit(request.bandLimit);
    SendInputs inputs;
    inputs.hostText = request.hostText;
    inputs.description = request.comment;

    QEventLoop loop;
    bool interrupted = false;
    Progress progress(out, terminal, request.bandLimit > 0);
    QObject::connect(&stop, &QuitOnSignals::quitRequested, &loop, [&] {
        interrupted = true;
        loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!send || send->Settled()) {
            loop.quit();
            return;
        }
        progress.Show(*send);
    });
    // Each tick either quits the loop (send settled or gone) or redraws progress.
    poll.start(250);
    // Started only after the signal, timer and progress are wired, so the first tick already sees
    // it.
    send->Send(inputs);
    // One pass per attempt: a retry after TrustReceiver goes round again and re-enters the loop.
    for (;;) {
        loop.exec();
        progress.Finish();

        // A vanished transfer is treated like a signal: both exit with Interrupted.
        if (interrupted || !send) {
            if (send)
                send->Close(); // the receiver sees the connection end and keeps what it has
            errors << "Vantrel: interrupted; sending the same again resumes where the receiver "
                      "kept the data."
                   << Qt::endl;
            return Interrupted;
        }
        const int code = Outcome(*send, request, out, errors);
        // A changed authority is tested first, so a receiver whose authority changed never reaches
        // the untrusted prompt.
        if (code == Untrusted && !send->facts().changedAuthority.isEmpty() &&
            ShowChanged(*send, request, errors, ask)) {
            errors << "Now accepting " << AuthorityTexts::SubjectLine(send->facts().changedAuthority)
                   << " for " << request.hostText << "; sending again." << Qt::endl;
            send->TrustReceiver(); // sends again at once
            // If the retry settled at once, it falls through and the earlier code is returned.
            if (!send->Settled())
                continue;
        } else if (code == Untrusted && !send->presentedCertificate().isEmpty() &&
            ShowUntrusted(*send, request, errors, ask)) {
            errors << "Now trusting " << AuthorityTexts::SubjectLine(send->presentedAuthority()) << "; sending again."
                   << Qt::endl;
            send->TrustReceiver(); // sends again at once
            if (!send->Settled())
                continue;
        }
        // Every path that returns an outcome closes the transfer first.
        send->Close();
        return code;
    }
}

} // namespace vantrel::commandlinesend
