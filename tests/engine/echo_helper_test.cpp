// The echo helper (sondrel-echo) as the ping test runs it: started from the build tree by root
// inside the test's own network namespace, and as an installed copy granted cap_net_raw for
// an ordinary user in a namespace of its own. What both families answer on loopback is tested
// for every channel in icmp_echo_loopback_test.cpp; here: time-outs and failed sends, what the
// helper process holds, forged requests, and the choice the echo layer makes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/echo_helper_link.h"
#include "engine/icmp_echo.h"
#include "engine/private_loopback.h"
#include "net/echo_helper_protocol.h"
#include "support/spin.h"

namespace sondrel {
namespace {

using Kind = IcmpEcho::SocketKind;
using testing::PrivateLoopback;
using testing::spinUntil;

// Built helper in the build tree; the folder is fixed at build time by SONDREL_BINARY_DIR.
const QString BuiltHelper = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel-echo");
const net::Address Loopback4 = net::Address::Ipv4(0x7f000001);
const net::Address Loopback6 = *net::Address::Parse("::1");
// These two behave as their comments say only inside Namespace(), which adds the neighbour entry
// and the route.
const net::Address Unanswered = *net::Address::Parse("10.77.0.9");   // out a link, unheard
const net::Address Unreachable = *net::Address::Parse("10.77.5.9");  // an unreachable route

// Empty when the file cannot be opened, as after the process has been collected.
QByteArray ProcFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value after "Name:", trimmed; "missing" when no line has that name, so a check against a
// real value fails visibly.
QByteArray StatusLine(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed();
    return "missing";
}

// A private namespace of these tests, with a link whose other end drops whatever goes to
// 10.77.0.9 (a hardware address nobody has) and an unreachable route; null without root or
// `ip`.
PrivateLoopback* Namespace() {
    // Built once: every later call gets the same namespace, or null again.
    static PrivateLoopback* const made = [] {
        PrivateLoopback* space = PrivateLoopback::make();
        if (!space || QStandardPaths::findExecutable("ip").isEmpty())
            return static_cast<PrivateLoopback*>(nullptr);
        int failed = 0;
        space->inside([&] {
            // Each ip command's exit code is added to failed, and any non-zero code makes the
            // whole namespace null.
            for (const char* command :
                 {"link add sink0 type veth peer name sink1", "addr add 10.77.0.1/24 dev sink0",
                  "link set sink0 up", "link set sink1 up",
                  "neigh add 10.77.0.9 lladdr 02:00:00:00:00:09 dev sink0 nud permanent",
                  "route add unreachable 10.77.5.0/24"})
                failed += QProcess::execute("ip", QString::fromLatin1(command).split(' '));
        });
        return failed == 0 ? space : nullptr;
    }();
    return made;
}

struct Outcome {
    std::vector<EchoReply> replies;
    // The sink keeps this, so the Outcome must stay where it is until its replies have come.
    EchoTransport::Done sink() {
        return [this](const EchoReply& reply) { replies.push_back(reply); };
    }
};

class EchoHelperChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests skip without the namespace; opening inside it puts the helper and its sockets
        // there.
        if (!Namespace())
            GTEST_SKIP() << "needs root and ip for a private network namespace";
        Namespace()->inside([&] { ASSERT_EQ(echo_.open(), QString()); });
        // Both families must go through the helper, not another socket kind.
        ASSERT_EQ(echo_.openKind(), Kind::Helper);
        ASSERT_EQ(echo_.openKind6(), Kind::Helper);
    }
    IcmpEcho echo_{Kind::Helper, BuiltHelper};
};

TEST_F(EchoHelperChannel, TimeOutsFailedSendsAndRefusedProbes) {
    struct Case {
        EchoRequest request;
        qint32 status;
    };
    // TTL 256, a mapped IPv4 address and a payload one past MaxProbeSize must each end as
    // GeneralFailure.
    const Case cases[] = {
        {{Loopback4, 32, 2000, 1}, EchoStatus::Success},  // a TTL of its own
        {{Unanswered, 32, 300, 0}, EchoStatus::TimedOut},
        {{Unreachable, 32, 2000, 0}, EchoStatus::HostUnreachable},
        {{Loopback4, 32, 2000, 256}, EchoStatus::GeneralFailure},
        {{*net::Address::Parse("::ffff:127.0.0.1"), 32, 2000, 0}, EchoStatus::GeneralFailure},
        {{Loopback6, MaxProbeSize + 1, 2000, 0}, EchoStatus::GeneralFailure},
    };
    // Sized before any send and never resized, so each sink's this stays valid.
    std::vector<Outcome> outcomes(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        echo_.send(cases[i].request, outcomes[i].sink());
    ASSERT_TRUE(spinUntil([&] { return echo_.inFlight() == 0; }));
    // A false condition always spins the full period, so a second reply to any case would arrive
    // before the counts are checked.
    spinUntil([] { return false; }, 30);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(outcomes[i].replies.size(), 1u) << i;
        EXPECT_EQ(outcomes[i].replies[0].status, cases[i].status) << i;
        EXPECT_EQ(outcomes[i].replies[0].address, cases[i].request.address) << i;
    }
    // Only the answered case has a measured round trip.
    EXPECT_GT(outcomes[0].replies[0].roundTripMicros, 0u);
}

TEST_F(EchoHelperChannel, HelperHoldsNothingOfOursAndEndsWithItsChannel) {
    const qint64 pid = echo_.helperProcessId();
    ASSERT_GT(pid, 0);
    const QByteArray status = ProcFile(pid, "status");
    // All four capability sets empty: the helper keeps no privilege after opening its sockets.
    for (const char* set : {"CapPrm", "CapEff", "CapAmb", "CapInh"})
        EXPECT_EQ(StatusLine(status, set), "0000000000000000") << set;
    // With NoNewPrivs set, an exec cannot give the helper privileges again.
    EXPECT_EQ(StatusLine(status, "NoNewPrivs"), "1");
    // An empty environ file shows the helper was started with no environment.
    EXPECT_EQ(ProcFile(pid, "environ"), QByteArray());
    // Its standard input and output, the channel, its two raw sockets; nothing of ours.
    const QStringList fds =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System);
    EXPECT_EQ(fds.size(), 6) << fds.join(' ').toStdString();
    // Standard input is /dev/null.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(pid)), "/dev/null");

    echo_.close();
    EXPECT_EQ(echo_.helperProcessId(), 0);
    // kill with signal 0 only checks for the process; ESRCH means it is gone and not even left as
    // a zombie.
    EXPECT_EQ(::kill(pid_t(pid), 0), -1);  // ended and collected
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(EchoHelperChannel, ProbesAfterTheHelperDiedFailAtOnce) {
    Outcome inFlight, after;
    // Still waiting for its 500 ms time-out when the helper is killed.
    echo_.send({Unanswered, 32, 500, 0}, inFlight.sink());
    ASSERT_EQ(::kill(pid_t(echo_.helperProcessId()), SIGKILL), 0);
    spinUntil([] { return false; }, 50);
    // Sent after the helper died: answered within 1000 with GeneralFailure instead of waiting out
    // its 5000 time-out.
    echo_.send({Loopback4, 32, 5000, 0}, after.sink());
    ASSERT_TRUE(spinUntil([&] { return !after.replies.empty(); }, 1000));
    EXPECT_EQ(after.replies[0].status, EchoStatus::GeneralFailure);
    ASSERT_TRUE(spinUntil([&] { return !inFlight.replies.empty(); }));
    // The earlier probe is not lost: it still ends, as TimedOut.
    EXPECT_EQ(inFlight.replies[0].status, EchoStatus::TimedOut);
}

// --- the helper's own channel, spoken to directly ------------------------------------------

// A raw socket that sees every ICMP (ICMPv6) message the namespace's loopback carries.
struct Watch {
    // Non-blocking, so requests() drains what is queued and returns at once.
    explicit Watch(int family)
        : fd(::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6))),
          ipv6(family == AF_INET6) {}
    ~Watch() { ::close(fd); }
    // Echo requests seen since the last call.
    int requests() const {
        int seen = 0;
        std::uint8_t packet[65536];
        for (ssize_t n; (n = ::recv(fd, packet, sizeof packet, 0)) > 0;) {
            // IPv4 raw sockets deliver the IP header, whose low nibble counts 4-byte words: 0x45
            // gives 5 × 4 = 20, the offset of the ICMP type; ICMPv6 sockets start at the ICMPv6
            // header.
            const std::size_t at = ipv6 ? 0 : std::size_t(packet[0] & 0x0f) * 4;
            // Short packets are skipped; types 8 and 128 are the echo requests of ICMP and ICMPv6.
            seen += std::size_t(n) > at && packet[at] == (ipv6 ? 128 : 8);
        }
        return seen;
    }
    int fd;
    bool ipv6;
};

// Events until `count` have come or two seconds have passed.
std::vector<net::EchoEvent> Events(EchoHelperLink& link, std::size_t count) {
    std::vector<net::EchoEvent> events;
    pollfd watched{link.fd(), POLLIN, 0};
    // Each wait lasts at most 2 s, and a read that reports the channel ended stops the loop.
    while (events.size() < count && ::poll(&watched, 1, 2000) > 0) {
        if (link.read(events) == EchoHelperLink::Read::Ended)
            break;
    }
    return events;
}

std::vector<std::uint8_t> RequestMessage(net::EchoHelperRequest request, int records = 1) {
    std::vector<std::uint8_t> message;
    // All records are copies of one request, concatenated in one buffer.
    for (int i = 0; i < records; ++i)
        net::AppendRequest(message, request);
    return message;
}

TEST(EchoHelperForgery, ForgedRequestsAreRefusedAndNothingIsSent) {
    if (!Namespace())
        GTEST_SKIP() << "needs root and ip for a private network namespace";
    Namespace()->inside([] {
        Watch watch4(AF_INET), watch6(AF_INET6);
        EchoHelperLink link;
        ASSERT_EQ(link.start(BuiltHelper), 0);
        net::EchoHelperRequest good{Loopback4, 32, 64, false, 41};
        // Copies the good request, applies one change and encodes it.
        auto with = [&](auto change) {
            net::EchoHelperRequest forged = good;
            change(forged);
            return RequestMessage(forged);
        };
        std::vector<std::uint8_t> otherFamily = RequestMessage(good);
        // Only byte 1 changes, to AF_PACKET; expected[0] for this message is Family.
        otherFamily[1] = AF_PACKET;
        const std::vector<std::vector<std::uint8_t>> forged = {
            otherFamily,
            with([](auto& r) { r.address = *net::Address::Parse("::ffff:127.0.0.1"); }),
            with([](auto& r) { r.payloadSize = 32001; }),
            with([](auto& r) { r.ttl = 0; }),
            with([](auto& r) { r.ttl = 256; }),
            {0xde, 0xad, 0xbe, 0xef, 2, 2, 0, 0, 0, 0, 0, 0, 0},  // garbage
            RequestMessage(good, 65),                             // one record too many
        };
        using R = net::EchoRefusal;
        // Paired by index with forged; the garbage bytes and the 65 records are both refused as
        // Length.
        const R expected[] = {R::Family, R::Address, R::PayloadSize, R::Ttl,
                              R::Ttl,    R::Length,  R::Length};
        for (const auto& message : forged)
            ASSERT_EQ(::send(link.fd(), message.data(), message.size(), 0),
                      ssize_t(message.size()));
        const std::vector<net::EchoEvent> refused = Events(link, forged.size());
        ASSERT_EQ(refused.size(), forged.size());
        for (std::size_t i = 0; i < forged.size(); ++i) {
            EXPECT_EQ(refused[i].kind, net::EchoRecordKind::Refused) << i;
            EXPECT_EQ(R(refused[i].error), expected[i]) << i;
        }
        // After a short wait the watches must have seen no echo request from any refused message.
        spinUntil([] { return false; }, 50);
        EXPECT_EQ(watch4.requests() + watch6.requests(), 0);

        // The same channel still serves good requests, and the watches see them.
        link.queue(good);
        link.queue({Loopback6, 100, 0, true, 42});
        // Queued requests go out only when flush() is called.
        ASSERT_TRUE(link.flush());
        std::vector<net::EchoEvent> replies = Events(link, 2);
        ASSERT_EQ(replies.size(), 2u);
        // Replies may come in either order; sorting by sequence, 41 then 42, puts the IPv4 one
        // first.
        std::sort(replies.begin(), replies.end(),
                  [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        EXPECT_EQ(replies[0].source, Loopback4);
        EXPECT_EQ(replies[1].source, Loopback6);
        EXPECT_EQ(replies[1].dataSize, 100);
        for (const net::EchoEvent& reply : replies) {
            EXPECT_EQ(reply.kind, net::EchoRecordKind::Reply);
            EXPECT_GT(reply.sentNs, 0);
            EXPECT_GE(reply.receivedNs, reply.sentNs);
            // Times are nanoseconds, so 20'000'000 is 20 ms on loopback.
            EXPECT_LT(reply.receivedNs - reply.sentNs, 20'000'000);
        }
        EXPECT_EQ(watch4.requests(), 1);
        EXPECT_EQ(watch6.requests(), 1);

        // An empty message ends the helper.
        const pid_t pid = link.pid();
        // A zero-length message is the end signal: no event follows and the link is no longer
        // alive.
        ASSERT_EQ(::send(link.fd(), "", 0, 0), 0);
        EXPECT_TRUE(Events(link, 1).empty());
        EXPECT_FALSE(link.alive());
        EXPECT_TRUE(
            spinUntil([&] { return StatusLine(ProcFile(pid, "status"), "State")[0] == 'Z'; }));
    });
}

// --- an ordinary user with the installed copy -----------------------------------------------

constexpr char CopyVariable[] = "SONDREL_ECHO_HELPER_COPY";

// Run as uid 65534 in a namespace of its own with ping_group_range "1 0", by the test below.
class AsUserWithInstalledCopy : public ::testing::Test {
    void TestBody() override {
        // Only uid 65534 with no effective capability, so the raw sockets can come only from the
        // installed copy's file capability.
        ASSERT_EQ(::getuid(), 65534u);
        ASSERT_EQ(StatusLine(ProcFile(::getpid(), "status"), "CapEff"), "0000000000000000");
        const QString prefix = qEnvironmentVariable(CopyVariable);
        // Auto must still pick the helper for both families.
        IcmpEcho echo(Kind::Auto, prefix + "/libexec/sondrel/sondrel-echo");
        ASSERT_EQ(echo.open(), QString());
        EXPECT_EQ(echo.openKind(), Kind::Helper);
        EXPECT_EQ(echo.openKind6(), Kind::Helper);
        Outcome four, six;
        echo.send({Loopback4, 32, 2000, 0}, four.sink());
        echo.send({Loopback6, 32, 2000, 0}, six.sink());
        ASSERT_TRUE(spinUntil([&] { return !four.replies.empty() && !six.replies.empty(); }));
        EXPECT_EQ(four.replies[0].status, EchoStatus::Success);
        EXPECT_EQ(six.replies[0].status, EchoStatus::Success);

        // A granted copy anywhere else refuses to run; nothing installed beside the test.
        const QString misplaced = prefix + "/bin/sondrel-echo";
        // The copy under bin also has cap_net_raw, but opening it fails with a message naming the
        // setcap command for that path.
        const QString refused = IcmpEcho(Kind::Auto, misplaced).open();
        EXPECT_TRUE(refused.contains("\"sudo setcap cap_net_raw+ep " + misplaced + '"'))
            << refused.toStdString();
        // The default helper path is the installed one, and the message puts the ping_group_range
        // advice before setcap.
        const QString missing = IcmpEcho().open();
        EXPECT_TRUE(missing.contains(IcmpEcho::installedHelperPath())) << missing.toStdString();
        EXPECT_LT(missing.indexOf("ping_group_range='65534 65534'"), missing.indexOf("setcap"));
    }
};

// The test exists only in the child, where CopyVariable is set, so an ordinary run never lists it.
[[maybe_unused]] const bool asUserRegistered = [] {
    if (!qEnvironmentVariableIsSet(CopyVariable))
        return false;
    ::testing::RegisterTest("EchoHelperAsUser", "InstalledCopy", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> ::testing::Test* { return new AsUserWithInstalledCopy; });
    return true;
}();

bool RunnableByOthers(const QString& path) {
    // Walks each ancestor up to but not including "/"; every folder needs execute for others, so
    // user nobody can reach the program.
    for (QString at = path; at != QLatin1String("/"); at = QFileInfo(at).absolutePath())
        if (!(QFileInfo(at).permissions() & QFile::ExeOther))
            return false;
    return true;
}

// Installs the helper into a root-owned prefix, grants it cap_net_raw, and runs the case above.
TEST(EchoHelperInstalled, OrdinaryUserPingsThroughTheGrantedCopyOnly) {
    const QString self = QCoreApplication::applicationFilePath();
    for (const char* tool : {"setcap", "setpriv", "unshare", "ip"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    if (::geteuid() != 0 || !RunnableByOthers(self))
        GTEST_SKIP() << "needs root, and a test program that user nobody can run";
    QTemporaryDir prefix(QStringLiteral("/tmp/sondrel-echo-XXXXXX"));
    ASSERT_TRUE(prefix.isValid());
    // Others get read and execute, so uid 65534 can enter the prefix.
    QFile::setPermissions(prefix.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
    for (const char* folder : {"/libexec/sondrel", "/bin"}) {
        const QString copy = prefix.path() + folder + "/sondrel-echo";
        ASSERT_TRUE(QDir().mkpath(prefix.path() + folder));
        ASSERT_TRUE(QFile::copy(BuiltHelper, copy));
        // Takes group and other write from everything under the prefix and gives all users read,
        // and execute where any is set.
        ASSERT_EQ(QProcess::execute("chmod", {"-R", "go-w,a+rX", prefix.path()}), 0);
        // Set after the copy and the chmod on each of the two copies.
        ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw+ep", copy}), 0);
    }
    QProcess child;
    // A fresh environment: PATH for the tools, HOME under the prefix, and CopyVariable to register
    // the child's test.
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("HOME", prefix.path());
    environment.insert(CopyVariable, prefix.path());
    child.setProcessEnvironment(environment);
    // unshare -n gives a network namespace of its own; the shell brings lo up, then execs the test
    // program ($0, self) as 65534 with its groups cleared, running only the registered test.
    child.start("unshare", {"-n", "sh", "-c",
                            "ip link set lo up && exec setpriv --reuid=65534 --regid=65534 "
                            "--clear-groups -- \"$0\" --gtest_filter=EchoHelperAsUser.*",
                            self});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out =
        QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The PASSED line is needed besides exit code 0, since a filter that matches nothing also
    // exits 0.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

}  // namespace
}  // namespace sondrel
