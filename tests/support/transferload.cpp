/*
 * Drives a mixed load of sends between two engine copies and checks that each one ends. The
 * constructor fixes each item's kind, pacing and ending. WriteSources writes the sources under the
 * data folder, AddRule lets the receiver take them unasked, and Run opens every send, pairs each
 * receive with its item by name and steps all items until every side has ended. Either copy may be
 * null: then only the other side is driven and checked, and Sample keeps the process's peak
 * memory, descriptors and threads.
 */
#include "tests/support/transferload.h"

#include "core/transferhub.h"
#include "receive/autoreceiverules.h"
#include "receive/receivestatustexts.h"
#include "send/sendinputs.h"
#include "send/sendstatustexts.h"
#include "tests/support/enginecopy.h"
#include "tests/support/processfigures.h"
#include "tests/support/tempprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace vantrel::test {

namespace {

using RecvState = ReceiveTransfer::State;
using SendState = SendTransfer::State;

constexpr qsizetype KiB = 1024;
// Fast enough to end within seconds, slow enough to stretch over several progress windows.
constexpr std::uint32_t PacedLimit = 256;
// 32 KiB per two-second window: an aborted transfer is still early in its stream.
constexpr std::uint32_t CrawlLimit = 16;

// Random bytes from a seed. It fills size/4+1 words so the buffer always covers size bytes, then
// keeps exactly size. Example: size 10 fills 3 words (12 bytes) and returns 10.
QByteArray Noise(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<quint32> words(size / 4 + 1);
    random.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

// Repetitive, compressible text. Lines differing only in their counters are appended until size is
// reached, then cut to exactly size, so the last line is usually partial.
QByteArray LogText(qsizetype size, int seed)
{
    QByteArray text;
    text.reserve(size + 100);
    for (int line = 0; text.size() < size; ++line)
        text += "2026-12-11 01:" + QByteArray::number((line + seed) % 60) + " load " +
                QByteArray::number(seed) + " moved block " + QByteArray::number(line) + '\n';
    text.truncate(size);
    return text;
}

// Creates the parent folders first. Fails when the file cannot be opened or not every byte was
// written.
bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The few aborted transfers, by position in the load, with what they are.
struct Aborted
{
    int index;
    TransferLoad::Kind kind;
    TransferLoad::Ending ending;
};
// Each entry replaces whatever kind, ending and limit the constructor's cycle would give that
// index. An index at or above Count never matches.
constexpr Aborted AbortedItems[] = {
    {5, TransferLoad::Kind::RawFile, TransferLoad::Ending::SenderAborts},
    {11, TransferLoad::Kind::CompressedFile, TransferLoad::Ending::SenderAborts},
    {17, TransferLoad::Kind::Tree, TransferLoad::Ending::SenderAborts},
    {23, TransferLoad::Kind::RawFile, TransferLoad::Ending::ReceiverDeletes},
    {29, TransferLoad::Kind::CompressedFile, TransferLoad::Ending::ReceiverSaves},
    {35, TransferLoad::Kind::Tree, TransferLoad::Ending::ReceiverDeletes},
    {41, TransferLoad::Kind::RawFile, TransferLoad::Ending::ReceiverSaves},
};

const char* KindName(TransferLoad::Kind kind)
{
    switch (kind) {
    case TransferLoad::Kind::RawFile:
        return "raw";
    case TransferLoad::Kind::CompressedFile:
        return "packed";
    case TransferLoad::Kind::Tree:
        return "tree";
    }
    return "";
}

} // namespace

// A scale below 1 becomes 1. Example: item 13 has 13%4 == 1, so at scale 2 it is paced at 512.
// Item 5 would also be paced, but its AbortedItems entry replaces the limit with CrawlLimit.
TransferLoad::TransferLoad(EngineCopy* sender, EngineCopy* receiver, QString dataFolder, int scale,
                           QString receiverHost)
    : m_sender(sender), m_receiver(receiver), m_receiverHost(std::move(receiverHost)),
      m_dataFolder(std::move(dataFolder)), m_scale(std::max(scale, 1))
{
    // With no host given, the receiver's own host text is used. A load without a receiver copy
    // needs receiverHost passed in.
    if (m_receiver && m_receiverHost.isEmpty())
        m_receiverHost = m_receiver->hostText();
    for (int i = 0; i < Count; ++i) {
        Item item;
        item.kind = static_cast<Kind>(i % 3);
        // Every fourth item, starting at index 1, is paced, and its limit grows with scale as its
        // data does.
        if (i % 4 == 1)
            item.bandLimit = PacedLimit * static_cast<std::uint32_t>(m_scale);
        for (const Aborted& aborted : AbortedItems) {
            if (aborted.index == i) {
                item.kind = aborted.kind;
                item.ending = aborted.ending;
                // The crawl limit is not scaled, so aborted items stay slow at any scale.
                item.bandLimit = CrawlLimit;
            }
        }
        // The zero-padded index makes each name unique. Match depends on this, since it pairs
        // receives by proposed name. Example: item 5 is 05-raw.dat and item 17 is 17-tree.
        item.name = QStringLiteral("%1-%2")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(QLatin1String(KindName(item.kind)));
        if (item.kind != Kind::Tree)
            item.name += QStringLiteral(".dat");
        item.source = m_dataFolder + QStringLiteral("/out/") + item.name;
        // Match and Run keep pointers into m_items, so the vector must not grow after
        // construction.
        m_items.push_back(std::move(item));
    }
}

QString TransferLoad::Destination(const Item& item) const
{
    return incomingFolder() + QLatin1Char('/') + item.name;
}

void TransferLoad::WriteSource(const Item& item)
{
    const qsizetype s = m_scale;
    // The seed comes from the name, so each item's bytes differ.
    const auto seed = static_cast<quint32>(qHash(item.name));
    QList<std::pair<QString, QByteArray>> files;
    switch (item.kind) {
    case Kind::RawFile:
        // Unpaced, larger than all that a transfer buffers: a copy that held whole files in
        // memory would show.
        files.append({item.source, Noise(s * (item.bandLimit ? 1024 : 8 * 1024) * KiB, seed)});
        break;
    case Kind::CompressedFile:
        // An aborted one must not shrink to a single band window.
        files.append({item.source, item.ending == Ending::Completes
                                       ? LogText(s * 512 * KiB, static_cast<int>(seed % 1000))
                                       : Noise(s * 512 * KiB, seed)});
        break;
    case Kind::Tree: {
        const QString root = item.source + QLatin1Char('/');
        files.append({root + QStringLiteral("notes.txt"), LogText(s * 96 * KiB, 3)});
        files.append({root + QStringLiteral("data/blob.bin"), Noise(s * 256 * KiB, seed)});
        // The tree also carries an empty file, non-ASCII names and an empty nested folder. The
        // folder is created directly and adds nothing to the byte total.
        files.append({root + QStringLiteral("data/empty.dat"), QByteArray()});
        files.append({root + QStringLiteral("naïve/Grüße.txt"), LogText(8 * KiB, 4)});
        QDir().mkpath(root + QStringLiteral("empty folder/inner"));
        break;
    }
    }
    for (const auto& [path, bytes] : files) {
        Write(path, bytes);
        // The total counts source bytes only, summed over every file written.
        m_totalBytes += bytes.size();
    }
}

void TransferLoad::WriteSources()
{
    // Reset first, so calling this again does not double the total.
    m_totalBytes = 0;
    for (const Item& item : m_items)
        WriteSource(item);
}

bool TransferLoad::AddRule(QString* error)
{
    QDir().mkpath(incomingFolder());
    const AutoReceiveRules::Check added = m_receiver->rules().Add(
        {QStringLiteral("127.0.0.1"), incomingFolder(), QStringLiteral("0")});
    if (added != AutoReceiveRules::Check::Ok) {
        *error = QStringLiteral("the auto-receive rule was not taken");
        return false;
    }
    return true;
}

// Gives a new receive to the first unmatched item with the same name. Unknown names are ignored.
void TransferLoad::Match(ReceiveTransfer* transfer)
{
    for (Item& item : m_items) {
        if (item.receive || transfer->proposedName() != item.name)
            continue;
        item.receive = transfer;
        Item* const tracked = &item;
        // receiveEnd keeps the last state before Closed, so the state the transfer ended in
        // survives closing.
        const auto track = [tracked, transfer] {
            if (transfer->state() != RecvState::Closed)
                tracked->receiveEnd = transfer->state();
        };
        // Runs once now, to catch a state the transfer reached before the connection existed.
        track();
        // The transfer is the context object, so these connections go away with it.
        QObject::connect(transfer, &ReceiveTransfer::stateChanged, transfer, track);
        QObject::connect(transfer, &ReceiveTransfer::closed, transfer, [tracked, transfer] {
            tracked->receiveReason = transfer->outcome().reason;
            tracked->receiveStatus = ReceiveStatusTexts::Of(transfer->outcome());
            tracked->receiveClosed = true;
        });
        return;
    }
}

void TransferLoad::Sample()
{
    // Peaks only rise: each step keeps the larger of the old and new reading.
    m_peakResidentKiB = std::max(m_peakResidentKiB, ProcessFigures::ResidentKiB());
    m_peakDescriptors = std::max(m_peakDescriptors, ProcessFigures::Descriptors());
    m_peakThreads = std::max(m_peakThreads, ProcessFigures::Threads());
}

// One pass over every item: abort those due, settle interrupted receives, close finished
// transfers, and report whether every item has ended.
bool TransferLoad::Step()
{
    Sample();
    bool ended = true;
    for (Item& item : m_items) {
        ReceiveTransfer* const receive = item.receive;
        SendTransfer* const send = item.send;
        // The receiver's count where it runs here: then it surely holds that much.
        const bool due = item.ending != Ending::Completes && !item.aborted &&
                         (m_receiver ? receive && receive->state() == RecvState::Receiving &&
                                           receive->receivedBytes() >= AbortAfterBytes
                                     : send && send->state() == SendState::Streaming &&
                                           send->sentBytes() >= AbortAfterBytes);
        // sendEnd is taken before Abort, which is expected to move the send to another state.
        if (due && item.ending == Ending::SenderAborts && send) {
            item.aborted = true;
            item.sendEnd = send->state();
            send->Abort();
        } else if (due && item.ending != Ending::SenderAborts && receive) {
            item.aborted = true;
            receive->Abort(QByteArrayLiteral("stopped by the load"));
        }
        // Once a receiver-side abort shows as Interrupted, the item's ending decides whether the
        // partial data is deleted or kept for resuming.
        if (receive && item.aborted && item.ending != Ending::SenderAborts &&
            receive->state() == RecvState::Interrupted) {
            if (item.ending == Ending::ReceiverDeletes)
                receive->DeleteData();
            else
                receive->SaveForLaterResume();
        }
        if (receive && receive->state() == RecvState::Completed)
            receive->Close(); // "Done"
        if (send) {
            const SendState state = send->state();
            // Back in Preparing: the request never got through (the window offers SEND again).
            if (state == SendState::Completed || state == SendState::Broken ||
                state == SendState::Refused || state == SendState::Preparing) {
                item.sendEnd = state;
                send->Close();
            }
        }
        // Every item is still stepped after one is found unfinished, because the work above sits
        // before this check.
        ended = ended && SideEnded(item);
    }
    return ended;
}

// With no sender copy, only the receive closing counts. Otherwise the send must have closed, plus
// its matched receive when a receiver copy runs here.
bool TransferLoad::SideEnded(const Item& item) const
{
    if (!m_sender)
        return item.receiveClosed;
    // A sender that closed before any request arrived leaves no receiver to wait for.
    return item.sendClosed && (!m_receiver || item.receiveClosed || !item.receive);
}

// The receive hook is connected before any send opens, so no receive goes unmatched. error must be
// non-null.
bool TransferLoad::Run(int timeoutMs, QString* error)
{
    QMetaObject::Connection opened;
    if (m_receiver) {
        opened = QObject::connect(m_receiver, &EngineCopy::receiveOpened, m_receiver,
                                  [this](ReceiveTransfer* transfer) { Match(transfer); });
    }
    for (Item& item : m_items) {
        if (!m_sender)
            break;
        // Compression is on for every kind except plain raw files.
        item.send = m_sender->OpenSend(item.source, item.kind != Kind::RawFile);
        Item* const tracked = &item;
        SendTransfer* const send = item.send;
        QObject::connect(send, &SendTransfer::closed, send, [tracked, send] {
            tracked->sendReason = send->outcome().reason;
            tracked->sendStatus = SendStatusTexts::Of(send->facts().status);
            tracked->sendClosed = true;
        });
        if (item.bandLimit)
            send->SetBandLimit(item.bandLimit);
        SendInputs inputs;
        inputs.hostText = m_receiverHost;
        send->Send(inputs);
    }
    const auto idle = [](EngineCopy* copy) { return !copy || copy->hub().activeCount() == 0; };
    // The steps run under timeoutMs. Then up to WaitUntil's default timeout for both hubs to have
    // no active transfers.
    const bool ended = WaitUntil([this] { return Step(); }, timeoutMs) &&
                       WaitUntil([&] { return idle(m_sender) && idle(m_receiver); });
    // With no receiver this connection is empty, and disconnecting it does nothing.
    QObject::disconnect(opened);
    if (!ended)
        *error = QStringLiteral("the load did not end: ") + Unfinished();
    return ended;
}

// Lists each item whose side has not ended. It uses -1 for a transfer never opened, and the live
// status while the transfer exists, or else the recorded one.
QString TransferLoad::Unfinished() const
{
    QStringList open;
    for (const Item& item : m_items) {
        if (SideEnded(item))
            continue;
        open << QStringLiteral("%1 (send %2 %3, receive %4 %5)")
                    .arg(item.name)
                    .arg(item.send ? static_cast<int>(item.send->state()) : -1)
                    .arg(item.send ? SendStatusTexts::Of(item.send->facts().status)
                                   : item.sendStatus)
                    .arg(item.receive ? static_cast<int>(item.receive->state()) : -1)
                    .arg(item.receive ? ReceiveStatusTexts::Of(item.receive->outcome())
                                      : item.receiveStatus);
    }
    return open.join(QStringLiteral("; "));
}

} // namespace vantrel::test
