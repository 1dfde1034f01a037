/*
 * Records the delay an echo request spends at one device: a packet socket bound to the device
 * timestamps every packet, each request's moment is kept under its key, and a reply with the same
 * key writes one line with both moments. open() must succeed before read(), which drains
 * everything queued on the non-blocking socket.
 */
#include "capture.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace delay_responder {

namespace {

// Requests nobody answers are forgotten in bulk once there are this many.
constexpr size_t MaxUnanswered = 65536;

std::int64_t nanos(const timespec& ts) {
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The kernel's moment of a received packet; now where it gave none.
std::int64_t stamp(msghdr& message) {
    timespec ts{};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        // SO_TIMESTAMPNS, set in open(), delivers the kernel's receive time as an SCM_TIMESTAMPNS
        // timespec.
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            // Copied out because CMSG_DATA need not be aligned for a timespec.
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            return nanos(ts);
        }
    }
    clock_gettime(CLOCK_REALTIME, &ts);
    return nanos(ts);
}

}  // namespace

Capture::~Capture() {
    if (fd_ >= 0)
        close(fd_);
}

bool Capture::open(const std::string& device) {
    // SOCK_DGRAM strips the link header, so ParseEcho sees the packet from its IP header on.
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = int(if_nametoindex(device.c_str()));
    const int on = 1;
    // if_nametoindex gives 0 for a device that does not exist.
    return fd_ >= 0 && where.sll_ifindex != 0 &&
           bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
           setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

void Capture::read(std::FILE* record) {
    std::uint8_t packet[65536];
    alignas(cmsghdr) char control[256];
    for (;;) {
        iovec data{packet, sizeof packet};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(fd_, &message, 0);
        // The socket is non-blocking, so an empty queue ends the loop.
        if (got <= 0)
            return;
        if (const std::optional<EchoPacket> echo = ParseEcho(packet, size_t(got)))
            seen(*echo, stamp(message), record);
    }
}

void Capture::seen(const EchoPacket& echo, std::int64_t at, std::FILE* record) {
    if (echo.request) {
        if (requests_.size() >= MaxUnanswered)
            requests_.clear();
        // A repeated request overwrites the earlier moment under the same key.
        requests_[echo.key] = at;
        return;
    }
    const auto request = requests_.find(echo.key);
    if (request == requests_.end())
        return;
    std::fprintf(record, "%s %s %u %u %lld %lld\n", echo.key.target.c_str(),
                 echo.key.source.c_str(), echo.key.id, echo.key.sequence,
                 static_cast<long long>(request->second), static_cast<long long>(at));
    // Flushed so a reader sees each line at once.
    std::fflush(record);
    // Erased so a duplicate reply is not recorded twice.
    requests_.erase(request);
}

}  // namespace delay_responder
