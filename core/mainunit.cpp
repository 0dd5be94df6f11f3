/*
 * Main window of a copy with a display. It owns the ProgramCore handed to it and initialises it in
 * the constructor; only when that succeeds does it build the pages, the tool windows, the tray
 * icon and the links from the hub's signals to them. The engine starts at the first showing rather
 * than at construction, and a timer feeds the status-bar panels and the graphs page every
 * StatsPeriodMs. Closing goes through RequestClose: the hub may refuse, and otherwise the close
 * form decides between quitting and going back to the tray. The destructor deletes the windows
 * before the core they show.
 */
#include "core/mainunit.h"

#include "base/programversion.h"
#include "base/ticks.h"
#include "core/handoff.h"
#include "core/handoffreceiver.h"
#include "core/installation.h"
#include "core/initerrortexts.h"
#include "core/listenfailuretexts.h"
#include "core/transferhub.h"
#include "core/transferwindows.h"
#include "net/certificates.h"
#include "net/securechannel.h"
#include "net/trustlist.h"
#include "netutil/dyndnsunit.h"
#include "netutil/featurespage.h"
#include "netutil/localaddresses.h"
#include "netutil/newverform.h"
#include "receive/arecunit.h"
#include "receive/listener.h"
#include "receive/resunit.h"
#include "receive/spform.h"
#include "tunnel/newtununit.h"
#include "tunnel/tpolunit.h"
#include "tunnel/tunnelopener.h"
#include "ui/activetransferspage.h"
#include "ui/closeunit.h"
#include "ui/creditspage.h"
#include "ui/graphspage.h"
#include "ui/optionspage.h"
#include "ui/transferlistview.h"
#include "ui/trayicon.h"
#include "ui/trustedcomputerswindow.h"
#include "ui/tunnelspage.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vantrel {

namespace {

// The manual's file name; OpenManual looks for it in the program folder.
const QString ManualFile = QStringLiteral("VNTHELP.html");

// Gives empty bytes when the file is missing or unreadable, and the fingerprint is then made from
// those.
QByteArray ReadCertificate(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Before the pages are in, its width is a floor for the status bar and its height a ceiling.
constexpr QSize StartingSize(798, 357);

void ShowErrorBox(const QString& caption, const QString& text)
{
    QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
}

// The first local file of a drop, if any.
QString FirstLocalFile(const QMimeData* mime)
{
    // Only the first URL counts. A drop of several files hands off only the first, and a drop
    // whose first URL is not local is refused.
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return {};
    const QUrl first = mime->urls().front();
    return first.isLocalFile() ? first.toLocalFile() : QString();
}

} // namespace

QString TMainForm::VersionText()
{
    return QString::asprintf("Vantrel v %.2f", ProgramVersion);
}

TMainForm::TMainForm(std::unique_ptr<ProgramCore> core, Options options, QWidget* parent)
    : QMainWindow(parent), m_core(std::move(core)), m_dialogs(options.dialogs),
      m_quit(options.quit ? options.quit : [] { QCoreApplication::exit(0); }),
      m_useTray(options.useTray.value_or(TrayIcon::DesktopHasTray()))
{
    // Without dialogs from the caller, the window makes and owns its own, and m_dialogs points at
    // them.
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtUserDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(PictureIcon(Picture::Program));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(m_pages);
    // With no primary screen, the room is unbounded, so the min calls below leave the sizes as
    // they are.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The room a window has on the screen, less an allowance for the desktop's frame.
    const QSize room = screen ? screen->availableGeometry().size() - QSize(16, 40)
                              : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The panels are fitted to the room less the 24 pixels that the resize below adds back around
    // them.
    BuildStatusBar(room.width() - 24);
    // Uses the same per-panel sum as BuildStatusBar's check: minimum width plus spacing plus 4.
    // Panels summing to 700 on a 1920-wide screen give max(798, 724) = 798, well inside the room.
    int panelsWidth = 0;
    for (const QLabel* panel : m_panels)
        panelsWidth += panel->minimumWidth() + statusBar()->layout()->spacing() + 4;
    // As wide as the status bar's panels need, 798 at least, as far as the screen allows.
    resize(std::min(std::max(StartingSize.width(), panelsWidth + 24), room.width()),
           std::min(StartingSize.height(), room.height()));

    // A failed Initialise leaves no pages, timer or tray: the error is shown and the constructor
    // returns here.
    m_initResult = m_core->Initialise(options.core);
    if (m_initResult != ProgramCore::InitResult::Ok) {
        const auto show = options.showError ? options.showError : ShowErrorBox;
        show(initerrortexts::Caption(), initerrortexts::Of(m_initResult));
        return;
    }

    // The first tick measures from here.
    m_core->counters().lastTick = TickCount();
    // The statistics read counters whose lastTick was just set, so their first period runs from
    // this point.
    m_statistics.emplace(m_core->counters());
    m_statsTimer = new QTimer(this);
    m_statsTimer->setObjectName(QStringLiteral("StatsTimer"));
    m_statsTimer->setInterval(StatsPeriodMs);
    connect(m_statsTimer, &QTimer::timeout, this, &TMainForm::StatisticsTickNow);

    // The tool windows connect to the pages' signals, so the pages come first; ConnectHub then
    // needs the tray and the options and tunnels pages.
    BuildPages();
    BuildToolWindows();
    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::closeRequested, this, [this] { RequestClose(); });
    connect(m_tray, &TrayIcon::restoreRequested, this, &TMainForm::RestoreApplication);
    ConnectHub();

    // Hand-offs from later starts can bring this window forward through this callback.
    HandOffReceiver* handOff = m_core->handOff();
    handOff->SetRestoreApplication([this] { RestoreApplication(); });
    setAcceptDrops(true);
    // The timer starts only once every panel and page it updates exists.
    m_statsTimer->start();
    // The pages are in: the window is at least as large as they need, and centred.
    resize(size().expandedTo(minimumSizeHint()));
    Centre();
}

void TMainForm::Centre()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // A frame the desktop adds later still fits: the top left stays inside.
        QPoint at = room.center() - rect().center();
        at.setX(std::max(at.x(), room.left()));
        at.setY(std::max(at.y(), room.top()));
        move(at);
    }
}

TMainForm::~TMainForm()
{
    // The windows of live transfers, then the tool windows, go before the engine they show.
    delete m_transferWindows;
    // Nulled so the transfers page's lookup of a transfer's window, which tests this pointer, gets
    // null for the rest of the teardown.
    m_transferWindows = nullptr;
    delete m_speedForm;
    delete m_newVersionForm;
    // Freed only after m_newVersionForm, which was built with a reference to it.
    m_featuresPage.reset();
    delete m_closeForm;
    delete m_policiesForm;
    delete m_resumesForm;
    delete m_autoReceiveForm;
    delete m_dynDnsForm;
    delete m_trustedWindow;
    delete m_newTunnelForm; // before the opener it shows
    m_tunnelOpener.reset();
    // The pages show the hub's lists, which go with the core.
    delete takeCentralWidget();
    // Every result but SslInitFailed counts as bound, other failures included; Unbind runs only
    // after the core is gone.
    const bool bound = m_initResult != ProgramCore::InitResult::SslInitFailed;
    m_core.reset();
    if (bound)
        SecureChannel::Unbind();
}

void TMainForm::BuildStatusBar(int roomWidth)
{
    // Controls carry their form names, so that tests and accessibility tools find them.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(true);
    const StatisticsTick::Texts initial = StatisticsTick::InitialTexts();
    const QString texts[] = {initial.activeTransfers, initial.downloadRate, initial.uploadRate,
                             VersionText()};
    // The longest texts a panel shows: a panel is never narrower, whatever the font.
    const QString widest[] = {tr("Active Transfers: %1").arg(9999),
                              tr("Actual Download Rate: %1/sec").arg(QStringLiteral("1023.99 Kb")),
                              tr("Actual Upload Rate: %1/sec").arg(QStringLiteral("1023.99 Kb")),
                              VersionText()};
    // needed[i] is the width of panel i's widest text, plus its frame, its margins and 8. roomy
    // sums the panels at max(StatusPanelWidth, needed) with the same spacing and 4 used by the
    // constructor.
    std::array<int, 4> needed{};
    int roomy = 0; // the panels' width at their usual size
    // If roomy comes to 900 with a roomWidth of 880, every panel then drops to its needed width,
    // even where that is under StatusPanelWidth.
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto* panel = new QLabel(texts[i]);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        needed[i] = panel->fontMetrics().horizontalAdvance(widest[i]) + 2 * panel->frameWidth() +
                    2 * panel->margin() + 8;
        roomy += std::max(StatusPanelWidth, needed[i]) + statusBar()->layout()->spacing() + 4;
        statusBar()->addWidget(panel);
        m_panels[i] = panel;
    }
    // On a small or magnified screen the panels keep only the width their texts need, so
    // that the window fits and the panels never overlap.
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setMinimumWidth(roomy <= roomWidth ? std::max(StatusPanelWidth, needed[i])
                                                        : needed[i]);
    m_versionPanel = m_panels[3];
    m_versionPanel->setAlignment(Qt::AlignCenter);
    m_versionPanel->clear(); // written at the first showing
}

void TMainForm::BuildPages()
{
    // The page finds a transfer's window through m_transferWindows, which does not exist yet here
    // and is null again during teardown; the lambda then gives null.
    m_transfersPage =
        new ActiveTransfersPage(*m_core->hub(), *m_dialogs, [this](QObject* transfer) {
            return m_transferWindows ? static_cast<QWidget*>(m_transferWindows->WindowOf(transfer))
                                     : nullptr;
        });
    m_optionsPage = new OptionsPage(m_core->settings());
    m_tunnelsPage = new TunnelsPage;
    m_graphsPage = new GraphsPage;
    m_creditsPage = new CreditsPage(VersionText(), *m_dialogs);
    m_pages->addTab(m_transfersPage, PictureIcon(Picture::Downloads), tr("Active File Transfers"));
    m_pages->addTab(m_optionsPage, PictureIcon(Picture::Options), tr("Options"));
    m_pages->addTab(m_tunnelsPage, PictureIcon(Picture::Tunnels), tr("Tunnels"));
    m_pages->addTab(m_graphsPage, PictureIcon(Picture::Graphs), tr("Graphs"));
    m_pages->addTab(m_creditsPage, PictureIcon(Picture::Credits), tr("Credits"));
    m_pages->setCurrentIndex(0);

    // Paths chosen on the page go through the same length check as dropped files.
    connect(m_transfersPage, &ActiveTransfersPage::sendPathChosen, this, &TMainForm::HandOffPath);
    // Their keys work wherever the focus is in this window, on any page.
    addAction(m_transfersPage->sendFileAction());
    addAction(m_transfersPage->sendDirectoryAction());
    connect(m_optionsPage, &OptionsPage::manualRequested, this, &TMainForm::OpenManual);
    connect(m_optionsPage, &OptionsPage::nickNameEdited, this,
            [this] { m_core->PublishNickName(); });
}

void TMainForm::BuildToolWindows()
{
    // In the order the program has always made them; all live as long as this window.
    m_speedForm = new TSpeedForm;
    m_featuresPage = std::make_unique<FeaturesPage>();
    m_newVersionForm = new TNewVerQuery(*m_dialogs, *m_featuresPage);
    m_closeForm = new TCloseForm;
    m_policiesForm = new TTPolForm(m_core->policy());
    m_resumesForm = new TResForm(*m_core->resumes(), *m_dialogs);
    RecentHosts& recent = m_core->recentHosts();
    // The lambda holds the core's recent hosts by reference and loads them each time the form
    // calls it; the destructor deletes the form before the core.
    m_autoReceiveForm = new TARecForm(
        m_core->rules(), [&recent] { return recent.LoadRecentHosts(); }, *m_dialogs);
    m_dynDnsForm = new TDynDNS(m_core->book(), *m_core->refresher());
    // An imported authority goes through installation::TrustAuthority in the program folder, and
    // its result becomes the window's outcome.
    m_trustedWindow = new TrustedComputersWindow(
        m_core->folder(), *m_dialogs, [folder = m_core->folder()](const QString& file) {
            const installation::Result result = installation::TrustAuthority(folder, file);
            return TrustedComputersWindow::ImportOutcome{result.ok, result.message};
        });
    // Set once, from this copy's own authority file; if the file is unreadable, the fingerprint is
    // made from empty bytes.
    m_optionsPage->ShowOwnFingerprint(certificates::ReadableFingerprint(
        ReadCertificate(m_core->folder().file(TrustList::OwnAuthorityFile))));
    // The person at these windows answers the requests.
    m_transferWindows = new TransferWindows(*m_core->hub(), *m_dialogs, *m_speedForm, this);
    // The hub's questions go to the transfer windows from here on; the destructor deletes them
    // before the core.
    m_core->hub()->SetAnswerer(m_transferWindows);

    // One lambda serves the policies request of all three pages.
    const auto policies = [this] { Reveal(m_policiesForm); };
    connect(m_transfersPage, &ActiveTransfersPage::policiesRequested, this, policies);
    connect(m_optionsPage, &OptionsPage::policiesRequested, this, policies);
    connect(m_optionsPage, &OptionsPage::autoReceivesRequested, this,
            [this] { Reveal(m_autoReceiveForm); });
    connect(m_optionsPage, &OptionsPage::resumesRequested, this, [this] { Reveal(m_resumesForm); });
    connect(m_optionsPage, &OptionsPage::dynDnsRequested, this, [this] { Reveal(m_dynDnsForm); });
    connect(m_optionsPage, &OptionsPage::trustedComputersRequested, this,
            [this] { Reveal(m_trustedWindow); });
    connect(m_optionsPage, &OptionsPage::localAddressesRefreshRequested, this,
            &TMainForm::RefreshLocalAddresses);
    connect(m_optionsPage, &OptionsPage::internetAddressRequested, this,
            [this] { m_core->updates()->ReGetAddress(); });

    TransferHub* hub = m_core->hub();
    // Built from the hub's services and tunnels; in the destructor it goes after the new-tunnel
    // form.
    m_tunnelOpener = std::make_unique<TunnelOpener>(hub->services(), hub->tunnels());
    connect(m_tunnelsPage, &TunnelsPage::policiesRequested, this, policies);
    connect(m_tunnelsPage, &TunnelsPage::openTunnelRequested, this, &TMainForm::OpenNewTunnel);
    // These lambdas capture the hub pointer, not this window; with this window as the context,
    // their connections end with it.
    connect(m_tunnelsPage, &TunnelsPage::closeTunnelRequested, this,
            [hub](std::uint64_t id) { hub->tunnels().CloseRow(id); });
    connect(m_tunnelsPage, &TunnelsPage::clearInactiveRequested, this,
            [hub] { hub->tunnels().ClearInactive(); });
    connect(m_tunnelsPage, &TunnelsPage::refreshRequested, this,
            [hub] { hub->tunnels().ProbeAll(); });
}

TNewTunnel* TMainForm::newTunnelForm() const
{
    return m_newTunnelForm.data();
}

void TMainForm::OpenNewTunnel()
{
    // A form that is already open is brought forward rather than a second being made.
    if (m_newTunnelForm) {
        Reveal(m_newTunnelForm);
        return;
    }
    // Made for each showing and gone when closed; modal, so one tunnel opens at a time.
    m_newTunnelForm =
        new TNewTunnel(*m_tunnelOpener, m_core->recentHosts().LoadRecentHosts(), this);
    // Deleted when closed, so the next request makes a fresh form with the recent hosts as they
    // are then.
    m_newTunnelForm->setAttribute(Qt::WA_DeleteOnClose);
    Reveal(m_newTunnelForm);
}

void TMainForm::ConnectHub()
{
    TransferHub* hub = m_core->hub();
    // The tray's count and animation follow the hub directly, with no window code in between.
    connect(hub, &TransferHub::activeCountChanged, m_tray, &TrayIcon::SetActiveCount);
    connect(hub, &TransferHub::trayAnimationChanged, m_tray, &TrayIcon::SetAnimating);
    connect(hub, &TransferHub::restoreRequested, this, &TMainForm::RestoreApplication);
    connect(hub, &TransferHub::publicAddressChanged, m_optionsPage,
            &OptionsPage::ShowInternetAddress);
    connect(hub, &TransferHub::newVersionAvailable, this, &TMainForm::ShowNewVersion);
    // The page goes before the hub, whose closing still changes the rows.
    connect(hub, &TransferHub::tunnelsChanged, m_tunnelsPage,
            [this, hub] { m_tunnelsPage->ShowTunnels(hub->tunnels().rows()); });
}

void TMainForm::Reveal(QWidget* window)
{
    // Show, raise and activate, in that order, so that a hidden window first appears and then
    // comes to the front with the focus.
    window->show();
    window->raise();
    window->activateWindow();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing runs FirstShow; a restore from the tray shows the window again
    // without it.
    if (!m_shown) {
        m_shown = true;
        FirstShow();
    }
}

void TMainForm::FirstShow()
{
    setWindowTitle(QStringLiteral("Vantrel"));
    m_versionPanel->setText(VersionText());
    // The title and the version panel are set even after a failed initialisation, because the
    // status bar was built before Initialise; nothing else is touched.
    if (!initialised())
        return;
    m_transfersPage->downloadsView()->setFocus();
    // The program starts in the tray (on the task bar where there is none).
    QTimer::singleShot(0, this, &TMainForm::MinimizeToTray);
    // A placeholder until the hub's publicAddressChanged brings the real address.
    m_optionsPage->ShowInternetAddress(OptionsPage::NoInternetAddress());
    // The update checks, this window's local address list, then the stored lists.
    m_core->Start([this] { RefreshLocalAddresses(); });
    ShowListenFailure();
}

void TMainForm::ShowListenFailure()
{
    const Listener* listener = m_core->listener();
    // There is nothing to say without a listener, or when it is listening.
    if (!listener || listener->IsListening())
        return;
    const int port = listener->PortInUse();
    m_optionsPage->ShowListenProblem(listenfailuretexts::Short(listener->failure(), port));
    // Once, after the window has gone to the tray: a copy nobody can send to must say so.
    QTimer::singleShot(0, this, [this, failure = listener->failure(), port] {
        // The failure and the port are captured by value, so the message tells of them as they
        // were at the first showing.
        m_dialogs->Message(nullptr, QMessageBox::Warning, QStringLiteral("Vantrel"),
                           listenfailuretexts::Long(failure, port, m_core->store().fileName()));
    });
}

void TMainForm::RefreshLocalAddresses()
{
    // Queried anew on each call: at the first showing through Start's callback, and on each
    // refresh request from the options page.
    m_optionsPage->ShowLocalAddresses(LocalAddresses::Query());
}

void TMainForm::ShowNewVersion(double version, const QString& downloadUrl,
                               const QString& featuresUrl)
{
    // The window comes forward before the new-version form shows.
    RestoreApplication();
    m_newVersionForm->ShowNewVersion(version, downloadUrl, featuresUrl);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A close during quitting, or of a window whose core never initialised, goes through. Any
    // other close becomes a RequestClose, which may send the program to the tray instead.
    if (m_closing || !initialised()) {
        event->accept();
        return;
    }
    event->ignore();
    RequestClose();
}

bool TMainForm::RequestClose()
{
    // Once quitting, further requests (from the tray, or a second close) just report success.
    if (m_closing)
        return true;
    TransferHub* hub = m_core->hub();
    // A refusal restores the program and shows every transfer window (the hub's signals).
    if (hub && !hub->RequestClose())
        return false;
    // Close quits; any other answer sends the window to the tray and reports false.
    if (m_closeForm->Ask() == TCloseForm::Answer::Close) {
        // Set before close() below, so the closeEvent that close() raises accepts instead of
        // coming back here.
        m_closing = true;
        // Saving comes before the window closes and the quit callback runs.
        SaveForExit();
        close();
        m_quit();
        return true;
    }
    MinimizeToTray();
    return false;
}

void TMainForm::SaveForExit()
{
    // Once saved the program is ending: the application's own quit closes this window then.
    m_closing = true;
    // With an uninitialised core there is nothing to close.
    if (initialised())
        m_core->Close();
}

void TMainForm::MinimizeToTray()
{
    // Without a tray, the window only minimises and stays on the task bar.
    if (m_useTray)
        hide();
    else
        showMinimized();
}

void TMainForm::RestoreApplication()
{
    // showNormal both shows a hidden window and undoes minimising; raise and activate then bring
    // the window forward even when it was only behind others.
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimised, the program lives in the tray only.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_useTray)
        QTimer::singleShot(0, this, [this] {
            // Checked again when the queued call runs, so a restore that came in between keeps the
            // window shown.
            if (isMinimized())
                hide();
        });
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // F1 opens the manual from anywhere in the window; other keys go to the base class.
    if (event->key() == Qt::Key_F1) {
        OpenManual();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::OpenManual()
{
    const QString manual = m_core->folder().file(ManualFile);
    // A missing manual is ignored without a message.
    if (QFile::exists(manual))
        m_dialogs->Open(this, QUrl::fromLocalFile(manual));
}

void TMainForm::StatisticsTickNow()
{
    // Without statistics or a hub, the tick does nothing.
    if (!m_statistics || !m_core->hub())
        return;
    // Tick takes the current tick count and the active count and gives the three panel texts; the
    // version panel is left alone.
    const StatisticsTick::Texts texts =
        m_statistics->Tick(TickCount(), m_core->hub()->activeCount());
    m_panels[0]->setText(texts.activeTransfers);
    m_panels[1]->setText(texts.downloadRate);
    m_panels[2]->setText(texts.uploadRate);
    // The graphs page is redrawn from the statistics' whole history on each tick.
    m_graphsPage->Show(m_statistics->history());
}

void TMainForm::HandOffPath(const QString& path)
{
    // A path over handoff::MaxPathBytes is refused with a warning rather than handed off.
    if (!handoff::Fits(path)) {
        m_dialogs->Message(
            this, QMessageBox::Warning, QStringLiteral("Vantrel"),
            tr("The path is longer than %1 bytes and cannot be sent.").arg(handoff::MaxPathBytes));
        return;
    }
    m_core->handOff()->HandOff(path);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a drag carrying a local file is accepted; any other drag is left unaccepted.
    if (!FirstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QString path = FirstLocalFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    HandOffPath(path);
}

} // namespace vantrel
