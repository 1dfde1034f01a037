#pragma once

// The time file of tracert (-u): beside each printed hop line, one line for programs with the
// round trips in microseconds and the addresses that answered, which the printed line rounds
// to whole milliseconds and to its one node.

#include <string>

#include "trace/tracert/trace_schedule.h"

namespace sondrel::tracert {

// "HOP 2 3120@10.0.1.1 * 2984@10.0.1.1 10.0.1.1": the hop number, one field per probe ("*"
// without an answer in time, else the round trip in whole µs, "@" and the address that
// answered) and the node of the printed line ("*" when it has none). Addresses as the printed
// lines write them, never names. No line end.
std::string TimesLine(const HopResult& hop);

}  // namespace sondrel::tracert
