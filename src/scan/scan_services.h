#pragma once

#include "common/run_services.h"
#include "scan/scan_run.h"

namespace sondrel {

// The scan's services on this machine, over the caller's programs, clock, prompts and
// resolver: the finish's commands run through a fresh ClassDos each, the local address and the
// interface that holds it, the IPv6 neighbour table and this machine's own IPv6 addresses. The
// window and the scan without a window both run on these.
ScanRun::Services SystemScanServices(const RunServices& run);

}  // namespace sondrel
