// Trust at first contact: a send to a copy whose authority is not trusted shows that
// authority, and only the sender's word adds it to the trust list.
#include "net/certificates.h"
#include "net/hostauthorities.h"
#include "net/trustlist.h"
#include "net/trustsightings.h"
#include "send/sendpresenter.h"
#include "tests/engine/rawpeer.h"
#include "tests/engine/twocopies.h"
#include "tests/support/craftedcertificate.h"
#include "tests/support/testcertificates.h"

#include <QFile>

namespace vantrel::test {
namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Trust : public TwoCopies
{
protected:
    void SetUp() override
    {
        TwoCopies::SetUp();
        ASSERT_TRUE(EngineCopy::DistrustEachOther(*m_alice, *m_bob));
        m_source = Source(QStringLiteral("plan.bin"));
        WriteFile(m_source, RandomData(300 * 1024, 7));
        m_listBefore = ReadAll(m_alice->trustListFile());
        m_bobAuthority = ReadAll(m_bob->folder().file(TrustList::OwnAuthorityFile));
    }

    // Alice's send to `hostText`, settled on the trust panel of m_presenter.
    QPointer<SendTransfer> SendUntrusted(const QString& hostText)
    {
        QPointer<SendTransfer> send = m_alice->OpenSend(m_source);
        m_presenter = std::make_unique<SendPresenter>(*send);
        SendInputs inputs;
        inputs.hostText = hostText;
        send->Send(inputs);
        EXPECT_TRUE(WaitUntil([&] { return !send || send->Settled(); }, TransferTimeoutMs));
        EXPECT_TRUE(send);
        if (send) {
            EXPECT_EQ(m_presenter->view().panel, SendView::Panel::Trust) << StatusOf(send);
            EXPECT_EQ(send->outcome().reason, SendReason::NotTrusted);
        }
        return send;
    }

    QString m_source;
    QByteArray m_listBefore;
    QByteArray m_bobAuthority;
    std::unique_ptr<SendPresenter> m_presenter; // what the send window would show
};

TEST_F(Trust, ConfirmingAddsExactlyTheReceiversAuthorityAndSendsAgain)
{
    QPointer<SendTransfer> send = SendUntrusted(m_bob->hostText());
    ASSERT_TRUE(send);
    // The fingerprint is the one the receiver shows for itself (--print-ca, Options page).
    EXPECT_TRUE(m_presenter->view().trustOffered);
    EXPECT_EQ(send->presentedAuthority(), m_bobAuthority);
    EXPECT_EQ(m_presenter->view().trustFingerprint,
              certificates::ReadableFingerprint(m_bobAuthority));
    EXPECT_EQ(m_presenter->view().trustName, certificates::SubjectText(m_bobAuthority));
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore);

    send->TrustReceiver();
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore + m_bobAuthority);
    const QList<TrustList::Entry> entries = TrustList(m_alice->folder()).Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].own);
    EXPECT_FALSE(entries[1].own);
    EXPECT_TRUE(entries[1].since.isValid());

    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);
    const QString target = Destination(receive->proposedName());
    receive->Accept(target);
    ASSERT_TRUE(WaitForState(receive, ReceiveTransfer::State::Completed)) << StatusOf(receive);
    ASSERT_TRUE(WaitForState(send, SendTransfer::State::Completed)) << StatusOf(send);
    EXPECT_EQ(TreeDifference(m_source, target), QString());
    // The trusted list can now say whose computer the authority is.
    const auto seen =
        TrustSightings(m_alice->folder()).Of(certificates::Fingerprint(m_bobAuthority));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->nickName, QString::fromUtf8(m_bob->nickName()));
    EXPECT_EQ(seen->host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(seen->when.isValid());
}

TEST_F(Trust, RefusingChangesNothing)
{
    const QString record = m_alice->folder().file(TrustList::RecordFile);
    const QByteArray recordBefore = ReadAll(record);
    QPointer<SendTransfer> send = SendUntrusted(m_bob->hostText());
    ASSERT_TRUE(send);
    send->DeclineTrust();
    EXPECT_EQ(m_presenter->view().panel, SendView::Panel::Request);
    EXPECT_TRUE(m_presenter->view().sendEnabled);
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore);
    EXPECT_EQ(ReadAll(record), recordBefore);
    // The answer is taken once: a late confirmation does nothing.
    send->TrustReceiver();
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore);
    EXPECT_EQ(m_bob->receives().size(), 0u);
}

// Peers that present no authority that signed their certificate: a copy built to send only its
// own certificate, and one that sends an unrelated authority along. The certificate's own
// fingerprint is shown and nothing is offered.
struct LeafCase
{
    const char* name;
    bool unrelatedAuthority;
};

class TrustLeaf : public Trust, public ::testing::WithParamInterface<LeafCase>
{
};

TEST_P(TrustLeaf, ShowsTheCertificateAndOffersNothing)
{
    TempFolder peer;
    const QByteArray leaf = ReadAll(m_bob->folder().file(QStringLiteral("servercert.pem")));
    ASSERT_EQ(certificates::SplitPemCertificates(leaf).size(), 1);
    const QByteArray unrelated =
        testcertificates::NewAuthority(QStringLiteral("Mallory")).certificatePem;
    peer.write(QStringLiteral("servercert.pem"),
               GetParam().unrelatedAuthority ? leaf + unrelated : leaf);
    peer.write(QStringLiteral("serverkey.pem"),
               ReadAll(m_bob->folder().file(QStringLiteral("serverkey.pem"))));
    OneRequestServer server(peer.path(), ReplyHeader{});
    ASSERT_TRUE(server.listening());

    QPointer<SendTransfer> send = SendUntrusted(server.hostText());
    ASSERT_TRUE(send);
    EXPECT_FALSE(m_presenter->view().trustOffered);
    EXPECT_TRUE(send->presentedAuthority().isEmpty());
    EXPECT_EQ(m_presenter->view().trustFingerprint, certificates::ReadableFingerprint(leaf));
    EXPECT_TRUE(m_presenter->view().trustText.contains(QStringLiteral("--trust FILE")));
    send->TrustReceiver();
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore);
}

INSTANTIATE_TEST_SUITE_P(Peers, TrustLeaf,
                         ::testing::Values(LeafCase{"LeafOnly", false},
                                           LeafCase{"UnrelatedAuthority", true}),
                         CaseName());

// Any trusted authority can sign a certificate for any name. Once a host has answered with
// one authority, another trusted one answering there (a friend's, signing for Bob's address)
// gets no request until the sender accepts the change; the first answer is remembered.
TEST_F(Trust, AnotherTrustedAuthorityForAKnownHostGetsNoRequest)
{
    const certificates::PemPair mallory = testcertificates::NewAuthority(QStringLiteral("Mallory"));
    ASSERT_GE(TrustList(m_alice->folder()).Append({mallory.certificatePem}), 0);
    TempFolder peer;
    ASSERT_TRUE(testcertificates::WriteServerFiles(peer.path(), mallory));
    OneRequestServer impostor(peer.path(), ReplyHeader{});
    ASSERT_TRUE(impostor.listening());
    const QString host = QStringLiteral("127.0.0.1");
    const auto port = static_cast<std::uint16_t>(impostor.hostText().section(u':', 1).toUInt());
    const HostAuthorities known(m_alice->folder());
    ASSERT_EQ(known.Judge(host, port, m_bobAuthority), HostAuthorities::Verdict::First);

    QPointer<SendTransfer> send = m_alice->OpenSend(m_source);
    SendPresenter presenter(*send);
    SendInputs inputs;
    inputs.hostText = impostor.hostText();
    send->Send(inputs);
    ASSERT_TRUE(WaitUntil([&] { return !send || send->Settled(); }, TransferTimeoutMs));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->outcome().reason, SendReason::AuthorityChanged) << StatusOf(send);
    ASSERT_TRUE(WaitUntil([&] { return impostor.finished(); }, TransferTimeoutMs));
    EXPECT_FALSE(impostor.request().has_value()) << "the request went to the impostor";
    // The window shows the new authority and the one remembered, and offers to accept it.
    EXPECT_EQ(presenter.view().panel, SendView::Panel::Trust);
    EXPECT_TRUE(presenter.view().trustOffered);
    EXPECT_EQ(presenter.view().trustFingerprint,
              certificates::ReadableFingerprint(mallory.certificatePem));
    EXPECT_TRUE(presenter.view().trustText.contains(
        certificates::ReadableFingerprint(m_bobAuthority).section(u'\n', 0, 0)));
    EXPECT_EQ(known.Remembered(host, port), certificates::Fingerprint(m_bobAuthority));

    send->TrustReceiver(); // accepting the change: it answers for the host from now on
    EXPECT_EQ(known.Remembered(host, port), certificates::Fingerprint(mallory.certificatePem));
    EXPECT_EQ(known.Judge(host, port, mallory.certificatePem), HostAuthorities::Verdict::Same);
    // Nothing was added to the trust list: the authority was trusted already.
    EXPECT_EQ(TrustList(m_alice->folder()).Entries().size(), 2);
}

// A peer whose certificate was signed by an authority that --trust would refuse: the
// authority is shown with why it cannot be trusted, and nothing can add it.
struct UnfitCase
{
    const char* name;
    std::int64_t notBefore;
    std::int64_t notAfter;
    CraftedCertificate::Digest digest;
    const char* reason;
};

void PrintTo(const UnfitCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrustUnfit : public Trust, public ::testing::WithParamInterface<UnfitCase>
{
};

TEST_P(TrustUnfit, ShowsTheAuthorityWithWhyAndOffersNothing)
{
    const UnfitCase& c = GetParam();
    CraftedCertificate authority;
    authority.commonName = QStringLiteral("Unfit Authority");
    authority.notBeforeSeconds = c.notBefore;
    authority.notAfterSeconds = c.notAfter;
    authority.digest = c.digest;
    const auto unfit = authority.Make();
    ASSERT_TRUE(unfit);
    TempFolder peer;
    ASSERT_TRUE(WritePresentingServer(peer.path(), *unfit));
    OneRequestServer hostile(peer.path(), ReplyHeader{});
    ASSERT_TRUE(hostile.listening());

    QPointer<SendTransfer> send = SendUntrusted(hostile.hostText());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->presentedAuthority(), unfit->certificatePem);
    EXPECT_FALSE(m_presenter->view().trustOffered);
    EXPECT_EQ(m_presenter->view().trustFingerprint,
              certificates::ReadableFingerprint(unfit->certificatePem));
    EXPECT_TRUE(m_presenter->view().trustText.contains(QString::fromLatin1(c.reason)))
        << m_presenter->view().trustText.toStdString();
    send->TrustReceiver();
    EXPECT_EQ(ReadAll(m_alice->trustListFile()), m_listBefore);
}

constexpr std::int64_t Day = 24 * 3600;
INSTANTIATE_TEST_SUITE_P(
    Authorities, TrustUnfit,
    ::testing::Values(
        UnfitCase{"Expired", -2 * Day, -Day, CraftedCertificate::Digest::Sha256, "has expired"},
        UnfitCase{"FutureDated", Day, 2 * Day, CraftedCertificate::Digest::Sha256, "not valid yet"},
        UnfitCase{"Sha1Signed", -3600, Day, CraftedCertificate::Digest::Sha1, "SHA-1"}),
    CaseName());

} // namespace
} // namespace vantrel::test
