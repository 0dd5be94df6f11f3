#pragma once

namespace vantrel {

// How a receive worker's data phase ended.
enum class ReceiveWorkerOutcome
{
    None,
    Stopped,
    Completed,
    CompletedWithSkippedEntries, // the component refused some entries (unsafe paths, links)
    ConnectionLost,
    DiskWriteError,
    ArchiveTooLarge,     // expands beyond the announced size
    DecompressionFailed, // damaged archive
    DestinationError,    // the destination cannot be created or written
};

} // namespace vantrel
