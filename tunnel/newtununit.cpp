/*
 * Builds and runs the dialog that asks for a host and opens a receive tunnel through TunnelOpener,
 * keeping no attempt state of its own. OPEN passes the host text to the opener. Each viewChanged
 * signal re-renders the status, the OPEN button and the trust panel from the opener's view, and
 * the opener's opened signal accepts the dialog. However the dialog ends, through done, a close
 * event or destruction, it calls Abort on the opener, and each show made from code resets the
 * opener and reloads the recent hosts.
 */
#include "tunnel/newtununit.h"

#include "tunnel/tunnelopener.h"
#include "widgets/fingerprintfield.h"
#include "widgets/hostfield.h"
#include "widgets/statusline.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vantrel {

TNewTunnel::TNewTunnel(TunnelOpener& opener, const QStringList& recentHosts, QWidget* parent)
    : QDialog(parent), m_opener(opener), m_recentHosts(recentHosts)
{
    setObjectName(QStringLiteral("TNewTunnel"));
    setWindowTitle(tr("Open New Receive Tunnel"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* label = new QLabel(tr("Open with"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_host = new QComboBox(this);
    m_host->setObjectName(QStringLiteral("HostCBox"));
    SetUpHostField(m_host, tr("Enter Host or IP Address [:port]"), 24);
    label->setBuddy(m_host);

    m_open = new QPushButton(tr("OPEN"), this);
    m_open->setObjectName(QStringLiteral("SendBtn"));
    // OPEN is the default button, so Return in the host box opens. The other buttons have
    // auto-default turned off, so focus on them does not take that role.
    m_open->setDefault(true);
    m_open->setAutoDefault(true);
    auto* abort = new QPushButton(tr("Abort"), this);
    abort->setObjectName(QStringLiteral("AbortBtn"));
    abort->setAutoDefault(false);

    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));

    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(label);
    hostRow->addWidget(m_host, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_open);
    buttons->addWidget(abort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(hostRow);
    m_trustPanel = BuildTrustPanel();
    layout->addWidget(m_trustPanel);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    // A fixed window: exactly as large as its contents need with the desktop's font.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The text is read at click time, so whatever was typed or picked from the list is what gets
    // opened.
    connect(m_open, &QPushButton::clicked, this, [this] { m_opener.Open(m_host->currentText()); });
    connect(abort, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_opener, &TunnelOpener::viewChanged, this, &TNewTunnel::Render);
    connect(&m_opener, &TunnelOpener::opened, this, &QDialog::accept);
    // Renders once so the widgets match the opener's view before any signal arrives.
    Render();
}

QWidget* TNewTunnel::BuildTrustPanel()
{
    // As in the send window: whom trusting the peer would mean, before anything is trusted.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("TrustPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(panel);
    auto* headline = new QLabel(tr("The other computer is not trusted"), panel);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    m_trustName = new QLabel(panel);
    m_trustName->setObjectName(QStringLiteral("TrustName"));
    m_trustName->setWordWrap(true);
    m_trustName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_trustFingerprint = NewFingerprintField(panel);
    // Two text lines tall, plus the frame on both sides and 8 pixels. With a 16-pixel line spacing
    // and a 1-pixel frame this gives 32 + 2 + 8 = 42 pixels.
    m_trustFingerprint->setFixedHeight(m_trustFingerprint->fontMetrics().lineSpacing() * 2 +
                                       2 * m_trustFingerprint->frameWidth() + 8);
    m_trustText = new QLabel(panel);
    m_trustText->setObjectName(QStringLiteral("TrustText"));
    m_trustText->setWordWrap(true);
    m_trustButton = new QPushButton(tr("Trust and open again"), panel);
    m_trustButton->setObjectName(QStringLiteral("TrustButton"));
    m_trustButton->setAutoDefault(false);
    auto* decline = new QPushButton(tr("Do not trust"), panel);
    decline->setObjectName(QStringLiteral("DeclineButton"));
    decline->setAutoDefault(false);
    // The trust buttons go straight to the opener. The panel itself changes only when the opener's
    // view does.
    connect(m_trustButton, &QPushButton::clicked, &m_opener, &TunnelOpener::TrustPeer);
    connect(decline, &QPushButton::clicked, &m_opener, &TunnelOpener::DeclineTrust);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_trustButton);
    row->addWidget(decline);
    column->addWidget(headline);
    column->addWidget(m_trustName);
    column->addWidget(m_trustFingerprint);
    column->addWidget(m_trustText);
    column->addLayout(row);
    // Hidden until Render finds that the view asks for it.
    panel->hide();
    return panel;
}

TNewTunnel::~TNewTunnel()
{
    // Destruction also gives up an attempt that is still running.
    m_opener.Abort();
}

void TNewTunnel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows made from code reload the box. A spontaneous show from the window system keeps
    // what was typed.
    if (event->spontaneous())
        return;
    m_opener.Reset();
    m_host->clear();
    m_host->addItems(m_recentHosts);
    // No entry is selected, so the box starts without a chosen host.
    m_host->setCurrentIndex(-1);
    m_host->setFocus();
}

void TNewTunnel::done(int result)
{
    // Abort, Escape or the tunnel listed: an attempt still running is given up.
    m_opener.Abort();
    QDialog::done(result);
}

void TNewTunnel::closeEvent(QCloseEvent* event)
{
    m_opener.Abort();
    QDialog::closeEvent(event);
}

void TNewTunnel::Render()
{
    const TunnelOpener::View& view = m_opener.view();
    m_status->setStatus(view.statusText,
                        view.failure ? StatusLine::Kind::Failure : StatusLine::Kind::Work);
    m_open->setEnabled(view.openEnabled);
    m_trustName->setText(view.trustName);
    m_trustFingerprint->setPlainText(view.trustFingerprint);
    m_trustText->setText(view.trustText);
    // The button follows trustOffered and the panel follows trustShown separately, so the panel
    // can show the peer's details without offering to trust it.
    m_trustButton->setVisible(view.trustOffered);
    m_trustPanel->setVisible(view.trustShown);
}

} // namespace vantrel
