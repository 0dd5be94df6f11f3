#pragma once

class QColor;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

namespace vantrel {

// The transfer windows' display fields: read-only, on cream. A click still selects and copies
// their text, but Tab passes them by: it goes through what the user fills and the buttons.
QLineEdit* DisplayField(const QString& name, QWidget* parent);
// The "SSL Cipher" display field, wide enough for the description a session of two current copies
// shows, so that its window opens wide enough for it (within three quarters of the screen).
QLineEdit* CipherField(QWidget* parent);
void MakeDisplayOnly(QPlainTextEdit* memo);
void MakeCream(QWidget* field);

// A bold, centred caption in `colour`.
QLabel* BoldLabel(const QString& text, const QColor& colour, QWidget* parent);

} // namespace vantrel
