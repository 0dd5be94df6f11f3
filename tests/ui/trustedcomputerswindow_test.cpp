/*
 * Drives the trusted computers window over a temporary profile: listing the authorities in the
 * trust list, showing where each was last seen, removing one only after confirmation, and
 * importing authority files. Each test starts from a list holding this computer's own authority
 * and Carol's. Tests read the list file back to see what the window wrote. Dialogs are answered
 * from scripted queues rather than shown.
 */
#include "ui/trustedcomputerswindow.h"

#include "base/programfolder.h"
#include "core/installation.h"
#include "net/certificates.h"
#include "net/trustlist.h"
#include "net/trustsightings.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>

namespace vantrel {
namespace {

using test::testcertificates::NewAuthority;

// An empty array stands for a list file that cannot be opened, so comparisons still work when it
// is missing.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A profile trusting its own authority and Carol's (added before dates were kept).
class TrustedComputersWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_profile.write(TrustList::OwnAuthorityFile, m_own.certificatePem);
        m_profile.write(TrustList::ListFile, m_own.certificatePem + m_carol.certificatePem);
        // The import hook hands the chosen file to installation::TrustAuthority for this profile
        // and passes only its success flag and message back to the window.
        m_window =
            std::make_unique<TrustedComputersWindow>(ProgramFolder(m_profile.path()), m_dialogs,
                                                     [this](const QString& file) {
                                                         const auto result = installation::TrustAuthority(
                                                             ProgramFolder(m_profile.path()), file);
                                                         return TrustedComputersWindow::ImportOutcome{
                                                             result.ok, result.message};
                                                     });
        m_window->show();
        m_list = m_window->findChild<QTreeWidget*>(QStringLiteral("TrustedList"));
        m_remove = m_window->findChild<QPushButton*>(QStringLiteral("RemoveBtn"));
        // Both controls are found by object name; the tests below cannot run without them.
        ASSERT_TRUE(m_list && m_remove);
    }

    QString Cell(int row, int column) const { return m_list->topLevelItem(row)->text(column); }
    void Select(int row) { m_list->setCurrentItem(m_list->topLevelItem(row)); }
    QByteArray List() const { return ReadAll(m_profile.file(TrustList::ListFile)); }

    test::TempFolder m_profile;
    // Fresh authorities are made for every test, since the fixture is built anew each time.
    certificates::PemPair m_own = NewAuthority(QStringLiteral("Own"));
    certificates::PemPair m_carol = NewAuthority(QStringLiteral("Carol"));
    test::ScriptedDialogs m_dialogs;
    std::unique_ptr<TrustedComputersWindow> m_window;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
};

TEST_F(TrustedComputersWindowTest, ListsTheAuthoritiesAndKeepsTheOwnOne)
{
    ASSERT_EQ(m_list->topLevelItemCount(), 2);
    EXPECT_TRUE(Cell(0, 0).contains(QStringLiteral("CN=Own")));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("this computer"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("CN=Carol"));
    EXPECT_EQ(Cell(1, 2), certificates::ReadableFingerprint(m_carol.certificatePem));
    EXPECT_EQ(Cell(1, 3), TrustList::UnrecordedText());

    // The own authority's row keeps the button disabled, and its tooltip then explains why; only
    // Carol's row enables it.
    EXPECT_FALSE(m_remove->isEnabled()); // nothing chosen
    Select(0);
    EXPECT_FALSE(m_remove->isEnabled());
    EXPECT_FALSE(m_remove->toolTip().isEmpty()); // says why
    Select(1);
    EXPECT_TRUE(m_remove->isEnabled());
}

// Beside each authority: the nickname and host it was last seen with, and when; a later
// sighting without a nickname (a tunnel's) keeps the nickname and moves the host.
TEST_F(TrustedComputersWindowTest, SaysWhoseComputerEachAuthorityWasLastSeenOn)
{
    EXPECT_EQ(Cell(1, 1), QStringLiteral("not seen yet"));
    // The sightings store and the window read the same profile folder, so Refresh picks up what
    // Record wrote.
    const TrustSightings sightings{ProgramFolder(m_profile.path())};
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    sightings.Record(m_carol.certificatePem, {QStringLiteral("Carol"), QStringLiteral("pc7"), first});
    m_window->Refresh();
    // Expected times are formatted as in the window's cell: local time in the default locale's
    // short format.
    const auto when = [](const QDateTime& at) {
        return QLocale().toString(at.toLocalTime(), QLocale::ShortFormat);
    };
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Carol on pc7\n") + when(first));

    const QDateTime later = first.addDays(3);
    // A sighting with an empty nickname keeps the earlier nickname while the host and time move
    // on.
    sightings.Record(m_carol.certificatePem, {QString(), QStringLiteral("192.0.2.8"), later});
    m_window->Refresh();
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Carol on 192.0.2.8\n") + when(later));

    // Forgotten with the authority.
    Select(1);
    // The one scripted answer confirms the removal question the click raises.
    m_dialogs.answers = {true};
    m_remove->click();
    EXPECT_FALSE(sightings.Of(certificates::Fingerprint(m_carol.certificatePem)).has_value());
}

TEST_F(TrustedComputersWindowTest, RemovesOnlyAfterConfirmation)
{
    const QByteArray before = List();
    Select(1);
    // A refusal must leave both the file bytes and the rows untouched.
    m_dialogs.answers = {false};
    m_remove->click();
    EXPECT_EQ(List(), before);
    EXPECT_EQ(m_list->topLevelItemCount(), 2);

    m_dialogs.answers = {true};
    Select(1);
    m_remove->click();
    EXPECT_EQ(List(), m_own.certificatePem);
    ASSERT_EQ(m_list->topLevelItemCount(), 1);
    // Both clicks asked first, the refused one included.
    EXPECT_EQ(m_dialogs.ShownOf(QStringLiteral("question")).size(), 2u);
}

TEST_F(TrustedComputersWindowTest, ImportsAnAuthorityFileWithTheCommandLinesChecks)
{
    const certificates::PemPair dave = NewAuthority(QStringLiteral("Dave"));
    const auto daveServer =
        certificates::MakeServerCertificate(dave, QStringLiteral("davehost"), -60, 86400);
    ASSERT_TRUE(daveServer);
    m_profile.write(QStringLiteral("dave.pem"), dave.certificatePem);
    m_profile.write(QStringLiteral("junk.pem"), "not a certificate");
    // A computer's certificate would verify nothing: it is refused, saying why.
    m_profile.write(QStringLiteral("servercert.pem"), daveServer->certificatePem);
    const QByteArray before = List();

    // Each import click takes the next of these paths: garbage, a computer's certificate, then a
    // real authority.
    m_dialogs.openPaths = {m_profile.file(QStringLiteral("junk.pem")),
                           m_profile.file(QStringLiteral("servercert.pem")),
                           m_profile.file(QStringLiteral("dave.pem"))};
    m_window->findChild<QPushButton*>(QStringLiteral("ImportBtn"))->click();
    EXPECT_EQ(List(), before);
    m_window->findChild<QPushButton*>(QStringLiteral("ImportBtn"))->click();
    EXPECT_EQ(List(), before);
    m_window->findChild<QPushButton*>(QStringLiteral("ImportBtn"))->click();
    // Only the authority is appended; the two rejected files left the list bytes as they were.
    EXPECT_EQ(List(), before + dave.certificatePem);

    ASSERT_EQ(m_list->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("CN=Dave"));
    EXPECT_NE(Cell(2, 2), TrustList::UnrecordedText()); // dated now
    const auto messages = m_dialogs.ShownOf(QStringLiteral("message"));
    // One message per import: two warnings for the refusals and one information for the success.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages[1].text.contains(QStringLiteral("not an authority")))
        << messages[1].text.toStdString();
    EXPECT_EQ(messages[2].icon, QMessageBox::Information);
}

} // namespace
} // namespace vantrel
