// tracert: the route to one target, hop by hop, in the layout of HelpText(). Several hops are
// probed at once; their lines come out in hop order, each as soon as it and the hops before
// it are complete.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/installed_helpers.h"
#include "net/parent_death.h"
#include "net/privilege.h"
#include "trace/tracert/probe_socket.h"
#include "trace/tracert/trace_schedule.h"
#include "trace/tracert/tracert_args.h"
#include "trace/tracert/tracert_output.h"
#include "trace/tracert/tracert_target.h"
#include "trace/tracert/tracert_times.h"

namespace sondrel::tracert {
namespace {

using Clock = std::chrono::steady_clock;

// A line that could not be written (a full disk, a closed output) ends the program at once with
// WriteFailedStatus: the trace reader would otherwise take a cut file for a finished trace.
[[noreturn]] void writeFailed(int error) {
    std::fprintf(stderr, "tracert: %s\n", WriteFailedLine(error).c_str());
    std::_Exit(WriteFailedStatus);
}

void writeOut(const std::string& text) {
    errno = 0;
    // Flushed at once: the trace reader reads the file while it grows.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0 || std::ferror(stdout))
        writeFailed(errno != 0 ? errno : EIO);
}

void printLine(const std::string& line) {
    writeOut(line + '\n');
}

// The time file of -u, opened for appending; fails like the output when it cannot be.
class TimesFile {
  public:
    explicit TimesFile(std::string path) : path_(std::move(path)) {
        if (path_.empty())
            return;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd_ < 0)
            failed(errno);
    }
    ~TimesFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TimesFile(const TimesFile&) = delete;
    TimesFile& operator=(const TimesFile&) = delete;

    // One line, whole, before the hop's printed line: a reader that sees the one finds the other.
    void write(const std::string& line) {
        if (fd_ < 0)
            return;
        const std::string text = line + '\n';
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failed(n < 0 ? errno : EIO);
            done += std::size_t(n);
        }
    }

  private:
    [[noreturn]] void failed(int error) {
        std::fprintf(stderr, "tracert: %s\n", TimesFileFailedLine(path_, error).c_str());
        std::_Exit(WriteFailedStatus);
    }

    std::string path_;
    int fd_ = -1;
};

// Reverse look-ups, each started as soon as a hop's node is known so that it is usually done
// by the time the line is printed. The threads are detached: the program ends without
// waiting for look-ups of hops it never prints.
class NameBook {
  public:
    explicit NameBook(bool enabled) : enabled_(enabled) {}
    void start(const net::Address& address) {
        const std::string key = address.text();
        if (!enabled_ || names_.count(key))
            return;
        auto promise = std::make_shared<std::promise<std::string>>();
        names_[key] = promise->get_future().share();
        try {
            std::thread([promise, address] { promise->set_value(ReverseName(address)); }).detach();
        } catch (const std::system_error&) {
            promise->set_value(ReverseName(address));
        }
    }
    std::string get(const net::Address& address) {
        if (!enabled_)
            return {};
        start(address);
        return names_[address.text()].get();
    }

  private:
    bool enabled_;
    // By the address's text: one look-up per address of either family.
    std::map<std::string, std::shared_future<std::string>> names_;
};

std::string readPingGroupRange() {
    std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
    std::string low, high;
    if (!(file >> low >> high))
        return "unknown";
    return low + " " + high;
}

class Trace {
  public:
    Trace(ProbeSocket& socket, const Options& options, const net::Address& target, TimesFile& times)
        : socket_(socket),
          options_(options),
          times_(times),
          target_(target),
          schedule_(options.maxHops),
          names_(options.resolveNames),
          probes_(std::size_t(options.maxHops) * ProbesPerHop),
          base_(std::uint16_t(std::random_device{}())) {}

    void run() {
        frontierMovedAt_ = Clock::now();
        for (;;) {
            for (const int hop : schedule_.startHops())
                send(hop);
            for (const HopResult& hop : schedule_.takeReady())
                print(hop);
            if (schedule_.finished())
                return;
            wait();
            while (auto received = socket_.receive())
                take(*received);
            expire();
            watchFrontier();
        }
    }

  private:
    struct Probe {
        timespec sentAt{};
        Clock::time_point deadline;
    };

    std::size_t index(int hop, int probe) const {
        return std::size_t(hop - 1) * ProbesPerHop + std::size_t(probe);
    }

    void send(int hop) {
        for (int k = 0; k < ProbesPerHop; ++k) {
            Probe& p = probes_[index(hop, k)];
            const int error =
                socket_.send(target_, hop, std::uint16_t(base_ + index(hop, k)), p.sentAt);
            p.deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
            if (error != 0)
                schedule_.sendFailed(hop, k, error);
        }
    }

    // Hops past the frontier go out a few at a time while routers keep answering; when the
    // frontier stands still for a few round trips, the hops ahead are silent, and all of the
    // window is used so that they cost as few time-outs as possible.
    Clock::duration stallTime() const {
        return std::chrono::milliseconds(std::min(options_.timeoutMs, 20 + 3 * maxRttMs_));
    }

    void watchFrontier() {
        const Clock::time_point now = Clock::now();
        if (schedule_.frontier() != frontier_) {
            frontier_ = schedule_.frontier();
            frontierMovedAt_ = now;
        } else if (!schedule_.opened() && now - frontierMovedAt_ >= stallTime()) {
            schedule_.open();
        }
    }

    void wait() {
        Clock::time_point next =
            schedule_.opened() ? Clock::time_point::max() : frontierMovedAt_ + stallTime();
        for (int hop = 1; hop <= schedule_.end(); ++hop) {
            for (int k = 0; k < ProbesPerHop; ++k) {
                if (schedule_.awaited(hop, k))
                    next = std::min(next, probes_[index(hop, k)].deadline);
            }
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeoutMs = int(std::max<std::int64_t>(left.count(), 0));
        }
        pollfd p{socket_.fd(), POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
    }

    void take(const ProbeSocket::Received& received) {
        const net::IcmpMatch& m = received.match;
        const std::size_t i = std::uint16_t(m.sequence - base_);
        if (i >= probes_.size())
            return;
        const int hop = int(i / ProbesPerHop) + 1;
        const int k = int(i % ProbesPerHop);
        if (!schedule_.awaited(hop, k))
            return;
        const timespec& sent = probes_[i].sentAt;
        const std::int64_t ns = (std::int64_t(received.at.tv_sec) - sent.tv_sec) * 1000000000 +
                                (received.at.tv_nsec - sent.tv_nsec);
        const std::int64_t rttUs = std::max<std::int64_t>(ns, 0) / 1000;
        const std::int64_t rttMs = rttUs / 1000;
        if (rttMs >= options_.timeoutMs) {
            schedule_.timedOut(hop, k);  // it came, but too late
            return;
        }
        maxRttMs_ = std::max(maxRttMs_, int(rttMs));
        ProbeAnswer answer = AnswerOf(m);
        answer.rttMs = int(rttMs);
        answer.rttUs = rttUs;
        schedule_.answered(hop, k, answer);
        if (!answer.from.isNone() && hop <= schedule_.end())
            names_.start(answer.from);
    }

    void expire() {
        const Clock::time_point now = Clock::now();
        for (int hop = 1; hop <= schedule_.end(); ++hop) {
            for (int k = 0; k < ProbesPerHop; ++k) {
                if (schedule_.awaited(hop, k) && probes_[index(hop, k)].deadline <= now)
                    schedule_.timedOut(hop, k);
            }
        }
    }

    void print(const HopResult& hop) {
        HopLine line;
        line.hop = hop.hop;
        line.rttMs = hop.rttMs;
        if (!hop.node.isNone())
            line.node = FormatNode(names_.get(hop.node), ShownAddress(hop.node));
        if (hop.error)
            line.report = ErrorText(hop.error->type, hop.error->code);
        else if (hop.sendError != 0)
            line.report = SendFailureText(hop.sendError);
        times_.write(TimesLine(hop));
        printLine(FormatHopLine(line));
    }

    ProbeSocket& socket_;
    const Options& options_;
    TimesFile& times_;
    net::Address target_;
    TraceSchedule schedule_;
    NameBook names_;
    std::vector<Probe> probes_;
    std::uint16_t base_;
    int frontier_ = 0;
    Clock::time_point frontierMovedAt_;
    int maxRttMs_ = 0;
};

// A bad command line: the reason and the usage on stderr, with the status of bad arguments.
int refuse(const std::string& reason) {
    std::fprintf(stderr, "tracert: %s\n%s\n", reason.c_str(), UsageLine().c_str());
    return 2;
}

// One host of the source route as the look-up found it.
struct RouteHost {
    enum class Kind : std::uint8_t { Unresolved, Address, Ipv6 };
    Kind kind = Kind::Unresolved;
    std::uint32_t address = 0;  // host byte order
};

RouteHost lookUpRouteHost(const std::string& host) {
    if (IsIpv6Literal(host))
        return {RouteHost::Kind::Ipv6, 0};
    if (const std::optional<std::uint32_t> address = ResolveRouteHost(host))
        return {RouteHost::Kind::Address, *address};
    return {};
}

// The hosts of the source route, looked up by a child that first drops every capability. The
// route has to be set on the socket while this process still holds the right (a source route
// in IP_OPTIONS takes CAP_NET_RAW), yet no name is ever looked up with it. A host the child
// gave no answer for counts as unresolved.
std::vector<RouteHost> lookUpRouteWithoutRights(const std::vector<std::string>& hosts) {
    std::vector<RouteHost> found(hosts.size());
    int ends[2];
    if (hosts.empty() || ::pipe2(ends, O_CLOEXEC) != 0)
        return found;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        for (std::size_t i = 0; net::DropAllCapabilities() == 0 && i < hosts.size(); ++i) {
            const RouteHost host = lookUpRouteHost(hosts[i]);
            if (::write(ends[1], &host, sizeof host) != ssize_t(sizeof host))
                break;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    for (RouteHost& host : found) {
        RouteHost read;
        if (child < 0 || ::read(ends[0], &read, sizeof read) != ssize_t(sizeof read) ||
            read.kind > RouteHost::Kind::Ipv6)
            break;
        host = read;
    }
    ::close(ends[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return found;
}

// The sockets of both families, opened while the right to send raw packets may still be held:
// which one the trace takes is known once the target's name is looked up, after the right is
// gone. A source route whose hosts all resolved is set on the IPv4 one.
struct Sockets {
    std::unique_ptr<ProbeSocket> ipv4 = std::make_unique<ProbeSocket>();
    std::unique_ptr<ProbeSocket> ipv6 = std::make_unique<ProbeSocket>();
    bool ipv4Open = false;
    bool ipv6Open = false;
    std::vector<RouteHost> route;
    int routeError = 0;  // the errno when the system refused the route

    void open(const std::vector<std::string>& hostList) {
        route = lookUpRouteWithoutRights(hostList);  // before any socket exists
        ipv4Open = ipv4->open(false, 0x20, AF_INET);
        ipv6Open = ipv6->open(false, 0x20, AF_INET6);
        std::vector<std::uint32_t> hosts;
        for (const RouteHost& host : route) {
            if (host.kind != RouteHost::Kind::Address)
                return;
            hosts.push_back(host.address);
        }
        if (ipv4Open && !hosts.empty())
            setRoute(LooseSourceRouteOption(hosts));
    }

    // A user of the datagram socket may lack the right a source route takes; then the raw
    // socket is the one other way, and it needs the same right.
    void setRoute(const std::vector<std::uint8_t>& option) {
        bool set = ipv4->setOptions(option);
        routeError = set ? 0 : errno;
        if (set || ipv4->kind() != ProbeSocket::Kind::Datagram)
            return;
        auto raw = std::make_unique<ProbeSocket>();
        if (raw->open(true) && raw->setOptions(option)) {
            ipv4 = std::move(raw);
            routeError = 0;
        } else if (raw->kind() == ProbeSocket::Kind::Raw) {
            routeError = errno;
        }
    }
};

// The socket of the target's family, with the source route when one is given. Returns the exit
// status when there is none, after saying why.
std::unique_ptr<ProbeSocket> takeSocket(Sockets& sockets, int family, bool routed, int& status) {
    status = 2;
    const bool ipv6 = family == AF_INET6;
    std::unique_ptr<ProbeSocket>& socket = ipv6 ? sockets.ipv6 : sockets.ipv4;
    if (!(ipv6 ? sockets.ipv6Open : sockets.ipv4Open)) {
        if (ipv6 && socket->datagramError() == EAFNOSUPPORT && socket->rawError() == EAFNOSUPPORT) {
            std::fprintf(stderr, "%s\n", NoIpv6Line(EAFNOSUPPORT).c_str());
            return nullptr;
        }
        std::fprintf(stderr, "%s\n",
                     NoRightsLine(unsigned(::getegid()), readPingGroupRange(),
                                  net::HelperGrantPaths(net::TracertName), socket->datagramError(),
                                  socket->rawError())
                         .c_str());
        return nullptr;
    }
    if (routed && sockets.routeError != 0) {
        std::fprintf(
            stderr, "%s\n",
            SourceRouteRefusedLine(net::HelperGrantPaths(net::TracertName), sockets.routeError)
                .c_str());
        return nullptr;
    }
    return std::move(socket);
}

// What was wrong with the source route's hosts, as the exit status (0: nothing).
int checkRoute(const std::vector<std::string>& hostList, const std::vector<RouteHost>& route) {
    for (std::size_t i = 0; i < hostList.size(); ++i) {
        if (route[i].kind == RouteHost::Kind::Ipv6)
            return refuse(SourceRouteIpv4OnlyText("主机列表中的 " + hostList[i]));
        if (route[i].kind == RouteHost::Kind::Unresolved) {
            printLine(UnresolvedLine(hostList[i]));
            return 1;
        }
    }
    return 0;
}

int trace(const Options& options, Sockets& sockets, TimesFile& times) {
    const std::optional<TraceTarget> target = ResolveTarget(options.target);
    if (!target) {
        printLine(UnresolvedLine(options.target));
        return 1;
    }
    // Loose source routes are an IPv4 option: neither an IPv6 target nor an IPv6 host has one.
    if (!options.hostList.empty() && target->address.isIpv6())
        return refuse(SourceRouteIpv4OnlyText("目标 " + target->shown));
    if (const int status = checkRoute(options.hostList, sockets.route); status != 0)
        return status;
    int status = 0;
    const std::unique_ptr<ProbeSocket> socket =
        takeSocket(sockets, target->address.family(), !options.hostList.empty(), status);
    if (!socket)
        return status;
    sockets.ipv4.reset();  // the other family's socket is not needed
    sockets.ipv6.reset();

    const bool showName = options.resolveNames && !target->typedAddress;
    printLine("");
    printLine(
        HeaderLine(options.maxHops, showName ? options.target : std::string(), target->shown));
    printLine("");
    Trace(*socket, options, target->address, times).run();
    printLine("");
    printLine("跟踪完成。");
    return 0;
}

int run(int argc, char** argv) {
    std::string why;
    const bool mayUsePrivilege = net::MayUsePrivilege(&why);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedArguments parsed = ParseArguments(arguments);
    Sockets sockets;
    if (mayUsePrivilege && !parsed.help && parsed.error.empty())
        sockets.open(parsed.options.hostList);
    // Every name look-up, line and report comes after this.
    if (const int error = net::DropAllCapabilities(); error != 0) {
        std::fprintf(stderr, "tracert: 无法放弃权限（%s）。\n", std::strerror(error));
        return 2;
    }
    if (!mayUsePrivilege) {
        std::fprintf(stderr, "tracert: %s\n", why.c_str());
        return 2;
    }
    if (parsed.help) {
        writeOut(HelpText());
        return 0;
    }
    if (!parsed.error.empty())
        return refuse(parsed.error);
    TimesFile times(parsed.options.timesFile);
    return trace(parsed.options, sockets, times);
}

}  // namespace
}  // namespace sondrel::tracert

int main(int argc, char** argv) {
    // A trace of a killed program goes with it.
    sondrel::net::EndWithParent();
    const int code = sondrel::tracert::run(argc, argv);
    // Every line was flushed and checked as it was written.
    // Look-ups of hops after the end may still run on their threads; nothing waits for them.
    std::_Exit(code);
}
