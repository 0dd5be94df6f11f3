// A tour of every window in the states a user meets: two copies of the program on throwaway
// profiles send to each other through their windows (a completed file, a refusal, an aborted
// download kept for a later resume), and the tool windows and pages are opened on the way.
//
//   window_tour --shots DIR   saves a picture of each window (the manual's pictures)
//   window_tour --check       reports every control whose text does not fit; exit code 1
//                             when there is one (run by the tests at several scales)
//   --homes DIR               makes Alice's and Bob's home folders in DIR (the pictures'
//                             paths), instead of in a throwaway folder
#include "base/handoverlock.h"
#include "base/settingsstore.h"
#include "core/handoffreceiver.h"
#include "core/installation.h"
#include "core/mainunit.h"
#include "core/transferhub.h"
#include "core/transferwindows.h"
#include "netutil/dyndnsbook.h"
#include "netutil/dyndnsunit.h"
#include "netutil/newverform.h"
#include "receive/arecunit.h"
#include "receive/autoreceiverules.h"
#include "receive/listener.h"
#include "receive/receivetransfer.h"
#include "receive/resunit.h"
#include "receive/spform.h"
#include "send/sendtransfer.h"
#include "tests/support/layoutcheck.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempprofile.h"
#include "tunnel/incomingpolicy.h"
#include "tunnel/newtununit.h"
#include "tunnel/tpolunit.h"
#include "ui/closeunit.h"
#include "ui/creditspage.h"
#include "ui/optionspage.h"
#include "ui/trustedcomputerswindow.h"
#include "ui/tunnelspage.h"
#include "widgets/dotmatrixdisplay.h"
#include "widgets/statusline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace vantrel;

namespace {

// Returns the whole file, or an empty array when it cannot be opened.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each Wait gives up after this many milliseconds, records a "timed out waiting for" problem and
// returns false.
constexpr int StepTimeoutMs = 30000;

// One running copy of the program: its throwaway profile folder, the scripted answers its dialogs
// give, and its main window.
struct Copy
{
    test::TempFolder home;
    test::ScriptedDialogs dialogs;
    // Declared last so it is destroyed first: Make hands the form a pointer to `dialogs`, which
    // must outlive it.
    std::unique_ptr<TMainForm> form;

    // Valid only after Make has succeeded; before that `form` is null.
    TransferHub& hub() const { return *form->core().hub(); }
    QString address() const
    {
        // Make asks for port 0, so the address is built from the port the listener actually uses,
        // read at each call.
        return QStringLiteral("127.0.0.1:%1").arg(form->core().listener()->PortInUse());
    }
};

// Drives both copies through the scenes in a fixed order. A failed check is added to m_problems
// and the run goes on; only a missing window or control that a later step needs ends Run early
// with 2.
class Tour
{
public:
    // `homes`: where Alice's and Bob's home folders are made (the pictures show their paths);
    // empty: a throwaway folder.
    Tour(QString shotsFolder, bool check, QString homes)
        : m_shots(std::move(shotsFolder)), m_check(check),
          m_homes(homes.isEmpty() ? m_files.path() : std::move(homes))
    {
    }

    int Run();

private:
    // Builds a copy on a portable profile in its own temp folder, installs it, writes the
    // nickname, then opens its main window without a tray. False if the installation or the form's
    // start fails.
    bool Make(Copy& copy, const QByteArray& nickName);
    // Runs the event loop until `done`, ticking both main windows' statistics now and then so
    // that the graphs have something to show.
    bool Wait(const std::function<bool()>& done, const char* what);
    // Shows the window and lets it lay out, then records clipped controls, a frame that leaves the
    // screen's available area, or a minimum width wider than that area. A PNG is saved only when
    // --shots was given. A null window is recorded as "no window".
    void Shot(const QString& name, QWidget* window);
    // Waits until `list` has at least `rows` rows and its top row is active and has a window; the
    // newest transfer is taken to be row 0. Returns null on timeout.
    QDialog* NewestWindow(Copy& copy, TransferListModel& list, int rows);
    QDialog* OfferFromAlice(const QString& path, bool slow);
    // A button that does not exist is skipped without a word, so a wrong name shows up only
    // through the Wait that usually follows.
    static void Click(QWidget* window, const char* name);
    // With homes "/tmp/h", Alice("Documents/report.pdf") gives
    // "/tmp/h/alice/Documents/report.pdf".
    QString Alice(const QString& relative) const { return m_homes + QStringLiteral("/alice/") + relative; }
    QString Bob(const QString& relative) const { return m_homes + QStringLiteral("/bob/") + relative; }
    static void Write(const QString& path, const QByteArray& bytes);
    // False both when no such child exists and when it is hidden, so a Wait on a panel keeps
    // polling in either case.
    static bool Shown(QWidget* window, const char* name);

    QString m_shots;
    bool m_check;
    Copy m_alice;
    Copy m_bob;
    // Must stay declared before m_homes: members are built in declaration order, and the
    // constructor reads m_files.path() for m_homes when no --homes folder is given.
    test::TempFolder m_files;
    QString m_homes;
    // Each problem is printed at the end, and any problem makes the exit code 1.
    QStringList m_problems;
    // Run starts this before the first Wait, and Wait restarts it after each statistics tick.
    QElapsedTimer m_sinceTick;
};

bool Tour::Make(Copy& copy, const QByteArray& nickName)
{
    const Profile profile = Profile::Portable(copy.home.path());
    auto core = std::make_unique<ProgramCore>(profile);
    // A failed install means the copy cannot start; Run then exits with 2.
    if (!installation::Install(profile, core->store()).ok)
        return false;
    core->store().Write(SettingsStore::MainKey, QStringLiteral("NickName"),
                        QString::fromUtf8(nickName));
    TMainForm::Options options;
    options.core.executableFolder = test::BuildFolder();
    options.core.executable = QStringLiteral("/usr/bin/vantrel");
    // Port 0 lets both copies listen side by side without a fixed port; address() reads the port
    // in use.
    options.core.listenPort = 0;
    options.dialogs = &copy.dialogs;
    options.useTray = false;
    // A quit request from a window does nothing, so the tour runs to its end.
    options.quit = [] {};
    copy.form = std::make_unique<TMainForm>(std::move(core), options);
    return copy.form->initialised();
}

bool Tour::Wait(const std::function<bool()>& done, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so a condition that is already true never
        // times out.
        if (timer.elapsed() > StepTimeoutMs) {
            m_problems << QStringLiteral("timed out waiting for %1").arg(QLatin1String(what));
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        // Every 500 ms both main windows tick their statistics, so a 10 s wait feeds the graphs
        // about 20 ticks.
        if (m_sinceTick.elapsed() >= 500) {
            m_alice.form->StatisticsTickNow();
            m_bob.form->StatisticsTickNow();
            m_sinceTick.restart();
        }
    }
    return true;
}

void Tour::Shot(const QString& name, QWidget* window)
{
    if (!window) {
        m_problems << name + QStringLiteral(": no window");
        return;
    }
    window->show();
    // Shown and processed before measuring, so the layout and geometry checked below are the final
    // ones.
    QApplication::processEvents();
    for (const QString& clipped : test::ClippedControls(window))
        m_problems << name + QStringLiteral(": ") + clipped;
    // The whole window, frame included, on the screen it opened on.
    if (const QScreen* screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        // frameGeometry includes the title bar, so a window whose top edge sits above the
        // available area is reported even when its contents fit.
        if (!room.contains(window->frameGeometry()))
            m_problems << name + QStringLiteral(": %1x%2 at %3,%4 leaves the %5x%6 screen")
                                     .arg(window->frameGeometry().width())
                                     .arg(window->frameGeometry().height())
                                     .arg(window->frameGeometry().x())
                                     .arg(window->frameGeometry().y())
                                     .arg(room.width())
                                     .arg(room.height());
        // Checked apart from the current size: the window can fit now and still be unable to
        // shrink onto this screen.
        if (window->minimumSizeHint().width() > room.width())
            m_problems << name + QStringLiteral(": needs %1 pixels of a %2-pixel screen")
                                     .arg(window->minimumSizeHint().width())
                                     .arg(room.width());
    }
    // The picture is saved as DIR/name.png; a failed save is itself a problem.
    if (!m_shots.isEmpty() &&
        !window->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")))
        m_problems << name + QStringLiteral(": cannot save the picture");
}

QDialog* Tour::NewestWindow(Copy& copy, TransferListModel& list, int rows)
{
    QDialog* window = nullptr;
    // Wait's result is not needed here: a timeout leaves `window` null, and that is what callers
    // test.
    Wait(
        [&] {
            // Both enough rows and an active top row are needed before its window is looked up.
            if (list.rowCount() < rows || !list.IsActive(0))
                return false;
            window = copy.form->transferWindows()->WindowOf(list.TransferAt(0));
            return window != nullptr;
        },
        "a transfer window");
    return window;
}

void Tour::Write(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders first; a file that cannot be opened is skipped without a word.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void Tour::Click(QWidget* window, const char* name)
{
    if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(name)))
        button->click();
}

bool Tour::Shown(QWidget* window, const char* name)
{
    auto* widget = window->findChild<QWidget*>(QLatin1String(name));
    return widget && widget->isVisible();
}

// Alice's send window for `path`, the host typed and a description written; `slow` caps the
// send at 48 Kb/sec, so that it is still running when the pictures are taken.
QDialog* Tour::OfferFromAlice(const QString& path, bool slow)
{
    // One more than now: waits for the row this hand-off adds rather than a transfer already
    // listed.
    const int rows = m_alice.hub().uploads().rowCount() + 1;
    m_alice.form->core().handOff()->HandOff(path);
    QDialog* window = NewestWindow(m_alice, m_alice.hub().uploads(), rows);
    if (!window)
        return nullptr;
    // The newest upload is at row 0; capping it keeps the directory on its way while the progress
    // pictures are taken.
    if (slow)
        static_cast<SendTransfer*>(m_alice.hub().uploads().TransferAt(0))->SetBandLimit(48);
    // Each control is filled only if found by its object name; the description box is tried as a
    // plain text edit first, then as a rich one.
    if (auto* host = window->findChild<QComboBox*>(QStringLiteral("HostCBox")))
        host->setCurrentText(m_bob.address());
    if (auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
        memo->setPlainText(QStringLiteral("The holiday pictures, as promised."));
    else if (auto* rich = window->findChild<QTextEdit*>(QStringLiteral("Memo1")))
        rich->setPlainText(QStringLiteral("The holiday pictures, as promised."));
    return window;
}

int Tour::Run()
{
    // Setup failures exit with 2, kept apart from 1, which means problems were found.
    if (!Make(m_alice, "Alice") || !Make(m_bob, "Bob")) {
        std::fprintf(stderr, "window_tour: the two copies did not start\n");
        return 2;
    }
    const auto authority = [](Copy& copy) {
        return copy.form->core().folder().file(installation::AuthorityFile);
    };
    // Each copy trusts the other's authority, so the first sends ask no trust question; the trust
    // scene later takes this away from Alice for a while.
    installation::TrustAuthority(m_alice.form->core().folder(), authority(m_bob));
    installation::TrustAuthority(m_bob.form->core().folder(), authority(m_alice));
    m_alice.form->show();
    m_bob.form->show();
    m_sinceTick.start();

    // The fixed seed 12 makes the picture bytes the same on every run; 1500 * 1024 is 1,536,000
    // bytes.
    QRandomGenerator random(12);
    QByteArray pictures(1500 * 1024, Qt::Uninitialized);
    for (char& byte : pictures)
        byte = static_cast<char>(random.bounded(256));
    Write(Alice(QStringLiteral("Pictures/holiday/beach.jpg")), pictures);
    Write(Alice(QStringLiteral("Pictures/holiday/notes.txt")), QByteArray(20000, 'n'));
    // The report is the first 300 KiB (307,200 bytes) of the same random bytes.
    Write(Alice(QStringLiteral("Documents/report.pdf")), pictures.left(300 * 1024));
    // Bob's Downloads is made up front because the save paths handed to his dialogs lie inside it.
    QDir().mkpath(Bob(QStringLiteral("Downloads")));

    // A directory accepted and received, slowly enough to be seen on its way.
    QDialog* send = OfferFromAlice(Alice(QStringLiteral("Pictures/holiday")), true);
    if (!send)
        return 2;
    Shot(QStringLiteral("send-request"), send);
    Click(send, "SendBtn");
    QDialog* receive = NewestWindow(m_bob, m_bob.hub().downloads(), 1);
    if (!receive)
        return 2;
    Shot(QStringLiteral("receive-request"), receive);
    // Queued before the accept click, because clicking BitBtn1 is what makes Bob's scripted
    // dialogs answer with a save path.
    m_bob.dialogs.savePaths.push_back(Bob(QStringLiteral("Downloads/holiday")));
    Click(receive, "BitBtn1");
    // The newest download is row 0; the lambda below reads this variable by reference, so later
    // scenes can point it at another transfer.
    auto* receiveTransfer = static_cast<ReceiveTransfer*>(m_bob.hub().downloads().TransferAt(0));
    // Past 81,920 bytes while Receiving, so the progress pictures show a transfer partly done.
    Wait(
        [&] {
            return receiveTransfer->state() == ReceiveTransfer::State::Receiving &&
                   receiveTransfer->receivedBytes() > 80 * 1024;
        },
        "the data to flow");
    // Forces a progress update on both sides just before the pictures instead of waiting for the
    // next one.
    receiveTransfer->ProgressTick();
    static_cast<SendTransfer*>(m_alice.hub().uploads().TransferAt(0))->ProgressTick();
    Shot(QStringLiteral("receive-progress"), receive);
    Shot(QStringLiteral("send-progress"), send);
    Click(receive, "SpeedButton1");
    Shot(QStringLiteral("band-limit"), m_bob.form->speedForm());
    m_bob.form->speedForm()->Detach();
    // Lifting Alice's limit (0) lets the rest of the directory go at full speed, so completion
    // comes within the step's timeout.
    static_cast<SendTransfer*>(m_alice.hub().uploads().TransferAt(0))->SetBandLimit(0);
    // Panel7 visible on both windows marks the completed state.
    Wait([&] { return Shown(receive, "Panel7") && Shown(send, "Panel7"); }, "the completion");
    Shot(QStringLiteral("receive-completed"), receive);
    Shot(QStringLiteral("send-completed"), send);
    Click(receive, "DoneBtn");
    Click(send, "BitBtn3");

    // A refusal with a comment.
    send = OfferFromAlice(Alice(QStringLiteral("Documents/report.pdf")), false);
    if (!send)
        return 2;
    Click(send, "SendBtn");
    // Two rows: the refused offer is the second download.
    receive = NewestWindow(m_bob, m_bob.hub().downloads(), 2);
    if (!receive)
        return 2;
    // The refusal's comment is typed before BitBtn2 refuses, so that it goes with the refusal.
    if (auto* reason = receive->findChild<QPlainTextEdit*>(QStringLiteral("Memo2")))
        reason->setPlainText(QStringLiteral("Not now, I am on the train. Tonight?"));
    Click(receive, "BitBtn2");
    Wait([&] { return Shown(send, "RejPanel"); }, "the refusal");
    Shot(QStringLiteral("send-refused"), send);
    Click(send, "BitBtn5");

    // A download aborted on its way and kept for a later resume.
    send = OfferFromAlice(Alice(QStringLiteral("Pictures/holiday")), true);
    if (!send)
        return 2;
    Click(send, "SendBtn");
    // Three rows: the third download.
    receive = NewestWindow(m_bob, m_bob.hub().downloads(), 3);
    if (!receive)
        return 2;
    m_bob.dialogs.savePaths.push_back(Bob(QStringLiteral("Downloads/holiday again")));
    Click(receive, "BitBtn1");
    // Re-read because row 0 is now the third download.
    receiveTransfer = static_cast<ReceiveTransfer*>(m_bob.hub().downloads().TransferAt(0));
    // 61,440 bytes: well under way but still slowed by Alice's limit, so the abort comes
    // mid-transfer.
    Wait([&] { return receiveTransfer->receivedBytes() > 60 * 1024; }, "the second download");
    Click(receive, "BitBtn2");
    Wait([&] { return Shown(receive, "ResQPanel"); }, "the interruption");
    Shot(QStringLiteral("receive-interrupted"), receive);
    Wait([&] { return Shown(send, "SErrPanel"); }, "the sender's connection error");
    Shot(QStringLiteral("send-broken"), send);
    // SaveLaterBtn keeps the partial download for a resume; the resumes window shown later lists
    // it.
    Click(receive, "SaveLaterBtn");
    Click(send, "BitBtn9");
    // Both hubs must be empty before the trust scene, so the next NewestWindow finds a fresh row
    // 0.
    Wait([&] { return m_bob.hub().activeCount() == 0 && m_alice.hub().activeCount() == 0; },
         "the windows to close");

    // A receiver Alice does not trust yet: the offer of its authority, declined.
    const QString aliceList = m_alice.form->core().folder().file(installation::TrustListFile);
    // The old list's bytes are kept here and written back once the offer is declined.
    const QByteArray trusted = ReadAll(aliceList);
    m_files.write(QStringLiteral("alice-list.pem"), ReadAll(authority(m_alice)));
    // Removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(aliceList);
    QFile::copy(m_files.file(QStringLiteral("alice-list.pem")), aliceList);
    send = OfferFromAlice(Alice(QStringLiteral("Documents/report.pdf")), false);
    if (!send)
        return 2;
    Click(send, "SendBtn");
    Wait([&] { return Shown(send, "TrustPanel"); }, "the trust offer");
    Shot(QStringLiteral("send-trust"), send);
    Click(send, "DeclineButton");
    Click(send, "BitBtn2");
    // Restored before waiting, so the trusted-computers picture shows the list as it was.
    QFile::remove(aliceList);
    m_files.write(QStringLiteral("alice-list.pem"), trusted);
    QFile::copy(m_files.file(QStringLiteral("alice-list.pem")), aliceList);
    Wait([&] { return m_alice.hub().activeCount() == 0; }, "the offer's window to close");
    Shot(QStringLiteral("trusted-computers"), m_alice.form->trustedComputersWindow());
    m_alice.form->trustedComputersWindow()->hide();

    // The tool windows.
    Shot(QStringLiteral("resumes"), m_bob.form->resumesForm());
    m_bob.form->resumesForm()->hide();
    AutoReceiveRules::Fields rule;
    rule.host = QStringLiteral("127.0.0.1");
    rule.saveDirectory = Bob(QStringLiteral("Downloads"));
    rule.bandLimit = QStringLiteral("0");
    m_bob.form->core().rules().Add(rule);
    rule.host = QStringLiteral("laptop.home.example");
    rule.bandLimit = QStringLiteral("512");
    m_bob.form->core().rules().Add(rule);
    Shot(QStringLiteral("autoreceive"), m_bob.form->autoReceiveForm());
    m_bob.form->autoReceiveForm()->hide();
    IncomingPolicy& policy = m_bob.form->core().policy();
    // AcceptExcept with two hosts, so the policies window shows a filled list.
    policy.SetMode(PolicyMode::AcceptExcept);
    policy.AddHost(QStringLiteral("192.0.2.44"));
    policy.AddHost(QStringLiteral("noisy.example.net"));
    Shot(QStringLiteral("policies"), m_bob.form->policiesForm());
    m_bob.form->policiesForm()->hide();
    DynDnsBook& book = m_bob.form->core().book();
    book.AddEntry(QStringLiteral("home.dyn.example"), QStringLiteral("127.0.0.1"));
    // The second entry is left unresolved, so the window shows both kinds of entry.
    book.AddEntry(QStringLiteral("office.dyn.example"), DynDnsBook::Unresolved);
    Shot(QStringLiteral("dyndns"), m_bob.form->dynDnsForm());
    m_bob.form->dynDnsForm()->hide();
    TCloseForm* close = m_bob.form->closeForm();
    // Made non-modal before it is shown, so it does not take input from the other open windows; it
    // is hidden right after its picture.
    close->setModal(false);
    Shot(QStringLiteral("close-query"), close);
    close->hide();
    TNewVerQuery* notice = m_bob.form->newVersionForm();
    notice->setModal(false);
    notice->ShowNewVersion(1.3, QStringLiteral("http://updates.example.net/vantrel-1.3.deb"),
                           QString());
    notice->pageView()->setHtml(QStringLiteral(
        "<h3>What is new in Vantrel 1.3</h3><ul><li>Receive tunnels through firewalls</li>"
        "<li>Faster resumes of large directories</li><li>A dynamic DNS address book</li></ul>"));
    Shot(QStringLiteral("new-version"), notice);
    notice->hide();

    // Bob opens a receive tunnel to Alice: the address typed, a failed attempt (nobody listens
    // on port 1), then the right address; the window closes once the tunnel is listed.
    emit m_bob.form->tunnelsPage()->openTunnelRequested();
    // A QPointer turns null once the form is deleted; the last Wait of this scene uses that as the
    // sign that the window closed.
    QPointer<TNewTunnel> tunnel = m_bob.form->newTunnelForm();
    if (!tunnel)
        return 2;
    auto* tunnelHost = tunnel->findChild<QComboBox*>(QStringLiteral("HostCBox"));
    auto* tunnelStatus = tunnel->findChild<StatusLine*>(QStringLiteral("StatusBar"));
    // Without these two controls the scene cannot go on, so Run ends with 2.
    if (!tunnelHost || !tunnelStatus)
        return 2;
    const QString alice = m_alice.address() + QStringLiteral(" (Alice)");
    tunnelHost->setCurrentText(alice);
    Shot(QStringLiteral("new-tunnel"), tunnel);
    // Port 1 on the local machine: the attempt fails and the status line turns to Failure.
    tunnelHost->setCurrentText(QStringLiteral("127.0.0.1:1"));
    Click(tunnel, "SendBtn");
    Wait([&] { return tunnelStatus->kind() == StatusLine::Kind::Failure; }, "the tunnel failure");
    Shot(QStringLiteral("new-tunnel-failed"), tunnel);
    tunnelHost->setCurrentText(alice);
    Click(tunnel, "SendBtn");
    // Done only when the form is gone and Alice's tunnel list has exactly one row.
    Wait([&] { return !tunnel && m_alice.hub().tunnels().rows().size() == 1; }, "the tunnel");

    // The main window's pages.
    TMainForm& main = *m_bob.form;
    // Addresses of the documentation ranges, so that the pictures show no real machine.
    main.optionsPage()->ShowLocalAddresses({QStringLiteral("192.168.1.20")});
    main.optionsPage()->ShowInternetAddress(QStringLiteral("203.0.113.9"));
    main.showNormal();
    // Tall enough for the lists' rows, as far as the screen allows, and kept on it.
    const QRect room = main.screen()->availableGeometry();
    const int frame = main.frameGeometry().height() - main.height();
    main.resize(main.width(), std::min(440, room.height() - frame));
    main.move(main.x(), room.top() + (room.height() - main.frameGeometry().height()) / 2);
    // Index of each page in main.pages(), with the name of its picture.
    const struct
    {
        int page;
        const char* name;
    } pages[] = {{0, "main-transfers"},
                 {1, "main-options"},
                 {2, "main-tunnels"},
                 {3, "main-graphs"},
                 {4, "main-credits"}};
    for (const auto& page : pages) {
        main.pages()->setCurrentIndex(page.page);
        // The credits display is stepped 140 times first, so its picture is not of its starting
        // frame.
        if (page.page == 4)
            for (int step = 0; step < 140; ++step)
                main.creditsPage()->display()->Step();
        Shot(QString::fromLatin1(page.name), &main);
    }
    // A copy whose port another program holds says so beside the port.
    main.pages()->setCurrentIndex(1);
    // The message is shown only for this picture and cleared with an empty string afterwards.
    main.optionsPage()->ShowListenProblem(QStringLiteral("Not listening: port 12666 is in use"));
    Shot(QStringLiteral("main-options-not-listening"), &main);
    main.optionsPage()->ShowListenProblem(QString());
    // Alice's main window on its first page, showing her uploads.
    m_alice.form->showNormal();
    m_alice.form->pages()->setCurrentIndex(0);
    Shot(QStringLiteral("main-uploads"), m_alice.form.get());

    // Problems always go to stderr; the count is printed to stdout only with --check, and any
    // problem gives exit code 1 in both modes.
    for (const QString& problem : m_problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    if (!m_check)
        return m_problems.isEmpty() ? 0 : 1;
    std::printf("%lld problem(s)\n", static_cast<long long>(m_problems.size()));
    return m_problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallHandOverMarks(app);
    // Windows hidden or closed during the tour must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    QString shots;
    // --shots needs a value after it; --shots as the last argument is ignored. The folder is
    // created up front.
    const qsizetype at = arguments.indexOf(QStringLiteral("--shots"));
    if (at >= 0 && at + 1 < arguments.size()) {
        shots = arguments.at(at + 1);
        QDir().mkpath(shots);
    }
    const bool check = arguments.contains(QStringLiteral("--check"));
    // At least a shots folder or --check is needed; otherwise usage is printed and the exit code
    // is 2.
    if (shots.isEmpty() && !check) {
        std::fprintf(stderr, "usage: window_tour --shots DIR | --check\n");
        return 2;
    }
    const qsizetype homesAt = arguments.indexOf(QStringLiteral("--homes"));
    // --homes likewise needs a value; without one the homes go in a throwaway folder.
    const QString homes = homesAt >= 0 && homesAt + 1 < arguments.size() ? arguments.at(homesAt + 1) : QString();
    return Tour(shots, check, homes).Run();
}
