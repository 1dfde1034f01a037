/*
 * Tracks a trace that keeps several hops in flight: which hops are started, which probes of each
 * have an outcome, the highest hop a router answered (frontier_), and the hop that ends the trace
 * (end_). The caller asks startHops what to send and reports each probe through answered, timedOut
 * or sendFailed. It then collects finished hops with takeReady, in hop order. AnswerOf turns a
 * matched ICMP packet into the ProbeAnswer that answered takes.
 */
#include "trace/tracert/trace_schedule.h"

#include <algorithm>
#include <tuple>

#include "trace/tracert/tracert_output.h"

namespace sondrel::tracert {

ProbeAnswer AnswerOf(const net::IcmpMatch& m) {
    ProbeAnswer answer;
    answer.type = m.type;
    answer.code = m.code;
    // ICMPv6 type and code are mapped so that later code deals with one set of IPv4 values.
    if (m.ipv6)
        std::tie(answer.type, answer.code) = Icmp6AsIcmp4(m.type, m.code);
    if (m.kind == net::IcmpKind::EchoReply) {
        answer.kind = ProbeAnswer::Kind::EchoReply;
        answer.from = m.source;
    } else {
        answer.kind =
            m.expiredInTransit() ? ProbeAnswer::Kind::TtlExpired : ProbeAnswer::Kind::Error;
        // For an error, the node reported is the offender when the match names one, otherwise the
        // packet's source.
        answer.from = m.offender.isNone() ? m.source : m.offender;
    }
    return answer;
}

bool TraceSchedule::Hop::complete() const {
    return started && std::all_of(done.begin(), done.end(), [](bool d) { return d; });
}

TraceSchedule::TraceSchedule(int maxHops, int maxInFlight, int ahead)
    : hops_(std::size_t(std::max(maxHops, 1))),
      maxInFlight_(std::max(maxInFlight, 1)),
      ahead_(std::max(ahead, 1)),
      end_(std::max(maxHops, 1)) {
    for (std::size_t i = 0; i < hops_.size(); ++i)
        hops_[i].result.hop = int(i) + 1;
}

int TraceSchedule::inFlight() const {
    int count = 0;
    // Only started hops not yet printed and not past the end count: with nextToPrint_ 2,
    // nextToStart_ 6, end_ 30 and hop 3 complete, hops 2, 4 and 5 count.
    for (int hop = nextToPrint_; hop < nextToStart_ && hop <= end_; ++hop) {
        if (!hops_[std::size_t(hop - 1)].complete())
            ++count;
    }
    return count;
}

std::vector<int> TraceSchedule::startHops() {
    std::vector<int> start;
    int running = inFlight();
    // Until opened, sending stops at frontier_ + ahead_: with frontier 0 and ahead 3, hops 1 to 3
    // start, and a TTL expiry at hop 3 lets hops up to 6 start.
    const int last = opened_ ? end_ : std::min(end_, frontier_ + ahead_);
    while (nextToStart_ <= last && running < maxInFlight_) {
        hops_[std::size_t(nextToStart_ - 1)].started = true;
        start.push_back(nextToStart_++);
        ++running;
    }
    return start;
}

TraceSchedule::Hop* TraceSchedule::find(int hop, int probe) {
    if (hop < 1 || hop > int(hops_.size()) || probe < 0 || probe >= ProbesPerHop)
        return nullptr;
    Hop& h = hops_[std::size_t(hop - 1)];
    // Unstarted hops and already settled probes give null, so a late or repeated outcome is
    // ignored.
    if (!h.started || h.done[std::size_t(probe)])
        return nullptr;
    return &h;
}

void TraceSchedule::settle(Hop& hop, int probe) {
    hop.done[std::size_t(probe)] = true;
    // A hop that reached the target, got an error or failed to send lowers end_, so no hop beyond
    // it is printed.
    if (hop.result.last())
        end_ = std::min(end_, hop.result.hop);
}

void TraceSchedule::answered(int hop, int probe, const ProbeAnswer& answer) {
    Hop* h = find(hop, probe);
    if (!h)
        return;
    HopResult& r = h->result;
    // Negative times are stored as 0.
    r.rttMs[std::size_t(probe)] = std::max(answer.rttMs, 0);
    r.rttUs[std::size_t(probe)] = std::max<std::int64_t>(answer.rttUs, 0);
    r.from[std::size_t(probe)] = answer.from;
    // The node stays the first responder even when later probes are answered from elsewhere.
    if (r.node.isNone())
        r.node = answer.from;
    if (answer.kind == ProbeAnswer::Kind::EchoReply)
        r.reached = true;
    else if (answer.kind == ProbeAnswer::Kind::TtlExpired)
        frontier_ = std::max(frontier_, hop);
    else if (answer.kind == ProbeAnswer::Kind::Error && !r.error)
        r.error = answer;
    settle(*h, probe);
}

void TraceSchedule::timedOut(int hop, int probe) {
    if (Hop* h = find(hop, probe))
        settle(*h, probe);
}

void TraceSchedule::sendFailed(int hop, int probe, int error) {
    Hop* h = find(hop, probe);
    if (!h)
        return;
    if (h->result.sendError == 0)
        h->result.sendError = error;
    settle(*h, probe);
}

std::vector<HopResult> TraceSchedule::takeReady() {
    std::vector<HopResult> ready;
    // takeReady stops at the first incomplete hop, so lines come out in order even when later hops
    // finished earlier.
    while (nextToPrint_ <= end_ && hops_[std::size_t(nextToPrint_ - 1)].complete())
        ready.push_back(hops_[std::size_t(nextToPrint_++ - 1)].result);
    return ready;
}

bool TraceSchedule::awaited(int hop, int probe) const {
    if (hop < 1 || hop > end_ || probe < 0 || probe >= ProbesPerHop)
        return false;
    const Hop& h = hops_[std::size_t(hop - 1)];
    return h.started && !h.done[std::size_t(probe)];
}

}  // namespace sondrel::tracert
