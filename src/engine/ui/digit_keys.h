#pragma once

class QLineEdit;

namespace sondrel {

// Lets a text box of the advanced dialogs take only the digits 0-9 and backspace, and the
// comma when `commaAllowed`. Keys that type nothing (arrows, Tab, Enter) pass.
void AcceptDigitKeysOnly(QLineEdit* box, bool commaAllowed);

}  // namespace sondrel
