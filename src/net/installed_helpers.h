#pragma once

// Where our privileged helpers lie once installed: in libexec/sondrel beside the bin folder of
// the main program, the only copies that may hold the right to send raw packets (given with
// `setcap cap_net_raw+ep` on each file). The texts that tell an administrator what to grant
// name these paths.

#include <array>
#include <string>
#include <vector>

#include "net/echo_helper_protocol.h"

namespace sondrel::net {

inline constexpr const char* TracertName = "tracert";
inline constexpr const char* ScanWorkerName = "Kestrune2008112.exe";  // as installed
inline constexpr std::array<const char*, 3> PrivilegedHelperNames = {EchoHelperProgramName,
                                                                     TracertName, ScanWorkerName};

// This program's own file (the link /proc/self/exe leads to); empty when it cannot be read.
std::string OwnProgramPath();

// The helper folder of a main program at `programPath`: ".../bin/sondrel" gives
// ".../libexec/sondrel".
std::string HelperFolderOf(const std::string& programPath);

// The files to grant for the helper `name`: this program's own path when it runs as an
// installed copy (in a folder ending in libexec/sondrel), else the package's place
// (/usr/libexec/sondrel) and that of `make install` (/usr/local/libexec/sondrel).
std::vector<std::string> HelperGrantPaths(const std::string& name);

}  // namespace sondrel::net
