/*
 * Finds the installed helper programs from the running program's own path, read through
 * /proc/self/exe. HelperFolderOf climbs two folders up from a program path and appends the libexec
 * suffix. HelperGrantPaths returns the running file itself when its path already ends in that
 * folder plus the helper name; otherwise it returns the two standard install places.
 */
#include "net/installed_helpers.h"

#include <unistd.h>

#include <climits>

namespace sondrel::net {

namespace {

constexpr const char* HelperFolderSuffix = "/libexec/sondrel";

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // No slash, or only a leading one, gives "/": "/usr/bin/sondrel" gives "/usr/bin", and
    // "sondrel" gives "/".
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string OwnProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink writes no terminating zero, and a result that fills the whole buffer may be cut
    // short, so it is rejected.
    return length > 0 && length < ssize_t(sizeof path) ? std::string(path, std::size_t(length))
                                                       : std::string();
}

std::string HelperFolderOf(const std::string& programPath) {
    const std::string prefix = ParentOf(ParentOf(programPath));
    // "/usr/bin/sondrel" gives "/usr/libexec/sondrel", while "/bin/sondrel" reaches "/" and gives
    // "/libexec/sondrel" with no doubled slash.
    return (prefix == "/" ? std::string() : prefix) + HelperFolderSuffix;
}

std::vector<std::string> HelperGrantPaths(const std::string& name) {
    const std::string own = OwnProgramPath();
    const std::string suffix = std::string(HelperFolderSuffix) + "/" + name;
    if (own.size() >= suffix.size() &&
        own.compare(own.size() - suffix.size(), suffix.size(), suffix) == 0)
        return {own};
    return {"/usr" + suffix, "/usr/local" + suffix};
}

}  // namespace sondrel::net
