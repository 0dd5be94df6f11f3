#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel {

// The extra field of a zip header: a run of blocks, each an id, a length and that many bytes.
class ExtraField
{
public:
    // The times of an extended timestamp block, in seconds since the epoch.
    struct Times
    {
        std::optional<std::uint32_t> mtime;
        std::optional<std::uint32_t> atime;
    };

    // Whether the field is exactly a run of whole blocks. The ordinary extraction refuses an
    // archive whose central directory has any other.
    static bool WholeBlocks(const unsigned char* field, std::size_t length);

    // The extended timestamp of a stored entry that is cut out of its archive directly. Only
    // the blocks whose meaning for the result is known here are accepted (the timestamp, and
    // the owner ids, which are not applied): anything else, a malformed field, a time past 2038
    // or, for a local header, no modification time, gives nothing, and the entry takes the
    // ordinary extraction.
    static std::optional<Times> ReadTimes(const unsigned char* field, std::size_t length,
                                          bool local);
};

} // namespace vantrel
