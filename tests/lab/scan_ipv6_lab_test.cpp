// The program's console scan of an IPv6 range on the scan lab's segment: the answering hosts
// with their names and the hardware addresses of the client's neighbour table, the deaf host
// in the table but not answering; over the datagram and the raw ICMPv6 socket.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>

#include "lab/lab_fixture.h"
#include "lab/scan_lab.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

enum class Path6 { Datagram, Raw };

class ScanIpv6Lab : public LabFixture<::testing::TestWithParam<Path6>, ScanLab>,
                    protected testing::ProgramSandbox {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(QStringLiteral(SONDREL_BINARY_DIR "/src/kestrune")).isExecutable())
            << "build the kestrune target";
        const QString range = GetParam() == Path6::Datagram ? "0 2147483647" : "1 0";
        ASSERT_TRUE(lab().setSysctl(ScanLab::Node::Client, "net.ipv4.ping_group_range", range));
        useNamespace(lab().name(ScanLab::Node::Client));
    }
};

// fd77:41::1 to fd77:41::1f: row i is fd77:41::<i + 1>.
TEST_P(ScanIpv6Lab, RangeListsAnsweringHostsWithNeighbourTableAddresses) {
    lab().flushNeighbours();
    const ScanLab::Result r = runProgram(program(), {"--scan", "fd77:41::1-fd77:41::1f"}, 60000);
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

// The reference tools inside the lab client: `fping -6` finds the same answering addresses as
// the scan, and `ip -6 neigh` afterwards holds the hardware addresses the scan shows.
TEST_P(ScanIpv6Lab, AgreesWithFpingAndTheNeighbourTable) {
    lab().flushNeighbours();
    QStringList addresses;
    for (int i = 1; i <= 0x1f; ++i)
        addresses << QStringLiteral("fd77:41::%1").arg(i, 0, 16);
    const ScanLab::Result fping = lab().run(
        ScanLab::Node::Client, "fping", QStringList{"-6", "-a", "-r", "1", "-t", "500"} + addresses,
        environment(), 30000);
    ASSERT_TRUE(fping.finished) << fping.err.toStdString();
    QStringList alive = QString::fromUtf8(fping.out).split('\n', Qt::SkipEmptyParts);
    alive.sort();
    EXPECT_EQ(alive, QStringList({"fd77:41::10", "fd77:41::11", "fd77:41::12", "fd77:41::2"}));

    const ScanLab::Result r = runProgram(program(), {"--scan", "fd77:41::1-fd77:41::1f"}, 60000);
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    QStringList answered;
    QMap<QString, QString> shownMacs;
    for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList row = line.split('\t');
        if (row.size() != 6)
            continue;
        if (row[2].endsWith(" ms"))
            answered << row[1];
        if (!row[4].isEmpty() && row[1] != ScanLab::ClientAddress6)
            shownMacs.insert(row[1], row[4]);
    }
    answered.sort();
    EXPECT_EQ(answered, alive);

    const ScanLab::Result neigh = lab().run(
        ScanLab::Node::Client, "ip", {"-6", "neigh", "show", "dev", "br0"}, environment(), 10000);
    ASSERT_TRUE(neigh.finished);
    QMap<QString, QString> tableMacs;  // "ADDR lladdr MAC STATE"
    for (const QString& line : QString::fromUtf8(neigh.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.simplified().split(' ');
        if (words.size() >= 3 && words[1] == "lladdr" && words[0].startsWith("fd77:41::"))
            tableMacs.insert(words[0], words[2].toUpper().replace(':', '-'));
    }
    EXPECT_EQ(shownMacs, tableMacs) << neigh.out.toStdString();
    EXPECT_TRUE(tableMacs.contains(ScanLab::DeafAddress6));
}

INSTANTIATE_TEST_SUITE_P(Socket, ScanIpv6Lab, ::testing::Values(Path6::Datagram, Path6::Raw),
                         [](const ::testing::TestParamInfo<Path6>& param) {
                             return param.param == Path6::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace sondrel::lab
