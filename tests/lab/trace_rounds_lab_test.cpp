// Repeated console traces (`sondrel --trace … --rounds N`) through the lab's chain of two
// routers, against mtr's report of the same path: the same hop addresses, the target without
// loss in both.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include "lab/delay_responder.h"
#include "lab/lab_fixture.h"
#include "lab/tracert_lab.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

const QString Sondrel = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel");

class TraceRoundsLab : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(Sondrel).isExecutable());
        if (QStandardPaths::findExecutable(QStringLiteral("mtr")).isEmpty())
            GTEST_SKIP() << "no mtr here (Debian's mtr-tiny)";
        sandbox.useNamespace(lab().name(TracertLab::Node::Client));
    }
    testing::ProgramSandbox sandbox;
};

struct Hop {
    QString address;  // empty: none answered (mtr's "???")
    double loss = -1;
    double avgMs = -1;
};

class TraceRoundsLabRun : public TraceRoundsLab {
  protected:
    // The hop objects of `rounds` rounds of sondrel to `target`.
    QList<Hop> traceRounds(const QString& target, int rounds) {
        const testing::ProgramOutcome ours = sandbox.runProgram(
            Sondrel,
            {"--json", "--trace", target + ";10;;1000;0", "--rounds", QString::number(rounds)},
            120000);
        EXPECT_TRUE(ours.finished && ours.exitCode == 0) << ours.err.toStdString();
        QList<Hop> traced;
        for (const QByteArray& line : ours.out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type") != "hop")
                continue;
            EXPECT_EQ(object.value("hop").toInt(), traced.size() + 1);
            EXPECT_EQ(object.value("sent").toInt(), 3 * rounds);
            traced.append({object.value("address").toString(),
                           object.value("loss_percent").toDouble(),
                           object.value("avg_ms").toDouble(-1)});
        }
        return traced;
    }
    // The hubs of `mtr -n -r -c 20 --json` to `target`.
    QList<Hop> mtrReport(const QString& target) {
        const TracertLab::Result mtr = lab().runInClient(
            {"env", "HOME=" + sandbox.data.path(), "XDG_DATA_HOME=" + sandbox.data.path(),
             "XDG_CONFIG_HOME=" + sandbox.data.path(), "XDG_RUNTIME_DIR=" + sandbox.runtime.path(),
             "mtr", "-n", "-r", "-c", "20", "-i", "0.2", "--json", target});
        EXPECT_TRUE(mtr.finished && mtr.exitCode == 0) << mtr.err.toStdString();
        QList<Hop> reference;
        const QJsonArray hubs = QJsonDocument::fromJson(mtr.out)
                                    .object()
                                    .value("report")
                                    .toObject()
                                    .value("hubs")
                                    .toArray();
        for (const QJsonValue& hub : hubs) {
            const QString host = hub.toObject().value("host").toString();
            reference.append({host == "???" ? QString() : host,
                              hub.toObject().value("Loss%").toDouble(),
                              hub.toObject().value("Avg").toDouble(-1)});
        }
        return reference;
    }
    // Runs nft in a router of the lab.
    void nft(TracertLab::Node node, const QString& commands) { inNode(node, {"nft", commands}); }
    void inNode(TracertLab::Node node, const QStringList& command) {
        QProcess process;
        process.start("ip", QStringList{"netns", "exec", lab().name(node)} + command);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(TraceRoundsLabRun, HopAddressesAndLossAgreeWithMtr) {
    const QString target = QString::fromLatin1(TracertLab::FarAddress);
    const QList<Hop> traced = traceRounds(target, 5);
    const QList<Hop> reference = mtrReport(target);
    ASSERT_EQ(traced.size(), 3);
    ASSERT_EQ(reference.size(), traced.size());
    for (qsizetype i = 0; i < traced.size(); ++i)
        EXPECT_EQ(traced[i].address, reference[i].address) << "hop " << i + 1;
    EXPECT_EQ(traced.last().address, target);
    EXPECT_EQ(traced.last().loss, 0);
    EXPECT_EQ(reference.last().loss, 0);
}

// gate sends no time-exceeded at all, core about half of them: 100 % and partial loss in both
// tools, the target still without loss.
TEST_F(TraceRoundsLabRun, SilentAndHalfAnsweringRoutersAsMtrSeesThem) {
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
        GTEST_SKIP() << "no nft here";
    const QString table = QStringLiteral("sdtrounds");
    const QString drop = QStringLiteral(
        "add table inet %1; add chain inet %1 out { type filter hook output priority 0; }; "
        "add rule inet %1 out icmp type time-exceeded %2 drop");
    nft(TracertLab::Node::Gate, drop.arg(table, QString()));
    nft(TracertLab::Node::Core, drop.arg(table, "numgen random mod 2 == 0"));
    const QString target = QString::fromLatin1(TracertLab::FarAddress);
    const QList<Hop> traced = traceRounds(target, 10);
    const QList<Hop> reference = mtrReport(target);
    nft(TracertLab::Node::Gate, "delete table inet " + table);
    nft(TracertLab::Node::Core, "delete table inet " + table);
    ASSERT_EQ(traced.size(), 3);
    ASSERT_EQ(reference.size(), 3);
    for (const QList<Hop>& hops : {traced, reference}) {
        EXPECT_TRUE(hops[0].address.isEmpty());
        EXPECT_EQ(hops[0].loss, 100);
        EXPECT_EQ(hops[1].address, QString::fromLatin1(TracertLab::CoreAddress));
        EXPECT_GE(hops[1].loss, 20);
        EXPECT_LE(hops[1].loss, 80);
        EXPECT_EQ(hops[2].address, target);
        EXPECT_EQ(hops[2].loss, 0);
    }
}

}  // namespace
}  // namespace sondrel::lab

namespace sondrel::lab {
namespace {

// core's answers take another source address after the third of six rounds (its route back to
// the client moves to a new preferred source): hop 2 lists both.
TEST_F(TraceRoundsLabRun, ARouteMovedBetweenRoundsListsBothAddresses) {
    QProcess program;
    ASSERT_TRUE(sandbox.start(
        program,
        {"--json", "--trace", QString::fromLatin1(TracertLab::FarAddress) + ";10;;1000;0",
         "--rounds", "6"},
        Sondrel));
    QByteArray out;
    while (out.count("全部完成") < 2 && program.waitForReadyRead(20000))
        out += program.readAllStandardOutput();
    inNode(TracertLab::Node::Core, {"ip", "addr", "add", "10.77.32.3/24", "dev", "r1"});
    inNode(TracertLab::Node::Core,
           {"ip", "route", "change", "10.77.31.0/24", "via", "10.77.32.1", "src", "10.77.32.3"});
    ASSERT_TRUE(program.waitForFinished(60000));
    inNode(TracertLab::Node::Core, {"ip", "route", "change", "10.77.31.0/24", "via", "10.77.32.1"});
    inNode(TracertLab::Node::Core, {"ip", "addr", "del", "10.77.32.3/24", "dev", "r1"});
    out += program.readAllStandardOutput();
    ASSERT_EQ(program.exitCode(), 0);
    QJsonArray addresses;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value("type") == "hop" && object.value("hop") == 2)
            addresses = object.value("addresses").toArray();
    }
    // Two or three rounds (the move may fall into the third) of each.
    ASSERT_EQ(addresses.size(), 2) << out.toStdString();
    EXPECT_EQ(QSet<QString>({addresses[0].toString(), addresses[1].toString()}),
              QSet<QString>({TracertLab::CoreAddress, "10.77.32.3"}));
}

// A host behind core that answers after 20 ms (a TUN responder in core, for the prefix core has
// no route for otherwise): the averages of both tools within 1 ms of each other.
TEST_F(TraceRoundsLabRun, TheDelayedHopsAverageAsMtrMeasuresIt) {
    DelayResponder slow(lab().name(TracertLab::Node::Core), {"10.77.39.0/24"}, {"10.77.39.5=20"});
    ASSERT_TRUE(slow.ok()) << slow.error().toStdString();
    const QList<Hop> traced = traceRounds(QStringLiteral("10.77.39.5"), 5);
    const QList<Hop> reference = mtrReport(QStringLiteral("10.77.39.5"));
    ASSERT_EQ(traced.size(), 3);
    ASSERT_EQ(reference.size(), 3);
    EXPECT_EQ(traced[2].address, reference[2].address);
    EXPECT_GE(traced[2].avgMs, 20);
    EXPECT_NEAR(traced[2].avgMs, reference[2].avgMs, 1.0);
}

}  // namespace
}  // namespace sondrel::lab
