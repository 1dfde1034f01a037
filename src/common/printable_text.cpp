#include "common/printable_text.h"

#include <algorithm>

namespace sondrel {

// Every control character lies in the Basic Multilingual Plane, so UTF-16 units suffice.
bool HoldsControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return IsControlCharacter(c.unicode()); });
}

QString PrintableText(QString text) {
    if (!HoldsControlCharacter(text))
        return text;
    for (QChar& c : text) {
        if (IsControlCharacter(c.unicode()))
            c = QLatin1Char('_');
    }
    return text;
}

}  // namespace sondrel
