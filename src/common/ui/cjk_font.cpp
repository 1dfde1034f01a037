/*
 * Warns once on stderr, naming font packages to install, when the font database lists no
 * Simplified Chinese family; later calls do nothing.
 */
#include "common/ui/cjk_font.h"

#include <QFontDatabase>
#include <QStringList>
#include <cstdio>

namespace sondrel {

void WarnWithoutChineseFace() {
    static bool warned = false;
    if (warned || !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        return;
    warned = true;
    std::fputs(
        "sondrel: no installed font covers Chinese; the window's texts show as boxes "
        "(install fonts-noto-cjk, fonts-droid-fallback or fonts-wqy-microhei)\n",
        stderr);
}

}  // namespace sondrel
