#pragma once

// For the small programs the main program starts (tracert, the scan worker, the echo helper):
// end with the program that started them, also when it is killed outright.

namespace sondrel::net {

// Asks the kernel for SIGKILL when the parent ends, then checks that the parent of the start
// is still there: a parent that died before the request was made would never send it. Ends the
// process at once when the parent is already gone. Call first thing in main().
void EndWithParent();

}  // namespace sondrel::net
