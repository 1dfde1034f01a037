/*
 * Decides whether the window mode may start, from the display environment variables or from a
 * command-line option that picks the window system. The message names the modes that need no
 * display.
 */
#include "app/window_display.h"

#include <cstdlib>
#include <string_view>

namespace sondrel {

namespace {

bool environmentSet(const char* name) {
    // A variable set to an empty string counts as unset.
    const char* value = std::getenv(name);
    return value && *value;
}

// "-platform NAME", "--platform NAME", "-platform=NAME" and likewise -display.
bool windowSystemArgument(std::string_view argument) {
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with('-'))
        argument.remove_prefix(1);
    else
        return false;
    // "--platform=xcb" loses "--", then is cut at "=", leaving "platform"; "-display" gives
    // "display".
    const std::string_view name = argument.substr(0, argument.find('='));
    return name == "platform" || name == "display";
}

}  // namespace

bool WindowDisplayNamed(int argc, char** argv) {
    if (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") ||
        environmentSet("QT_QPA_PLATFORM"))
        return true;
    // Index 0, the program's name, is skipped.
    for (int i = 1; i < argc; ++i) {
        if (windowSystemArgument(argv[i]))
            return true;
    }
    return false;
}

const char* WindowWithoutDisplayMessage() {
    return "sondrel: no display for the window (DISPLAY and WAYLAND_DISPLAY are not set); "
           "without one use --console, --trace or --scan (sondrel --help)\n";
}

}  // namespace sondrel
