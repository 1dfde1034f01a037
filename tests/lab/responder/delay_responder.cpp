// A stand-in host for the lab tests, where the kernel has no delay emulation: it answers the
// ICMP and ICMPv6 echo requests routed into a TUN device after a set delay, and records when
// each request reached the device and when its reply left it.
//
//   delay-responder --tun NAME --record FILE [--seed N] ADDRESS=DELAY...
//
// DELAY is in milliseconds: fixed ("25", "0.3") or a range ("10-60") from which each reply's
// delay is drawn uniformly (the same series for the same --seed). Requests to an address
// without a delay get no answer. Once the device exists the program prints "ready" on a line of
// its own; the caller then brings the device up and routes the addresses to it. A line
// "ADDRESS=DELAY" on stdin changes or adds a delay while it runs, answered "ok" (or "bad") once
// it applies. SIGTERM or SIGINT end it, and the device goes with it.
//
// The record gets one line per reply (see Capture), as the reply leaves:
//   TARGET SOURCE ID SEQUENCE REQUEST_NS REPLY_NS
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "echo_packets.h"

namespace delay_responder {
namespace {

using Nanos = std::int64_t;

constexpr std::uint8_t ReplyHopLimit = 64;
// A timer wakes this much late on a busy virtual machine: the last stretch before a reply's
// moment is waited out awake.
constexpr Nanos AwakeNs = 300'000;

struct Delay {
    Nanos from = 0, to = 0;
};

struct Options {
    std::string device, record;
    std::uint64_t seed = 1;
    std::map<std::string, Delay> delays;  // by the address as inet_ntop writes it
};

// A reply waiting for its moment.
struct Pending {
    Nanos due = 0;
    Bytes packet;
    bool operator>(const Pending& other) const { return due > other.due; }
};
using Queue = std::priority_queue<Pending, std::vector<Pending>, std::greater<>>;

volatile sig_atomic_t stopping = 0;

Nanos now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::optional<Delay> parseDelay(const std::string& text) {
    char* end = nullptr;
    const double from = std::strtod(text.c_str(), &end);
    double to = from;
    if (end != text.c_str() && *end == '-')
        to = std::strtod(end + 1, &end);
    if (end == text.c_str() || *end != '\0' || !(from >= 0) || !(to >= from))
        return std::nullopt;
    return Delay{Nanos(from * 1e6), Nanos(to * 1e6)};
}

// "ADDRESS=DELAY" into the table, under the address's canonical text.
bool addRule(const std::string& rule, Options& options) {
    const size_t equals = rule.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string address = rule.substr(0, equals);
    const std::optional<Delay> delay = parseDelay(rule.substr(equals + 1));
    std::uint8_t binary[16] = {};
    char text[INET6_ADDRSTRLEN] = {};
    for (int family : {AF_INET, AF_INET6}) {
        if (delay && inet_pton(family, address.c_str(), binary) == 1) {
            options.delays[inet_ntop(family, binary, text, sizeof text)] = *delay;
            return true;
        }
    }
    return false;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool valued = word == "--tun" || word == "--record" || word == "--seed";
        if (valued && i + 1 == argc)
            return std::nullopt;
        if (word == "--tun")
            options.device = argv[++i];
        else if (word == "--record")
            options.record = argv[++i];
        else if (word == "--seed")
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!addRule(word, options))
            return std::nullopt;
    }
    if (options.device.empty() || options.device.size() >= IFNAMSIZ || options.record.empty())
        return std::nullopt;
    return options;
}

int openTun(const std::string& name) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (ioctl(fd, TUNSETIFF, &request) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Wakes on time on a busy machine too: timers without slack, and a real-time priority where
// this process may have one.
void sharpenTimers() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sched_param priority{};
    priority.sched_priority = 10;
    sched_setscheduler(0, SCHED_FIFO, &priority);
}

// SIGTERM and SIGINT are blocked but while waiting, where they end the wait. So is the death
// of the parent: a test that dies leaves no responder behind.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = [](int) { stopping = 1; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
}

class Responder {
  public:
    Responder(int tun, Options options, Capture& capture, std::FILE* record)
        : tun_(tun),
          options_(std::move(options)),
          capture_(capture),
          record_(record),
          random_(options_.seed) {}

    bool serve() {
        sigset_t open;
        sigemptyset(&open);
        pollfd waits[3] = {
            {tun_, POLLIN, 0}, {capture_.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        while (stopping == 0) {
            timespec until{};
            const int ready = ppoll(waits, 3, timeout(until), &open);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0 && (waits[0].revents & POLLIN) != 0)
                readRequests();
            if (ready > 0 && waits[2].revents != 0 && !readRules())
                waits[2].fd = -1;  // the caller has closed it: no more changes
            sendDue();
            capture_.read(record_);
        }
        return true;
    }

  private:
    // Lines "ADDRESS=DELAY" on stdin change the delays from the next request on; each is
    // answered "ok" or "bad" on stdout once it applies. False at the end of the input.
    bool readRules() {
        char chunk[4096];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        input_.append(chunk, size_t(got));
        for (size_t end = input_.find('\n'); end != std::string::npos; end = input_.find('\n')) {
            const bool applied = addRule(input_.substr(0, end), options_);
            input_.erase(0, end + 1);
            std::printf(applied ? "ok\n" : "bad\n");
        }
        std::fflush(stdout);
        return true;
    }

    timespec* timeout(timespec& until) const {
        if (queue_.empty())
            return nullptr;
        const Nanos left = std::max<Nanos>(0, queue_.top().due - AwakeNs - now());
        until.tv_sec = left / 1'000'000'000;
        until.tv_nsec = left % 1'000'000'000;
        return &until;
    }

    void readRequests() {
        Bytes buffer(65536);
        for (;;) {
            const ssize_t got = read(tun_, buffer.data(), buffer.size());
            if (got <= 0)
                return;
            const Nanos received = now();
            const std::optional<EchoPacket> echo = ParseEcho(buffer.data(), size_t(got));
            const auto delay =
                echo ? options_.delays.find(echo->key.target) : options_.delays.end();
            if (delay == options_.delays.end())
                continue;
            std::optional<Bytes> reply =
                AnswerEcho(Bytes(buffer.begin(), buffer.begin() + got), ReplyHopLimit);
            if (reply)
                queue_.push({received + draw(delay->second), std::move(*reply)});
        }
    }

    Nanos draw(const Delay& delay) {
        if (delay.to == delay.from)
            return delay.from;
        return std::uniform_int_distribution<Nanos>(delay.from, delay.to)(random_);
    }

    void sendDue() {
        while (!queue_.empty() && queue_.top().due <= now()) {
            const Bytes& packet = queue_.top().packet;
            if (write(tun_, packet.data(), packet.size()) != ssize_t(packet.size()))
                std::fprintf(stderr, "delay-responder: a reply was not sent: %s\n",
                             std::strerror(errno));
            queue_.pop();
        }
    }

    int tun_;
    Options options_;
    Capture& capture_;
    std::FILE* record_;
    std::mt19937_64 random_;
    Queue queue_;
    std::string input_;
};

int fail(const std::string& what) {
    std::fprintf(stderr, "delay-responder: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace
}  // namespace delay_responder

int main(int argc, char** argv) {
    using namespace delay_responder;
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: delay-responder --tun NAME --record FILE [--seed N] "
                     "ADDRESS=MS|ADDRESS=MS-MS...\n");
        return 2;
    }
    std::FILE* record = std::fopen(options->record.c_str(), "we");
    if (record == nullptr)
        return fail(options->record);
    const int tun = openTun(options->device);
    Capture capture;
    if (tun < 0 || !capture.open(options->device))
        return fail(options->device);
    catchStopSignals();
    sharpenTimers();
    std::printf("ready\n");
    std::fflush(stdout);
    const bool served = Responder(tun, *options, capture, record).serve();
    std::fclose(record);
    close(tun);
    return served ? 0 : 1;
}
