/*
 * Writes the single file of a stored, single-entry archive to its target by copying its byte range
 * out of the archive, in place of the ordinary extraction. Deliver checks the tracker's view
 * against the archive's tail through StoredZipTail::Check, then resolves the target's folder. It
 * creates an exclusive staging file beside the target, copies into it with CopyRange, sets its
 * times and renames it onto the target. Progress and cancel are plain 32-bit words reached through
 * std::atomic_ref, so another thread may read the one and set the other. NotApplicable hands the
 * archive back to the ordinary extraction.
 */
#include "receive/storedfiledelivery.h"

#include "base/filedescriptor.h"
#include "receive/stagingname.h"
#include "receive/storedentrytracker.h"
#include "receive/storedziptail.h"
#include "zipformat/destinationname.h"
#include "zipformat/fullio.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// The largest request per copy_file_range call; PlainBlock is the buffer of the fallback copy.
constexpr std::size_t CopyChunk = 8 * 1024 * 1024;
constexpr std::size_t PlainBlock = 1024 * 1024;

bool Cancelled(std::uint32_t* cancel)
{
    // A null pointer means never cancelled. The flag is polled once per chunk, so a relaxed load
    // suffices.
    return cancel && std::atomic_ref<std::uint32_t>(*cancel).load(std::memory_order_relaxed) != 0;
}

void Publish(std::uint32_t* progress, std::uint64_t value, std::memory_order order)
{
    // Saturates: a 5 GiB count is published as 0xFFFFFFFF.
    if (progress)
        std::atomic_ref<std::uint32_t>(*progress).store(
            value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value), order);
}

enum class CopyResult
{
    Done,
    SourceFailed,
    DestinationFailed,
    Cancelled
};

// `length` bytes from `from` at `offset` to the start of `to`, by the kernel where it can.
CopyResult CopyRange(int from, int to, off_t offset, std::uint64_t length, std::uint32_t* progress,
                     std::uint32_t* cancel)
{
    // copy_file_range advances in through its pointer. The output uses the staging file's own
    // offset, so it is written in order from its start.
    off_t in = offset;
    std::uint64_t done = 0;
    bool kernel = true;
    std::vector<unsigned char> block;
    while (done < length) {
        if (Cancelled(cancel))
            return CopyResult::Cancelled;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, CopyChunk));
        if (kernel) {
            const ssize_t copied = ::copy_file_range(from, &in, to, nullptr, want, 0);
            if (copied > 0) {
                done += static_cast<std::uint64_t>(copied);
                Publish(progress, done, std::memory_order_relaxed);
                continue;
            }
            // Interrupted by a signal: the same request is tried again.
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied == 0)
                return CopyResult::SourceFailed; // the archive is shorter than it was
            // These errors mean the kernel cannot copy between these two files; any other is taken
            // as the destination failing.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM)
                return CopyResult::DestinationFailed; // a full disk, above all
            // Both offsets stay where the kernel left them, so the buffered copy carries on from
            // the same byte.
            kernel = false; // the kernel will not: copy through a buffer from here on
            block.resize(PlainBlock);
            continue;
        }
        const std::size_t piece = std::min(want, PlainBlock);
        // The read is at an explicit offset; the write goes on at the output's current position.
        if (!ReadAt(from, block.data(), piece, static_cast<std::uint64_t>(in)))
            return CopyResult::SourceFailed;
        if (!WriteAll(to, block.data(), piece))
            return CopyResult::DestinationFailed;
        in += static_cast<off_t>(piece);
        done += piece;
        Publish(progress, done, std::memory_order_relaxed);
    }
    return CopyResult::Done;
}

// A hidden name beside the target that nothing holds yet, created exclusively.
int CreateStaging(const std::string& folder, const std::string& base, unsigned permissions,
                  std::string* path)
{
    // The pid in the name lets StagingSweep in a later process remove what a dead one left.
    for (unsigned n = 1; n <= StagingName::MaxFileNumber; ++n) {
        *path = folder + '/' + StagingName::Make(StagingName::Kind::File, base, ::getpid(), n);
        // O_EXCL never reuses an existing name. Adding 0600 keeps the file writable by its owner
        // whatever the archive's mode.
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              static_cast<mode_t>(permissions | 0600));
        // Any failure other than a taken name ends the search, returning -1.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

StoredFileDelivery::Result
StoredFileDelivery::Deliver(const StoredEntryTracker& entry, const QString& archivePath,
                            const QString& target, std::uint64_t limitBytes,
                            std::uint32_t* progress, std::uint32_t* cancel)
{
    // An entry over the limit, or one the tracker did not follow to its end, is left to the
    // ordinary extraction.
    if (!entry.Usable() || !entry.Complete() || entry.size() > limitBytes)
        return Result::NotApplicable;
    const FileDescriptor archive(
        ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    if (archive.get() < 0 || ::fstat(archive.get(), &st) != 0)
        return Result::NotApplicable;
    const std::uint64_t archiveSize = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t dataEnd = entry.dataOffset() + entry.size();
    // Bounding the tail by MaxTail bounds the buffer allocated just below.
    if (archiveSize < dataEnd || archiveSize - dataEnd > StoredZipTail::MaxTail)
        return Result::NotApplicable;
    std::vector<unsigned char> tail(static_cast<std::size_t>(archiveSize - dataEnd));
    if (!ReadAt(archive.get(), tail.data(), tail.size(), dataEnd))
        return Result::NotApplicable;
    const std::optional<StoredZipTail::Entry> checked =
        StoredZipTail::Check(entry, tail.data(), tail.size(), archiveSize);
    if (!checked)
        return Result::NotApplicable;

    // The target as the ordinary extraction names it: its folder resolved, its own name kept.
    const std::string destination = QFile::encodeName(target).toStdString();
    const DestinationName parts = DestinationName::Of(destination);
    // realpath fails for a missing folder, which also ends this path.
    char* resolved = ::realpath(parts.folder.c_str(), nullptr);
    if (!resolved)
        return Result::NotApplicable;
    const std::string folder(resolved);
    std::free(resolved);
    const std::string& base = parts.name;
    if (!parts.NameIsPlain() || folder.size() + base.size() + 64 >= PATH_MAX)
        return Result::NotApplicable;
    // The root folder avoids a doubled slash: "/" and "a" give "/a".
    const std::string finalPath = (folder == "/" ? folder : folder + '/') + base;

    std::string staging;
    // An empty folder for the root turns folder + '/' into "/" followed by the staging name.
    FileDescriptor out(CreateStaging(folder == "/" ? std::string() : folder, base,
                                     checked->permissions, &staging));
    if (out.get() < 0)
        return Result::NotApplicable;
    // Progress restarts at 0 for the copy.
    Publish(progress, 0, std::memory_order_relaxed);
    const CopyResult copied =
        CopyRange(archive.get(), out.get(), static_cast<off_t>(entry.dataOffset()), entry.size(),
                  progress, cancel);
    Result result = Result::Delivered;
    if (copied == CopyResult::Done) {
        // The times the ordinary extraction gives: the archive's, an access time it does
        // not carry being the epoch.
        const struct timespec times[2] = {{static_cast<time_t>(entry.atime().value_or(0)), 0},
                                          {static_cast<time_t>(*entry.mtime()), 0}};
        // A failing futimens or Close counts as a destination error.
        if (::futimens(out.get(), times) != 0 || !out.Close())
            result = Result::DestinationError;
    } else {
        // A source that fails is not the destination's fault: NotApplicable lets the extraction
        // try.
        result = copied == CopyResult::Cancelled           ? Result::Cancelled
                 : copied == CopyResult::DestinationFailed ? Result::DestinationError
                                                           : Result::NotApplicable;
    }
    out.Close();
    // rename replaces a file already at the target in one step.
    if (result == Result::Delivered && ::rename(staging.c_str(), finalPath.c_str()) != 0)
        result = Result::NotApplicable; // a folder in the way, say: the extraction decides
    // A staging file is never left behind unless it was renamed.
    if (result != Result::Delivered)
        ::unlink(staging.c_str());
    // The release store ends the run: the entry's size on success, otherwise 0.
    Publish(progress, result == Result::Delivered ? entry.size() : 0, std::memory_order_release);
    return result;
}

} // namespace vantrel
