#include "net/parent_death.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sondrel::net {

void EndWithParent() {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Adopted by init or a subreaper in between: the parent is gone.
    if (getppid() != parent)
        _exit(1);
}

}  // namespace sondrel::net
