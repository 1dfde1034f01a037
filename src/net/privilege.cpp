/*
 * Decides whether a process holding Linux capabilities may keep using them, and strips them.
 * MayUsePrivilege lets the process go on when it holds no capability or its real user is root.
 * Otherwise the running file, resolved through /proc/self/exe, must pass ProtectedProgramFile and
 * sit directly in a folder ending in libexec/sondrel. DropAllCapabilities clears the ambient set,
 * then the bounding set, then permitted, effective and inheritable, and may set no_new_privs last.
 */
#include "net/privilege.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace sondrel::net {

namespace {

constexpr const char* InstalledFolderSuffix = "/libexec/sondrel";

bool ReadCapabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // A version 3 header with pid 0 reads the calling thread's sets into both 32-bit words.
    return syscall(SYS_capget, &header, data) == 0;
}

bool HoldsAmbient() {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        // Only a result of 1 means set, so a failing call counts as not held.
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) == 1)
            return true;
    }
    return false;
}

bool OwnedByRootAndClosed(const struct stat& info) {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The folder and every folder above it, as real paths (no links left).
bool FolderChainProtected(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a link, so a symbolic link fails S_ISDIR.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !OwnedByRootAndClosed(info))
        return false;
    std::string above = folder;
    while (above != "/") {
        above = ParentOf(above);
        if (lstat(above.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0)
            return false;
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        // Folders above may be group- or other-writable only when sticky: /tmp with mode 1777
        // passes, and a 0777 folder fails.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky)
            return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool HoldsCapabilities() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!ReadCapabilities(data))
        return true;  // cannot tell: assume the worst
    for (const auto& word : data) {
        if (word.permitted != 0 || word.effective != 0)
            return true;
    }
    return HoldsAmbient();
}

bool ProtectedProgramFile(const std::string& path, std::string* realPath) {
    char resolved[PATH_MAX];
    // Links are resolved first, so the checks below see the real file and its real folders.
    if (realpath(path.c_str(), resolved) == nullptr) {
        if (realPath != nullptr)
            realPath->clear();
        return false;
    }
    const std::string real(resolved);
    if (realPath != nullptr)
        *realPath = real;
    struct stat info {};
    return lstat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OwnedByRootAndClosed(info) &&
           FolderChainProtected(ParentOf(real));
}

bool MayUsePrivilege(std::string* why) {
    if (!HoldsCapabilities() || getuid() == 0)
        return true;
    std::string real;
    if (ProtectedProgramFile("/proc/self/exe", &real) &&
        EndsWith(ParentOf(real), InstalledFolderSuffix))
        return true;
    if (why != nullptr) {
        *why = "this copy (" + (real.empty() ? std::string("unknown path") : real) +
               ") holds capabilities but is not the installed copy in a root-owned "
               "libexec/sondrel folder that only root can change";
    }
    return false;
}

int DropAllCapabilities(bool forbidNewPrivileges) {
    int result = 0;
    // EINVAL is tolerated because it is what a kernel returns when it does not know the ambient
    // option.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        result = errno;
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);  // needs CAP_SETPCAP: root only, else EPERM
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The zeroed data clears permitted, effective and inheritable; once permitted is emptied, this
    // process cannot regain it.
    if (syscall(SYS_capset, &header, data) != 0 && result == 0)
        result = errno;
    // Set after capset, so no error from it hides an earlier failure's errno.
    if (forbidNewPrivileges && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 && result == 0)
        result = errno;
    return result;
}

}  // namespace sondrel::net
