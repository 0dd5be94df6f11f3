// The send window over a real SendTransfer, against a scripted receiver on loopback TLS.
#include "net/certificates.h"
#include "net/tlssession.h"
#include "send/sendunit.h"
#include "tests/send/sendfixture.h"
#include "tests/support/focuschain.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testcertificates.h"
#include "widgets/gradientbar.h"
#include "widgets/gradientprogressbar.h"
#include "widgets/lampbuttons.h"
#include "widgets/statusline.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace vantrel::test {
namespace {

using State = SendTransfer::State;

// The object names of the middle panels. VisiblePanel checks each one, and the tests expect
// exactly one to be visible at a time.
const char* const Panels[] = {"Panel2", "Panel6", "Panel7", "SErrPanel", "RejPanel", "TrustPanel"};

class SendFormTest : public SendFixture
{
protected:
    void TearDown() override
    {
        // TearDown is also called in the middle of one test. Resetting null pointers afterwards is
        // harmless, so the automatic call at the end still works.
        m_form.reset(); // the window before the transfer it shows
        m_transfer.reset();
    }

    // A window for `path` as the main window opens it: transfer, row, window, shown.
    void OpenForm(const QString& path)
    {
        // Unlike SendFixture::Open, FirstShow is not called here. The row id is kept so tests can
        // read its Status cell after the window closes.
        const RowRef row{&m_uploads, m_uploads.InsertTop(nullptr, QStringLiteral("N/A"))};
        m_rowId = row.id;
        m_transfer = std::make_unique<SendTransfer>(m_services, path, row);
        m_uploads.Attach(row.id, m_transfer.get());
        // The form is given the scripted dialogs, so messages shown during construction, such as a
        // missing path, are recorded instead of blocking.
        m_form = std::make_unique<TSendForm>(*m_transfer, m_dialogs);
        m_form->show();
    }

    template <typename T = QWidget> T* Child(const char* name) const
    {
        T* child = m_form->findChild<T*>(QString::fromLatin1(name));
        // A missing child is reported but null is still returned, so a caller that dereferences it
        // crashes after the message.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QString Text(const char* name) const { return Child<QLineEdit>(name)->text(); }

    // The one middle panel that is shown.
    QString VisiblePanel() const
    {
        QStringList visible;
        for (const char* name : Panels)
            if (Child(name)->isVisible())
                visible << QString::fromLatin1(name);
        // Joined with commas, so two visible panels read as "Panel2,Panel6" and fail any
        // comparison with a single name.
        return visible.join(QLatin1Char(','));
    }

    // Every caption and button in view has the room its text needs (also run at
    // QT_SCALE_FACTOR=2); the status line elides by design.
    void ExpectNothingClipped() const
    {
        // Lets pending layout events settle before sizes are compared against size hints.
        QCoreApplication::processEvents();
        for (QWidget* widget : m_form->findChildren<QWidget*>()) {
            if (!widget->isVisible() || qobject_cast<StatusLine*>(widget))
                continue;
            // Only labels, buttons and gradient bars are measured; other widgets are skipped.
            if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget) &&
                !qobject_cast<GradientBar*>(widget))
                continue;
            const QSize need = widget->minimumSizeHint();
            EXPECT_GE(widget->width(), need.width()) << widget->objectName().toStdString();
            EXPECT_GE(widget->height(), need.height()) << widget->objectName().toStdString();
        }
    }

    // Types host:port into the combo's line edit; Return there is what starts the send.
    void TypeHostAndSend(const ScriptedReceiver& receiver)
    {
        auto* host = Child<QComboBox>("HostCBox");
        QTest::keyClicks(host->lineEdit(), receiver.hostText());
        QTest::keyClick(host->lineEdit(), Qt::Key_Return);
    }

    // What the window's presenter makes of the transfer.
    const SendView& View() const { return m_form->presenter().view(); }
    bool WaitFor(State state) { return WaitForState(*m_transfer, state); }
    // The refusal panel follows the refused state a moment later.
    bool WaitForRefusalPanel()
    {
        // Waiting on the view's panel, not on the transfer state, because the panel changes after
        // the state.
        return WaitUntil([&] { return View().panel == SendView::Panel::Refused; });
    }

    ScriptedDialogs m_dialogs;
    std::unique_ptr<SendTransfer> m_transfer;
    std::unique_ptr<TSendForm> m_form;
    TransferListModel::RowId m_rowId{};
};

TEST_F(SendFormTest, FileOpensOnTheRequestPanelReadyToSend)
{
    const QString path = Source(QStringLiteral("notes.txt"), TextBytes(3000));
    OpenForm(path);

    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("New Send Request"));
    // The window offers neither a close button nor min/max buttons.
    EXPECT_FALSE(m_form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m_form->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(Child<QLabel>("FEditLabel")->text(), QStringLiteral("File to Send"));
    EXPECT_EQ(Text("FEdit"), path);
    EXPECT_EQ(Text("LEdit1"), QStringLiteral("0"));
    EXPECT_EQ(Text("LEdit2"), QStringLiteral("1"));
    EXPECT_FALSE(Text("LEdit3").isEmpty());
    EXPECT_TRUE(Child<QLineEdit>("FEdit")->isReadOnly());

    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    EXPECT_TRUE(Child<QRadioButton>("RBDirect")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("RBTunnel")->isEnabled());
    EXPECT_EQ(Child<QComboBox>("TunCBox")->count(), 0);
    EXPECT_TRUE(Child<QComboBox>("HostCBox")->isEditable());
    EXPECT_FALSE(Child<QComboBox>("TunCBox")->isEditable());
    EXPECT_EQ(Child("HostCBox")->toolTip(), QStringLiteral("Enter Host or IP Address [:port]"));
    EXPECT_EQ(m_form->focusWidget(), Child("HostCBox"))
        << "a hand-off opens with the focus in the host field";

    auto* doZip = Child<LampCheckBox>("DoZip");
    EXPECT_TRUE(doZip->isChecked());
    EXPECT_TRUE(doZip->isEnabled());
    EXPECT_EQ(doZip->text(), QStringLiteral("Auto-Compression Enabled"));
    // The lamp is pure green while compression is on; it turns red when off, as in the toggle
    // test.
    EXPECT_EQ(doZip->lampColor(), QColor(0, 0xFF, 0));
    EXPECT_EQ(doZip->toolTip(), QStringLiteral("Toggle Auto-Compression"));

    auto* send = Child<QPushButton>("SendBtn");
    EXPECT_EQ(send->text(), QStringLiteral("SEND"));
    EXPECT_TRUE(send->isDefault());
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("BitBtn2")->isEnabled());
    auto* status = Child<StatusLine>("StatusBar");
    EXPECT_EQ(status->text(), QStringLiteral("Status: Idle"));
    EXPECT_EQ(status->kind(), StatusLine::Kind::Work);

    for (const char* field : {"Operation", "DataT", "Speed", "TLeft", "SSLCiph", "AutoCompression"})
        EXPECT_TRUE(Child<QLineEdit>(field)->isReadOnly()) << field;
    EXPECT_EQ(Text("DataT"), QStringLiteral("N/A"));
    EXPECT_EQ(Text("Operation"), QStringLiteral("Compression in progress..."));
    EXPECT_EQ(Child("AutoCompression")->toolTip(), QStringLiteral("Auto-Compression is Disabled"));
    ExpectNothingClipped();
}

// A directory is always compressed: the lamp is lit and checked, but the toggle is disabled.
TEST_F(SendFormTest, DirectoryShowsItsTotalsAndALitLockedCompressionLamp)
{
    Source(QStringLiteral("tree/a.txt"), TextBytes(100));
    Source(QStringLiteral("tree/sub/b.txt"), TextBytes(200));
    OpenForm(m_data.file(QStringLiteral("tree")));

    EXPECT_EQ(Child<QLabel>("FEditLabel")->text(), QStringLiteral("Directory to Send"));
    EXPECT_EQ(Text("LEdit2"), QStringLiteral("2"));
    auto* doZip = Child<LampCheckBox>("DoZip");
    EXPECT_TRUE(doZip->isChecked());
    EXPECT_FALSE(doZip->isEnabled());
    EXPECT_EQ(doZip->lampColor(), QColor(0, 0xFF, 0));
    // A click on a disabled widget is ignored, so compression stays on.
    QTest::mouseClick(doZip, Qt::LeftButton);
    EXPECT_TRUE(View().compressionOn);
}

// What a folder leaves behind is said before anything is sent; a folder without such
// entries shows nothing there.
TEST_F(SendFormTest, DirectoryNamesWhatItLeavesOutBeforeTheRequest)
{
    Source(QStringLiteral("tree/a.txt"), TextBytes(100));
    Source(QStringLiteral("plain/a.txt"), TextBytes(100));
    // A relative symlink to an existing file is still reported as a left-out special entry.
    ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), m_data.file(QStringLiteral("tree/link"))));
    OpenForm(m_data.file(QStringLiteral("tree")));
    auto* leftOut = Child<QLabel>("LeftOutLabel");
    EXPECT_TRUE(leftOut->isVisible());
    EXPECT_EQ(leftOut->text(),
              QStringLiteral("Left out: 1 link, pipe or other special file: link"));
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    // Drops the first window and transfer, in that order, before the second folder is opened.
    TearDown();

    OpenForm(m_data.file(QStringLiteral("plain")));
    EXPECT_FALSE(Child<QLabel>("LeftOutLabel")->isVisible());
}

TEST_F(SendFormTest, CompressionLampFollowsTheToggle)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto* doZip = Child<LampCheckBox>("DoZip");

    doZip->click();
    EXPECT_FALSE(View().compressionOn);
    EXPECT_FALSE(doZip->isChecked());
    EXPECT_EQ(doZip->text(), QStringLiteral("Auto-Compression Disabled"));
    EXPECT_EQ(doZip->lampColor(), QColor(Qt::red));

    doZip->click();
    EXPECT_TRUE(View().compressionOn);
    EXPECT_EQ(doZip->text(), QStringLiteral("Auto-Compression Enabled"));
}

TEST_F(SendFormTest, ReturnInTheHostFieldSendsAndTheWindowFollowsToCompletion)
{
    // Seed 5 gives incompressible contents. With compression off below, the receiver's data can be
    // compared byte for byte.
    const QByteArray bytes = RandomBytes(20000, 5);
    OpenForm(Source(QStringLiteral("photo.bin"), bytes));
    Child<LampCheckBox>("DoZip")->click(); // raw: the stream is the file itself
    m_transfer->SetBandLimit(1);           // slow enough to watch the progress panel
    auto receiver = Receiver();
    // The spy exists before the speed button is clicked, so that one emission is counted.
    QSignalSpy bandLimit(m_form.get(), &TSendForm::bandLimitRequested);

    Child<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("holiday pictures"));
    TypeHostAndSend(*receiver);
    // Both controls are disabled synchronously by the Return, before any network reply.
    EXPECT_FALSE(Child("SendBtn")->isEnabled());
    EXPECT_FALSE(Child("DoZip")->isEnabled()) << "compression is fixed from the first SEND on";

    ASSERT_TRUE(WaitFor(State::Streaming)) << StatusOf(*m_transfer);
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel6"));
    // The title carries the receiver's nickname from the default script.
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Sending File to Bob"));
    EXPECT_EQ(Text("Operation"), QStringLiteral("Sending data ..."));
    EXPECT_NE(Text("SSLCiph"), QStringLiteral("N/A"));
    {
        // The whole description fits: the frame and the line edit's two-pixel margins aside.
        auto* cipher = Child<QLineEdit>("SSLCiph");
        // Room for the text: the widget width minus both frame edges and 2 pixels of margin per
        // side.
        const int frame = cipher->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, cipher);
        EXPECT_LE(cipher->fontMetrics().horizontalAdvance(cipher->text()),
                  cipher->width() - 2 * frame - 4)
            << cipher->text().toStdString();
    }
    auto* bar = Child<GradientProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->fromColor(), QColor(0, 0x80, 0));
    EXPECT_EQ(bar->toColor(), QColor(0, 0xFF, 0));
    EXPECT_TRUE(Child("BitBtn2")->isEnabled());
    ExpectNothingClipped();
    // The host field left with its panel; Return now reaches no enabled button.
    QWidget* focus = m_form->focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
    // The focused widget takes Return without effect; the state must still be Streaming
    // afterwards.
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(m_transfer->state(), State::Streaming) << focus->objectName().toStdString();
    Child<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(bandLimit.count(), 1);

    // Hidden, the window keeps sending and comes back with the result.
    Child<QToolButton>("SpeedButton2")->click();
    EXPECT_FALSE(m_form->isVisible());
    // The limit is lifted before waiting for Completed, so the 20-second wait is not spent at the
    // slow rate.
    m_transfer->SetBandLimit(0);
    ASSERT_TRUE(WaitFor(State::Completed)) << StatusOf(*m_transfer);
    // The receiver's data and request are only valid once it reports finished.
    ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
    EXPECT_EQ(receiver->data(), bytes);
    EXPECT_EQ(QString::fromUtf8(receiver->request()->comment), QStringLiteral("holiday pictures"));
    EXPECT_TRUE(m_form->isVisible());

    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel7"));
    EXPECT_EQ(Child<StatusLine>("StatusBar")->kind(), StatusLine::Kind::Done);
    EXPECT_FALSE(Child("SendBtn")->isEnabled());
    EXPECT_FALSE(Child("BitBtn2")->isEnabled());
    ExpectNothingClipped();
    auto* banner = Child<GradientBar>("UploadBanner");
    EXPECT_EQ(banner->text(), QStringLiteral("Upload Completed"));
    auto* blink = Child<QTimer>("EndFXTimer");
    // The banner blinks on a 400 ms timer. Waiting up to 2000 ms for a colour change gives several
    // ticks of slack.
    EXPECT_TRUE(blink->isActive());
    EXPECT_EQ(blink->interval(), 400);
    const QColor first = banner->fromColor();
    ASSERT_TRUE(WaitUntil([&] { return banner->fromColor() != first; }, 2000)) << "it blinks";

    // Escape does nothing while the bottom Abort is disabled.
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    EXPECT_EQ(m_transfer->state(), State::Completed);

    // Done stops the blink and closes at once, while the hub hears of it only later; the next two
    // checks rely on that order.
    Child<QPushButton>("BitBtn3")->click(); // Done
    EXPECT_FALSE(blink->isActive());
    EXPECT_EQ(m_transfer->state(), State::Closed);
    EXPECT_EQ(m_hub.closed.size(), 0u) << "the hub hears of it through its hand-over";
    ASSERT_TRUE(WaitUntil([&] { return m_hub.closed.size() == 1; }));
    EXPECT_FALSE(m_form->isVisible());
}

// Tab goes through what the user fills, in reading order, then the buttons; never through
// the display fields, nor the tunnel choice while there is none.
TEST_F(SendFormTest, TabGoesThroughTheFieldsThenTheButtons)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    // RBTunnel is left out because it is disabled while there are no tunnel choices.
    EXPECT_EQ(FocusChain(m_form.get()).join(QLatin1Char(',')),
              QStringLiteral("HostCBox,DoZip,Memo1,SendBtn,BitBtn2,RBDirect"));

    auto receiver = Receiver();
    TypeHostAndSend(*receiver);
    ASSERT_TRUE(WaitFor(State::Completed)) << StatusOf(*m_transfer);
    // After completion only Done (BitBtn3) and Send Again (BitBtn4) can take focus.
    EXPECT_EQ(FocusChain(m_form.get()).join(QLatin1Char(',')), QStringLiteral("BitBtn3,BitBtn4"));
}

TEST_F(SendFormTest, SendAgainAfterCompletionReturnsToTheRequestPanel)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto receiver = Receiver();
    TypeHostAndSend(*receiver);
    ASSERT_TRUE(WaitFor(State::Completed)) << StatusOf(*m_transfer);

    // Send Again stops the blink, restores the request panel and re-enables SEND.
    Child<QPushButton>("BitBtn4")->click();
    EXPECT_FALSE(Child<QTimer>("EndFXTimer")->isActive());
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    EXPECT_TRUE(Child("SendBtn")->isEnabled());
    EXPECT_TRUE(Child("BitBtn2")->isEnabled());
    EXPECT_EQ(Child<QComboBox>("HostCBox")->currentText(), receiver->hostText())
        << "the host stays for the next try";
}

TEST_F(SendFormTest, RefusalShowsTheCommentAndItsButtons)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    ScriptedReceiver::Script script;
    script.answer = ScriptedReceiver::Answer::Refuse;
    script.nickName = QByteArrayLiteral("Carol");
    script.comment = QByteArrayLiteral("Not today, thanks");
    // Nickname and comment both come from this script and reach the refusal panel's label, memo
    // and status line.
    auto receiver = Receiver(script);
    TypeHostAndSend(*receiver);
    ASSERT_TRUE(WaitForRefusalPanel()) << StatusOf(*m_transfer);

    EXPECT_EQ(VisiblePanel(), QStringLiteral("RejPanel"));
    EXPECT_EQ(Child<QLabel>("Label4")->text(), QStringLiteral("Comment from Carol"));
    EXPECT_EQ(Child<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("Not today, thanks"));
    EXPECT_TRUE(Child<QPlainTextEdit>("Memo2")->isReadOnly());
    EXPECT_EQ(Child<StatusLine>("StatusBar")->kind(), StatusLine::Kind::Failure);
    EXPECT_EQ(Child<StatusLine>("StatusBar")->text(),
              QStringLiteral("Status: Carol has refused your request"));
    EXPECT_FALSE(Child("SendBtn")->isEnabled());
    EXPECT_FALSE(Child("BitBtn2")->isEnabled());
    EXPECT_EQ(Child<QPushButton>("BitBtn1")->text(), QStringLiteral("Send Again"));
    ExpectNothingClipped();

    // Send Again from the refusal panel puts the request panel back.
    Child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    EXPECT_TRUE(Child("SendBtn")->isEnabled());

    // Refused again, then Abort from the refusal panel closes.
    auto again = Receiver(script);
    auto* host = Child<QComboBox>("HostCBox");
    // This time the host is set directly and SEND is clicked, instead of pressing Return in the
    // field.
    host->setEditText(again->hostText());
    Child<QPushButton>("SendBtn")->click();
    ASSERT_TRUE(WaitForRefusalPanel());
    // BitBtn5 is the refusal panel's Abort. The transfer closes at once, and the row records the
    // refusal.
    Child<QPushButton>("BitBtn5")->click();
    EXPECT_EQ(m_transfer->state(), State::Closed);
    EXPECT_EQ(m_uploads.Cell(m_rowId, TransferListModel::Status), QStringLiteral("Refused"));
}

TEST_F(SendFormTest, ConnectionErrorOffersSendAgainAndAbort)
{
    OpenForm(Source(QStringLiteral("short.bin"), RandomBytes(500)));
    // Compression is off, so the stream is the 500-byte file itself, which the scripted resume
    // offset exceeds.
    Child<LampCheckBox>("DoZip")->click();
    ScriptedReceiver::Script script;
    script.resumeOffset = 501; // more than there is: the data phase cannot go on
    auto receiver = Receiver(script);
    TypeHostAndSend(*receiver);
    ASSERT_TRUE(WaitFor(State::Broken)) << StatusOf(*m_transfer);

    EXPECT_EQ(VisiblePanel(), QStringLiteral("SErrPanel"));
    EXPECT_EQ(Child<StatusLine>("StatusBar")->kind(), StatusLine::Kind::Failure);
    EXPECT_FALSE(Child("SendBtn")->isEnabled());
    EXPECT_FALSE(Child("BitBtn2")->isEnabled());
    EXPECT_EQ(Child<QPushButton>("BitBtn8")->text(), QStringLiteral("Send Again"));
    ExpectNothingClipped();

    // BitBtn9 is the error panel's Abort; the row keeps the error as its status.
    Child<QPushButton>("BitBtn9")->click();
    EXPECT_EQ(m_transfer->state(), State::Closed);
    EXPECT_EQ(m_uploads.Cell(m_rowId, TransferListModel::Status),
              QStringLiteral("Connection error"));
}

// A receiver whose authority this profile does not trust, presenting that authority: the
// window names it and trusts it only on the button that says so.
TEST_F(SendFormTest, UntrustedReceiverIsOfferedAndTrustedOnlyOnConfirmation)
{
    const certificates::PemPair carol =
        testcertificates::NewAuthority(QStringLiteral("Carol's computer"));
    ASSERT_TRUE(testcertificates::WriteServerFiles(m_peer.path(), carol));
    QFile chain(m_peer.file(QStringLiteral("servercert.pem")));
    ASSERT_TRUE(chain.open(QIODevice::Append));
    // Appending the authority's own certificate to servercert.pem is what makes the receiver
    // present it. The next test leaves it out.
    chain.write(carol.certificatePem);
    chain.close();
    // The profile's trusted list is read directly. A missing file reads as empty, and before is
    // the baseline for both the decline and the trust checks.
    const QString listFile = m_profile.file(QStringLiteral("clientcalist.pem"));
    const auto list = [&] {
        QFile file(listFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = list();
    const auto offered = [&] {
        return WaitUntil([&] { return View().panel == SendView::Panel::Trust; });
    };

    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    // Two receivers, since the decline and the trust attempts each need their own connection.
    auto first = Receiver();
    TypeHostAndSend(*first);
    ASSERT_TRUE(offered()) << StatusOf(*m_transfer);
    EXPECT_EQ(VisiblePanel(), QStringLiteral("TrustPanel"));
    EXPECT_EQ(Child<StatusLine>("StatusBar")->kind(), StatusLine::Kind::Failure);
    EXPECT_TRUE(Child<QLabel>("TrustName")->text().contains(QStringLiteral("Carol's computer")));
    EXPECT_EQ(Child<QPlainTextEdit>("TrustFingerprint")->toPlainText(),
              certificates::ReadableFingerprint(carol.certificatePem));
    EXPECT_TRUE(Child("TrustButton")->isVisible());
    // Decline, not Trust, has the initial focus, so Return alone never trusts.
    EXPECT_TRUE(Child("DeclineButton")->hasFocus());
    ExpectNothingClipped();

    Child<QPushButton>("DeclineButton")->click();
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    EXPECT_EQ(list(), before);

    auto second = Receiver();
    Child<QComboBox>("HostCBox")->setEditText(second->hostText());
    Child<QPushButton>("SendBtn")->click();
    ASSERT_TRUE(offered());
    Child<QPushButton>("TrustButton")->click();
    // Trusting appends exactly the offered PEM to the end of the list.
    EXPECT_EQ(list(), before + carol.certificatePem);
    // And the send is tried again at once, as SEND would.
    EXPECT_EQ(m_transfer->state(), State::Connecting);
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
}

// A receiver presenting only its own certificate: shown, explained, never trusted.
TEST_F(SendFormTest, ReceiverWithoutAuthorityIsExplainedAndNotOffered)
{
    const certificates::PemPair carol = testcertificates::NewAuthority(QStringLiteral("Carol"));
    ASSERT_TRUE(testcertificates::WriteServerFiles(m_peer.path(), carol));
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto receiver = Receiver();
    TypeHostAndSend(*receiver);
    ASSERT_TRUE(WaitUntil([&] { return View().panel == SendView::Panel::Trust; }));
    // Without the authority in the chain there is nothing to trust: the Trust button is hidden,
    // Decline reads Back, and the text points to --trust FILE.
    EXPECT_FALSE(Child("TrustButton")->isVisible());
    EXPECT_EQ(Child<QPushButton>("DeclineButton")->text(), QStringLiteral("Back"));
    EXPECT_TRUE(Child<QLabel>("TrustText")->text().contains(QStringLiteral("--trust FILE")));
    ExpectNothingClipped();
    Child<QPushButton>("DeclineButton")->click();
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
}

TEST_F(SendFormTest, EscapeAbortsAndCloses)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    // Escape on the request panel aborts: the row is marked Aborted, and the hub is told
    // asynchronously.
    QTest::keyClick(m_form.get(), Qt::Key_Escape);

    EXPECT_EQ(m_transfer->state(), State::Closed);
    EXPECT_EQ(m_uploads.Cell(m_rowId, TransferListModel::Status), QStringLiteral("Aborted"));
    EXPECT_FALSE(m_form->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return m_hub.closed.size() == 1; }));
}

TEST_F(SendFormTest, TitleBarCloseIsIgnored)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    // close() returns false because the close is refused; the transfer stays in Preparing.
    EXPECT_FALSE(m_form->close());
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_transfer->state(), State::Preparing);
}

TEST_F(SendFormTest, ClearListEmptiesTheHostsButKeepsTheTypedText)
{
    m_recent->AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("Bob"));
    m_recent->AddRecentHost(QStringLiteral("pc2"), 9000, QStringLiteral("Ann"));
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto* host = Child<QComboBox>("HostCBox");
    ASSERT_EQ(host->count(), 2);
    // The entry added last is listed first.
    EXPECT_EQ(host->itemText(0), QStringLiteral("pc2:9000 (Ann)"));
    EXPECT_TRUE(host->currentText().isEmpty());

    host->setEditText(QStringLiteral("pc3"));
    auto* menu = Child<QMenu>("HostMenu");
    auto* clear = Child<QAction>("ClearList");
    EXPECT_EQ(menu->defaultAction(), clear);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear List"));
    // Triggering the default action empties both the combo and the stored list, but leaves the
    // edit text alone.
    clear->trigger();

    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(host->currentText(), QStringLiteral("pc3"));
    EXPECT_TRUE(m_recent->LoadRecentHosts().isEmpty());
}

TEST_F(SendFormTest, HostListDropsDownWhileTyping)
{
    m_recent->AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("Bob"));
    m_recent->AddRecentHost(QStringLiteral("laptop"), 12666, QStringLiteral("Ann"));
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto* host = Child<QComboBox>("HostCBox");
    // "pc" matches pc1 but not laptop, so the completer offers exactly one entry.
    QTest::keyClicks(host->lineEdit(), QStringLiteral("pc"));
    QAbstractItemView* popup = host->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(host->completer()->completionCount(), 1);
    EXPECT_EQ(host->completer()->currentCompletion(), QStringLiteral("pc1 (Bob)"));

    // Escape closes the list, not the window.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(m_transfer->state(), State::Preparing);
    EXPECT_EQ(host->currentText(), QStringLiteral("pc"));
}

// With the list of matches open, one Return sends: the highlighted entry when one is, the
// typed text otherwise.
TEST_F(SendFormTest, OneReturnSendsWithTheListOfMatchesOpen)
{
    for (const bool highlight : {true, false}) {
        SCOPED_TRACE(highlight ? "entry highlighted" : "typed text");
        auto receiver = Receiver();
        // Each round starts from the same two entries, and a fresh receiver is used because each
        // one accepts a single connection.
        m_recent->ClearRecentHosts();
        // Only this entry carries the live receiver's port.
        m_recent->AddRecentHost(QStringLiteral("127.0.0.1"), receiver->port(), QStringLiteral("Bob"));
        m_recent->AddRecentHost(QStringLiteral("127.0.0.2"), 1, QStringLiteral("Ann"));
        OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
        auto* host = Child<QComboBox>("HostCBox");
        EXPECT_EQ(host->lineEdit()->placeholderText(), QStringLiteral("Enter Host or IP Address [:port]"));

        // The highlighted case types the bare address, so only the chosen entry can supply the
        // port. The other case types the full host:port.
        QTest::keyClicks(host->lineEdit(), highlight ? QStringLiteral("127.0.0.1") : receiver->hostText());
        QAbstractItemView* popup = host->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        if (highlight)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);

        EXPECT_FALSE(popup->isVisible());
        ASSERT_TRUE(WaitFor(State::Completed)) << StatusOf(*m_transfer);
        EXPECT_TRUE(receiver->request().has_value()) << "Bob, at the entry's port, was asked";
        // The window goes before its transfer. Otherwise the next OpenForm would replace
        // m_transfer while the old window still refers to it.
        m_form.reset();
        m_transfer.reset();
    }
}

TEST_F(SendFormTest, TunnelSendNeedsChoices)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    auto* tunnel = Child<QRadioButton>("RBTunnel");
    auto* choicesBox = Child<QComboBox>("TunCBox");
    auto* refresh = Child<QAction>("RefreshActiveTunnels");
    EXPECT_EQ(Child<QMenu>("TunnelMenu")->defaultAction(), refresh);
    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh Active Tunnels"));

    QStringList offered;
    int asked = 0;
    // Ids are numbered from 1 in list order, and the function is called once as soon as it is
    // given.
    m_form->SetTunnelChoices([&] {
        ++asked;
        std::vector<TunnelChoice> choices;
        for (const QString& text : offered)
            choices.push_back({static_cast<std::uint64_t>(choices.size() + 1), text});
        return choices;
    });
    EXPECT_EQ(asked, 1) << "the choices are filled when they are given";

    // The third case, empty again after two choices, checks that a checked tunnel falls back to
    // direct.
    const struct
    {
        QStringList offered;
        bool enabled;
        QString selected;
    } cases[] = {
        {{}, false, {}},
        {{QStringLiteral("pc1 (Bob)"), QStringLiteral("pc2 (Ann)")},
         true,
         QStringLiteral("pc1 (Bob)")},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.join(QLatin1Char(',')).toStdString());
        offered = c.offered;
        refresh->trigger();
        EXPECT_EQ(tunnel->isEnabled(), c.enabled);
        EXPECT_EQ(choicesBox->count(), c.offered.size());
        EXPECT_EQ(choicesBox->currentText(), c.selected);
        // Tunnel is checked when enabled, so the following empty case really tests the fallback.
        if (c.enabled)
            tunnel->setChecked(true);
        else
            EXPECT_TRUE(Child<QRadioButton>("RBDirect")->isChecked())
                << "without tunnels the choice falls back to a direct send";
    }

    // The transfer asks for a refresh itself when a tunnel closed under it.
    offered = {QStringLiteral("pc9 (Eve)")};
    // The signal is emitted from the test, so the choices are reloaded from offered.
    emit m_transfer->refreshTunnelChoices();
    EXPECT_EQ(choicesBox->currentText(), QStringLiteral("pc9 (Eve)"));

    // Without a choices function there are never any.
    m_form->SetTunnelChoices({});
    EXPECT_FALSE(tunnel->isEnabled());
    EXPECT_EQ(choicesBox->count(), 0);
}

TEST_F(SendFormTest, TunnelThatIsGoneLeavesTheRequestPanelReady)
{
    // Two users of one computer: the row chosen is the one asked for, not the newest.
    std::vector<std::pair<QString, std::uint64_t>> asked;
    // A null session stands for a tunnel that has closed. The host and id it was asked for are
    // recorded.
    m_services.takeTunnel = [&](const QString& host, std::uint64_t tunnelId) {
        asked.emplace_back(host, tunnelId);
        return std::unique_ptr<TlsSession>();
    };
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    m_form->SetTunnelChoices([] {
        // Two entries for one host with ids 5 and 3; index 1 picks Ann's row, so id 3 must be
        // asked for, with the host part alone.
        return std::vector<TunnelChoice>{{5, QStringLiteral("pc1 (Bob)")},
                                         {3, QStringLiteral("pc1 (Ann)")}};
    });
    Child<QRadioButton>("RBTunnel")->setChecked(true);
    Child<QComboBox>("TunCBox")->setCurrentIndex(1);
    Child<QPushButton>("SendBtn")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("pc1"));
    EXPECT_EQ(asked[0].second, 3u);

    // The expected status text ends with a trailing space.
    EXPECT_EQ(Child<StatusLine>("StatusBar")->text(), QStringLiteral("Status: Tunnel Closed "));
    EXPECT_EQ(Child<StatusLine>("StatusBar")->kind(), StatusLine::Kind::Failure);
    EXPECT_EQ(VisiblePanel(), QStringLiteral("Panel2"));
    EXPECT_TRUE(Child("SendBtn")->isEnabled());
}

TEST_F(SendFormTest, MissingPathIsReportedThroughTheDialogs)
{
    // The path does not exist. The error dialog is shown while the form is built, and the transfer
    // ends up Closed.
    OpenForm(m_data.file(QStringLiteral("gone.txt")));

    const auto messages = m_dialogs.ShownOf(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("Init Error!"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Unable to Find that Path"));
    EXPECT_EQ(m_transfer->state(), State::Closed);
}

TEST_F(SendFormTest, DynamicDnsQuestionAddsToTheBookOnlyOnYes)
{
    OpenForm(Source(QStringLiteral("notes.txt"), TextBytes(3000)));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // The answer the scripted dialog gives to the question; the shown list is cleared each
        // round so only this round's question is counted.
        m_dialogs.answer = yes;
        m_dialogs.shown.clear();
        emit m_transfer->dynDnsDetected(QStringLiteral("home.example.net"),
                                        QStringLiteral("10.1.2.3"));
        const auto questions = m_dialogs.ShownOf(QStringLiteral("question"));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, QStringLiteral("Dynamic DNS Host Detected"));
        EXPECT_EQ(questions[0].text,
                  QStringLiteral("This host seems to be a Dynamic DNS,\nWould you like to put it "
                                 "in Dynamic DNS Address Book?\nhome.example.net - 10.1.2.3"));
        // The "no" round runs first, so the book is still empty when it is checked.
        EXPECT_EQ(m_book.ContainsHost(QStringLiteral("home.example.net")), yes);
        // The entry carries its address at once: a peer there is named after it before any
        // refresh.
        EXPECT_EQ(m_book.NameForAddress(0x0a010203),
                  yes ? std::optional<QString>(QStringLiteral("home.example.net")) : std::nullopt);
    }
    // Neither answer touches the transfer's state.
    EXPECT_EQ(m_transfer->state(), State::Preparing) << "the transfer is unaffected";
}

} // namespace
} // namespace vantrel::test
