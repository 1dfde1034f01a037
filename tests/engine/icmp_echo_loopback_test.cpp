// The real echo layer and resolver on this machine's loopback (127.0.0.0/8 and ::1 only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <thread>

#include "common/system_resolver.h"
#include "engine/echo.h"
#include "engine/icmp_echo.h"
#include "engine/private_loopback.h"
#include "support/spin.h"
#include "targets/target_expansion.h"

namespace sondrel {
namespace {

using Kind = IcmpEcho::SocketKind;

const net::Address Loopback1 = net::Address::Ipv4(0x7f000001);
const net::Address Loopback6 = *net::Address::Parse("::1");

using testing::spinUntil;

using testing::PrivateLoopback;

// Reads the whole file and collapses its runs of whitespace into single spaces. The result is an
// empty string when the file cannot be opened, so a skip message still prints.
QString readProc(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).simplified()
                                          : QString();
}

// --- address conversion and status texts -----------------------------------------------

TEST(EchoAddressText, ConvertsShortFormsAndRefusesTheRest) {
    // A short form lets its last part fill the remaining bytes: "127.1" gives 127<<24 | 1 =
    // 0x7f000001, and "192.168.1" gives 0xc0a80000 | 1 = 0xc0a80001.
    EXPECT_EQ(InetAddr(QStringLiteral("127.1")), std::optional<quint32>(0x7f000001));
    EXPECT_EQ(InetAddr(QStringLiteral("192.168.1")), std::optional<quint32>(0xc0a80001));
    EXPECT_EQ(InetAddr(QStringLiteral("10.201.2.10")), std::optional<quint32>(0x0ac9020a));
    // The all-ones address is refused even though its text is well formed, just like malformed
    // text, an out-of-range part or an empty string.
    EXPECT_FALSE(InetAddr(QStringLiteral("255.255.255.255")));
    EXPECT_FALSE(InetAddr(QStringLiteral("abc")));
    EXPECT_FALSE(InetAddr(QStringLiteral("1.2.3.256")));
    EXPECT_FALSE(InetAddr(QString()));
}

// Codes 11004 and 11005 share one text. Codes with no entry of their own, such as 11024 and 1, all
// fall to one common fallback text.
TEST(EchoAddressText, StatusTextsFollowTheTable) {
    EXPECT_EQ(EchoStatusText(0), QStringLiteral("ip 成功"));
    EXPECT_EQ(EchoStatusText(11010), QStringLiteral("请求超时。"));
    EXPECT_EQ(EchoStatusText(11004), EchoStatusText(11005));
    EXPECT_EQ(EchoStatusText(11005), QStringLiteral("ip 目标端口不可访问"));
    EXPECT_EQ(EchoStatusText(-1), QStringLiteral("inet_addr： IP 格式不正确"));
    EXPECT_EQ(EchoStatusText(11024), QStringLiteral("返回未知信息"));
    EXPECT_EQ(EchoStatusText(1), QStringLiteral("返回未知信息"));
}

// The first argument is the ICMP type and the second its code: type 3 is destination unreachable,
// 11 is time exceeded, 12 is parameter problem and 4 is source quench. Code 13 of type 3 shares
// HostUnreachable with code 1.
TEST(IcmpErrorMapping, UnreachableCodesTimeExceededAndTheRest) {
    EXPECT_EQ(IcmpErrorStatus(3, 0), EchoStatus::NetUnreachable);
    EXPECT_EQ(IcmpErrorStatus(3, 1), EchoStatus::HostUnreachable);
    EXPECT_EQ(IcmpErrorStatus(3, 2), EchoStatus::ProtocolUnreachable);
    EXPECT_EQ(IcmpErrorStatus(3, 3), EchoStatus::PortUnreachable);
    EXPECT_EQ(IcmpErrorStatus(3, 4), EchoStatus::PacketTooBig);
    EXPECT_EQ(IcmpErrorStatus(3, 13), EchoStatus::HostUnreachable);  // administratively filtered
    EXPECT_EQ(IcmpErrorStatus(11, 0), EchoStatus::TtlExpiredTransit);
    EXPECT_EQ(IcmpErrorStatus(11, 1), EchoStatus::TtlExpiredReassembly);
    EXPECT_EQ(IcmpErrorStatus(12, 0), EchoStatus::ParameterProblem);
    EXPECT_EQ(IcmpErrorStatus(4, 0), EchoStatus::SourceQuench);
}

// The sysctl first, then the right for the helper alone; never for the program itself.
TEST(IcmpEchoPrivilege, MessageNamesEveryWayToGrantTheRight) {
    // The helper path is found relative to the running binary's directory and then cleaned, so no
    // ".." remains in the path the message names.
    const QString helper = IcmpEcho::installedHelperPath();
    EXPECT_TRUE(helper.endsWith(QStringLiteral("/libexec/sondrel/sondrel-echo")))
        << helper.toStdString();
    EXPECT_EQ(helper, QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../libexec/sondrel/sondrel-echo")));
    // As these calls use it, the second argument is the datagram socket's error and the third the
    // raw socket's. With both set, the sysctl hint must come before the quoted setcap hint for the
    // helper. The message must not name the test binary and must stay on one line.
    const QString both = IcmpEcho::noPrivilegeMessage(Kind::Auto, EACCES, EPERM);
    const qsizetype sysctl =
        both.indexOf(QStringLiteral("sudo sysctl -w net.ipv4.ping_group_range"));
    const qsizetype setcap =
        both.indexOf(QStringLiteral("\"sudo setcap cap_net_raw+ep ") + helper + '"');
    EXPECT_GE(sysctl, 0) << both.toStdString();
    EXPECT_GT(setcap, sysctl) << both.toStdString();
    EXPECT_FALSE(both.contains(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(both.contains(QLatin1Char('\n')));
    // An explicit helper path replaces the installed one inside the quoted setcap command. With
    // only the raw error set there is no sysctl hint, and with only the datagram error set there
    // is no setcap hint.
    EXPECT_TRUE(IcmpEcho::noPrivilegeMessage(Kind::Helper, 0, EPERM, QStringLiteral("/opt/e"))
                    .contains(QStringLiteral("\"sudo setcap cap_net_raw+ep /opt/e\"")));
    EXPECT_FALSE(IcmpEcho::noPrivilegeMessage(Kind::Raw, 0, EPERM)
                     .contains(QStringLiteral("ping_group_range")));
    EXPECT_FALSE(
        IcmpEcho::noPrivilegeMessage(Kind::Datagram, EACCES, 0).contains(QStringLiteral("setcap")));
}

// --- the echo layer on loopback, both socket kinds ---------------------------------------

struct Outcome {
    // Holds every reply delivered to the sink in arrival order, so a count above one shows a
    // duplicate delivery.
    std::vector<EchoReply> replies;
    // The callback captures this, so the Outcome must stay at its address until its reply arrives.
    // The vector in the mixed-batch test is sized once, before any sink is taken.
    EchoTransport::Done sink() {
        return [this](const EchoReply& reply) { replies.push_back(reply); };
    }
};

// This is the helper from the build tree, fixed at compile time, not the installed path that
// installedHelperPath() reports.
const QString BuiltHelper = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel-echo");

class LoopbackEcho : public ::testing::TestWithParam<Kind> {
  protected:
    // Opens a transport of the kind under test, in a private namespace when the datagram
    // socket is not allowed here but we are root. The helper, built here, always runs in the
    // private namespace. Skips when neither is possible.
    std::unique_ptr<IcmpEcho> openEcho() {
        // The helper kind is only tried inside the private namespace, and any open error there
        // also fails the test rather than only skipping it.
        if (GetParam() == Kind::Helper) {
            if (!PrivateLoopback::get())
                return nullptr;
            auto echo = std::make_unique<IcmpEcho>(Kind::Helper, BuiltHelper);
            QString error;
            PrivateLoopback::get()->inside([&] { error = echo->open(); });
            EXPECT_EQ(error, QString());
            return error.isEmpty() ? std::move(echo) : nullptr;
        }
        auto echo = std::make_unique<IcmpEcho>(GetParam());
        // The current namespace is tried first, which is enough when the group is allowed datagram
        // sockets or the process may use raw sockets.
        if (echo->open().isEmpty())
            return echo;
        // Only the datagram kind gets a second try inside the private namespace. A raw kind that
        // failed here returns null and is skipped.
        if (GetParam() == Kind::Datagram && PrivateLoopback::get()) {
            QString error;
            PrivateLoopback::get()->inside([&] { error = echo->open(); });
            if (error.isEmpty())
                return echo;
        }
        return nullptr;
    }
    void SetUp() override {
        echo_ = openEcho();
        if (echo_)
            return;
        // The skip text depends on the kind, and for datagram sockets it shows the effective group
        // and the current ping_group_range so the cause can be read from the log.
        if (GetParam() == Kind::Helper)
            GTEST_SKIP() << "the echo helper runs in a private network namespace: needs root";
        if (GetParam() == Kind::Raw)
            GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
        GTEST_SKIP() << "ICMP datagram sockets are not allowed for group " << getegid()
                     << " (net.ipv4.ping_group_range = "
                     << readProc("/proc/sys/net/ipv4/ping_group_range").toStdString()
                     << ") and we are not root";
    }
    // Left null when SetUp skips, so a test body only runs with an open transport.
    std::unique_ptr<IcmpEcho> echo_;
};

TEST_P(LoopbackEcho, EchoesEveryPayloadSizeExactly) {
    EXPECT_EQ(echo_->openKind(), GetParam());
    for (int size : {1, 32, 1472, 32000}) {
        Outcome out;
        echo_->send({Loopback1, size, 2000}, out.sink());
        ASSERT_TRUE(spinUntil([&] { return !out.replies.empty(); })) << "size " << size;
        const EchoReply& reply = out.replies.front();
        EXPECT_EQ(reply.status, EchoStatus::Success) << "size " << size;
        EXPECT_EQ(reply.dataSize, size);
        EXPECT_EQ(reply.address, Loopback1);
        EXPECT_EQ(reply.ttl, 64);
        EXPECT_LT(reply.roundTripTime, 20u);
    }
    EXPECT_EQ(echo_->inFlight(), 0);
}

TEST_P(LoopbackEcho, ProbesInFlightTogetherEachGetTheirOwnReply) {
    Outcome a, b, c;
    echo_->send({net::Address::Ipv4(0x7f000001), 11, 2000}, a.sink());
    echo_->send({net::Address::Ipv4(0x7f000002), 22, 2000}, b.sink());
    echo_->send({net::Address::Ipv4(0x7f000003), 33, 2000}, c.sink());
    // Delivery is always from the event loop, never from inside send().
    EXPECT_TRUE(a.replies.empty() && b.replies.empty() && c.replies.empty());
    EXPECT_EQ(echo_->inFlight(), 3);
    ASSERT_TRUE(spinUntil([&] { return echo_->inFlight() == 0; }));
    // The predicate never holds, so this only lets the event loop run for the given span, to catch
    // any second delivery.
    spinUntil([] { return false; }, 30);  // nothing arrives twice
    ASSERT_EQ(a.replies.size(), 1u);
    ASSERT_EQ(b.replies.size(), 1u);
    ASSERT_EQ(c.replies.size(), 1u);
    EXPECT_EQ(a.replies[0].address, net::Address::Ipv4(0x7f000001));
    EXPECT_EQ(b.replies[0].address, net::Address::Ipv4(0x7f000002));
    EXPECT_EQ(c.replies[0].address, net::Address::Ipv4(0x7f000003));
    EXPECT_EQ(a.replies[0].dataSize, 11);
    EXPECT_EQ(b.replies[0].dataSize, 22);
    EXPECT_EQ(c.replies[0].dataSize, 33);
}

// A second transport of the same kind must get its own identifiers for both families. Its 20
// probes interleave with ours, and the sizes 100 and 200 tell whose reply reached which sink.
TEST_P(LoopbackEcho, TwoTransportsNeverTakeEachOthersReplies) {
    std::unique_ptr<IcmpEcho> other = openEcho();
    ASSERT_TRUE(other);
    EXPECT_NE(other->identifier(), echo_->identifier());
    EXPECT_NE(other->identifier6(), echo_->identifier6());
    for (const net::Address& target : {Loopback1, Loopback6}) {
        SCOPED_TRACE(target.text());
        Outcome mine, theirs;
        for (int i = 0; i < 20; ++i) {
            echo_->send({target, 100, 2000}, mine.sink());
            other->send({target, 200, 2000}, theirs.sink());
        }
        // The 40 replies are counted together, so a reply that went to the wrong transport still
        // ends the wait, and the per-sink counts below expose it.
        ASSERT_TRUE(spinUntil([&] { return mine.replies.size() + theirs.replies.size() == 40; }));
        spinUntil([] { return false; }, 30);
        ASSERT_EQ(mine.replies.size(), 20u);
        ASSERT_EQ(theirs.replies.size(), 20u);
        for (const EchoReply& reply : mine.replies)
            EXPECT_EQ(reply.dataSize, 100);
        for (const EchoReply& reply : theirs.replies)
            EXPECT_EQ(reply.dataSize, 200);
    }
}

// The IPv6 side must open with the same kind and no recorded error, and the hop limit of ::1
// replies is reported in the ttl field as 64.
TEST_P(LoopbackEcho, Ipv6LoopbackEchoesEveryPayloadSizeWithItsHopLimit) {
    EXPECT_EQ(echo_->openKind6(), GetParam());
    EXPECT_EQ(echo_->ipv6OpenError(), 0);
    for (int size : {1, 32, 1452, 32000}) {
        Outcome out;
        echo_->send({Loopback6, size, 2000}, out.sink());
        ASSERT_TRUE(spinUntil([&] { return !out.replies.empty(); })) << "size " << size;
        const EchoReply& reply = out.replies.front();
        EXPECT_EQ(reply.status, EchoStatus::Success) << "size " << size;
        EXPECT_EQ(reply.dataSize, size);
        EXPECT_EQ(reply.address, Loopback6);
        EXPECT_EQ(reply.ttl, 64);
        EXPECT_LT(reply.roundTripTime, 20u);
    }
    EXPECT_EQ(echo_->inFlight(), 0);
}

// One group holding ::1 and 127.0.0.x: probes of both families in flight together, each
// matched to its own sender and size; a time-out of one family spoils nothing of the other.
TEST_P(LoopbackEcho, MixedBatchOfBothFamiliesKeepsEachOutcome) {
    const net::Address targets[] = {Loopback6, Loopback1, net::Address::Ipv4(0x7f000002)};
    std::vector<Outcome> outcomes(30);
    for (int i = 0; i < 30; ++i)
        echo_->send({targets[i % 3], 10 + i, 2000}, outcomes[i].sink());
    Outcome late;
    // A ::1 probe with no time to wait is added to the 30 so that an IPv6 time-out happens while
    // the other probes are still pending; 31 probes are then in flight.
    echo_->send({Loopback6, 32, 0}, late.sink());
    EXPECT_EQ(echo_->inFlight(), 31);
    ASSERT_TRUE(spinUntil([&] { return echo_->inFlight() == 0; }));
    spinUntil([] { return false; }, 30);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(outcomes[i].replies.size(), 1u) << i;
        const EchoReply& reply = outcomes[i].replies[0];
        EXPECT_EQ(reply.status, EchoStatus::Success) << i;
        EXPECT_EQ(reply.address, targets[i % 3]) << i;
        EXPECT_EQ(reply.dataSize, 10 + i) << i;
    }
    ASSERT_EQ(late.replies.size(), 1u);
    EXPECT_EQ(late.replies[0].status, EchoStatus::TimedOut);
}

TEST_P(LoopbackEcho, LateAnswerIsATimeOutAndCountsOnce) {
    // With no time at all to wait, even loopback is too slow; the reply that still arrives
    // must not produce a second outcome.
    Outcome out;
    // A wait of 0 makes the reply late however fast it comes. The following pause checks that the
    // late reply is dropped, not delivered as a second outcome.
    echo_->send({Loopback1, 32, 0}, out.sink());
    ASSERT_TRUE(spinUntil([&] { return !out.replies.empty(); }));
    spinUntil([] { return false; }, 50);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].status, EchoStatus::TimedOut);
    EXPECT_EQ(echo_->inFlight(), 0);
}

// Close turns the pending probe into a time-out and makes later sends fail. Neither outcome comes
// from inside close() or send(), and openKind() returns to Auto once closed.
TEST_P(LoopbackEcho, CloseEndsProbesInFlightAndRefusesNewOnes) {
    Outcome inFlight, afterClose;
    echo_->send({Loopback1, 32, 2000}, inFlight.sink());
    echo_->close();
    echo_->send({Loopback1, 32, 2000}, afterClose.sink());
    EXPECT_TRUE(inFlight.replies.empty());
    ASSERT_TRUE(
        spinUntil([&] { return !inFlight.replies.empty() && !afterClose.replies.empty(); }));
    EXPECT_EQ(inFlight.replies[0].status, EchoStatus::TimedOut);
    EXPECT_EQ(afterClose.replies[0].status, EchoStatus::GeneralFailure);
    EXPECT_EQ(echo_->openKind(), Kind::Auto);
}

TEST_P(LoopbackEcho, OversizedPayloadFailsWithoutSending) {
    Outcome out;
    // One byte over MaxProbeSize is refused before anything is sent, and the failure still comes
    // through the event loop rather than from inside send().
    echo_->send({Loopback1, MaxProbeSize + 1, 2000}, out.sink());
    EXPECT_TRUE(out.replies.empty());
    ASSERT_TRUE(spinUntil([&] { return !out.replies.empty(); }));
    EXPECT_EQ(out.replies[0].status, EchoStatus::GeneralFailure);
}

// More probes than there are sequence numbers, one after another as a ping test sends them.
TEST_P(LoopbackEcho, SequenceNumbersWrapAroundWithoutLoss) {
    // 70000 probes are more than the 65536 values of the 16-bit ICMP sequence field, so the
    // counter must wrap at least once.
    constexpr int Total = 70000;
    int answered = 0;
    int sent = 0;
    // Each reply's callback sends the next probe, so only one is in flight at a time. The lambda
    // captures next by reference, so every copy handed to send() calls back into the same
    // counters.
    EchoTransport::Done next = [&](const EchoReply& reply) {
        if (reply.status == EchoStatus::Success && reply.dataSize == 8)
            ++answered;
        if (sent < Total) {
            ++sent;
            echo_->send({Loopback1, 8, 1000}, next);
        }
    };
    // The first send is counted here because only replies trigger the later ones. sent reaches
    // Total exactly when the last probe has gone out.
    ++sent;
    echo_->send({Loopback1, 8, 1000}, next);
    // The wait is given 60000 because 70000 round trips run one after another.
    ASSERT_TRUE(spinUntil([&] { return echo_->inFlight() == 0 && sent == Total; }, 60000));
    EXPECT_EQ(answered, Total);
}

// --- a kernel that refuses IPv6 sockets --------------------------------------------------

// From here on every socket(AF_INET6, ...) of this process fails with EAFNOSUPPORT, as on a
// kernel built without IPv6. For a child process only: it cannot be undone.
bool refuseIpv6Sockets() {
    // Load the syscall number; if it is not socket, jump 3 ahead to ALLOW. Otherwise load the
    // first argument, the address family; if it is not AF_INET6, skip 1 to ALLOW, else return the
    // errno EAFNOSUPPORT.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{std::uint16_t(std::size(code)), code};
    // PR_SET_NO_NEW_PRIVS comes first because the kernel refuses a seccomp filter from a process
    // without CAP_SYS_ADMIN unless it is set. The && keeps the filter from being tried when the
    // first call fails.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Run by the test below in a child process of its own.
TEST(IcmpEchoWithoutIpv6, DISABLED_Child) {
    // The DISABLED_ prefix keeps this test out of normal runs; only the parent below starts it,
    // passing --gtest_also_run_disabled_tests.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for the raw socket on the machine's loopback";
    ASSERT_TRUE(refuseIpv6Sockets());
    IcmpEcho echo(Kind::Auto);
    ASSERT_EQ(echo.open(), QString());
    // With IPv6 sockets refused, the IPv4 open still succeeds, no IPv6 kind is recorded, and the
    // socket error is kept for later reports.
    EXPECT_EQ(echo.openKind6(), Kind::Auto);
    EXPECT_EQ(echo.ipv6OpenError(), EAFNOSUPPORT);
    Outcome six, four;
    echo.send({Loopback6, 32, 2000}, six.sink());
    echo.send({Loopback1, 32, 2000}, four.sink());
    EXPECT_TRUE(six.replies.empty());  // from the event loop, never inside send()
    ASSERT_TRUE(spinUntil([&] { return !six.replies.empty() && !four.replies.empty(); }));
    // The refused family turns into NetUnreachable carrying the target's address, while the IPv4
    // probe sent right after it still succeeds.
    EXPECT_EQ(six.replies[0].status, EchoStatus::NetUnreachable);
    EXPECT_EQ(six.replies[0].address, Loopback6);
    EXPECT_EQ(four.replies[0].status, EchoStatus::Success);
}

// Without IPv6 in the kernel IPv4 works as ever and every IPv6 probe ends with 11002.
TEST(IcmpEchoWithoutIpv6, Ipv4WorksAndIpv6ProbesAreNetUnreachable) {
    // The same test binary is started again, filtered to the child test alone, so the irreversible
    // filter only ever lands in that child; the parent waits at most 30000 ms.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IcmpEchoWithoutIpv6.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // A skip in the child is seen from gtest's summary line and passed on as a skip here, with the
    // child's text after its first "Skipped".
    if (out.contains(QStringLiteral("[  SKIPPED ] 1 test")))
        GTEST_SKIP() << "the child skipped: "
                     << out.section(QStringLiteral("Skipped"), 1).toStdString();
    // Both a zero exit code and the passed summary are required.
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// Each kind gets a readable suffix in the test names; any value other than Raw or Helper is named
// Datagram.
INSTANTIATE_TEST_SUITE_P(EveryChannel, LoopbackEcho,
                         ::testing::Values(Kind::Datagram, Kind::Raw, Kind::Helper),
                         [](const auto& param) {
                             return param.param == Kind::Raw      ? "Raw"
                                    : param.param == Kind::Helper ? "Helper"
                                                                  : "Datagram";
                         });

// --- name resolution -------------------------------------------------------------------

// True when getaddrinfo talks to nothing but /etc/hosts and the DNS servers of resolv.conf
// (no caching daemon that would ask from outside our namespace).
bool resolverStaysInNamespace() {
    // A missing nsswitch.conf counts as leaving the namespace.
    QFile file(QStringLiteral("/etc/nsswitch.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Every hosts: line is checked. Any source other than files or dns, including a bracketed
    // action such as [NOTFOUND=return], fails the check, and mid(6) skips the six characters of
    // "hosts:".
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).simplified();
        if (!line.startsWith(QStringLiteral("hosts:")))
            continue;
        for (const QString& source : line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (source != QStringLiteral("files") && source != QStringLiteral("dns"))
                return false;
        }
    }
    // Even with only files and dns listed, a running nscd or systemd-resolved socket fails the
    // check.
    return !QFile::exists(QStringLiteral("/run/nscd/socket")) &&
           !QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve"));
}

TEST(SystemResolverLoopback, LocalhostAndNumericTexts) {
    SystemResolver resolver;
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("10.201.7.8")),
              QStringLiteral("10.201.7.8"));
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("127.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(resolver.hostNameToAddress(QString()), QString());
}

// The callback must not run inside resolveMany(); it must run later on the calling thread. The
// repeated "localhost" collapses into one entry, leaving 2.
TEST(SystemResolverLoopback, ResolveManyAnswersLaterOnTheCallersThread) {
    SystemResolver resolver;
    std::optional<Resolver::Resolved> result;
    Qt::HANDLE thread = nullptr;
    resolver.resolveMany(
        {QStringLiteral("localhost"), QStringLiteral("127.0.0.9"), QStringLiteral("localhost")},
        [&](Resolver::Resolved r) {
            result = r;
            thread = QThread::currentThreadId();
        });
    EXPECT_FALSE(result);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_EQ(result->size(), 2);
    EXPECT_EQ(result->value(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(result->value(QStringLiteral("127.0.0.9")), QStringLiteral("127.0.0.9"));

    // An empty list still gets its callback, later and with an empty result.
    std::optional<Resolver::Resolved> none;
    resolver.resolveMany({}, [&](Resolver::Resolved r) { none = r; });
    EXPECT_FALSE(none);
    ASSERT_TRUE(spinUntil([&] { return none.has_value(); }));
    EXPECT_TRUE(none->isEmpty());
}

// Inside the private namespace no packet can leave the machine, so asking for a name that
// does not exist is safe there; the namespace has loopback only, so no local address either.
TEST(SystemResolverLoopback, UnknownNameAndNoInterfaceGiveEmptyTexts) {
    if (!PrivateLoopback::get())
        GTEST_SKIP() << "needs root for a private network namespace";
    if (!resolverStaysInNamespace())
        GTEST_SKIP() << "the host resolver uses a daemon that could ask the network for us";
    SystemResolver resolver;
    // The "not asked" values remain if inside() never runs the lambda, so the expectations of
    // empty texts below would then fail.
    QString unknown = QStringLiteral("not asked");
    QString local = QStringLiteral("not asked");
    PrivateLoopback::get()->inside([&] {
        unknown = resolver.hostNameToAddress(QStringLiteral("no-such-host.invalid"));
        local = resolver.localHostAddress();
    });
    EXPECT_EQ(unknown, QString());
    EXPECT_EQ(local, QString());
}

}  // namespace
}  // namespace sondrel
