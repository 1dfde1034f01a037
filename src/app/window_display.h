#pragma once

namespace sondrel {

// Whether the window may try to open: a display is named (DISPLAY, WAYLAND_DISPLAY) or the
// window system is chosen by the user (QT_QPA_PLATFORM, -platform, -display). Without any of
// them the window system's library would abort the program.
bool WindowDisplayNamed(int argc, char** argv);

// The one line that says so and names the modes without a window.
const char* WindowWithoutDisplayMessage();

}  // namespace sondrel
