/*
 * Runs a state machine over the archive's bytes as they arrive. Feed gathers the fixed local
 * header, then the name and extra field, then passes the entry's data through the CRC until its
 * declared size has gone by. ReadFixedHeader and ReadNameAndExtra run once m_header holds
 * m_headerBytes, and each either advances m_stage or calls GiveUp, after which Feed ignores
 * everything. m_consumed counts only bytes a stage took, so a descriptor or central directory
 * after the data is never counted.
 */
#include "receive/storedentrytracker.h"

#include "zipformat/extrafield.h"
#include "zipformat/littleendian.h"
#include "zipformat/zipcrc.h"
#include "zipformat/ziprecords.h"

#include <algorithm>

namespace vantrel {

namespace {

using littleendian::GetU16;
using littleendian::GetU32;

// The zip method number of an entry kept without compression; any other method makes the tracker
// give up.
constexpr std::uint16_t StoredMethod = 0;

} // namespace

void StoredEntryTracker::Feed(const char* data, std::size_t length)
{
    while (length > 0) {
        switch (m_stage) {
        case Stage::FixedHeader:
        case Stage::NameAndExtra: {
            // take is what the header still lacks. For example, 17 bytes missing and 100 arriving:
            // 17 are taken, and the other 83 go to the next stage in the same loop.
            const std::size_t take = std::min(length, m_headerBytes - m_header.size());
            m_header.append(data, take);
            data += take;
            length -= take;
            m_consumed += take;
            // A partial header waits for the next Feed; m_header keeps what has arrived so far.
            if (m_header.size() < m_headerBytes)
                return;
            if (m_stage == Stage::FixedHeader)
                ReadFixedHeader();
            else
                ReadNameAndExtra();
            // Loops again, so the rest of the chunk goes to the stage just entered.
            break;
        }
        case Stage::Data: {
            const std::size_t take = std::min<std::size_t>(length, m_dataLeft);
            m_crc = zipcrc::Update(m_crc, data, take);
            data += take;
            length -= take;
            m_consumed += take;
            // take never exceeds m_dataLeft, so the narrowing to 32 bits is exact.
            m_dataLeft -= static_cast<std::uint32_t>(take);
            if (m_dataLeft == 0)
                m_stage = Stage::Done;
            break;
        }
        case Stage::Done:
        case Stage::GaveUp:
            // Bytes after the data, or after giving up, are neither hashed nor counted.
            return;
        }
    }
}

void StoredEntryTracker::ReadFixedHeader()
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_header.data());
    m_flags = GetU16(p + ziprecords::LocalFlagsAt);
    const std::uint16_t method = GetU16(p + ziprecords::LocalMethodAt);
    m_localCrc = GetU32(p + ziprecords::LocalCrcAt);
    const std::uint32_t compressed = GetU32(p + ziprecords::LocalCompressedAt);
    const std::uint32_t size = GetU32(p + ziprecords::LocalUncompressedAt);
    m_nameLength = GetU16(p + ziprecords::LocalNameLengthAt);
    const std::uint16_t extraLength = GetU16(p + ziprecords::LocalExtraLengthAt);
    // Zip64 marks its sizes 0xFFFFFFFF here: those never take this path.
    if (GetU32(p) != ziprecords::LocalSignature || method != StoredMethod ||
        (m_flags & ziprecords::EncryptedFlag) != 0 || compressed != size || size == 0xFFFFFFFFu ||
        m_nameLength == 0) {
        GiveUp();
        return;
    }
    m_size = size;
    // The whole header, e.g. a name of 8 bytes and an extra field of 20 give LocalSize + 28.
    m_headerBytes = ziprecords::LocalSize + m_nameLength + extraLength;
    m_stage = Stage::NameAndExtra;
    if (m_header.size() >= m_headerBytes)
        ReadNameAndExtra();
}

void StoredEntryTracker::ReadNameAndExtra()
{
    // The name's raw bytes as the header holds them, with no decoding.
    m_name = m_header.substr(ziprecords::LocalSize, m_nameLength);
    const auto* extra = reinterpret_cast<const unsigned char*>(m_header.data()) +
                        ziprecords::LocalSize + m_nameLength;
    const std::size_t extraLength = m_headerBytes - ziprecords::LocalSize - m_nameLength;
    const std::optional<ExtraField::Times> times =
        ExtraField::ReadTimes(extra, extraLength, /*local=*/true);
    if (!times) {
        GiveUp();
        return;
    }
    m_mtime = times->mtime;
    m_atime = times->atime;
    // Feed starts at the archive's first byte, so the data begins right after this header.
    m_dataOffset = m_headerBytes;
    m_header.clear();
    m_header.shrink_to_fit();
    m_crc = 0;
    m_dataLeft = m_size;
    // An empty entry completes at once with CRC 0, which is the CRC of no bytes.
    m_stage = m_size == 0 ? Stage::Done : Stage::Data;
}

void StoredEntryTracker::GiveUp()
{
    // GaveUp is final: no method moves the stage out of it.
    m_stage = Stage::GaveUp;
    m_header.clear();
    m_header.shrink_to_fit();
}

} // namespace vantrel
