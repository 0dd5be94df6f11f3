/*
 * Test fixture steps for receiving an archive. SetUp puts a counting wrapper in front of the
 * shared unpacker, and Receive drives one scripted sender into one transfer. BreakAndKeep and then
 * ResumeInto run an interrupted transfer and its resumption, in that order, against the same
 * archive and cut.
 */
#include "tests/receive/countedreceivefixture.h"

#include "zipformat/littleendian.h"
#include "zipformat/ziprecords.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel::test {

void CountedReceiveFixture::SetUp()
{
    ReceiveFixture::SetUp();
    // The base SetUp must run first so that m_services.unpacker already holds the real unpacker
    // for the wrapper to forward to. From here on the services see only the wrapper, which
    // m_counting keeps alive.
    m_counting = std::make_unique<CountingUnpacker>(m_services.unpacker);
    m_services.unpacker = m_counting.get();
}

QStringList CountedReceiveFixture::Leftovers() const
{
    QStringList names =
        QDir(m_data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Only dot-named entries, hidden ones included, count as leftovers; ordinary names such as a
    // finished target are dropped from the list.
    names.removeIf([](const QString& name) { return !name.startsWith(QLatin1Char('.')); });
    return names;
}

CountedReceiveFixture::Run CountedReceiveFixture::Receive(const QByteArray& archive,
                                                          const QString& target,
                                                          std::optional<std::uint32_t> cutAt)
{
    Run run;
    run.sender = Sender(m_request);
    run.transfer = Open(*run.sender);
    // cutAt goes through to the scripted stream; BreakAndKeep sets it so that the transfer ends
    // Interrupted.
    run.sender->Start(ScriptedSender::Stream(archive, false, cutAt));
    run.transfer->Accept(target);
    return run;
}

void CountedReceiveFixture::BreakAndKeep(std::uint32_t cut)
{
    const QString first = m_data.file(QStringLiteral("first"));
    const Run run = Receive(m_archive, first, cut);
    ASSERT_TRUE(WaitForState(*run.transfer, ReceiveTransfer::State::Interrupted));
    EXPECT_TRUE(Leftovers().isEmpty()) << "the broken stream's staging is gone";
    EXPECT_FALSE(QFileInfo::exists(first));
    run.transfer->SaveForLaterResume();
    EXPECT_TRUE(Leftovers().isEmpty());
    ASSERT_EQ(m_resumes->entries().size(), 1u);
}

void CountedReceiveFixture::ResumeInto(const QString& target, std::uint32_t cut)
{
    const Run run = Receive(m_archive, target);
    ASSERT_EQ(run.transfer->state(), ReceiveTransfer::State::ResumeQuestion);
    run.transfer->Resume();
    ASSERT_TRUE(WaitForState(*run.transfer, ReceiveTransfer::State::Completed));
    run.sender->Join();
    ASSERT_EQ(run.sender->replies.size(), 1u);
    // The resumed sender gets exactly one reply, and it names the byte where the first stream was
    // cut as the point to restart from.
    EXPECT_EQ(run.sender->replies[0].resumeOffset, cut);
}

qsizetype CentralDirectoryOffset(const QByteArray& archive)
{
    // Takes the end record as the archive's last EndSize bytes and reads the little-endian field
    // at its byte 16. For example, with EndSize 22 and a 1000-byte archive, the record starts at
    // 978 and the field is bytes 994 to 997.
    const auto* end = reinterpret_cast<const std::uint8_t*>(archive.constData()) + archive.size() -
                      ziprecords::EndSize;
    return littleendian::GetU32(end + 16);
}

} // namespace vantrel::test
