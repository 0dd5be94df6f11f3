#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel {

// A text field from a peer's record (a name, a nickname, a comment). Ours are UTF-8; a peer
// that writes its local code page sends bytes that are not, and those are read as
// Windows-1252 (which covers ISO 8859-1's letters) rather than replaced, so that two distinct
// names stay distinct. The bytes themselves stay what is compared and stored.
QString PeerText(const QByteArray& bytes);

} // namespace vantrel
