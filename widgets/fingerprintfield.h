#pragma once

class QPlainTextEdit;
class QWidget;

namespace vantrel {

// The read-only field that shows an authority's fingerprint at first contact ("TrustFingerprint"):
// in the fixed-width font, one group of 40 hex digits a line in sight without scrolling,
// selectable to compare, and left by Tab. Its height is the window's to set.
QPlainTextEdit* NewFingerprintField(QWidget* parent);

} // namespace vantrel
