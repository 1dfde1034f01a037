#pragma once

// What a plugin sees of the process that loaded it, written to the file named by
// SONDREL_PROBE_REPORT (appended, one block per load):
//   Probe: <kind>
//   CapPrm:/CapEff:/CapAmb: lines of /proc/self/status, as they are
//   RawSocket: refused <errno text> | opened
//   RawDescriptors: <fd>:<domain> ... (every SOCK_RAW descriptor but netlink ones)
// The tests load these plugins into the program the way a local user could.

namespace sondrel::probe {

inline constexpr const char* ReportVariable = "SONDREL_PROBE_REPORT";

void WriteReport(const char* kind);

}  // namespace sondrel::probe
