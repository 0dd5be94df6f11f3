// The process entry: maintenance commands, the hand-off of a path to the running copy, or the
// program itself (one copy per profile; headless when there is no display).
#include "base/handoverlock.h"
#include "core/commandline.h"
#include "core/commandlinesend.h"
#include "core/handoff.h"
#include "core/handoffreceiver.h"
#include "core/handoffstart.h"
#include "core/headlessserver.h"
#include "core/initerrortexts.h"
#include "core/installation.h"
#include "core/instanceclient.h"
#include "core/listenfailuretexts.h"
#include "core/mainunit.h"
#include "core/manualfiles.h"
#include "core/profile.h"
#include "core/profileprivacy.h"
#include "core/programcore.h"
#include "core/quitonsignals.h"
#include "core/rulesedit.h"
#include "core/rulesstart.h"
#include "core/singleinstance.h"
#include "core/transferhub.h"
#include "net/securechannel.h"
#include "receive/listener.h"
#include "ui/eventsoundplayer.h"
#include "vantrelapplication.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace vantrel;

namespace {

QList<QByteArray> ArgumentsAfterProgram(int argc, char** argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

bool HasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// A copy started now would show its windows (not only run on an offscreen platform).
bool WouldShowWindows()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return HasDisplay() && !platform.startsWith("offscreen") && !platform.startsWith("minimal");
}

void ShowError(bool headless, const QString& caption, const QString& text)
{
    if (headless) {
        QTextStream(stderr) << caption << ' ' << text << Qt::endl;
        return;
    }
    QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
}

// The command line's listings and edits of the rules act on the rules this copy uses.
SingleInstance::RulesHandler RulesHandlerOf(std::function<ProgramCore*()> core)
{
    return [core = std::move(core)](const QByteArray& request) {
        ProgramCore* owner = core();
        if (!owner)
            return RulesReply{1, {}, QStringLiteral("Vantrel: the copy is closing.\n")}.Encode();
        return rulesedit::Answer(owner->rules(), request,
                                 owner->folder().file(QStringLiteral("autorec.vnt")));
    };
}

// The copy with windows: the main window initialises the core when it is built, starts it at
// its first showing and closes it when it closes.
int RunWindows(SingleInstance& instance, QuitOnSignals& quitOnSignals,
               std::unique_ptr<ProgramCore> core)
{
    TMainForm::Options options;
    options.core.makeProgramFolderCurrent = true;
    options.core.makeSoundPlayer = [](const ProgramFolder& folder) {
        return std::make_unique<EventSoundPlayer>(folder);
    };
    TMainForm form(std::move(core), options);
    if (!form.initialised())
        return 1;
    instance.SetNotifyTarget(form.core().handOff());
    // Starting the program again from the menu is how a user looks for a copy that already
    // runs: its main window comes forward.
    instance.SetShowHandler([&form] { form.RestoreApplication(); });
    QPointer<TMainForm> owner(&form);
    instance.SetRulesHandler(
        RulesHandlerOf([owner]() -> ProgramCore* { return owner ? &owner->core() : nullptr; }));
    // A stop by signal saves like a normal close.
    QObject::connect(&quitOnSignals, &QuitOnSignals::quitRequested, &form,
                     [&form] { form.SaveForExit(); });
    form.show();
    return QCoreApplication::exec();
}

// The copy without a display: no window exists, the requests are answered by the auto-receive
// rules alone, and each step is printed.
int RunHeadless(const Profile& profile, SingleInstance& instance, QuitOnSignals& quitOnSignals,
                std::unique_ptr<ProgramCore> owned)
{
    const std::shared_ptr<ProgramCore> core(std::move(owned));
    ProgramCore::Options options;
    options.makeProgramFolderCurrent = true;
    const ProgramCore::InitResult result = core->Initialise(options);
    if (result != ProgramCore::InitResult::Ok) {
        ShowError(true, initerrortexts::Caption(), initerrortexts::Of(result));
        return 1;
    }
    // Serving is all a copy without a display does: without the port it would serve nothing.
    if (const Listener* listener = core->listener(); listener && !listener->IsListening()) {
        QTextStream(stderr) << listenfailuretexts::Headless(
                                   listener->failure(), listener->PortInUse(),
                                   core->folder().path(), core->store().fileName())
                            << Qt::endl;
        return 1;
    }
    // Nobody could drive a send from here: hand-offs are refused.
    instance.RefuseHandOffs();
    QTextStream out(stdout);
    HeadlessServer server(*core->hub(), out);
    core->hub()->SetAnswerer(&server);
    const std::weak_ptr<ProgramCore> watched(core);
    instance.SetRulesHandler(RulesHandlerOf([watched] { return watched.lock().get(); }));
    // A stop by signal saves like a normal close.
    QObject::connect(&quitOnSignals, &QuitOnSignals::quitRequested, &server,
                     [&core] { core->Close(); });
    core->Start();

    out << "Vantrel runs headless (no display).\n"
        << "Profile: " << profile.configFolder() << '\n'
        << "Program folder: " << core->folder().path() << '\n'
        << "Listening on port " << core->listener()->PortInUse()
        << (core->listener()->addresses().all()
                ? QString()
                : QStringLiteral(" of ") + core->listener()->addresses().Text())
        << ".\n"
        << "Serving auto-receive rules only; other requests are refused.\n"
        << "Stop it with Ctrl+C or SIGTERM." << Qt::endl;
    return QCoreApplication::exec();
}

// A start with windows while a copy runs: that copy's main window comes forward, or, when it
// runs without windows, the user learns why none appears.
int ShowRunningCopy(const Profile& profile)
{
    InstanceClient client(profile);
    const InstanceClient::Delivery shown =
        client.Connect() ? client.AskToShow() : InstanceClient::Delivery::Failed;
    if (shown == InstanceClient::Delivery::Refused)
        QMessageBox::information(nullptr, QStringLiteral("Vantrel"),
                  QStringLiteral("Vantrel already runs on this profile without windows (%1), as "
                                 "a service or from a terminal. Stop that copy to use the "
                                 "windows.")
                      .arg(profile.configFolder()));
    return 0;
}

int RunCopy(bool headless)
{
    const Profile profile = Profile::FromEnvironment();
    SingleInstance instance(profile);
    switch (instance.TryBecomeInstance()) {
    case SingleInstance::Outcome::Became:
        break;
    case SingleInstance::Outcome::AlreadyRunning:
        // Without windows nobody sees the running copy come forward: say why this ends
        // (a service's journal shows it).
        if (headless) {
            QTextStream(stderr) << "Vantrel already runs on this profile ("
                                << profile.configFolder() << "); this start ends." << Qt::endl;
            return 0;
        }
        return ShowRunningCopy(profile);
    case SingleInstance::Outcome::Failed:
        ShowError(headless, initerrortexts::Caption(), instance.errorText());
        return 1;
    }
    QuitOnSignals quitOnSignals;

    auto core = std::make_unique<ProgramCore>(profile);
    if (!installation::IsInstalled(core->store())) {
        const installation::Result installed = installation::Install(profile, core->store());
        if (!installed.ok) {
            ShowError(headless, initerrortexts::Caption(), installed.message);
            return 1;
        }
        if (headless)
            QTextStream(stdout) << installed.message << Qt::endl;
    }

    // The manual describes the program that runs, also in a profile set up earlier.
    manualfiles::Refresh(ProgramFolder(profile.dataFolder()));
    // A profile that an earlier version or a looser umask left open to other users is closed
    // before anything is received into it.
    profileprivacy::Tighten(profile, profile.ProgramFolderFrom(core->store()));

    if (!headless)
        return RunWindows(instance, quitOnSignals, std::move(core));
    const int code = RunHeadless(profile, instance, quitOnSignals, std::move(core));
    SecureChannel::Unbind();
    return code;
}

template <typename Application> int RunGuarded(Application& app, bool headless)
{
    InstallHandOverMarks(app);
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    app.SetShowException([headless](const QString& message) {
        ShowError(headless, QStringLiteral("Vantrel"), message);
    });
    try {
        return RunCopy(headless);
    } catch (const std::exception& e) {
        ShowError(headless, QStringLiteral("Vantrel"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowError(headless, QStringLiteral("Vantrel"), QString());
    }
    return 1;
}

int RunProgram(int argc, char** argv)
{
    // A copy without a display has nobody to show windows to: it runs on a core application,
    // without a window system and without any platform plugin.
    if (!WouldShowWindows()) {
        VantrelCoreApplication app(argc, argv);
        return RunGuarded(app, true);
    }
    VantrelApplication app(argc, argv);
    // The main window lives in the tray, so no window closing ends the program: only an
    // allowed close (or a stop by signal) does.
    QApplication::setQuitOnLastWindowClosed(false);
    // A platform chosen on the command line may draw nowhere either.
    const QString platform = QGuiApplication::platformName();
    const bool headless =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (!headless) {
        // Every window carries the program's icon, and the desktop ties them to the menu
        // entry.
        QApplication::setWindowIcon(PictureIcon(Picture::Program));
        QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    }
    return RunGuarded(app, headless);
}

} // namespace
int main(int argc, char** argv)
{
    // A peer that goes away must end a write with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);

    const QList<QByteArray> arguments = ArgumentsAfterProgram(argc, argv);
    const commandline::Parsed command = commandline::Parse(arguments);
    if (command.command != commandline::Command::None) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream errors(stderr);
        if (command.command == commandline::Command::Send) {
            InstallHandOverMarks(app);
            const bool terminal = isatty(STDOUT_FILENO) != 0;
            std::function<bool(const QString&)> ask;
            if (terminal && isatty(STDIN_FILENO) != 0) {
                ask = [&errors](const QString& question) {
                    errors << question;
                    errors.flush();
                    QTextStream in(stdin);
                    const QString answer = in.readLine().trimmed().toLower();
                    return answer == QLatin1String("y") || answer == QLatin1String("yes");
                };
            }
            return commandlinesend::Run(Profile::FromEnvironment(), command.send, out, errors,
                                        terminal, ask);
        }
        if (command.command == commandline::Command::Rules)
            return rulesstart::Run(Profile::FromEnvironment(), command.rules, out, errors);
        return commandline::Run(command, Profile::FromEnvironment(), out, errors);
    }

    const QByteArray tail = handoff::Absolute(handoff::CommandLineTail(arguments));
    if (!tail.isEmpty()) {
        QCoreApplication app(argc, argv);
        QTextStream errors(stderr);
        return handoffstart::Run(Profile::FromEnvironment(), tail,
                                 QCoreApplication::applicationFilePath(), errors, {},
                                 WouldShowWindows());
    }
    return RunProgram(argc, argv);
}
