#pragma once

#include "net/wirerecords.h"
#include "zipformat/littleendian.h"

#include <cstdint>

namespace vantrel::offerfields {

// An offer as the program's own notes record it (a partial archive's, a raw partial file's):
// dirCount, fileCount, totalSize and the offered name's length, little-endian u32 each.
constexpr int Bytes = 16;

inline void Put(std::uint8_t* fields, const RequestHeader& request, std::uint32_t nameBytes)
{
    littleendian::PutU32(fields, request.dirCount);
    littleendian::PutU32(fields + 4, request.fileCount);
    littleendian::PutU32(fields + 8, request.totalSize);
    littleendian::PutU32(fields + 12, nameBytes);
}

// The counts into `request`; returns the name's length.
inline std::uint32_t Get(const std::uint8_t* fields, RequestHeader& request)
{
    request.dirCount = littleendian::GetU32(fields);
    request.fileCount = littleendian::GetU32(fields + 4);
    request.totalSize = littleendian::GetU32(fields + 8);
    return littleendian::GetU32(fields + 12);
}

} // namespace vantrel::offerfields
