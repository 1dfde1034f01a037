#pragma once

#include <QString>

namespace sondrel::testing {

// Why the window tests under weston skip (weston or Qt's Wayland plugin missing); else empty.
QString WaylandSkipReason();

}  // namespace sondrel::testing
