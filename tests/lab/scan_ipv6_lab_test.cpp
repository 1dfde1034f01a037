// The program's console scan of an IPv6 range on the scan lab's segment: the answering hosts
// with their names and the hardware addresses of the client's neighbour table, the deaf host
// in the table but not answering; over the datagram and the raw ICMPv6 socket.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "lab/lab_fixture.h"
#include "lab/program_folders.h"
#include "lab/scan_lab.h"

namespace sondrel::lab {
namespace {

enum class Path6 { Datagram, Raw };

class ScanIpv6Lab : public LabFixture<::testing::TestWithParam<Path6>, ScanLab> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(QStringLiteral(SONDREL_BINARY_DIR "/src/kestrune")).isExecutable())
            << "build the kestrune target";
        const QString range = GetParam() == Path6::Datagram ? "0 2147483647" : "1 0";
        ASSERT_TRUE(lab().setSysctl(ScanLab::Node::Client, "net.ipv4.ping_group_range", range));
    }
    ProgramFolders folders_;
};

// fd77:41::1 to fd77:41::1f: row i is fd77:41::<i + 1>.
TEST_P(ScanIpv6Lab, RangeListsAnsweringHostsWithNeighbourTableAddresses) {
    lab().flushNeighbours();
    const ScanLab::Result r =
        lab().run(ScanLab::Node::Client, ProgramFolders::program(),
                  {"--scan", "fd77:41::1-fd77:41::1f"}, folders_.environment(), 60000);
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 31 + 2) << r.out.toStdString() << r.err.toStdString();
    auto row = [&lines](int i) { return lines[i].split('\t'); };  // number ip ping host mac ttl
    for (int i = 0; i < 31; ++i) {
        ASSERT_EQ(row(i).size(), 6) << lines[i].toStdString();
        EXPECT_EQ(row(i)[1], QStringLiteral("fd77:41::%1").arg(i + 1, 0, 16));
    }
    EXPECT_EQ(row(1)[1], ScanLab::ClientAddress6);
    EXPECT_TRUE(row(1)[2].endsWith(" ms")) << lines[1].toStdString();
    EXPECT_EQ(row(1)[4], lab().interfaceMac(ScanLab::Node::Client));
    const struct {
        int row;
        const char* name;
        ScanLab::Node node;
    } answering[] = {{0x10 - 1, "alpha6", ScanLab::Node::Alpha},
                     {0x11 - 1, "", ScanLab::Node::Plain},
                     {0x12 - 1, "gamma6", ScanLab::Node::Gamma}};
    for (const auto& host : answering) {
        EXPECT_TRUE(row(host.row)[2].endsWith(" ms")) << lines[host.row].toStdString();
        EXPECT_EQ(row(host.row)[3], host.name);
        EXPECT_EQ(row(host.row)[4], lab().interfaceMac(host.node));  // no NetBIOS over IPv6
        EXPECT_EQ(row(host.row)[5], "64");
    }
    const int deaf = 0x13 - 1;
    EXPECT_EQ(row(deaf)[2], QStringLiteral("无效"));  // silent, yet in the table
    EXPECT_EQ(row(deaf)[4], lab().interfaceMac(ScanLab::Node::Deaf));
    for (int i : {0, 2, 3, 14, 19, 30}) {
        EXPECT_EQ(row(i)[2], QStringLiteral("无效")) << i;
        EXPECT_EQ(row(i)[4], "") << i;  // an incomplete entry gives no address
    }
    EXPECT_EQ(lines[31], QStringLiteral("总数：31  活动:4 / 非活动:27"));
    EXPECT_TRUE(lines[32].startsWith(QStringLiteral("扫描完成："))) << lines[32].toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Socket, ScanIpv6Lab, ::testing::Values(Path6::Datagram, Path6::Raw),
                         [](const ::testing::TestParamInfo<Path6>& param) {
                             return param.param == Path6::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace sondrel::lab
