// The echo layer across the lab: a router between the client and two hosts, over IPv4 and
// IPv6.
#include <gtest/gtest.h>
#include <poll.h>

#include <QElapsedTimer>
#include <tuple>

#include "engine/echo.h"
#include "engine/icmp_echo.h"
#include "lab/lab_fixture.h"
#include "net/probe_socket.h"
#include "targets/target_expansion.h"

namespace sondrel::lab {
namespace {

using Kind = IcmpEcho::SocketKind;
// Path to the built helper binary; only the Helper kind passes it to IcmpEcho, and the other kinds
// get an empty string.
const QString BuiltHelper = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel-echo");

// Turns one of the lab's literal addresses into the net::Address that probes are sent to and that
// reply addresses are compared against.
net::Address addressOf(const QString& text) {
    return ProbeAddress(text).value();
}

// Each test below runs once per socket kind listed in the instantiation at the end, so every
// expectation must hold for datagram, raw and helper channels alike.
class LabEcho : public LabFixture<::testing::TestWithParam<Kind>> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        // A skipped or already failed lab setup leaves nothing to open sockets in, so the echo
        // layer is not opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        echo_ = openInClient();
        // openInClient returns null on any open error, so this assertion stops the test before any
        // use of echo_.
        ASSERT_TRUE(echo_);
    }

    // Builds the echo layer for the test's kind and opens it while inside the lab's client, so its
    // sockets belong to the client. It also requires openKind to equal the requested kind, so a
    // silent switch to another channel fails the test.
    std::unique_ptr<IcmpEcho> openInClient() {
        auto echo = std::make_unique<IcmpEcho>(
            GetParam(), GetParam() == Kind::Helper ? BuiltHelper : QString());
        InsideLab inside(lab());
        EXPECT_TRUE(inside.entered());
        const QString error = echo->open();
        EXPECT_EQ(error, QString());
        EXPECT_EQ(echo->openKind(), GetParam());
        // EXPECT rather than ASSERT is used above because this function returns a value; a null
        // result carries the failure to SetUp.
        return error.isEmpty() ? std::move(echo) : nullptr;
    }

    // One probe, waited for. `elapsedMs` gets the time until the outcome arrived.
    EchoReply probe(const QString& address, int size = 32, int timeoutMs = 2000,
                    qint64* elapsedMs = nullptr, int ttl = 0) {
        // The callback writes into this local by reference, so it must fire before probe returns,
        // which spinUntil ensures or reports.
        std::optional<EchoReply> outcome;
        QElapsedTimer clock;
        clock.start();
        echo_->send({addressOf(address), size, timeoutMs, ttl},
                    [&](const EchoReply& reply) { outcome = reply; });
        // The extra 2000 ms lets a TimedOut outcome, which arrives only after timeoutMs, still be
        // seen before the wait gives up.
        EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }, timeoutMs + 2000));
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        // If nothing arrived, the reply returned has status -999, so the caller's status checks
        // fail instead of reading an empty optional.
        return outcome.value_or(EchoReply{{}, -999, 0, 0, 0});
    }

    std::unique_ptr<IcmpEcho> echo_;
};

// The router answers with its own initial TTL of 64. Host A, one hop behind it, arrives with 64 -
// 1 = 63. Host B, also one hop away, arrives with 127, that is 128 - 1.
TEST_P(LabEcho, TtlShrinksByOnePerRouterHop) {
    const EchoReply router = probe(LabNetwork::RouterAddress);
    EXPECT_EQ(router.status, EchoStatus::Success);
    EXPECT_EQ(router.ttl, 64);
    const EchoReply a = probe(LabNetwork::HostAAddress);
    EXPECT_EQ(a.status, EchoStatus::Success);
    EXPECT_EQ(a.address, addressOf(LabNetwork::HostAAddress));
    EXPECT_EQ(a.ttl, 63);
    const EchoReply b = probe(LabNetwork::HostBAddress);
    EXPECT_EQ(b.status, EchoStatus::Success);
    EXPECT_EQ(b.ttl, 127);
    EXPECT_LT(b.roundTripTime, 100u);
}

TEST_P(LabEcho, PayloadsUpTo32000BytesCrossTheRouterWhole) {
    // On 1500-byte links, 1472 is the largest ICMP payload that fits one IPv4 packet: 1500 - 20
    // (IP header) - 8 (ICMP header). From 1473 on the request is fragmented, up to 32000.
    for (int size : {1, 1472, 1473, 8000, 32000}) {
        const EchoReply reply = probe(LabNetwork::HostBAddress, size);
        EXPECT_EQ(reply.status, EchoStatus::Success) << "size " << size;
        // An equal dataSize shows the reply was reassembled whole rather than truncated.
        EXPECT_EQ(reply.dataSize, size);
    }
}

// Three probes are in flight at once with different outcomes and timeouts, so each callback must
// get the reply for its own address, not just the next reply to arrive.
TEST_P(LabEcho, ProbesToSeveralHostsAtOnceKeepTheirOwnOutcome) {
    std::optional<EchoReply> a, b, silent;
    echo_->send({addressOf(LabNetwork::HostAAddress), 40, 2000}, [&](auto& r) { a = r; });
    echo_->send({addressOf(lab().freshSilentAddress()), 50, 300}, [&](auto& r) { silent = r; });
    echo_->send({addressOf(LabNetwork::HostBAddress), 60, 2000}, [&](auto& r) { b = r; });
    ASSERT_TRUE(spinUntil([&] { return a && b; }));
    // Host A and host B have answered, but the 300 ms timeout has not yet fired, so the silent
    // probe is still unresolved.
    EXPECT_FALSE(silent) << "the silent probe must still be waiting";
    EXPECT_EQ(a->address, addressOf(LabNetwork::HostAAddress));
    EXPECT_EQ(a->ttl, 63);
    EXPECT_EQ(a->dataSize, 40);
    EXPECT_EQ(b->address, addressOf(LabNetwork::HostBAddress));
    EXPECT_EQ(b->ttl, 127);
    EXPECT_EQ(b->dataSize, 60);
    // Waits a second time, now for the silent probe's 300 ms timeout to produce TimedOut.
    ASSERT_TRUE(spinUntil([&] { return silent.has_value(); }));
    EXPECT_EQ(silent->status, EchoStatus::TimedOut);
}

TEST_P(LabEcho, SilentAddressTimesOutAfterTheTimeOut) {
    qint64 elapsed = 0;
    // A 200 ms timeout is shorter than the router's wait before it reports the address
    // unreachable, so the client's own timeout must decide the outcome.
    const EchoReply reply = probe(lab().freshSilentAddress(), 32, 200, &elapsed);
    EXPECT_EQ(reply.status, EchoStatus::TimedOut);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 700);  // well before the router gives up on the address
    // Once timed out, the probe is no longer counted as in flight.
    EXPECT_EQ(echo_->inFlight(), 0);
}

TEST_P(LabEcho, SilentAddressIsHostUnreachableWhenWaitedFor) {
    qint64 elapsed = 0;
    // With 4000 ms to wait, the router's unreachable report arrives before the timeout, so the
    // status is HostUnreachable and the reported sender is the router.
    const EchoReply reply = probe(lab().freshSilentAddress(), 32, 4000, &elapsed);
    EXPECT_EQ(reply.status, EchoStatus::HostUnreachable);
    EXPECT_EQ(reply.address, addressOf(LabNetwork::RouterAddress));
    EXPECT_LT(elapsed, 3000);
}

TEST_P(LabEcho, UnroutedNetworkIsNetUnreachableAtOnce) {
    qint64 elapsed = 0;
    // The router has no route to this network and answers at once, hence the 500 ms bound.
    const EchoReply reply = probe(LabNetwork::UnroutedAddress, 32, 2000, &elapsed);
    EXPECT_EQ(reply.status, EchoStatus::NetUnreachable);
    EXPECT_EQ(reply.address, addressOf(LabNetwork::RouterAddress));
    EXPECT_LT(elapsed, 500);
    // The error left nothing behind that spoils the next probe.
    EXPECT_EQ(probe(LabNetwork::HostAAddress).status, EchoStatus::Success);
}

TEST_P(LabEcho, TtlOfOneExpiresInTransitAtTheRouter) {
    // The probe leaves ttl at 0 and is expected to send with the client's default TTL. So the
    // default is set to 1 for this one probe.
    const QString key = QStringLiteral("net.ipv4.ip_default_ttl");
    const QString before = lab().sysctl(LabNetwork::Node::Client, key);
    ASSERT_TRUE(lab().setSysctl(LabNetwork::Node::Client, key, QStringLiteral("1")));
    const EchoReply reply = probe(LabNetwork::HostAAddress);
    // The previous value is restored before the checks, so a failing expectation does not leave
    // the client sending with TTL 1.
    lab().setSysctl(LabNetwork::Node::Client, key, before);
    EXPECT_EQ(reply.status, EchoStatus::TtlExpiredTransit);
    EXPECT_EQ(reply.address, addressOf(LabNetwork::RouterAddress));
    EXPECT_EQ(probe(LabNetwork::HostAAddress).status, EchoStatus::Success);
}

// A route of the "unreachable" kind makes the send itself fail, for either family; the
// outcome still comes later, from the event loop.
TEST_P(LabEcho, LocalSendErrorArrivesLaterAsHostUnreachable) {
    // Each tuple holds an ip family flag, a target and a host-sized prefix, so the unreachable
    // route covers just that one address.
    for (const auto& [family, address, prefix] :
         {std::tuple{"-4", "10.77.18.8", "/32"}, std::tuple{"-6", "fd77:18::8", "/128"}}) {
        const QString target = QString::fromLatin1(address);
        // Builds `ip <family> route add|del unreachable <address>/<prefix>` and runs it in the
        // client.
        const auto routeCommand = [&](const char* verb) {
            return lab().runInClient(
                QStringLiteral("ip"),
                {QString::fromLatin1(family), QStringLiteral("route"), QString::fromLatin1(verb),
                 QStringLiteral("unreachable"), target + QString::fromLatin1(prefix)});
        };
        ASSERT_EQ(routeCommand("add").exitCode, 0) << address;
        std::optional<EchoReply> outcome;
        echo_->send({addressOf(target), 32, 2000}, [&](auto& r) { outcome = r; });
        // send has returned, yet the callback has not run, even though the kernel refused the
        // packet.
        EXPECT_FALSE(outcome);
        EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        // The route is removed before the assertion below, so a failure cannot leave it in place
        // for the next family or test.
        routeCommand("del");
        ASSERT_TRUE(outcome) << address;
        EXPECT_EQ(outcome->status, EchoStatus::HostUnreachable) << address;
        EXPECT_EQ(echo_->inFlight(), 0);
    }
}

// --- IPv6 ---------------------------------------------------------------------------------

TEST_P(LabEcho, HopLimitShrinksByOnePerRouterHopOverIpv6) {
    // The IPv6 channel must have opened with the same kind as the IPv4 one.
    EXPECT_EQ(echo_->openKind6(), GetParam());
    const EchoReply router = probe(LabNetwork::RouterAddress6);
    EXPECT_EQ(router.status, EchoStatus::Success);
    EXPECT_EQ(router.ttl, 64);
    const EchoReply a = probe(LabNetwork::HostAAddress6);
    EXPECT_EQ(a.status, EchoStatus::Success);
    EXPECT_EQ(a.address, addressOf(LabNetwork::HostAAddress6));
    EXPECT_EQ(a.ttl, 63);
    const EchoReply b = probe(LabNetwork::HostBAddress6);
    EXPECT_EQ(b.status, EchoStatus::Success);
    EXPECT_EQ(b.address, addressOf(LabNetwork::HostBAddress6));
    EXPECT_EQ(b.ttl, 127);
}

// Bigger than the links, IPv6 requests are fragmented here; routers never fragment.
TEST_P(LabEcho, Ipv6PayloadsUpTo32000BytesArriveWhole) {
    // 1452 = 1500 - 40 (IPv6 header) - 8 (ICMPv6 header) is the largest single-packet payload;
    // 1453 and above need fragments.
    for (int size : {1, 1452, 1453, 8000, 32000}) {
        const EchoReply reply = probe(LabNetwork::HostAAddress6, size);
        EXPECT_EQ(reply.status, EchoStatus::Success) << "size " << size;
        EXPECT_EQ(reply.dataSize, size);
    }
}

// Host B's link carries 1280 bytes: the first bigger request comes back as too big from the
// router, the next one is fragmented to the learnt path MTU and answered.
TEST_P(LabEcho, Ipv6PacketTooBigOnceThenFragmented) {
    // Clearing the learnt path MTU first makes the 1400-byte probe hit the router's too big,
    // whatever earlier tests sent to host B. Clearing it again at the end keeps later tests
    // unaffected.
    lab().forgetPathMtu();
    const EchoReply tooBig = probe(LabNetwork::HostBAddress6, 1400);
    EXPECT_EQ(tooBig.status, EchoStatus::PacketTooBig);
    EXPECT_EQ(tooBig.address, addressOf(LabNetwork::RouterAddress6));
    const EchoReply then = probe(LabNetwork::HostBAddress6, 1400);
    EXPECT_EQ(then.status, EchoStatus::Success);
    EXPECT_EQ(then.dataSize, 1400);
    lab().forgetPathMtu();
}

TEST_P(LabEcho, Ipv6UnreachablesNameTheRouter) {
    qint64 elapsed = 0;
    const EchoReply unrouted = probe(LabNetwork::UnroutedAddress6, 32, 2000, &elapsed);
    EXPECT_EQ(unrouted.status, EchoStatus::NetUnreachable);
    EXPECT_EQ(unrouted.address, addressOf(LabNetwork::RouterAddress6));
    EXPECT_LT(elapsed, 500);
    // After the net unreachable error, a normal probe still succeeds.
    EXPECT_EQ(probe(LabNetwork::HostAAddress6).status, EchoStatus::Success);

    const EchoReply silent = probe(lab().freshSilentAddress6(), 32, 4000, &elapsed);
    EXPECT_EQ(silent.status, EchoStatus::HostUnreachable);
    EXPECT_EQ(silent.address, addressOf(LabNetwork::RouterAddress6));
    EXPECT_LT(elapsed, 3000);
    // With a 200 ms timeout, the client gives up before the router's unreachable report arrives.
    const EchoReply short_ = probe(lab().freshSilentAddress6(), 32, 200, &elapsed);
    EXPECT_EQ(short_.status, EchoStatus::TimedOut);
    EXPECT_GE(elapsed, 200);
}

// The hop limit of one request runs out at the router; the next request has the default.
TEST_P(LabEcho, Ipv6HopLimitOfOneExpiresInTransitForThatProbeOnly) {
    // The last argument is a per-probe hop limit. 1 runs out at the router; 2 is enough to reach
    // host A, which lies one hop behind the router.
    const EchoReply expired = probe(LabNetwork::HostAAddress6, 32, 2000, nullptr, 1);
    EXPECT_EQ(expired.status, EchoStatus::TtlExpiredTransit);
    EXPECT_EQ(expired.address, addressOf(LabNetwork::RouterAddress6));
    const EchoReply two = probe(LabNetwork::HostAAddress6, 32, 2000, nullptr, 2);
    EXPECT_EQ(two.status, EchoStatus::Success);
    // A probe without a hop limit again gets the default, as host B's 127 shows.
    EXPECT_EQ(probe(LabNetwork::HostBAddress6).ttl, 127);
}

// A group of both families: each probe keeps its own outcome, whatever the other family does.
TEST_P(LabEcho, BothFamiliesInFlightTogether) {
    std::optional<EchoReply> a4, b6, silent6, unrouted4;
    echo_->send({addressOf(LabNetwork::HostAAddress), 40, 2000}, [&](auto& r) { a4 = r; });
    // The IPv6 silent probe times out on its own 300 ms, while the IPv4 probes to the same echo
    // layer complete or fail.
    echo_->send({addressOf(lab().freshSilentAddress6()), 50, 300}, [&](auto& r) { silent6 = r; });
    echo_->send({addressOf(LabNetwork::HostBAddress6), 60, 2000}, [&](auto& r) { b6 = r; });
    echo_->send({addressOf(LabNetwork::UnroutedAddress), 70, 2000},
                [&](auto& r) { unrouted4 = r; });
    // The wait needs all four outcomes, including the timeout and the router's net unreachable.
    ASSERT_TRUE(spinUntil([&] { return a4 && b6 && silent6 && unrouted4; }));
    EXPECT_EQ(a4->address, addressOf(LabNetwork::HostAAddress));
    EXPECT_EQ(a4->ttl, 63);
    EXPECT_EQ(a4->dataSize, 40);
    EXPECT_EQ(b6->address, addressOf(LabNetwork::HostBAddress6));
    EXPECT_EQ(b6->ttl, 127);
    EXPECT_EQ(b6->dataSize, 60);
    EXPECT_EQ(silent6->status, EchoStatus::TimedOut);
    EXPECT_EQ(unrouted4->status, EchoStatus::NetUnreachable);
}

// The probe socket of tracert over IPv6: the hop limit set on the socket runs out at the
// router (error queue or ICMPv6 packet), one more reaches host A.
TEST_P(LabEcho, Ipv6ProbeSocketHopByHop) {
    if (GetParam() == Kind::Helper)
        GTEST_SKIP() << "tracert opens its own sockets";
    net::ProbeSocket socket;
    {
        InsideLab inside(lab());
        // The socket is created inside the client's network, and the scope is left before any
        // probe is sent.
        ASSERT_TRUE(socket.open(GetParam() == Kind::Raw, 0x20, AF_INET6));
    }
    ASSERT_EQ(socket.kind(), GetParam() == Kind::Raw ? net::ProbeSocket::Kind::Raw
                                                     : net::ProbeSocket::Kind::Datagram);
    // Sends one probe with the given hop limit and sequence. It keeps reading while poll reports
    // data within 2000 ms and receive returns no value. A default Received is returned if nothing
    // was received, so the checks that follow fail.
    const auto answer = [&](int hopLimit, std::uint16_t sequence) {
        timespec sentAt{};
        EXPECT_EQ(socket.send(addressOf(LabNetwork::HostAAddress6), hopLimit, sequence, sentAt), 0);
        std::optional<net::ProbeSocket::Received> received;
        pollfd wait{socket.fd(), POLLIN, 0};
        while (!received && ::poll(&wait, 1, 2000) > 0)
            received = socket.receive();
        return received.value_or(net::ProbeSocket::Received{});
    };
    // Hop limit 1 is reported by the router. The error quotes sequence 1 and the original
    // destination, which ties it to this probe.
    const auto expired = answer(1, 1);
    EXPECT_EQ(expired.match.kind, net::IcmpKind::Error);
    EXPECT_TRUE(expired.match.expiredInTransit());
    EXPECT_EQ(expired.match.sequence, 1);
    EXPECT_EQ(expired.match.offender, addressOf(LabNetwork::RouterAddress6));
    EXPECT_EQ(expired.match.destination, addressOf(LabNetwork::HostAAddress6));
    const auto reached = answer(2, 2);
    EXPECT_EQ(reached.match.kind, net::IcmpKind::EchoReply);
    EXPECT_EQ(reached.match.sequence, 2);
    EXPECT_EQ(reached.match.source, addressOf(LabNetwork::HostAAddress6));
    // 63 is host A's 64 less the router's one hop.
    EXPECT_EQ(reached.match.ttl, 63);
}

// The lambda gives each instantiation a readable name suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(EveryChannel, LabEcho,
                         ::testing::Values(Kind::Datagram, Kind::Raw, Kind::Helper),
                         [](const auto& param) {
                             return param.param == Kind::Raw      ? "Raw"
                                    : param.param == Kind::Helper ? "Helper"
                                                                  : "Datagram";
                         });

}  // namespace
}  // namespace sondrel::lab
