/*
 * Builds one machine-readable line per hop from a HopResult, pairing each probe's round trip in
 * microseconds with the address that answered it and ending with the hop's node.
 */
#include "trace/tracert/tracert_times.h"

#include "trace/tracert/tracert_target.h"

namespace sondrel::tracert {

std::string TimesLine(const HopResult& hop) {
    std::string line = "HOP " + std::to_string(hop.hop);
    for (std::size_t k = 0; k < hop.rttUs.size(); ++k) {
        line += ' ';
        if (!hop.rttUs[k]) {
            line += '*';
            continue;
        }
        line += std::to_string(*hop.rttUs[k]);
        if (!hop.from[k].isNone())
            line += '@' + ShownAddress(hop.from[k]);
    }
    return line + ' ' + (hop.node.isNone() ? std::string("*") : ShownAddress(hop.node));
}

}  // namespace sondrel::tracert
