/*
 * A transfer bench in two roles, each run as its own process and read through stdout. The receiver
 * prints its PORT, accepts every incoming transfer into a folder of its own, reports each
 * transfer's stages once, and ends after `args.runs` completions. The sender sends one path run
 * after run. From the second run on, it starts only when a line arrives on stdin. Both roles print
 * "EV" lines with clock and CPU readings, end with an "HWM" line holding the peak resident size,
 * and print "ERROR" and exit with 1 on the first failure.
 */
#include "bench/transfer/benchroles.h"

#include "bench/transfer/benchdata.h"
#include "core/installation.h"
#include "receive/receivestatustexts.h"
#include "receive/receivetransfer.h"
#include "send/sendinputs.h"
#include "send/sendstatustexts.h"
#include "send/sendtransfer.h"
#include "tests/support/enginecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <set>

namespace vantrel::bench {

namespace {

using test::EngineCopy;

// The line holds the event name, the run number, then monotonic, process CPU, user CPU and system
// CPU times in nanoseconds. It is flushed at once so that a reader on the pipe gets it while the
// run is still going.
void Event(const char* name, int run)
{
    std::printf("EV %s %d %lld %lld %lld %lld\n", name, run, static_cast<long long>(MonotonicNs()),
                static_cast<long long>(ProcessCpuNs()), static_cast<long long>(UserCpuNs()),
                static_cast<long long>(SystemCpuNs()));
    std::fflush(stdout);
}

// HWM is printed before the event loop is asked to end, so every way out of exec(), success or
// Error, reports the peak resident size.
void Finish(int code)
{
    std::printf("HWM %ld\n", PeakResidentKb());
    std::fflush(stdout);
    QCoreApplication::exit(code);
}

void Error(const QString& text)
{
    std::printf("ERROR %s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
    Finish(1);
}

} // namespace

int RunReceiver(const ReceiverArgs& args)
{
    EngineCopy::Options options;
    options.nickName = QByteArrayLiteral("Receiver");
    options.home = args.home;
    EngineCopy copy(options);
    if (!copy.ok()) {
        std::printf("ERROR %s\n", copy.error().toLocal8Bit().constData());
        return 1;
    }
    // PORT goes out before any transfer can arrive. A reader learns where to connect from this
    // line.
    std::printf("PORT %d\n", copy.port());
    std::fflush(stdout);

    int opened = 0;
    int done = 0;
    // Runs are numbered in the order their requests open, starting at 1, and each run's events
    // carry that number.
    QObject::connect(&copy, &EngineCopy::receiveOpened, &copy, [&](ReceiveTransfer* transfer) {
        const int run = ++opened;
        Event("REQUEST", run);
        // Each run gets its own folder under the destination, so a repeated send of the same name
        // never meets the last run's file.
        const QString folder = args.destination + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(folder);
        // `seen` is shared by every copy of the handler, so a state reported again for the same
        // transfer is skipped and each event is printed at most once per run.
        auto seen = std::make_shared<std::set<ReceiveTransfer::State>>();
        // The guarded pointer lets the deferred Close see a transfer that is already gone as null,
        // instead of a dangling address.
        QPointer<ReceiveTransfer> guarded(transfer);
        QObject::connect(transfer, &ReceiveTransfer::stateChanged, transfer,
                         [=, &done](const ReceiveOutcome& outcome) {
            const ReceiveTransfer::State state = outcome.state;
            if (!seen->insert(state).second)
                return;
            switch (state) {
            case ReceiveTransfer::State::Receiving:
                Event("DATA", run);
                break;
            case ReceiveTransfer::State::Decompressing:
                Event("UNZIP", run);
                break;
            case ReceiveTransfer::State::Completed:
                Event("DONE", run);
                // Closed once this signal has returned.
                QTimer::singleShot(0, guarded, [guarded] { guarded->Close(); });
                // After the last expected completion, Finish is queued behind the Close above
                // rather than called inside the signal.
                if (++done == args.runs)
                    QTimer::singleShot(0, [] { Finish(0); });
                break;
            // Any interrupted or failed receive ends the whole process with code 1 through Error.
            case ReceiveTransfer::State::Interrupted:
            case ReceiveTransfer::State::Failed:
                Error(QStringLiteral("receive run %1: %2")
                          .arg(run)
                          .arg(ReceiveStatusTexts::Of(outcome)));
                break;
            default:
                break;
            }
        });
        // Accept comes after the handler is connected, so no state change of this transfer can be
        // missed.
        transfer->Accept(folder + QLatin1Char('/') + transfer->proposedName());
    });
    return QCoreApplication::exec();
}

int RunSender(const SenderArgs& args)
{
    EngineCopy::Options options;
    options.nickName = QByteArrayLiteral("Sender");
    options.home = args.home;
    EngineCopy copy(options);
    if (!copy.ok()) {
        std::printf("ERROR %s\n", copy.error().toLocal8Bit().constData());
        return 1;
    }
    if (!installation::TrustAuthority(copy.folder(), args.trustAuthority).ok) {
        std::printf("ERROR cannot trust %s\n", args.trustAuthority.toLocal8Bit().constData());
        return 1;
    }
    SendInputs inputs;
    inputs.hostText = QStringLiteral("%1:%2").arg(args.host).arg(args.port);

    // The run number is shared by the stdin handler and the state handler. It only grows, from 1
    // to `args.runs`.
    int run = 1;
    // HANDOFF and SHOWN bracket OpenSend, so their difference times the opening of the send window
    // alone.
    Event("HANDOFF", run);
    SendTransfer* transfer = copy.OpenSend(args.source, args.compression);
    Event("SHOWN", run);
    QPointer<SendTransfer> guarded(transfer);

    // The next run waits for the orchestrator: the receiver must have finished the last one.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // The notifier stays off until a run has completed. Input that arrives earlier waits in the
    // pipe.
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, &copy, [&] {
        char line[64];
        // The line's content is ignored, since only its arrival counts. At most 64 bytes are taken
        // per wakeup.
        if (::read(STDIN_FILENO, line, sizeof line) <= 0)
            return;
        // The notifier is turned off before the send, so one line starts exactly one run.
        input.setEnabled(false);
        guarded->SendAgain();
        Event("SEND", run);
        guarded->Send(inputs);
    });

    // A completed transfer can signal Completed more than once. `reported` lets only the first of
    // them print SENT and advance the run, and it is cleared as soon as the state leaves
    // Completed.
    bool reported = false;
    QObject::connect(transfer, &SendTransfer::stateChanged, transfer, [&] {
        const SendTransfer::State state = guarded->state();
        if (state != SendTransfer::State::Completed) {
            reported = false;
            const SendStatusFact status = guarded->facts().status;
            // Broken, Refused, or a Preparing state whose status is a failure ends the process
            // with code 1. Other states are stages of a live run.
            if (state == SendTransfer::State::Broken || state == SendTransfer::State::Refused ||
                (state == SendTransfer::State::Preparing && status.kind == StatusKind::Failure))
                Error(QStringLiteral("send run %1: %2").arg(run).arg(SendStatusTexts::Of(status)));
            return;
        }
        if (reported)
            return;
        reported = true;
        Event("SENT", run);
        // The last run queues Finish instead of waiting for more input.
        if (run == args.runs) {
            QTimer::singleShot(0, [] { Finish(0); });
            return;
        }
        ++run;
        // Only now may the orchestrator's next line start a run.
        input.setEnabled(true);
    });

    // The first run starts at once, without waiting on stdin.
    Event("SEND", run);
    transfer->Send(inputs);
    return QCoreApplication::exec();
}

} // namespace vantrel::bench
