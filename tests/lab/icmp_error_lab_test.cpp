// ICMP errors that the lab cannot provoke on its own (protocol and port unreachable,
// fragmentation needed, filtered, reassembly time-out, parameter problem, source quench),
// and every ICMPv6 error type and code: host A stops answering echo requests and instead
// sends back the error we choose, quoting the request as a router would. The errors reach the
// client through the real kernel paths (the error queue of a datagram socket, the packet copy
// of a raw socket).
#include <gtest/gtest.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/echo.h"
#include "engine/icmp_echo.h"
#include "lab/lab_fixture.h"
#include "targets/target_expansion.h"

namespace sondrel::lab {
namespace {

using Kind = IcmpEcho::SocketKind;
const QString BuiltHelper = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel-echo");
using Node = LabNetwork::Node;

quint16 checksum(const quint8* data, int length) {
    quint32 sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += quint32(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// A raw ICMP socket in host A that answers the next echo request with an error.
class ErrorResponder {
  public:
    explicit ErrorResponder(LabNetwork& lab) : lab_(lab) {
        lab_.setSysctl(Node::HostA, QStringLiteral("net.ipv4.icmp_echo_ignore_all"),
                       QStringLiteral("1"));
        InsideLab inside(lab_, Node::HostA);
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    ~ErrorResponder() {
        if (fd_ >= 0)
            ::close(fd_);
        lab_.setSysctl(Node::HostA, QStringLiteral("net.ipv4.icmp_echo_ignore_all"),
                       QStringLiteral("0"));
    }
    bool ready() const { return fd_ >= 0; }

    // Waits up to 2 s for an echo request; answers it with (type, code). False on time-out.
    bool answerNext(quint8 type, quint8 code) {
        quint8 in[65536];
        pollfd wait{fd_, POLLIN, 0};
        while (::poll(&wait, 1, 2000) > 0) {
            const ssize_t n = ::recv(fd_, in, sizeof in, 0);
            if (n < 28)
                continue;
            const int headerLength = (in[0] & 0x0f) * 4;
            if (n < headerLength + 8 || in[headerLength] != 8)
                continue;
            sendError(in, headerLength, type, code);
            return true;
        }
        return false;
    }

  private:
    void sendError(const quint8* request, int headerLength, quint8 type, quint8 code) {
        quint8 out[8 + 60 + 8] = {type, code};
        if (type == 3 && code == 4) {  // next-hop MTU 1400
            out[6] = 1400 >> 8;
            out[7] = 1400 & 0xff;
        }
        const int quoted = headerLength + 8;  // the IP header and 8 bytes of the request
        memcpy(out + 8, request, size_t(quoted));
        const quint16 sum = checksum(out, 8 + quoted);
        out[2] = quint8(sum >> 8);
        out[3] = quint8(sum);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        memcpy(&to.sin_addr, request + 12, 4);  // back to the request's sender
        ::sendto(fd_, out, size_t(8 + quoted), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    LabNetwork& lab_;
    int fd_ = -1;
};

struct ErrorCase {
    quint8 type;
    quint8 code;
    qint32 status;
    // The kernel keeps two errors from datagram sockets: "fragmentation needed" (we never set
    // DF) and "reassembly time exceeded" (dropped before any socket sees it).
    bool datagramToo;
};

const ErrorCase Cases[] = {
    {3, 2, EchoStatus::ProtocolUnreachable, true},
    {3, 3, EchoStatus::PortUnreachable, true},
    {3, 4, EchoStatus::PacketTooBig, false},
    {3, 13, EchoStatus::HostUnreachable, true},  // administratively filtered
    {11, 1, EchoStatus::TtlExpiredReassembly, false},
    {12, 0, EchoStatus::ParameterProblem, true},
    {4, 0, EchoStatus::SourceQuench, true},
};

class LabIcmpErrors : public LabFixture<::testing::TestWithParam<Kind>> {};

TEST_P(LabIcmpErrors, EachErrorArrivesWithItsStatusAndSender) {
    ErrorResponder responder(lab());
    ASSERT_TRUE(responder.ready());
    IcmpEcho echo(GetParam(), GetParam() == Kind::Helper ? BuiltHelper : QString());
    {
        InsideLab inside(lab());
        ASSERT_EQ(echo.open(), QString());
    }
    const net::Address hostA = ProbeAddress(QString::fromLatin1(LabNetwork::HostAAddress)).value();
    for (const ErrorCase& c : Cases) {
        if (GetParam() == Kind::Datagram && !c.datagramToo)
            continue;
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " code " << int(c.code));
        std::optional<EchoReply> outcome;
        echo.send({hostA, 32, 2000}, [&](const EchoReply& reply) { outcome = reply; });
        ASSERT_TRUE(responder.answerNext(c.type, c.code));
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->status, c.status);
        EXPECT_EQ(outcome->address, hostA);
    }
}

// The same in host A for ICMPv6. A raw ICMPv6 socket gets no IPv6 header: the quoted one is
// made again from what recvmsg tells (sender, destination, hop limit, length).
class ErrorResponder6 {
  public:
    explicit ErrorResponder6(LabNetwork& lab) : lab_(lab) {
        lab_.setSysctl(Node::HostA, Ignore, QStringLiteral("1"));
        InsideLab inside(lab_, Node::HostA);
        fd_ = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REQUEST, &filter);
        ::setsockopt(fd_, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    }
    ~ErrorResponder6() {
        if (fd_ >= 0)
            ::close(fd_);
        lab_.setSysctl(Node::HostA, Ignore, QStringLiteral("0"));
    }
    bool ready() const { return fd_ >= 0; }

    bool answerNext(quint8 type, quint8 code) {
        pollfd wait{fd_, POLLIN, 0};
        while (::poll(&wait, 1, 2000) > 0) {
            quint8 request[1500];
            alignas(cmsghdr) unsigned char control[256];
            sockaddr_in6 from{};
            iovec data{request, sizeof request};
            msghdr header{&from, sizeof from, &data, 1, control, sizeof control, 0};
            const ssize_t n = ::recvmsg(fd_, &header, 0);
            if (n < 8 || request[0] != ICMP6_ECHO_REQUEST)
                continue;
            in6_pktinfo to{};
            int hops = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO)
                    memcpy(&to, CMSG_DATA(c), sizeof to);
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)
                    memcpy(&hops, CMSG_DATA(c), sizeof hops);
            }
            sendError(from, to.ipi6_addr, hops, {request, size_t(n)}, type, code);
            return true;
        }
        return false;
    }

  private:
    static constexpr const char* Ignore = "net.ipv6.icmp.echo_ignore_all";

    void sendError(const sockaddr_in6& from, const in6_addr& to, int hops,
                   std::span<const quint8> request, quint8 type, quint8 code) {
        quint8 out[8 + 40 + 64] = {type, code};
        if (type == ICMP6_PACKET_TOO_BIG) {
            out[6] = 1280 >> 8;
            out[7] = 1280 & 0xff;
        }
        quint8* quoted = out + 8;
        quoted[0] = 0x60;
        quoted[4] = quint8(request.size() >> 8);
        quoted[5] = quint8(request.size());
        quoted[6] = IPPROTO_ICMPV6;
        quoted[7] = quint8(hops);
        memcpy(quoted + 8, &from.sin6_addr, 16);
        memcpy(quoted + 24, &to, 16);
        const size_t body = std::min<size_t>(request.size(), 64);
        memcpy(quoted + 40, request.data(), body);
        // The kernel computes the ICMPv6 checksum.
        ::sendto(fd_, out, 8 + 40 + body, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }

    LabNetwork& lab_;
    int fd_ = -1;
};

struct Error6Case {
    quint8 type;
    quint8 code;
    qint32 status;
};

const Error6Case Cases6[] = {
    {1, 0, EchoStatus::NetUnreachable},    {1, 1, EchoStatus::HostUnreachable},
    {1, 2, EchoStatus::HostUnreachable},   {1, 3, EchoStatus::HostUnreachable},
    {1, 4, EchoStatus::PortUnreachable},   {1, 5, EchoStatus::HostUnreachable},
    {1, 6, EchoStatus::NetUnreachable},    {2, 0, EchoStatus::PacketTooBig},
    {3, 0, EchoStatus::TtlExpiredTransit}, {3, 1, EchoStatus::TtlExpiredReassembly},
    {4, 0, EchoStatus::ParameterProblem},  {4, 1, EchoStatus::ParameterProblem},
    {4, 2, EchoStatus::ParameterProblem},
};

// Every ICMPv6 error reaches both socket kinds (the kernel keeps none from ping sockets).
TEST_P(LabIcmpErrors, EachIcmp6ErrorArrivesWithItsStatusAndSender) {
    ErrorResponder6 responder(lab());
    ASSERT_TRUE(responder.ready());
    IcmpEcho echo(GetParam(), GetParam() == Kind::Helper ? BuiltHelper : QString());
    {
        InsideLab inside(lab());
        ASSERT_EQ(echo.open(), QString());
    }
    ASSERT_EQ(echo.openKind6(), GetParam());
    const net::Address hostA = ProbeAddress(QString::fromLatin1(LabNetwork::HostAAddress6)).value();
    for (const Error6Case& c : Cases6) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " code " << int(c.code));
        std::optional<EchoReply> outcome;
        echo.send({hostA, 32, 2000}, [&](const EchoReply& reply) { outcome = reply; });
        ASSERT_TRUE(responder.answerNext(c.type, c.code));
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->status, c.status);
        EXPECT_EQ(outcome->address, hostA);
    }
    lab().forgetPathMtu();
}

INSTANTIATE_TEST_SUITE_P(EveryChannel, LabIcmpErrors,
                         ::testing::Values(Kind::Datagram, Kind::Raw, Kind::Helper),
                         [](const auto& param) {
                             return param.param == Kind::Raw      ? "Raw"
                                    : param.param == Kind::Helper ? "Helper"
                                                                  : "Datagram";
                         });

}  // namespace
}  // namespace sondrel::lab
