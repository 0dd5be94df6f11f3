#pragma once

namespace vantrel {

// The port a copy listens on unless told otherwise, and the one a peer's address means
// when it names none.
constexpr int DefaultServerPort = 12666;

} // namespace vantrel
