// A stand-in host for the lab tests, where the kernel has no delay emulation: it answers the
// ICMP and ICMPv6 echo requests routed into a TUN device after a set delay, and records when
// each request came in and when its reply went out.
//
//   delay-responder --tun NAME --record FILE [--seed N] ADDRESS=DELAY...
//
// DELAY is in milliseconds: fixed ("25", "0.3") or a range ("10-60") from which each reply's
// delay is drawn uniformly (the same series for the same --seed). Requests to an address
// without a delay get no answer. Once the device exists the program prints "ready" on a line of
// its own; the caller then brings the device up and routes the addresses to it. SIGTERM or
// SIGINT end it, and the device goes with it. A line "ADDRESS=DELAY" on stdin changes or adds a
// delay while it runs, answered "ok" (or "bad") once it applies.
//
// The record gets one line per reply, written as the reply leaves:
//   TARGET SOURCE ID SEQUENCE RECEIVED_NS SENT_NS
// the moments on CLOCK_MONOTONIC, as the request was read from the device and as its reply was
// handed to it.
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

namespace {

using Nanos = std::int64_t;
using Bytes = std::vector<std::uint8_t>;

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

// An echo request turned into its reply, and what the record says of it.
struct Echo {
    Bytes packet;
    std::string target, source;
    unsigned id = 0, sequence = 0;
};

// A reply waiting for its moment.
struct Pending {
    Nanos due = 0, received = 0;
    Echo echo;
    bool operator>(const Pending& other) const { return due > other.due; }
};
using Queue = std::priority_queue<Pending, std::vector<Pending>, std::greater<>>;

volatile sig_atomic_t stopping = 0;

Nanos now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

unsigned get16(const std::uint8_t* at) {
    return unsigned(at[0]) << 8 | at[1];
}

void put16(std::uint8_t* at, unsigned value) {
    at[0] = std::uint8_t(value >> 8);
    at[1] = std::uint8_t(value);
}

// The Internet checksum's running sum over big-endian 16-bit words.
std::uint32_t addWords(const std::uint8_t* data, size_t length, std::uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += get16(data + i);
    if (length % 2 != 0)
        sum += unsigned(data[length - 1]) << 8;
    return sum;
}

unsigned checksum(std::uint32_t sum) {
    while (sum >> 16 != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    return ~sum & 0xffff;
}

std::string addressText(int family, const std::uint8_t* address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, address, text, sizeof text);
    return text;
}

void swapAddresses(Bytes& packet, size_t at, size_t length) {
    std::swap_ranges(packet.begin() + long(at), packet.begin() + long(at + length),
                     packet.begin() + long(at + length));
}

// The reply to an unfragmented IPv4 echo request; nothing for any other packet.
std::optional<Echo> answerIpv4(Bytes packet) {
    const size_t header = (packet[0] & 0x0f) * 4u;
    if (packet.size() < 20 || header < 20 || packet[9] != 1 || (get16(&packet[6]) & 0x3fff) != 0)
        return std::nullopt;
    packet.resize(std::min<size_t>(packet.size(), get16(&packet[2])));
    if (packet.size() < header + 8 || packet[header] != 8 || packet[header + 1] != 0)
        return std::nullopt;
    swapAddresses(packet, 12, 4);
    packet[8] = ReplyHopLimit;
    packet[header] = 0;  // echo reply
    put16(&packet[header + 2], 0);
    put16(&packet[header + 2], checksum(addWords(&packet[header], packet.size() - header)));
    put16(&packet[10], 0);
    put16(&packet[10], checksum(addWords(packet.data(), header)));
    Echo echo{{},
              addressText(AF_INET, &packet[12]),
              addressText(AF_INET, &packet[16]),
              get16(&packet[header + 4]),
              get16(&packet[header + 6])};
    echo.packet = std::move(packet);
    return echo;
}

// The reply to an IPv6 echo request right behind the fixed header; nothing for any other packet.
std::optional<Echo> answerIpv6(Bytes packet) {
    if (packet.size() < 48 || packet[6] != 58)
        return std::nullopt;
    packet.resize(std::min<size_t>(packet.size(), 40 + get16(&packet[4])));
    if (packet.size() < 48 || packet[40] != 128 || packet[41] != 0)
        return std::nullopt;
    swapAddresses(packet, 8, 16);
    packet[7] = ReplyHopLimit;
    packet[40] = 129;  // echo reply
    put16(&packet[42], 0);
    const std::uint32_t length = std::uint32_t(packet.size() - 40);
    std::uint32_t sum = addWords(&packet[8], 32) + (length >> 16) + (length & 0xffff) + 58;
    put16(&packet[42], checksum(addWords(&packet[40], length, sum)));
    Echo echo{{},
              addressText(AF_INET6, &packet[8]),
              addressText(AF_INET6, &packet[24]),
              get16(&packet[44]),
              get16(&packet[46])};
    echo.packet = std::move(packet);
    return echo;
}

std::optional<Echo> answer(Bytes packet) {
    if (packet.empty())
        return std::nullopt;
    const int version = packet[0] >> 4;
    if (version == 4)
        return answerIpv4(std::move(packet));
    if (version == 6)
        return answerIpv6(std::move(packet));
    return std::nullopt;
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
    for (int family : {AF_INET, AF_INET6}) {
        if (delay && inet_pton(family, address.c_str(), binary) == 1) {
            options.delays[addressText(family, binary)] = *delay;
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

// SIGTERM and SIGINT are blocked but while waiting, where they end the wait.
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
}

class Responder {
  public:
    Responder(int tun, Options options, std::FILE* record)
        : tun_(tun), options_(std::move(options)), record_(record), random_(options_.seed) {}

    bool serve() {
        sigset_t open;
        sigemptyset(&open);
        pollfd waits[2] = {{tun_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        while (stopping == 0) {
            timespec until{};
            const int ready = ppoll(waits, 2, timeout(until), &open);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0 && (waits[0].revents & POLLIN) != 0)
                readRequests();
            if (ready > 0 && waits[1].revents != 0 && !readRules())
                waits[1].fd = -1;  // the caller has closed it: no more changes
            sendDue();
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
            std::optional<Echo> echo = answer(Bytes(buffer.begin(), buffer.begin() + got));
            const auto delay = echo ? options_.delays.find(echo->target) : options_.delays.end();
            if (delay != options_.delays.end())
                queue_.push({received + draw(delay->second), received, std::move(*echo)});
        }
    }

    Nanos draw(const Delay& delay) {
        if (delay.to == delay.from)
            return delay.from;
        return std::uniform_int_distribution<Nanos>(delay.from, delay.to)(random_);
    }

    void sendDue() {
        while (!queue_.empty() && queue_.top().due <= now()) {
            const Pending& next = queue_.top();
            // Taken before the write: the device hands the reply on within the call, so that
            // it may have reached the prober before the call returns.
            const Nanos at = now();
            const ssize_t sent = write(tun_, next.echo.packet.data(), next.echo.packet.size());
            if (sent == ssize_t(next.echo.packet.size()))
                std::fprintf(record_, "%s %s %u %u %lld %lld\n", next.echo.target.c_str(),
                             next.echo.source.c_str(), next.echo.id, next.echo.sequence,
                             static_cast<long long>(next.received), static_cast<long long>(at));
            std::fflush(record_);
            queue_.pop();
        }
    }

    int tun_;
    Options options_;
    std::string input_;
    std::FILE* record_;
    std::mt19937_64 random_;
    Queue queue_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: delay-responder --tun NAME --record FILE [--seed N] "
                     "ADDRESS=MS|ADDRESS=MS-MS...\n");
        return 2;
    }
    std::FILE* record = std::fopen(options->record.c_str(), "we");
    const int tun = openTun(options->device);
    if (record == nullptr || tun < 0) {
        std::fprintf(stderr, "delay-responder: %s: %s\n",
                     record == nullptr ? options->record.c_str() : options->device.c_str(),
                     std::strerror(errno));
        return 1;
    }
    catchStopSignals();
    sharpenTimers();
    std::printf("ready\n");
    std::fflush(stdout);
    const bool served = Responder(tun, *options, record).serve();
    std::fclose(record);
    close(tun);
    return served ? 0 : 1;
}
