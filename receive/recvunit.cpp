/*
 * Builds and drives the window of one incoming transfer. The constructor builds a fixed top area,
 * a stack of five middle areas and a row of buttons. It then wires the buttons to the transfer's
 * operations and the presenter's signals to the window's handlers. Each viewChanged, and each
 * showing, calls Render, which copies the presenter's view into the widgets, shows the middle
 * areas that the view's panel picks, scales the progress bar and moves focus only when the
 * requested control or the panel changes. The Build methods fill the widget pointers that the
 * later connections and renders use, so building must come before connecting.
 */
#include "receive/recvunit.h"

#include "receive/receivepresenter.h"
#include "receive/receivetransfer.h"
#include "widgets/colours.h"
#include "widgets/displayfields.h"
#include "widgets/onscreen.h"
#include "widgets/gradientbar.h"
#include "widgets/gradientprogressbar.h"
#include "widgets/pictures.h"
#include "widgets/statusline.h"
#include "widgets/userdialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace vantrel {

namespace {

using colours::Aqua;
using colours::Maroon;
using colours::Navy;

// Makes a push button that shows the picture's icon and the given text, and carries an object name
// so that it can be found by that name.
QPushButton* Button(const QString& name, const QString& text, Picture picture, QWidget* parent)
{
    auto* button = new QPushButton(PictureIcon(picture), text, parent);
    button->setObjectName(name);
    return button;
}

// The pixmap is drawn at the label's own size and the label is fixed to that square, so a layout
// can neither stretch it nor squeeze it.
QLabel* PictureLabel(Picture picture, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(PictureIcon(picture).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Comparing first leaves an unchanged field alone, so a render that repeats the same text does not
// reset the field's selection or its scroll on each update.
void SetText(QLineEdit* field, const QString& text)
{
    if (field->text() != text) {
        field->setText(text);
        field->setCursorPosition(0); // the start of a long path stays in sight
    }
}

} // namespace

TRecForm::TRecForm(ReceiveTransfer& transfer, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_transfer(transfer), m_dialogs(dialogs),
      m_presenter(new ReceivePresenter(transfer, this))
{
    setObjectName(QStringLiteral("TRecForm"));
    // CustomizeWindowHint turns off the default title-bar buttons and WindowTitleHint brings back
    // only the title, so the window shows no close, minimise or maximise box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    BuildTop(layout);

    // Five areas are stacked here, and RenderPanels decides which of them are visible; the
    // description can share the space with the resume question.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    m_resumePanel = BuildResumePanel();
    m_description = BuildDescription();
    m_progressPanel = BuildProgressPanel();
    m_interruptionPanel = BuildInterruptionPanel();
    m_completionPanel = BuildCompletionPanel();
    for (QWidget* area :
         {m_resumePanel, m_description, m_progressPanel, m_interruptionPanel, m_completionPanel})
        middle->addWidget(area);
    // The stretch factor of 1 gives any extra height to the middle areas rather than to the top
    // fields or the button row.
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    m_acceptButton = Button(QStringLiteral("BitBtn1"), tr("Accept"), Picture::Accept, this);
    m_abortButton = Button(QStringLiteral("BitBtn2"), tr("Abort"), Picture::Abort, this);
    buttons->addStretch();
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_abortButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    layout->addWidget(m_status);

    // Drives the blinking of the completion banner: while the view asks for blinking, each 400 ms
    // tick swaps the banner's colours once.
    m_endFxTimer = new QTimer(this);
    m_endFxTimer->setObjectName(QStringLiteral("EndFXTimer"));
    m_endFxTimer->setInterval(400);

    // These connections must follow the Build calls, because the button pointers they use are null
    // until those calls have run.
    connect(m_acceptButton, &QPushButton::clicked, this, &TRecForm::OnAccept);
    connect(m_abortButton, &QPushButton::clicked, this, &TRecForm::OnAbort);
    connect(m_hideButton, &QToolButton::clicked, this, &QWidget::hide);
    connect(m_bandLimitButton, &QToolButton::clicked, this, &TRecForm::bandLimitRequested);
    connect(m_resumeButton, &QPushButton::clicked, this, [this] { m_transfer.Resume(); });
    connect(m_overwriteButton, &QPushButton::clicked, this, [this] { m_transfer.Overwrite(); });
    connect(m_saveForLaterButton, &QPushButton::clicked, this,
            [this] { m_transfer.SaveForLaterResume(); });
    connect(m_deleteDataButton, &QPushButton::clicked, this, [this] { m_transfer.DeleteData(); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { m_transfer.Close(); });
    connect(m_openButton, &QPushButton::clicked, this, &TRecForm::OnOpen);
    connect(m_openParentButton, &QPushButton::clicked, this, &TRecForm::OnOpenParent);
    connect(m_endFxTimer, &QTimer::timeout, this, &TRecForm::OnBlink);

    // After this point every change of the presenter's view reaches the window through Render, and
    // the window holds no transfer state of its own.
    connect(m_presenter, &ReceivePresenter::viewChanged, this, &TRecForm::Render);
    connect(m_presenter, &ReceivePresenter::bringToFront, this, &TRecForm::OnBringToFront);
    connect(m_presenter, &ReceivePresenter::scatter, this, &TRecForm::OnScatter);
    connect(m_presenter, &ReceivePresenter::messageBox, this, &TRecForm::OnMessageBox);

    // The abort reason is copied in only once, here. Render never writes it, so text the user
    // types is not overwritten by later updates.
    m_memo2->setPlainText(m_presenter->view().abortReason);
    Render();
    // The window starts at 417 by 385 pixels, or larger if the minimum size hint of the layout
    // needs more room.
    resize(QSize(417, 385).expandedTo(minimumSizeHint()));
    // Centred before any showing, so that a scatter that comes first still moves it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available geometry of the primary screen leaves out areas such as panels and
        // taskbars. When there is no screen, the window keeps the position it was given.
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TRecForm::~TRecForm() = default;

void TRecForm::BuildTop(QVBoxLayout* layout)
{
    // Row 0 holds the host, the nick and the hide button; row 1 holds the name; row 2 holds the
    // three counts across both columns; row 3 holds the note, which stays hidden until
    // RenderPanels gives it text.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    m_host = DisplayField(QStringLiteral("Host"), this);
    m_nick = DisplayField(QStringLiteral("Nick"), this);
    m_hideButton = new QToolButton(this);
    m_hideButton->setObjectName(QStringLiteral("SpeedButton2"));
    m_hideButton->setAutoRaise(true);
    m_hideButton->setIcon(PictureIcon(Picture::Hide));
    m_hideButton->setToolTip(tr("Hide this window"));
    m_hideButton->setFocusPolicy(Qt::NoFocus);

    auto* peer = new QHBoxLayout;
    peer->addWidget(m_host, 3);
    peer->addWidget(new QLabel(tr("NickName"), this));
    peer->addWidget(m_nick, 2);
    peer->addWidget(m_hideButton);
    grid->addWidget(new QLabel(tr("Host"), this), 0, 0);
    grid->addLayout(peer, 0, 1);

    m_nameLabel = new QLabel(tr("File"), this);
    m_name = DisplayField(QStringLiteral("FEdit"), this);
    grid->addWidget(m_nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);

    m_dirCount = DisplayField(QStringLiteral("LEdit1"), this);
    m_fileCount = DisplayField(QStringLiteral("LEdit2"), this);
    m_totalSize = DisplayField(QStringLiteral("LEdit3"), this);
    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(6);
    counts->setVerticalSpacing(1);
    const QString labels[] = {tr("Total Directories"), tr("Total Files"), tr("Total Size")};
    QLineEdit* fields[] = {m_dirCount, m_fileCount, m_totalSize};
    // Each count has its caption directly above its field, and the three columns get equal stretch
    // so that they share the width evenly.
    for (int i = 0; i < 3; ++i) {
        counts->addWidget(new QLabel(labels[i], this), 0, i);
        counts->addWidget(fields[i], 1, i);
        counts->setColumnStretch(i, 1);
    }
    grid->addLayout(counts, 2, 0, 1, 2);
    // Says when an unattended receive left a file of the same name alone.
    m_besideNote = new QLabel(this);
    m_besideNote->setObjectName(QStringLiteral("BesideLbl"));
    m_besideNote->setWordWrap(true);
    m_besideNote->hide();
    grid->addWidget(m_besideNote, 3, 0, 1, 2);
    layout->addLayout(grid);
}

QWidget* TRecForm::BuildDescription()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Memo1 is the display-only description, while Memo2 is the editable abort reason that OnAbort
    // sends to the transfer.
    m_memo1 = new QPlainTextEdit(area);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    MakeDisplayOnly(m_memo1);
    m_memo2 = new QPlainTextEdit(area);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    // With this setting Tab moves to the next control instead of typing a tab character into the
    // reason.
    m_memo2->setTabChangesFocus(true);
    layout->addWidget(new QLabel(tr("Description"), area));
    layout->addWidget(m_memo1, 1);
    layout->addWidget(new QLabel(tr("Abort Reason"), area));
    layout->addWidget(m_memo2, 1);
    // The minimum heights keep at least three lines of description and two lines of reason in
    // view.
    m_memo1->setMinimumHeight(m_memo1->fontMetrics().lineSpacing() * 3);
    m_memo2->setMinimumHeight(m_memo2->fontMetrics().lineSpacing() * 2);
    return area;
}

QWidget* TRecForm::BuildProgressPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel6"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    m_operation = DisplayField(QStringLiteral("Operation"), panel);
    m_progressBar = new GradientProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setTextVisible(false);
    m_dataTransferred = DisplayField(QStringLiteral("DataT"), panel);
    m_speed = DisplayField(QStringLiteral("Speed"), panel);
    m_bandLimitButton = new QToolButton(panel);
    m_bandLimitButton->setObjectName(QStringLiteral("SpeedButton1"));
    m_bandLimitButton->setIcon(PictureIcon(Picture::BandLimit));
    m_bandLimitButton->setToolTip(tr("Band Usage Limitations"));
    m_timeLeft = DisplayField(QStringLiteral("TLeft"), panel);
    m_cipher = CipherField(panel);
    m_compression = DisplayField(QStringLiteral("AutoCompression"), panel);

    grid->addWidget(new QLabel(tr("Current Operation"), panel), 0, 0);
    grid->addWidget(m_operation, 0, 1, 1, 3);
    grid->addWidget(m_progressBar, 1, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Data Transferred"), panel), 2, 0);
    grid->addWidget(m_dataTransferred, 2, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Speed"), panel), 3, 0);
    auto* speed = new QHBoxLayout;
    speed->addWidget(m_speed, 1);
    speed->addWidget(m_bandLimitButton);
    grid->addLayout(speed, 3, 1);
    grid->addWidget(new QLabel(tr("Time Left"), panel), 3, 2);
    grid->addWidget(m_timeLeft, 3, 3);
    grid->addWidget(new QLabel(tr("SSL Cipher"), panel), 4, 0);
    grid->addWidget(m_cipher, 4, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Compression Info"), panel), 5, 0);
    grid->addWidget(m_compression, 5, 1, 1, 3);
    // Columns 1 and 3 hold the fields and take the extra width. Row 6 is empty and takes the extra
    // height, so the rows above keep their natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);
    return panel;
}

QWidget* TRecForm::BuildResumePanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("ResPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    // The banner asks its question over a navy-to-blue gradient; the text of m_resumeNote below it
    // is supplied by the view in RenderPanels.
    auto* banner = new GradientBar(tr("What do you want to do?"), Navy, Qt::blue, panel);
    banner->setTextColor(Qt::white);
    banner->setIcon(PictureIcon(Picture::Question));
    layout->addWidget(banner);
    m_resumeNote = new QLabel(panel);
    m_resumeNote->setObjectName(QStringLiteral("ResNoteLbl"));
    m_resumeNote->setWordWrap(true);
    layout->addWidget(m_resumeNote);
    auto* buttons = new QHBoxLayout;
    m_resumeButton = Button(QStringLiteral("ResumeBtn"), tr("Resume"), Picture::Resume, panel);
    m_overwriteButton =
        Button(QStringLiteral("OverwriteBtn"), tr("Overwrite"), Picture::Overwrite, panel);
    buttons->addWidget(m_resumeButton);
    buttons->addStretch();
    buttons->addWidget(m_overwriteButton);
    layout->addLayout(buttons);
    return panel;
}

QWidget* TRecForm::BuildInterruptionPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("ResQPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch();

    auto* top = new QHBoxLayout;
    // Both side pictures start as the error picture, and RenderPanels swaps them to the aborted
    // picture when the view asks for it.
    m_leftPicture = PictureLabel(Picture::Error, 32, panel);
    m_rightPicture = PictureLabel(Picture::Error, 32, panel);
    m_interruptionText = BoldLabel(QString(), Maroon, panel);
    m_interruptionText->setObjectName(QStringLiteral("ResQLabel"));
    m_interruptionText->setWordWrap(true);
    top->addWidget(m_leftPicture);
    top->addWidget(m_interruptionText, 1);
    top->addWidget(m_rightPicture);
    layout->addLayout(top);

    auto* line = new GradientBar(QString(), Navy, Aqua, panel);
    line->setFixedHeight(3);
    layout->addWidget(line);
    auto* question = BoldLabel(tr("What do you want to do?"), Navy, panel);
    question->setWordWrap(true);
    layout->addWidget(question);

    auto* buttons = new QHBoxLayout;
    m_saveForLaterButton = Button(QStringLiteral("SaveLaterBtn"), tr("Save for later Resume"),
                                  Picture::SaveForLater, panel);
    m_deleteDataButton =
        Button(QStringLiteral("DeleteDataBtn"), tr("Delete Data"), Picture::DeleteData, panel);
    buttons->addWidget(m_saveForLaterButton);
    buttons->addStretch();
    buttons->addWidget(m_deleteDataButton);
    layout->addLayout(buttons);
    layout->addStretch();
    return panel;
}

QWidget* TRecForm::BuildCompletionPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel7"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch();
    // This banner is the widget that OnBlink recolours while the view's bannerBlinking flag is
    // set.
    m_completionBanner = new GradientBar(tr("Download Completed"), Qt::blue, Aqua, panel);
    m_completionBanner->setObjectName(QStringLiteral("EndBanner"));
    m_completionBanner->setTextColor(Qt::white);
    m_completionBanner->setIcon(PictureIcon(Picture::Completed));
    layout->addWidget(m_completionBanner);

    auto* buttons = new QHBoxLayout;
    // The text and icon of the Open button are set in RenderPanels, which picks them according to
    // whether the transfer is a file or a folder.
    m_openParentButton =
        Button(QStringLiteral("OpenParentBtn"), tr("Open Parent Dir"), Picture::OpenFolder, panel);
    m_openButton = Button(QStringLiteral("OpenBtn"), tr("Open File"), Picture::OpenFile, panel);
    m_doneButton = Button(QStringLiteral("DoneBtn"), tr("Done"), Picture::Done, panel);
    buttons->addWidget(m_openParentButton);
    buttons->addWidget(m_openButton);
    buttons->addStretch();
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);
    layout->addStretch();
    return panel;
}

void TRecForm::Render()
{
    // The view is read again on each call, so the method is safe to repeat and has no order of
    // calls of its own to keep.
    const ReceiveView& view = m_presenter->view();
    setWindowTitle(view.caption);
    SetText(m_host, view.host);
    SetText(m_nick, view.nickName);
    m_nameLabel->setText(view.nameLabel);
    SetText(m_name, view.name);
    SetText(m_dirCount, view.dirCount);
    SetText(m_fileCount, view.fileCount);
    SetText(m_totalSize, view.totalSize);
    // As in SetText, the description is only replaced when it differs, so its scroll position
    // survives the progress updates.
    if (m_memo1->toPlainText() != view.description)
        m_memo1->setPlainText(view.description);

    m_status->setStatus(tr("Status: ") + view.statusText, view.statusKind);
    m_acceptButton->setEnabled(view.acceptEnabled);
    m_abortButton->setEnabled(view.abortEnabled);

    RenderPanels(view);
    RenderProgress(view);

    // The timer is started only when it is idle, because restarting a running timer would push its
    // next tick further out on every render and the banner would stop blinking.
    if (view.bannerBlinking && !m_endFxTimer->isActive())
        m_endFxTimer->start();
    else if (!view.bannerBlinking)
        m_endFxTimer->stop();

    // Focus moves on the first render after construction or showing, when the requested control
    // changes, or when a new panel replaces the controls. An ordinary progress update leaves the
    // caret where the user put it.
    if (!m_focusApplied || view.focus != m_lastFocus || view.panel != m_lastPanel)
        ApplyFocus(view.focus);
    // The panel is recorded after the focus test, so the next render compares against the panel
    // that is shown now.
    m_lastPanel = view.panel;
}

void TRecForm::RenderPanels(const ReceiveView& view)
{
    using Panel = ReceiveView::Panel;
    // A hidden panel is disabled as well, so none of its controls can take input while it is out
    // of sight.
    const auto place = [](QWidget* panel, bool shown) {
        panel->setVisible(shown);
        panel->setEnabled(shown);
    };
    // The description is shown both before any answer is given and next to the resume question;
    // every other panel appears alone.
    place(m_description, view.panel == Panel::None || view.panel == Panel::ResumeQuestion);
    place(m_resumePanel, view.panel == Panel::ResumeQuestion);
    place(m_progressPanel, view.panel == Panel::Progress);
    place(m_interruptionPanel, view.panel == Panel::Interruption);
    place(m_completionPanel, view.panel == Panel::Completion);

    m_resumeNote->setText(view.resumeNote);
    m_besideNote->setText(view.besideNote);
    // The note takes up no space unless the view gives it text.
    m_besideNote->setVisible(!view.besideNote.isEmpty());
    m_interruptionText->setText(view.interruptionText);
    const Picture picture = view.abortedPictures ? Picture::Aborted : Picture::Error;
    m_leftPicture->setPixmap(PictureIcon(picture).pixmap(32, 32));
    m_rightPicture->setPixmap(PictureIcon(picture).pixmap(32, 32));
    m_openButton->setText(view.openButtonText);
    m_openButton->setIcon(
        PictureIcon(m_transfer.isFile() ? Picture::OpenFile : Picture::OpenFolder));
}

void TRecForm::RenderProgress(const ReceiveView& view)
{
    SetText(m_operation, view.operation);
    SetText(m_dataTransferred, view.dataTransferred);
    SetText(m_speed, view.speed);
    SetText(m_timeLeft, view.timeLeft);
    SetText(m_cipher, view.cipher);
    m_cipher->setToolTip(view.cipher); // longer than the field
    SetText(m_compression, view.compression);
    m_compression->setToolTip(view.compressionHint);

    // The bar counts in int: a stream beyond its range is shown in ten-thousandths.
    std::uint32_t maximum = view.progressMaximum;
    // The position is clamped so the bar never goes past its end. For example, with a maximum of
    // 3,000,000,000, which is above INT_MAX, a position of 1,500,000,000 becomes 1,500,000,000 ×
    // 10000 / 3,000,000,000 = 5000 of 10000. The product is computed in 64 bits because 1.5e13
    // would overflow 32 bits.
    std::uint32_t position = std::min(view.progressPosition, maximum);
    if (maximum > static_cast<std::uint32_t>(INT_MAX)) {
        position = static_cast<std::uint32_t>(std::uint64_t(position) * 10000 / maximum);
        maximum = 10000;
    }
    m_progressBar->setRange(0, static_cast<int>(maximum));
    m_progressBar->setValue(static_cast<int>(position));
    // During decompression the bar turns maroon to red; in every other style it uses navy to blue.
    if (view.progressStyle == ReceiveView::ProgressStyle::Decompressing)
        m_progressBar->setGradient(Maroon, Qt::red);
    else
        m_progressBar->setGradient(Navy, Qt::blue);
}

QPushButton* TRecForm::FocusButton(ReceiveView::Focus focus) const
{
    // Resume, SaveForLaterResume and Done each map to their own button. Accept, and any value that
    // none of the cases returns for, fall through to the Accept button.
    switch (focus) {
    case ReceiveView::Focus::Resume:
        return m_resumeButton;
    case ReceiveView::Focus::SaveForLaterResume:
        return m_saveForLaterButton;
    case ReceiveView::Focus::Done:
        return m_doneButton;
    case ReceiveView::Focus::Accept:
        break;
    }
    return m_acceptButton;
}

void TRecForm::ApplyFocus(ReceiveView::Focus focus)
{
    // Recording the focus first means Render does not apply the same focus again until the view
    // asks for something else.
    m_focusApplied = true;
    m_lastFocus = focus;
    QPushButton* target = FocusButton(focus);
    // Exactly one of these four buttons becomes the default, which is the one that Enter presses;
    // the others stop being default.
    for (QPushButton* button : {m_acceptButton, m_resumeButton, m_saveForLaterButton, m_doneButton})
        button->setDefault(button == target);
    // The caret moves only to a control that can take it. isVisibleTo works even before the window
    // is shown, so a hidden panel's button is skipped.
    if (target->isEnabled() && target->isVisibleTo(this))
        target->setFocus();
}

void TRecForm::OnAccept()
{
    // The view is checked again, so a click that arrives after the view has disabled Accept does
    // nothing.
    if (!m_presenter->view().acceptEnabled)
        return;
    // A file offer asks for a file name, while a folder offer uses the folder-style filter. Both
    // start from the name the transfer proposes.
    const bool file = m_transfer.isFile();
    const QString path =
        file ? m_dialogs.SaveFileName(this, tr("Save file as"), m_transfer.proposedName(),
                                      tr("All Files (*)"))
             : m_dialogs.SaveFileName(this, tr("Save directory as"), m_transfer.proposedName(),
                                      tr("Directory (*.)"));
    m_transfer.Accept(path); // an empty path (cancelled) changes nothing
}

void TRecForm::OnAbort()
{
    // The reason is sent as UTF-8 bytes, exactly as it is typed, and the text may be empty.
    m_transfer.Abort(m_memo2->toPlainText().toUtf8());
}

void TRecForm::OnOpen()
{
    // The window stays when nothing could open it: its other button may still help.
    if (m_dialogs.Open(this, QUrl::fromLocalFile(m_transfer.targetPath())))
        m_transfer.Close();
}

void TRecForm::OnOpenParent()
{
    // absolutePath gives the folder that contains the target, and the window closes only if that
    // folder could be opened.
    if (m_dialogs.Open(this,
                       QUrl::fromLocalFile(QFileInfo(m_transfer.targetPath()).absolutePath())))
        m_transfer.Close();
}

void TRecForm::OnBringToFront()
{
    // A minimised window is restored first, then raised and activated so it comes in front of
    // other windows.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TRecForm::OnScatter()
{
    // generate() % 301 gives a number from 0 to 300, and subtracting 150 turns it into a
    // horizontal shift from −150 to +150. For example, 17 gives −133, which moves the window 133
    // pixels to the left. MoveOntoScreen then pulls it back if the shift pushed it off the screen.
    const int shift = static_cast<int>(QRandomGenerator::global()->generate() % 301) - 150;
    move(x() + shift, y());
    MoveOntoScreen(this);
}

void TRecForm::OnMessageBox(const QString& text, const QString& title)
{
    // Every box of the transfer reports a failure that ends it.
    m_dialogs.Message(this, QMessageBox::Critical, title, text);
}

void TRecForm::OnBlink()
{
    // Each 400 ms tick swaps the two colours of the banner, so two ticks bring back the original
    // colours.
    m_completionBanner->SwapColors();
}

// The body is empty, so neither Escape nor any other call to reject hides the window or sets a
// result.
void TRecForm::reject() {}

void TRecForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window created hidden renders what happened meanwhile; focus follows the view. The
    // request was presented when the hub had it, not because this window showed.
    m_focusApplied = false;
    Render();
}

void TRecForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only a visible window is pulled back onto the screen. A hidden window is positioned by the
    // centring in the constructor, and its resizes are not corrected.
    if (isVisible())
        MoveOntoScreen(this);
}

void TRecForm::closeEvent(QCloseEvent* event)
{
    // The window manager's close is refused; the program's own close() hides the window
    // without the dialog's reject().
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}

} // namespace vantrel
