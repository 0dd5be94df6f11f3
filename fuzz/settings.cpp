// The INI file and the autostart entry as the program reads them at start: general settings,
// incoming policies, the dynamic DNS book, recent hosts and the update server. The input is
// the INI text, then, after its first NUL, the autostart entry.
#include "scratchfolder.h"

#include "base/settingsstore.h"
#include "core/autostartentry.h"
#include "core/settings.h"
#include "netutil/dyndnsbook.h"
#include "netutil/parsehosttext.h"
#include "netutil/updateserver.h"
#include "send/recenthosts.h"
#include "tunnel/incomingpolicy.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace vantrel;

namespace {

void Put(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    // Fails the run rather than going on with an input file that is not on disk in full.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        fuzz::Fail("cannot write an input file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz::ScratchFolder scratch;
    scratch.Empty();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The input is split at its first NUL: "a\0b" gives INI text "a" and autostart entry "b". With
    // no NUL, the whole input is INI text and no desktop file is written.
    const qsizetype nul = input.indexOf('\0');
    AutostartEntry autostart{scratch.file(QStringLiteral("vantrel.desktop")), QString()};
    Put(scratch.file(QStringLiteral("vantrel.ini")), nul >= 0 ? input.left(nul) : input);
    if (nul >= 0)
        Put(autostart.desktopFile, input.mid(nul + 1));

    SettingsStore store(scratch.file(QStringLiteral("vantrel.ini")));
    // Whatever the INI holds, the loaded port must lie within 1..65535 and the effective nick name
    // must not be empty.
    const Settings settings = LoadSettings(store, autostart);
    const int port = settings.ServerPort();
    if (port < 1 || port > 65535 || settings.EffectiveNickName().isEmpty())
        fuzz::Fail("general settings out of range");

    IncomingPolicy policy;
    policy.Load(store);
    (void)policy.Allows(QStringLiteral("peer.example"), 0x7F000001u);
    // Under accept-only, every host on the loaded list must be allowed; the address passed with it
    // is 0.
    for (const QString& host : policy.hosts())
        if (!policy.Allows(host, 0) && policy.mode() == PolicyMode::AcceptOnly)
            fuzz::Fail("a listed host is refused under accept-only");

    DynDnsBook book;
    // The text returned by Load is kept so that Save can write it back with the book.
    const QString refreshText = book.Load(store);
    (void)book.NameForAddress(0x7F000001u);

    RecentHosts recent(store);
    // Each saved recent-host entry is run through ParseHostText, whatever text it holds.
    for (const QString& entry : recent.LoadRecentHosts())
        (void)ParseHostText(entry);

    // The update server is built from three raw INI strings, and whatever they hold, its port must
    // come out in range.
    const UpdateServer server = UpdateServer::FromSettings(
        store.ReadString(SettingsStore::MainKey, QStringLiteral("UpdateHost")),
        store.ReadString(SettingsStore::MainKey, QStringLiteral("UpdatePort")),
        store.ReadString(SettingsStore::MainKey, QStringLiteral("UpdateProbeAddress")));
    if (server.port < 1 || server.port > 65535)
        fuzz::Fail("update server port out of range");
    (void)server.RequestText();

    // Saving what was read and reading it again keeps it.
    SaveSettings(store, settings, AutostartEntry{});
    policy.Save(store);
    book.Save(store, refreshText);
    IncomingPolicy policyAgain;
    // A fresh policy loaded from the saved store must have the same mode and the same host list,
    // in the same order.
    policyAgain.Load(store);
    if (policyAgain.mode() != policy.mode() || policyAgain.hosts() != policy.hosts())
        fuzz::Fail("saved incoming policies read back differently");
    const Settings settingsAgain = LoadSettings(store, autostart);
    // Only the port is compared after the settings go through saving and loading again.
    if (settingsAgain.ServerPort() != port)
        fuzz::Fail("the saved port reads back differently");
    return 0;
}
