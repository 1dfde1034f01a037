#pragma once

// The right to send raw packets, as our small privileged programs hold it: granted with
// `setcap cap_net_raw+ep` on the installed copies in libexec/sondrel only, used to open their
// sockets, then dropped. Nothing here reads the environment.

#include <string>

namespace sondrel::net {

// True when this process holds a capability in its permitted, effective or ambient set.
bool HoldsCapabilities();

// True when `path` (after links are resolved) is a regular file owned by root and writable by
// neither group nor others, in a folder with the same properties, every folder above which up
// to / is owned by root and either writable by neither group nor others or sticky (as /tmp
// is: there nobody else may rename or remove root's entries). `realPath` gets the resolved
// path, also when the answer is no (empty when it cannot be resolved).
bool ProtectedProgramFile(const std::string& path, std::string* realPath = nullptr);

// Whether a privileged program may go on at start-up. Yes when the process holds no capability
// (nothing to borrow), when its real user is root (root borrows nothing), or when the running
// file is the installed copy: a protected file (see ProtectedProgramFile) in a folder
// .../libexec/sondrel. Otherwise false, with the reason in `why`.
bool MayUsePrivilege(std::string* why);

// Drops every capability (permitted, effective, inheritable, ambient and the bounding set as
// far as allowed). With `forbidNewPrivileges` it also sets no_new_privs, so that nothing this
// process runs or loads later can regain one; a process that starts our privileged helpers
// must not set it (their own file capability would not be granted at exec). Returns 0 or the
// errno of the call that failed.
int DropAllCapabilities(bool forbidNewPrivileges = true);

}  // namespace sondrel::net
