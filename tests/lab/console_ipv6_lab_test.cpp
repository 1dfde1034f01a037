// Ping tests to IPv6 targets through the program's console mode, run inside the lab's client:
// hop limits, silent and unreachable addresses and a packet too big, once over the ICMPv6
// datagram socket and once over the raw socket (datagram sockets shut in the client).
#include <QRegularExpression>
#include <memory>

#include "lab/lab_fixture.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

enum class Path { Datagram, Raw };

const QString Stamp = QStringLiteral(R"(\d\d/\d\d \d\d:\d\d:\d\d)");

class ConsoleIpv6Lab : public LabFixture<::testing::TestWithParam<Path>>,
                       protected testing::ProgramSandbox {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useNamespace(lab().name(LabNetwork::Node::Client));
        if (GetParam() == Path::Raw) {
            shut_ = lab().shutDatagramSockets();
            ASSERT_TRUE(shut_->ok());
        }
    }
    void TearDown() override { shut_.reset(); }

    LabNetwork::Result console(const QString& arguments) {
        return runProgram(program(), {"--console", arguments}, 30000);
    }
    static QStringList lines(const QByteArray& out) {
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }
    // The probe fields of each run log line (address, size, time, hop limit, status).
    QStringList logProbes() const {
        QStringList out;
        const QList<QByteArray> all = file("Quibbet_DB3.txt").split('\n');
        for (qsizetype i = 1; i < all.size(); ++i)
            if (!all[i].isEmpty())
                out << QString::fromLatin1(all[i]).section(',', 6);
        return out;
    }
    // A run of one probe that gets no reply: its line ends in `text`, the log holds `status`.
    void expectFailedProbe(const QString& address, const QString& parameters, const QString& text,
                           int status) {
        const auto r = console(address + parameters);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        const QStringList out = lines(r.out);
        ASSERT_EQ(out.size(), 1 + 1 + 8) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(out[1].endsWith(QStringLiteral("   回覆 ") + address + "  " + text))
            << out[1].toStdString();
        EXPECT_EQ(logProbes(), QStringList{QStringLiteral("%1,%2,-1,0,%3\r")
                                               .arg(address)
                                               .arg(parameters.section(';', 2, 2))
                                               .arg(status)});
    }

    std::unique_ptr<SysctlOverride> shut_;
};

TEST_P(ConsoleIpv6Lab, HostsReplyWithTheirHopLimitLessTheRouter) {
    const auto r = console(QStringLiteral("fd77:2::10;100 毫秒;32  字节;1000 毫秒;1;2"));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 1 + 2 + 8) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(out[0], QStringLiteral("侦测测试32 字节数据:            1  IP "));
    const QRegularExpression reply("^[12]\\. " + Stamp +
                                   QStringLiteral("   回覆 fd77:2::10  bytes=32  "
                                                  "时间(<1|=\\d+)ms  TTL=63  ok$"));
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(reply.match(out[i]).hasMatch()) << out[i].toStdString();
    EXPECT_EQ(out.mid(3, 4),
              QStringList({QStringLiteral("发送\t2"), QStringLiteral("收到\t2"),
                           QStringLiteral("丢失\t0"), QStringLiteral("丢失率\t0.00 %")}));
    EXPECT_EQ(out.last(), QStringLiteral("平均 TTL\t63"));
    for (const QString& probe : logProbes())
        EXPECT_TRUE(QRegularExpression(R"(^fd77:2::10,32,\d+,63,0\r$)").match(probe).hasMatch())
            << probe.toStdString();
}

// A typed literal in any spelling is shown and logged in its one canonical form.
TEST_P(ConsoleIpv6Lab, TypedAddressIsShownInCanonicalForm) {
    const auto r = console(QStringLiteral("FD77:0003:0:0:0:0:0:0010;100;64;1000;1;1"));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 1 + 1 + 8) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(out[1].contains(QStringLiteral("   回覆 fd77:3::10  bytes=64  时间")))
        << out[1].toStdString();
    EXPECT_TRUE(out[1].endsWith(QStringLiteral("ms  TTL=127  ok"))) << out[1].toStdString();
    EXPECT_EQ(out.last(), QStringLiteral("平均 TTL\t127"));
    ASSERT_EQ(logProbes().size(), 1);
    EXPECT_TRUE(logProbes()[0].startsWith("fd77:3::10,64,")) << logProbes()[0].toStdString();
}

// hostb6 has only an IPv6 address; dualhome lists host A's IPv6 address first, yet a name
// with an IPv4 address goes on resolving to it.
TEST_P(ConsoleIpv6Lab, NamesWithoutIpv4AddressResolveToIpv6) {
    const auto r = console(QStringLiteral("hostb6;100;32;1000;1;1"));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(lines(r.out).value(1).contains(QStringLiteral("   回覆 fd77:3::10  bytes=32  ")))
        << r.out.toStdString();
    EXPECT_EQ(file("Quibbet_DB4.txt"), "hostb6 / fd77:3::10,\r\n");

    const auto dual = console(QStringLiteral("dualhome;100;32;1000;1;1"));
    ASSERT_TRUE(dual.finished);
    EXPECT_EQ(dual.exitCode, 0) << dual.err.toStdString();
    EXPECT_TRUE(
        lines(dual.out).value(1).contains(QStringLiteral("   回覆 10.77.12.10  bytes=32  ")))
        << dual.out.toStdString();
    EXPECT_EQ(file("Quibbet_DB4.txt"), "dualhome / 10.77.12.10,\r\n");
}

// The router gives up resolving the address after 3 x 300 ms: a shorter time-out ends first.
TEST_P(ConsoleIpv6Lab, SilentAddressTimesOut) {
    const QString silent = lab().freshSilentAddress6();
    const auto r = console(silent + QStringLiteral(";100;32;300;2;1"));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 1 + 2 + 8) << r.out.toStdString() << r.err.toStdString();
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(out[i].endsWith(QStringLiteral("   回覆 ") + silent +
                                    QStringLiteral("  bytes=32  请求超时。")))
            << out[i].toStdString();
    EXPECT_EQ(out.mid(3, 4),
              QStringList({QStringLiteral("发送\t2"), QStringLiteral("收到\t0"),
                           QStringLiteral("丢失\t2"), QStringLiteral("丢失率\t100.00 %")}));
    EXPECT_EQ(logProbes(), QStringList({silent + ",32,-1,0,11010\r", silent + ",32,-1,0,11010\r"}));
}

TEST_P(ConsoleIpv6Lab, UnreachableAddressesAreReportedPerProbe) {
    expectFailedProbe(LabNetwork::UnroutedAddress6, QStringLiteral(";100;32;1000;1;1"),
                      QStringLiteral("bytes=32  目标 ip 网无法访问"), 11002);
    // Waited for, the silent address gets the router's "address unreachable".
    expectFailedProbe(lab().freshSilentAddress6(), QStringLiteral(";100;32;3000;1;1"),
                      QStringLiteral("bytes=32  ip 目标主机无法访问"), 11003);
}

// Host B's link carries IPv6 at 1280 bytes: the router returns a bigger probe as too big.
TEST_P(ConsoleIpv6Lab, ProbeBiggerThanTheLinkIsTooBig) {
    lab().forgetPathMtu();
    expectFailedProbe(LabNetwork::HostBAddress6, QStringLiteral(";100;1400;2000;1;1"),
                      QStringLiteral("bytes=1400  ip 数据包 too_big"), 11009);
    lab().forgetPathMtu();
    // What fits the link's MTU (1280 less 48 bytes of headers) passes.
    const auto fits = console(QString(LabNetwork::HostBAddress6) + ";100;1232;2000;1;1");
    ASSERT_TRUE(fits.finished);
    EXPECT_EQ(fits.exitCode, 0) << fits.out.toStdString() << fits.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Socket, ConsoleIpv6Lab, ::testing::Values(Path::Datagram, Path::Raw),
                         [](const ::testing::TestParamInfo<Path>& param) {
                             return param.param == Path::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace sondrel::lab
