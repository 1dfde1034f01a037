/*
 * Checks that SystemScanServices ties a ScanRun to this machine. runCommand streams a real
 * command's output, and each address helper is set. The test then points XDG_RUNTIME_DIR at a
 * temporary folder, opens the run's report socket there, and starts a scan whose worker is handed
 * that folder through its environment. Acting as the worker, it sends a report datagram to the
 * socket and waits for the report to fill the row.
 */
#include "scan/scan_services.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "common/resolver.h"
#include "net/scan_report_protocol.h"
#include "scan/scan_report_socket.h"
#include "support/fake_clock.h"
#include "support/fake_process_runner.h"
#include "support/recording_prompts.h"
#include "support/spin.h"

namespace sondrel {
namespace {

// Both look-ups answer with an empty string, so the services get no host name or local address
// from this resolver.
class NoNames final : public Resolver {
  public:
    QString hostNameToAddress(const QString&) override { return {}; }
    QString localHostAddress() override { return {}; }
};

// The scan on this machine's services: the finish's commands run for real, and a worker's
// datagram to the scan's own socket, in the folder its workers are told, fills its row.
TEST(SystemScanServices, RunCommandsAndTakeReportsThroughTheScansOwnSocket) {
    testing::FakeClock clock;
    testing::FakeProcessRunner processes{clock};
    testing::RecordingPrompts prompts;
    NoNames resolver;
    RunState state;
    const ScanRun::Services services = SystemScanServices({processes, clock, prompts, resolver});
    QStringList chunks;
    // The callback gets echo's output and then an empty chunk last, as the expectation below
    // requires.
    services.runCommand("echo hi", [&chunks](const QString& chunk) { chunks << chunk; });
    EXPECT_EQ(chunks, QStringList({"hi\n", ""}));
    EXPECT_TRUE(services.localAddress && services.interfaceOfAddress && services.ipv6Neighbours &&
                services.ownIpv6Addresses);

    // The runtime folder of this test alone.
    QTemporaryDir data, runtime;
    // Whether the variable existed is saved separately from its value, so the restore below can
    // unset it rather than leave it set to an empty string.
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ScanRun run(services, state, "/data/Kestrune2008112.exe", "4242", QString());
    QString error;
    const bool opened = run.openReportSocket(data.path(), &error);
    // The environment is restored before the ASSERT, because a failing ASSERT returns at once and
    // would leave the variable pointing at a folder that is deleted when the test ends.
    hadRuntime ? qputenv("XDG_RUNTIME_DIR", savedRuntime) : qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(opened) << error.toStdString();
    const QString folder = runtime.path() + "/sondrel";
    // The socket file is named from the endpoint "4242" given to the ScanRun constructor.
    EXPECT_EQ(run.reportSocket().path(), folder + "/scan-4242.sock");
    ASSERT_EQ(run.StartScan(TargetRequest(), "Cr,10.0.0.1,10.0.0.2"), StartResult::Starting);
    // The fake clock has to advance before the starting scan launches its processes, and two
    // starts are then recorded.
    clock.advance(20);
    ASSERT_EQ(processes.starts().size(), 2u);
    EXPECT_EQ(processes.starts()[1].options.extraEnvironment.value("SONDREL_SCAN_REPORT_DIR"),
              folder);

    // The report text holds row 1, 3 ms, TTL 64, and empty name and hardware-address fields. The
    // scan number marks it as belonging to this run.
    const std::vector<std::uint8_t> datagram = net::EncodeScanReport("1,3,64,,", run.scanNumber());
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::strcpy(to.sun_path, QFile::encodeName(run.reportSocket().path()).constData());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GT(::sendto(fd, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              0);
    ::close(fd);
    // The datagram is taken asynchronously, so the test polls until row 1's PingResult holds the
    // report's second field, "3".
    EXPECT_TRUE(testing::spinUntil([&run] { return run.ScanResults()[1].PingResult == "3"; }));
    EXPECT_EQ(run.activeCount(), 1);
}

}  // namespace
}  // namespace sondrel
