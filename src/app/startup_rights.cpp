/*
 * Drops any capabilities an ordinary user's process starts with, and writes on stderr the setcap
 * commands that move the right onto the helper programs instead.
 */
#include "app/startup_rights.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net/installed_helpers.h"
#include "net/privilege.h"

namespace sondrel {

namespace {

std::string GrantText() {
    const std::string self = net::OwnProgramPath();
    const std::string folder = net::HelperFolderOf(self);
    // The program's own path comes first, then one command for each privileged helper in its
    // folder, joined by '、'.
    std::string text = "请执行 \"sudo setcap -r " + self + "\"，再只给辅助程序授权：";
    const char* separator = "";
    for (const char* name : net::PrivilegedHelperNames) {
        text += separator + ("\"sudo setcap cap_net_raw+ep " + folder + "/" + name + "\"");
        separator = "、";
    }
    return text + "。";
}

}  // namespace

bool DropStartupCapabilities() {
    // Root, or a process holding no capabilities, has nothing to drop and goes on.
    if (::getuid() == 0 || !net::HoldsCapabilities())
        return true;
    // no_new_privs stays unset: the helpers started later must still gain their files' right.
    if (const int error = net::DropAllCapabilities(false)) {
        std::fprintf(stderr, "sondrel: 无法放弃启动时带有的权限（%s），程序不能运行。\n",
                     std::strerror(error));
        return false;
    }
    std::fprintf(stderr,
                 "sondrel: 本程序启动时带有权限（capabilities），已全部放弃：发送 ICMP "
                 "的权限只属于 libexec/sondrel 中的辅助程序，sondrel 本身不再使用它。%s\n",
                 GrantText().c_str());
    return true;
}

}  // namespace sondrel
