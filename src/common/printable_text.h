#pragma once

#include <QString>
#include <QStringView>

namespace sondrel {

// Characters that control a terminal or a text file rather than show: the C0 controls (line
// ends and TAB among them), DEL, the C1 controls (NEL among them) and the Unicode line and
// paragraph separators. None of them belongs in an address, a host name, a title or a label.
constexpr bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// Whether the text holds a control character.
bool HoldsControlCharacter(QStringView text);

// The text with every control character shown as "_": how titles, labels and names are shown
// and written, so that none of them can start a new line or steer a terminal.
QString PrintableText(QString text);

}  // namespace sondrel
