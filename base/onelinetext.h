#pragma once

#include <QString>

namespace vantrel {

// A text from a peer (a nickname, a comment, a file name, a host, a certificate's subject) made
// safe to print on one line of a terminal or a log: control characters (C0, DEL, C1), line and
// paragraph separators and the bidirectional overrides are shown as escapes ("\n", "\r",
// "\x1b", "\u202e"), so that a peer can neither start a line of its own, rewrite one, send
// the terminal a command nor reorder what follows. Everything else stays as it is.
QString OneLineText(const QString& text);

} // namespace vantrel
