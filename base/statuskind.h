#pragma once

namespace vantrel {

// How a transfer's status line reads: work in progress (black), a failure (red) or completion
// (green), in both directions.
enum class StatusKind
{
    Work,
    Failure,
    Done
};

} // namespace vantrel
