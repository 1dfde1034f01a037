// The scan worker and the whole scan inside a lab segment: answering and silent hosts, names
// from the client's hosts file, a NetBIOS node-status responder, the address-resolution table
// and the own interface's address; over the datagram and the raw ICMP socket.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "lab/lab_fixture.h"
#include "lab/lab_nmbd.h"
#include "lab/scan_lab.h"
#include "scan/scan_report_socket.h"
#include "scan/worker/netbios_status.h"
#include "scan/worker/scan_report.h"
#include "support/program_sandbox.h"
#include "support/spin.h"

namespace sondrel::lab {
namespace {

const QString Worker = QStringLiteral(SONDREL_BINARY_DIR "/src/kestrune");
const QString Sondrel = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel");

enum class Path { Datagram, Raw };

// The scan number the tests give their workers; the report must carry it back.
constexpr quint32 WorkerScan = 3141592653u;

class ScanLabTest : public LabFixture<::testing::TestWithParam<Path>, ScanLab>,
                    protected testing::ProgramSandbox {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(Worker).isExecutable()) << "build the kestrune target";
        // Open: root's group may use ICMP datagram sockets; shut: only the raw socket is left.
        const QString range = GetParam() == Path::Datagram ? "0 2147483647" : "1 0";
        ASSERT_TRUE(lab().setSysctl(ScanLab::Node::Client, "net.ipv4.ping_group_range", range));
        useNamespace(lab().name(ScanLab::Node::Client));
    }
    // One worker for `address` at row `row`; its report as the window receives it.
    QString workerReport(const QString& address, int row) {
        ScanReportSocket socket;
        QString error;
        const QString folder = runtime.path() + "/sondrel";
        QDir().mkpath(folder);
        EXPECT_TRUE(socket.open(folder, "777", &error)) << error.toStdString();
        QString report;
        QObject::connect(&socket, &ScanReportSocket::reportReceived,
                         [&report](const ScanReport& received) {
                             if (received.scan == WorkerScan)
                                 report = received.text;
                         });
        QProcessEnvironment env = environment();
        env.insert(ScanReportDirectoryVariable, folder);
        const ScanLab::Result r = runProgram(
            Worker, {QStringLiteral("777,%1,%2,%3,,,,350").arg(address).arg(row).arg(WorkerScan)},
            10000, env);
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
        testing::spinUntil([&report] { return !report.isEmpty(); }, 2000);
        return report;
    }
    // The program's console scan of one address: its row's six fields.
    QStringList scannedRow(const char* address) {
        const ScanLab::Result r = runProgram(Sondrel, {"--scan", address}, 30000);
        EXPECT_TRUE(r.finished) << r.err.toStdString();
        return QString::fromUtf8(r.out).section('\n', 0, 0).split('\t');
    }
};

// The unit id of the node-status answer that `address` gives the client within a second.
std::optional<std::array<std::uint8_t, 6>> AskNodeStatus(const QString& client,
                                                         std::uint32_t address) {
    std::optional<std::array<std::uint8_t, 6>> unit;
    onThreadIn(client, [&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(137);
        to.sin_addr.s_addr = htonl(address);
        const std::vector<std::uint8_t> request = scan::BuildNodeStatusRequest(0x5D01);
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
        pollfd wait{fd, POLLIN, 0};
        std::uint8_t answer[1500];
        if (::poll(&wait, 1, 1000) > 0) {
            const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
            if (got > 0)
                unit = scan::ParseNodeStatusAnswer({answer, std::size_t(got)}, 0x5D01);
        }
        ::close(fd);
        return true;
    });
    return unit;
}

TEST_P(ScanLabTest, WorkerReportsAnswerNameAndNodeStatusAddress) {
    const QStringList alpha = workerReport(ScanLab::AlphaAddress, 12).split(',');
    ASSERT_EQ(alpha.size(), 5) << alpha.join(',').toStdString();
    EXPECT_EQ(alpha[0], "12");
    EXPECT_GE(alpha[1].toInt(), 0);
    EXPECT_EQ(alpha[2], "64");
    EXPECT_EQ(alpha[3], "alpha");
    EXPECT_EQ(alpha[4], ScanLab::AlphaNetBiosMac);
}

TEST_P(ScanLabTest, WorkerLeavesNameAndAddressEmptyWhereThereAreNone) {
    // No name: no node-status query, two empty fields.
    EXPECT_EQ(workerReport(ScanLab::PlainAddress, 3).section(',', 2), "64,,");
    // A name without NetBIOS service: the name and an empty last field.
    EXPECT_EQ(workerReport(ScanLab::GammaAddress, 4).section(',', 2), "64,gamma,");
    // Echo ignored, and nobody's address: two echoes without answer.
    EXPECT_EQ(workerReport(ScanLab::DeafAddress, 7), QStringLiteral("7,无效"));
    EXPECT_EQ(workerReport("10.77.41.77", 8), QStringLiteral("8,无效"));
}

// The program's console scan of .1 to .14: the rows, then the totals and the finish line.
TEST_P(ScanLabTest, WholeScanCompletesHardwareAddressesFromTheTableAndTheOwnInterface) {
    lab().flushNeighbours();
    const ScanLab::Result r = runProgram(Sondrel, {"--scan", "10.77.41.1-10.77.41.14"}, 30000);
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 16) << r.out.toStdString() << r.err.toStdString();
    auto row = [&lines](int i) { return lines[i].split('\t'); };  // number ip ping host mac ttl
    EXPECT_EQ(row(1)[1], ScanLab::ClientAddress);
    EXPECT_TRUE(row(1)[2].endsWith(" ms"));
    EXPECT_EQ(row(1)[4], lab().interfaceMac(ScanLab::Node::Client));  // from /sys
    EXPECT_EQ(row(9)[3], "alpha");
    EXPECT_EQ(row(9)[4], ScanLab::AlphaNetBiosMac);  // node status, not the table
    EXPECT_EQ(row(10)[3], "");
    EXPECT_EQ(row(10)[4], lab().interfaceMac(ScanLab::Node::Plain));
    EXPECT_EQ(row(11)[3], "gamma");
    EXPECT_EQ(row(11)[4], lab().interfaceMac(ScanLab::Node::Gamma));
    EXPECT_EQ(row(12)[2], QStringLiteral("无效"));  // silent, yet in the table
    EXPECT_EQ(row(12)[4], lab().interfaceMac(ScanLab::Node::Deaf));
    for (int i : {0, 2, 3, 13}) {
        EXPECT_EQ(row(i)[2], QStringLiteral("无效")) << i;
        EXPECT_EQ(row(i)[4], "") << i;  // an incomplete entry gives no address
    }
    EXPECT_EQ(lines[14], QStringLiteral("总数：14  活动:4 / 非活动:10"));
    EXPECT_TRUE(lines[15].startsWith(QStringLiteral("扫描完成："))) << lines[15].toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// Samba's nmbd (Debian's samba package) on a lab host answers the node-status query with an
// all-zero unit id: that names no adapter, so the report leaves the address empty and the
// client's neighbour table fills the row after the scan.
TEST_P(ScanLabTest, SambaNmbdGivesNoAdapterAddressSoTheNeighbourTableFillsTheRow) {
    if (LabNmbd::program().isEmpty())
        GTEST_SKIP() << LabNmbd::SkipReason;
    LabNmbd nmbd;
    QString error;
    ASSERT_TRUE(nmbd.start(lab().name(ScanLab::Node::Samba), "e0", "DELTA", error))
        << error.toStdString();
    std::optional<std::array<std::uint8_t, 6>> unit;
    const auto answered = [&] {
        unit = AskNodeStatus(lab().name(ScanLab::Node::Client), 0x0A4D2914);  // 10.77.41.20
        return unit.has_value();
    };
    ASSERT_TRUE(spinUntil(answered, 20000)) << "nmbd never answered\n" << nmbd.log().toStdString();
    // Debian 12's nmbd sends zeros; should a later one give an adapter, that is what counts.
    const QString expected = scan::NamesAnAdapter(*unit)
                                 ? QString::fromStdString(scan::FormatMacAddress(*unit))
                                 : QString();

    const QStringList report = workerReport(ScanLab::SambaAddress, 6).split(',');
    ASSERT_EQ(report.size(), 5) << report.join(',').toStdString();
    EXPECT_EQ(report[3], "delta");
    EXPECT_EQ(report[4], expected);
    const QStringList row = scannedRow(ScanLab::SambaAddress);
    ASSERT_EQ(row.size(), 6) << row.join('|').toStdString();
    EXPECT_EQ(row[3], "delta");
    EXPECT_EQ(row[4], expected.isEmpty() ? lab().interfaceMac(ScanLab::Node::Samba) : expected);
    nmbd.stop();
}

// A reverse name is whatever the name's owner put there; a comma in it must not shift the
// report's fields (the part after it would be taken for the hardware address).
TEST_P(ScanLabTest, ACommaInTheReverseNameStaysInsideTheNameField) {
    const QStringList report = workerReport(ScanLab::EvilAddress, 5).split(',');
    ASSERT_EQ(report.size(), 5) << report.join(',').toStdString();
    EXPECT_EQ(report[3], "evil_00-DE-AD-BE-EF-00");
    EXPECT_EQ(report[4], "");  // no NetBIOS service there
    const QStringList row = scannedRow(ScanLab::EvilAddress);
    ASSERT_EQ(row.size(), 6) << row.join('|').toStdString();
    EXPECT_EQ(row[3], "evil_00-DE-AD-BE-EF-00");
    EXPECT_EQ(row[4], lab().interfaceMac(ScanLab::Node::Evil));
}

// An IPv6 address over the ICMPv6 socket: the name from the hosts file and no node-status query
// (alpha answers one over IPv4, so a query would have put its adapter address in the report).
TEST_P(ScanLabTest, Ipv6WorkerReportsTheNameAndNoNodeStatusAddress) {
    const QStringList alpha = workerReport(ScanLab::AlphaAddress6, 15).split(',');
    ASSERT_EQ(alpha.size(), 5) << alpha.join(',').toStdString();
    EXPECT_EQ(alpha[0], "15");
    EXPECT_EQ(alpha[2], "64");
    EXPECT_EQ(alpha[3], "alpha6");
    EXPECT_EQ(alpha[4], "");
    EXPECT_EQ(workerReport(ScanLab::PlainAddress6, 16).section(',', 2), "64,,");
    EXPECT_EQ(workerReport(ScanLab::DeafAddress6, 18), QStringLiteral("18,无效"));
}

INSTANTIATE_TEST_SUITE_P(Socket, ScanLabTest, ::testing::Values(Path::Datagram, Path::Raw),
                         [](const ::testing::TestParamInfo<Path>& param) {
                             return param.param == Path::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace sondrel::lab
