// The controls of the send window and their places; what they do is in sendunit.cpp.
#include "send/sendunit.h"

#include "send/sendtransfer.h"

#include "widgets/colours.h"
#include "widgets/displayfields.h"
#include "widgets/fingerprintfield.h"
#include "widgets/gradientbar.h"
#include "widgets/gradientprogressbar.h"
#include "widgets/hostfield.h"
#include "widgets/lampbuttons.h"
#include "widgets/pictures.h"
#include "widgets/statusline.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using colours::Green;
using colours::Lime;
using colours::Maroon;
using colours::Navy;

// A memo as high as a few lines: its own size hint would make the window tall.
void FewLines(QPlainTextEdit* memo, int lines)
{
    // With the vertical policy Ignored, the layout disregards the memo's size hint for height, so
    // only the minimum set below limits how short it gets, while Expanding still lets it widen.
    memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The height is the lines times the line spacing, plus both frame edges and 8 pixels more:
    // with a spacing of 16, a frame of 1 and 4 lines that is 64 + 2 + 8 = 74 pixels.
    memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * lines + 2 * memo->frameWidth() + 8);
}

// The buddy receives focus when the label's mnemonic (an "&" in its text) is pressed; a label
// without one only describes the field beside it.
QLabel* FieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// The fixed 32 by 32 size matches the pixmap it is drawn at, so a layout cannot stretch or squeeze
// the picture.
QLabel* PictureLabel(Picture picture, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(PictureIcon(picture).pixmap(32, 32));
    label->setFixedSize(32, 32);
    return label;
}

// The object name is read as Latin-1 text and set on the button so that it can be looked up by
// name.
QPushButton* PanelButton(const char* name, const QString& text, Picture picture, QWidget* parent)
{
    auto* button = new QPushButton(PictureIcon(picture), text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A bold headline between two pictures, as the end panels open.
QHBoxLayout* Headline(QLabel* text, Picture picture, QWidget* parent)
{
    // The text gets stretch 1, so it takes all the width between the two fixed-size pictures; each
    // side gets its own label because a widget can sit in only one place.
    auto* row = new QHBoxLayout;
    row->addWidget(PictureLabel(picture, parent));
    row->addWidget(text, 1);
    row->addWidget(PictureLabel(picture, parent));
    return row;
}

// The equal stretches on both ends keep the pair centred however wide the panel is, with 16 pixels
// between the two buttons.
QHBoxLayout* ButtonRow(QPushButton* left, QPushButton* right)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(left);
    row->addSpacing(16);
    row->addWidget(right);
    row->addStretch(1);
    return row;
}

// The frame is made without a parent, so it belongs to no one until the caller places it in a
// layout or gives it a parent, and shown alone it would be its own window.
QFrame* PanelFrame(const char* name)
{
    auto* panel = new QFrame;
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

} // namespace

// The panel is stored in m_top rather than returned; placing it is left to the caller. Rows: the
// path label with the hide button at the right, the path across all three columns, three labels
// over their three count fields, then the left-out note.
void TSendForm::BuildTop()
{
    auto* top = PanelFrame("Panel1");
    m_top = top;
    auto* grid = new QGridLayout(top);

    // The hide button takes no focus, so clicking it never moves focus away from the fields. Its
    // click calls QWidget::hide on the form, which hides the window without closing it.
    auto* hide = new QToolButton(top);
    hide->setObjectName(QStringLiteral("SpeedButton2"));
    hide->setIcon(PictureIcon(Picture::Hide));
    hide->setAutoRaise(true);
    hide->setToolTip(tr("Hide this window"));
    hide->setFocusPolicy(Qt::NoFocus);
    connect(hide, &QToolButton::clicked, this, &QWidget::hide);

    m_path = DisplayField(QStringLiteral("FEdit"), top);
    // The label starts with empty text, so it shows nothing until text is set on it.
    m_pathLabel = FieldLabel(QString(), m_path, top);
    m_pathLabel->setObjectName(QStringLiteral("FEditLabel"));
    m_dirs = DisplayField(QStringLiteral("LEdit1"), top);
    m_files = DisplayField(QStringLiteral("LEdit2"), top);
    m_size = DisplayField(QStringLiteral("LEdit3"), top);

    grid->addWidget(m_pathLabel, 0, 0, 1, 2);
    grid->addWidget(hide, 0, 2, Qt::AlignRight);
    grid->addWidget(m_path, 1, 0, 1, 3);
    grid->addWidget(FieldLabel(tr("Total Directories"), m_dirs, top), 2, 0);
    grid->addWidget(FieldLabel(tr("Total Files"), m_files, top), 2, 1);
    grid->addWidget(FieldLabel(tr("Total Size"), m_size, top), 2, 2);
    grid->addWidget(m_dirs, 3, 0);
    grid->addWidget(m_files, 3, 1);
    grid->addWidget(m_size, 3, 2);
    // The note starts hidden and word-wraps across all three columns, and a hidden widget's grid
    // row takes no height.
    m_leftOut = new QLabel(top);
    m_leftOut->setObjectName(QStringLiteral("LeftOutLabel"));
    m_leftOut->setWordWrap(true);
    m_leftOut->hide();
    grid->addWidget(m_leftOut, 4, 0, 1, 3);
    // Equal stretch on every column makes the three counts share the width evenly.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
}

QWidget* TSendForm::BuildRequestPanel()
{
    auto* panel = PanelFrame("Panel2");
    auto* grid = new QGridLayout(panel);
    const QString hostHint = tr("Enter Host or IP Address [:port]");

    // Both radio buttons share a parent, so Qt makes them exclusive; with Direct checked and
    // Tunnel disabled, direct is the only choice at first.
    m_direct = new QRadioButton(tr("Direct Send"), panel);
    m_direct->setObjectName(QStringLiteral("RBDirect"));
    m_direct->setChecked(true);

    m_host = new QComboBox(panel);
    m_host->setObjectName(QStringLiteral("HostCBox"));
    SetUpHostField(m_host, hostHint, 14);

    // The menu is parented to the combo, so it is destroyed with it.
    m_hostMenu = new QMenu(m_host);
    m_hostMenu->setObjectName(QStringLiteral("HostMenu"));
    QAction* clearList = m_hostMenu->addAction(tr("Clear List"));
    clearList->setObjectName(QStringLiteral("ClearList"));
    // The default action is only shown in bold within the menu; the triggered connection below is
    // what runs it.
    m_hostMenu->setDefaultAction(clearList);
    connect(clearList, &QAction::triggered, this, &TSendForm::OnClearList);
    // The combo's line edit covers most of it and would otherwise open its own standard edit menu
    // on a right-click, so both widgets are switched to the custom menu.
    for (QWidget* target :
         {static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_host->lineEdit())}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint& at) { m_hostMenu->popup(target->mapToGlobal(at)); });
    }

    m_tunnel = new QRadioButton(tr("Tunnel Send"), panel);
    m_tunnel->setObjectName(QStringLiteral("RBTunnel"));
    m_tunnel->setEnabled(false);

    m_tunnels = new QComboBox(panel);
    m_tunnels->setObjectName(QStringLiteral("TunCBox"));
    m_tunnels->setToolTip(hostHint);
    // With this policy and a length of 14, the combo keeps its width from the minimum contents
    // length rather than resizing to the items' text.
    m_tunnels->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tunnels->setMinimumContentsLength(14);
    m_tunnels->setFocusPolicy(Qt::NoFocus); // until there are tunnels to choose
    m_tunnelMenu = new QMenu(m_tunnels);
    m_tunnelMenu->setObjectName(QStringLiteral("TunnelMenu"));
    QAction* refresh = m_tunnelMenu->addAction(tr("Refresh Active Tunnels"));
    refresh->setObjectName(QStringLiteral("RefreshActiveTunnels"));
    m_tunnelMenu->setDefaultAction(refresh);
    connect(refresh, &QAction::triggered, this, &TSendForm::RefreshTunnelChoices);
    m_tunnels->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tunnels, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_tunnelMenu->popup(m_tunnels->mapToGlobal(at)); });

    // The check box has no text of its own; its tooltip names what it toggles, and its lamp shows
    // the red and lime colours given here.
    m_doZip = new LampCheckBox(QString(), panel);
    m_doZip->setObjectName(QStringLiteral("DoZip"));
    m_doZip->setLampColors(Qt::red, Lime);
    m_doZip->setToolTip(tr("Toggle Auto-Compression"));

    m_description = new QPlainTextEdit(panel);
    m_description->setObjectName(QStringLiteral("Memo1"));
    // Tab moves focus to the next control instead of typing a tab into the description.
    m_description->setTabChangesFocus(true);
    FewLines(m_description, 4);

    grid->addWidget(m_direct, 0, 0);
    grid->addWidget(m_host, 0, 1);
    grid->addWidget(m_tunnel, 1, 0);
    grid->addWidget(m_tunnels, 1, 1);
    grid->addWidget(m_doZip, 2, 0, 1, 2);
    grid->addWidget(FieldLabel(tr("Description"), m_description, panel), 3, 0, 1, 2);
    grid->addWidget(m_description, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Row 4 is the description, so spare height goes to it rather than to the rows above.
    grid->setRowStretch(4, 1);
    return panel;
}

// The grid has four columns: labels in columns 0 and 2, fields in columns 1 and 3, and only the
// field columns stretch. The speed row adds the band-limit button, and row 6 is empty.
QWidget* TSendForm::BuildProgressPanel()
{
    auto* panel = PanelFrame("Panel6");
    auto* grid = new QGridLayout(panel);

    m_operation = DisplayField(QStringLiteral("Operation"), panel);
    m_progress = new GradientProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_data = DisplayField(QStringLiteral("DataT"), panel);
    m_speed = DisplayField(QStringLiteral("Speed"), panel);
    m_timeLeft = DisplayField(QStringLiteral("TLeft"), panel);
    m_cipher = CipherField(panel);
    m_compressionInfo = DisplayField(QStringLiteral("AutoCompression"), panel);

    auto* bandLimit = new QToolButton(panel);
    bandLimit->setObjectName(QStringLiteral("SpeedButton1"));
    bandLimit->setIcon(PictureIcon(Picture::BandLimit));
    bandLimit->setAutoRaise(true);
    bandLimit->setToolTip(tr("Band Usage Limitations"));
    // A click on the band-limit button is passed on to the form's bandLimitRequested; the form
    // does nothing else with it here.
    connect(bandLimit, &QToolButton::clicked, this, &TSendForm::bandLimitRequested);
    auto* speedRow = new QHBoxLayout;
    // The nested row has zero margins so the speed field lines up with the fields in the grid
    // cells above and below.
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->addWidget(m_speed, 1);
    speedRow->addWidget(bandLimit);

    grid->addWidget(FieldLabel(tr("Current Operation"), m_operation, panel), 0, 0);
    grid->addWidget(m_operation, 0, 1, 1, 3);
    grid->addWidget(m_progress, 1, 0, 1, 4);
    grid->addWidget(FieldLabel(tr("Data Transferred"), m_data, panel), 2, 0);
    grid->addWidget(m_data, 2, 1, 1, 3);
    grid->addWidget(FieldLabel(tr("Speed"), m_speed, panel), 3, 0);
    grid->addLayout(speedRow, 3, 1);
    grid->addWidget(FieldLabel(tr("Time Left"), m_timeLeft, panel), 3, 2);
    grid->addWidget(m_timeLeft, 3, 3);
    grid->addWidget(FieldLabel(tr("SSL Cipher"), m_cipher, panel), 4, 0);
    grid->addWidget(m_cipher, 4, 1, 1, 3);
    grid->addWidget(FieldLabel(tr("Compression Info"), m_compressionInfo, panel), 5, 0);
    grid->addWidget(m_compressionInfo, 5, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Row 6 holds no widgets; its stretch takes the spare height so the fields stay packed at the
    // top.
    grid->setRowStretch(6, 1);
    return panel;
}

QWidget* TSendForm::BuildCompletedPanel()
{
    auto* panel = PanelFrame("Panel7");
    auto* column = new QVBoxLayout(panel);

    m_banner = new GradientBar(tr("Upload Completed"), Green, Lime, panel);
    m_banner->setObjectName(QStringLiteral("UploadBanner"));
    m_banner->setIcon(PictureIcon(Picture::Completed));
    // The 12 pixels added to the size hint give the banner room beyond its text.
    m_banner->setMinimumHeight(m_banner->sizeHint().height() + 12);
    // The timer is a member object that is set up here but not started; while it runs, every 400
    // ms timeout swaps the banner's two colours.
    m_endFxTimer.setObjectName(QStringLiteral("EndFXTimer"));
    m_endFxTimer.setInterval(400);
    connect(&m_endFxTimer, &QTimer::timeout, m_banner, &GradientBar::SwapColors);

    auto* again = PanelButton("BitBtn4", tr("Send Again"), Picture::SendAgain, panel);
    auto* done = PanelButton("BitBtn3", tr("Done"), Picture::Done, panel);
    connect(again, &QPushButton::clicked, this, &TSendForm::OnSendAgain);
    connect(done, &QPushButton::clicked, this, &TSendForm::OnDone);

    column->addStretch(1);
    column->addWidget(m_banner);
    column->addStretch(1);
    column->addLayout(ButtonRow(again, done));
    column->addStretch(1);
    return panel;
}

QWidget* TSendForm::BuildErrorPanel()
{
    auto* panel = PanelFrame("SErrPanel");
    auto* column = new QVBoxLayout(panel);

    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* again = PanelButton("BitBtn8", tr("Send Again"), Picture::SendAgain, panel);
    auto* abort = PanelButton("BitBtn9", tr("Abort"), Picture::Abort, panel);
    connect(again, &QPushButton::clicked, this, &TSendForm::OnSendAgain);
    // Abort goes straight to the transfer object rather than through a form slot; the refusal
    // panel and the bottom row do the same.
    connect(abort, &QPushButton::clicked, &m_transfer, &SendTransfer::Abort);

    column->addStretch(1);
    column->addLayout(Headline(BoldLabel(tr("A connection error has occurred!"), Maroon, panel),
                               Picture::Error, panel));
    column->addWidget(line);
    column->addWidget(BoldLabel(tr("What do you want to do?"), Navy, panel));
    column->addStretch(1);
    column->addLayout(ButtonRow(again, abort));
    column->addStretch(1);
    return panel;
}

QWidget* TSendForm::BuildRefusedPanel()
{
    auto* panel = PanelFrame("RejPanel");
    auto* column = new QVBoxLayout(panel);

    // The label takes the window's text colour as the palette has it while the panel is built, and
    // starts without text.
    m_refusalLabel = BoldLabel(QString(), palette().color(QPalette::WindowText), panel);
    m_refusalLabel->setObjectName(QStringLiteral("Label4"));
    m_refusalComment = new QPlainTextEdit(panel);
    m_refusalComment->setObjectName(QStringLiteral("Memo2"));
    MakeDisplayOnly(m_refusalComment);
    // The comment box is three lines high, and the stretch of 1 below hands it any extra height.
    FewLines(m_refusalComment, 3);
    auto* again = PanelButton("BitBtn1", tr("Send Again"), Picture::SendAgain, panel);
    auto* abort = PanelButton("BitBtn5", tr("Abort"), Picture::Abort, panel);
    connect(again, &QPushButton::clicked, this, &TSendForm::OnSendAgain);
    connect(abort, &QPushButton::clicked, &m_transfer, &SendTransfer::Abort);

    column->addLayout(Headline(BoldLabel(tr("Other side refused your request"), Maroon, panel),
                               Picture::Refused, panel));
    column->addWidget(m_refusalLabel);
    column->addWidget(m_refusalComment, 1);
    column->addLayout(ButtonRow(again, abort));
    return panel;
}

QWidget* TSendForm::BuildTrustPanel()
{
    auto* panel = PanelFrame("TrustPanel");
    auto* column = new QVBoxLayout(panel);

    m_trustName = BoldLabel(QString(), Navy, panel);
    m_trustName->setObjectName(QStringLiteral("TrustName"));
    m_trustName->setWordWrap(true);
    // The subject can be selected with the mouse so it can be copied, and it wraps when long.
    m_trustName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_trustFingerprint = NewFingerprintField(panel);
    MakeCream(m_trustFingerprint);
    // The fingerprint field is two lines high.
    FewLines(m_trustFingerprint, 2);
    m_trustText = new QLabel(panel);
    m_trustText->setObjectName(QStringLiteral("TrustText"));
    m_trustText->setWordWrap(true);
    // The window's size comes from its panels' size hints, which know nothing of wrapping.
    m_trustText->setMinimumHeight(m_trustText->fontMetrics().lineSpacing() * 5);
    m_trustButton = PanelButton("TrustButton", tr("Trust and send again"), Picture::Accept, panel);
    m_declineButton = PanelButton("DeclineButton", tr("Do not trust"), Picture::Abort, panel);
    // Trust and decline are kept as members and connected straight to the transfer's TrustReceiver
    // and DeclineTrust.
    connect(m_trustButton, &QPushButton::clicked, &m_transfer, &SendTransfer::TrustReceiver);
    connect(m_declineButton, &QPushButton::clicked, &m_transfer, &SendTransfer::DeclineTrust);

    column->addLayout(Headline(BoldLabel(tr("The receiver is not trusted"), Maroon, panel),
                               Picture::Error, panel));
    column->addWidget(m_trustName);
    column->addWidget(m_trustFingerprint);
    // The explanation gets stretch 1, so the buttons stay at the bottom of the panel.
    column->addWidget(m_trustText, 1);
    column->addLayout(ButtonRow(m_trustButton, m_declineButton));
    return panel;
}

// The send and abort buttons and the status line are parented to the form but not placed in any
// layout here.
void TSendForm::BuildBottom()
{
    m_sendButton = new QPushButton(PictureIcon(Picture::Send), tr("SEND"), this);
    m_sendButton->setObjectName(QStringLiteral("SendBtn"));
    // Marking SEND as the default button means Enter presses it when the form acts as a dialog.
    m_sendButton->setDefault(true);
    m_abortButton = new QPushButton(PictureIcon(Picture::Abort), tr("Abort"), this);
    m_abortButton->setObjectName(QStringLiteral("BitBtn2"));
    connect(m_sendButton, &QPushButton::clicked, this, &TSendForm::OnSend);
    connect(m_abortButton, &QPushButton::clicked, &m_transfer, &SendTransfer::Abort);

    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
}

} // namespace vantrel
