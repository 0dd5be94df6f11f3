/*
 * Tests the dialog for opening a new receive tunnel (TNewTunnel). The dialog is wired to a real
 * TunnelOpener on Bob's hub and dials a second running copy, Alice. The fixture makes the two
 * copies trust each other before it builds and shows the dialog. Each test then drives the dialog
 * only through children found by object name, clicking, typing and waiting on the status line. The
 * dialog deletes itself when it closes, and m_form is a QPointer, so a test can detect that
 * closing by waiting for the pointer to turn null.
 */
#include "tunnel/newtununit.h"

#include "core/transferhub.h"
#include "tests/engine/rawpeer.h"
#include "tests/support/enginecopy.h"
#include "tests/support/tempprofile.h"
#include "tunnel/tunnellist.h"
#include "tunnel/tunnelopener.h"
#include "widgets/statusline.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace vantrel::test {
namespace {

using namespace Qt::StringLiterals;

// The first entry carries a port and a nickname and the second is a bare address; the first test
// expects the combo box to list exactly these entries, in this order.
const QStringList Recent{u"pc1:9000 (Bob)"_s, u"10.0.0.7"_s};

// The window over a real opener of a running copy, which opens tunnels to a second copy.
class TNewTunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both copies must be up and must trust each other before the dialog is built, so that
        // opening a tunnel to Alice's host can succeed.
        ASSERT_TRUE(m_bob.ok() && m_alice.ok());
        ASSERT_TRUE(EngineCopy::TrustEachOther(m_alice, m_bob));
        m_form = new TNewTunnel(m_opener, Recent);
        // Opening or aborting closes the dialog, and closing deletes it; m_form then becomes null,
        // and TearDown's delete does nothing.
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form));
    }
    void TearDown() override { delete m_form; }

    template <typename T> T* Child(const char* name)
    {
        // When m_form is already gone or the name is not found, this records a non-fatal failure
        // naming the child and returns null.
        T* child = m_form ? m_form->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QComboBox* Host() { return Child<QComboBox>("HostCBox"); }
    QPushButton* OpenButton() { return Child<QPushButton>("SendBtn"); }
    StatusLine* Status() { return Child<StatusLine>("StatusBar"); }
    void Type(const QString& text) { Host()->setEditText(text); }

    EngineCopy m_alice{QByteArrayLiteral("Alice")};
    EngineCopy m_bob{QByteArrayLiteral("Bob")};
    // Declared after both copies because members are built in declaration order and the opener
    // takes references into Bob's hub.
    TunnelOpener m_opener{m_bob.hub().services(), m_bob.hub().tunnels()};
    QPointer<TNewTunnel> m_form;
};

TEST_F(TNewTunnelTest, StartsIdleWithTheRecentHostsAndOpenAsDefault)
{
    EXPECT_EQ(m_form->windowTitle(), u"Open New Receive Tunnel"_s);
    EXPECT_TRUE(m_form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(m_form->isModal());
    EXPECT_EQ(m_form->minimumSize(), m_form->maximumSize()) << "a fixed window";
    EXPECT_EQ(Child<QLabel>("Label1")->text(), u"Open with"_s);
    QStringList entries;
    for (int i = 0; i < Host()->count(); ++i)
        entries << Host()->itemText(i);
    EXPECT_EQ(entries, Recent);
    EXPECT_EQ(Host()->currentText(), QString());
    EXPECT_EQ(Host()->toolTip(), u"Enter Host or IP Address [:port]"_s);
    // Focus may rest on the editable combo box itself or on its embedded line edit, so either one
    // passes.
    EXPECT_TRUE(Host()->hasFocus() || Host()->lineEdit()->hasFocus());
    EXPECT_EQ(OpenButton()->text(), u"OPEN"_s);
    EXPECT_TRUE(OpenButton()->isDefault());
    EXPECT_TRUE(OpenButton()->isEnabled());
    EXPECT_EQ(Child<QPushButton>("AbortBtn")->text(), u"Abort"_s);
    EXPECT_EQ(Status()->text(), u"Status: Idle"_s);
    EXPECT_EQ(Status()->kind(), StatusLine::Kind::Work);

    // OPEN with an empty host does nothing.
    Type(u"   "_s);
    // A host of only spaces counts as empty, so the click neither starts the opener nor disables
    // OPEN.
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    EXPECT_FALSE(m_opener.running());
    EXPECT_TRUE(OpenButton()->isEnabled());
    EXPECT_EQ(Status()->text(), u"Status: Idle"_s);
}

TEST_F(TNewTunnelTest, FailureTurnsRedAndLetsTheUserTryAgain)
{
    int port = 0;
    {
        // The listener is destroyed at the end of the block, so the connect below goes to a port
        // that nothing listens on any more.
        SilentListener closed; // nobody listens on its port afterwards
        port = closed.port();
    }
    Type(u"127.0.0.1:%1"_s.arg(port));
    QTest::keyClick(Host()->lineEdit(), Qt::Key_Return); // the default button
    // OPEN stays disabled while an attempt runs and is enabled again once the attempt fails.
    EXPECT_FALSE(OpenButton()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Status()->kind() == StatusLine::Kind::Failure; }));
    EXPECT_EQ(Status()->text(), u"Status: Unable to connect to '127.0.0.1'"_s);
    EXPECT_TRUE(OpenButton()->isEnabled());
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_bob.sounds().Count(Sound::Error), 1);

    // The corrected host opens the tunnel: the window closes and the row is listed.
    Type(m_alice.hostText());
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    // Success closes the dialog, and WA_DeleteOnClose deletes it, so the QPointer turns null.
    ASSERT_TRUE(WaitUntil([&] { return !m_form; })) << "closed and deleted";
    ASSERT_EQ(m_bob.hub().tunnels().rows().size(), 1u);
    EXPECT_EQ(m_bob.hub().tunnels().rows()[0].status(), u"Open"_s);
}

TEST_F(TNewTunnelTest, AbortOrEscapeDuringTheHandshakeClosesAtOnce)
{
    SilentListener silent;
    // The first pass aborts with the button and the second with Escape; if the first pass left the
    // dialog deleted, it is built again here.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Abort");
        if (!m_form) {
            m_form = new TNewTunnel(m_opener, Recent);
            m_form->setAttribute(Qt::WA_DeleteOnClose);
            m_form->show();
        }
        Type(u"127.0.0.1:%1"_s.arg(silent.port()));
        QTest::mouseClick(OpenButton(), Qt::LeftButton);
        // The silent listener accepts the TCP connection but never answers TLS, so the opener
        // stays in the handshake until the user ends it.
        ASSERT_TRUE(
            WaitUntil([&] { return Status()->text().startsWith(u"Status: SSL HandShake"_s); }));
        if (escape)
            QTest::keyClick(m_form, Qt::Key_Escape);
        else
            QTest::mouseClick(Child<QPushButton>("AbortBtn"), Qt::LeftButton);
        // The opener must already have stopped when the click returns, before any events are
        // processed.
        EXPECT_FALSE(m_opener.running());
        // Lets pending events run, so the dialog is either hidden or deleted by the time of the
        // check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_form && m_form->isVisible());
        EXPECT_TRUE(m_bob.hub().tunnels().rows().empty());
    }
}


// A sender this copy does not trust: the window shows whom trusting would mean, and trusting
// opens the tunnel from the same window.
TEST_F(TNewTunnelTest, UntrustedSenderShowsTheTrustPanelAndTrustingOpens)
{
    ASSERT_TRUE(EngineCopy::DistrustEachOther(m_alice, m_bob));
    EXPECT_FALSE(Child<QWidget>("TrustPanel")->isVisible());
    Type(m_alice.hostText());
    OpenButton()->click();
    // Allows up to 20 s for the failed attempt to reveal the trust panel; the current status text
    // is printed if it never appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Child<QWidget>("TrustPanel")->isVisible(); }, 20000))
        << Status()->text().toStdString();
    EXPECT_EQ(Status()->kind(), StatusLine::Kind::Failure);
    EXPECT_TRUE(Child<QPushButton>("TrustButton")->isVisible());
    EXPECT_FALSE(Child<QLabel>("TrustName")->text().isEmpty());
    // When VANTREL_SHOT is set, a picture of the dialog showing the trust panel is saved to that
    // path.
    if (qEnvironmentVariableIsSet("VANTREL_SHOT"))
        m_form->grab().save(qEnvironmentVariable("VANTREL_SHOT"));
    Child<QPushButton>("TrustButton")->click();
    // A successful open either deletes the dialog or leaves it hidden, so both outcomes count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form.isNull() || !m_form->isVisible(); }, 20000))
        << Status()->text().toStdString();
    EXPECT_EQ(m_bob.hub().tunnels().rows().size(), 1u);
}

} // namespace
} // namespace vantrel::test
