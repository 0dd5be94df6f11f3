#pragma once

class QComboBox;
class QString;

namespace vantrel {

// A host field over a list of known hosts: typed text, the matching entries dropping down
// while typing (case-insensitive), `hint` as tooltip and as placeholder while empty. One
// Return both takes the highlighted entry, if any, and does what Return does in the window,
// where the list alone would only close on the first Return.
void SetUpHostField(QComboBox* box, const QString& hint, int minimumCharacters);

} // namespace vantrel
