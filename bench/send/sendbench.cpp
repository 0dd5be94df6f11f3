// Throughput of the send engine over loopback TLS: one raw and one compressed transfer of
// incompressible data to a receiver that only counts. Prints figures; asserts nothing.
//   send_bench [MiB]   (default 1024)
#include "base/rowref.h"
#include "base/transferlistmodel.h"
#include "base/transferservices.h"
#include "net/securechannel.h"
#include "send/sendstatustexts.h"
#include "send/sendtransfer.h"
#include "send/zipbridgeloader.h"
#include "stats/ratecounters.h"
#include "tests/send/scriptedreceiver.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace vantrel;

namespace {

// CPU seconds of the whole process (all threads): what the transfer costs on an idle machine.
double CpuSeconds()
{
    // Adds user and system time over every thread. Callers take the difference of two readings
    // around one run.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The size in MiB comes from the first argument. std::atoi gives 0 for text that is not a
    // number, which writes an empty source.
    const int mib = argc > 1 ? std::atoi(argv[1]) : 1024;
    SecureChannel::Bind();
    auto zip = ZipBridgeLoader::Load(test::BuildFolder());
    test::TempFolder profile, peer, data;
    test::testcertificates::WriteProfileCertificates(profile.path());
    test::testcertificates::WriteServerFiles(peer.path(),
                                             test::testcertificates::SharedAuthority());
    QDir().mkpath(profile.file(QStringLiteral("Temp")));

    const QString source = data.file(QStringLiteral("random.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        // A fixed seed writes the same data each time. Random 64-bit words do not compress, so the
        // compressed run measures the cost of compression and not a smaller payload.
        std::mt19937_64 random(5);
        // A single 1 MiB buffer is refilled with fresh words and written `mib` times.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < mib; ++i) {
            auto* words = reinterpret_cast<std::uint64_t*>(chunk.data());
            for (int w = 0; w < chunk.size() / 8; ++w)
                words[w] = random();
            file.write(chunk);
        }
    }

    RateCounters counters;
    TransferListModel uploads(TransferListModel::Kind::Uploads);
    TransferServices services;
    services.folder = ProgramFolder(profile.path());
    services.counters = &counters;
    services.zip = zip.get();
    services.ownNickName = [] { return QByteArrayLiteral("bench"); };
    services.ownServerPort = [] { return 12666; };

    double rawSeconds = 0;
    // The raw run goes first, so `rawSeconds` is set before the compressed line divides by it.
    for (const bool compressed : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = CpuSeconds();
        // Each run gets a new row at the top of the uploads list, inserted with no transfer and
        // linked by the SendTransfer.
        SendTransfer transfer(services, source, RowRef{&uploads, uploads.InsertTop(nullptr)});
        transfer.FirstShow();
        transfer.SetCompression(compressed);
        test::ScriptedReceiver::Script script;
        // The scripted receiver is told not to keep the data, so disk writes on the receiving end
        // stay out of the timing.
        script.keepData = false;
        test::ScriptedReceiver receiver(peer.path(), script);
        SendInputs inputs;
        inputs.hostText = receiver.hostText();
        transfer.Send(inputs);
        // Waits up to 600 s for the send to end either way, then up to 60 s for the receiver.
        test::WaitUntil(
            [&] {
                return transfer.state() == SendTransfer::State::Completed ||
                       transfer.state() == SendTransfer::State::Broken;
            },
            600000);
        test::WaitUntil([&] { return receiver.finished(); }, 60000);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double cpu = CpuSeconds() - cpuBefore;
        if (!compressed)
            rawSeconds = seconds;
        const QString ratio = compressed
                                  ? QStringLiteral(", %1x raw").arg(seconds / rawSeconds, 0, 'f', 2)
                                  : QString();
        // mib × 1.048576 turns MiB into decimal MB. For example, 1024 MiB in 10 s prints 107.4
        // MB/s. The CPU figure is the whole process's, over this run only.
        std::printf("%-10s %6d MiB in %7.2f s: %8.1f MB/s, %.2f CPU s on both sides%s (%s)\n",
                    compressed ? "compressed" : "raw", mib, seconds, mib * 1.048576 / seconds, cpu,
                    qPrintable(ratio), qPrintable(SendStatusTexts::Of(transfer.facts().status)));
        transfer.Close();
    }
    return 0;
}
