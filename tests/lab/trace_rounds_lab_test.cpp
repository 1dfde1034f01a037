// Repeated console traces (`sondrel --trace … --rounds N`) through the lab's chain of two
// routers, against mtr's report of the same path (`mtr -n -r -c 20 --json`).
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
using Node = TracertLab::Node;

struct Hop {
    QString address;  // empty: none answered (mtr's "???")
    double loss = -1, avgMs = -1;
    QJsonArray addresses;
};

class TraceRoundsLab : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(Sondrel).isExecutable());
        if (QStandardPaths::findExecutable("mtr").isEmpty() ||
            QStandardPaths::findExecutable("nft").isEmpty())
            GTEST_SKIP() << "needs mtr (Debian's mtr-tiny) and nft";
        sandbox.useNamespace(lab().name(Node::Client));
    }
    // Starts `rounds` rounds of sondrel to `target` in `program`.
    void start(QProcess& program, const QString& target, int rounds) {
        ASSERT_TRUE(sandbox.start(
            program,
            {"--json", "--trace", target + ";10;;1000;0", "--rounds", QString::number(rounds)},
            Sondrel));
    }
    // Its hop objects once it has ended; `rounds` again to check the probes sent.
    static QList<Hop> hops(QProcess& program, int rounds) {
        EXPECT_TRUE(program.waitForFinished(120000) && program.exitCode() == 0);
        QList<Hop> traced;
        for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("type") != "hop")
                continue;
            EXPECT_EQ(o.value("hop").toInt(), traced.size() + 1);
            EXPECT_EQ(o.value("sent").toInt(), 3 * rounds);
            traced.append({o.value("address").toString(), o.value("loss_percent").toDouble(),
                           o.value("avg_ms").toDouble(-1), o.value("addresses").toArray()});
        }
        return traced;
    }
    QList<Hop> traceRounds(const QString& target, int rounds) {
        QProcess program;
        start(program, target, rounds);
        return hops(program, rounds);
    }
    QList<Hop> mtrReport(const QString& target) {
        const QString home = sandbox.data.path();
        const TracertLab::Result mtr = lab().runInClient(
            {"env", "HOME=" + home, "XDG_DATA_HOME=" + home, "XDG_CONFIG_HOME=" + home,
             "XDG_RUNTIME_DIR=" + sandbox.runtime.path(), "mtr", "-n", "-r", "-c", "20", "-i",
             "0.2", "--json", target});
        EXPECT_TRUE(mtr.finished && mtr.exitCode == 0) << mtr.err.toStdString();
        QList<Hop> reference;
        const QJsonObject report =
            QJsonDocument::fromJson(mtr.out).object().value("report").toObject();
        for (const QJsonValue& hub : report.value("hubs").toArray()) {
            const QString host = hub.toObject().value("host").toString();
            reference.append({host == "???" ? QString() : host,
                              hub.toObject().value("Loss%").toDouble(),
                              hub.toObject().value("Avg").toDouble(-1),
                              {}});
        }
        return reference;
    }
    void inNode(Node node, const QStringList& command) {
        QProcess process;
        process.start("ip", QStringList{"netns", "exec", lab().name(node)} + command);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    testing::ProgramSandbox sandbox;
};

// A host behind core that answers after 20 ms (a TUN responder in core, for the prefix core
// has no route for otherwise): the hop addresses of mtr, the target without loss and its
// average within 1 ms of mtr's.
TEST_F(TraceRoundsLab, HopAddressesAndTheDelayedHostAsMtrMeasuresThem) {
    DelayResponder slow(lab().name(Node::Core), {"10.77.39.0/24"}, {"10.77.39.5=20"});
    ASSERT_TRUE(slow.ok()) << slow.error().toStdString();
    const QList<Hop> traced = traceRounds("10.77.39.5", 5), reference = mtrReport("10.77.39.5");
    ASSERT_EQ(traced.size(), 3);
    ASSERT_EQ(reference.size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(traced[i].address, reference[i].address) << "hop " << i + 1;
    EXPECT_EQ(traced[1].address, TracertLab::CoreAddress);
    EXPECT_EQ(traced[2].loss, 0);
    EXPECT_EQ(reference[2].loss, 0);
    EXPECT_GE(traced[2].avgMs, 20);
    EXPECT_NEAR(traced[2].avgMs, reference[2].avgMs, 1.0);
}

// gate sends no time-exceeded at all, core about half of them: 100 % and partial loss in both
// tools, the target still without loss.
TEST_F(TraceRoundsLab, SilentAndHalfAnsweringRoutersAsMtrSeesThem) {
    const QString drop = QStringLiteral(
        "add table inet sdtrounds; add chain inet sdtrounds out { type filter hook output "
        "priority 0; }; add rule inet sdtrounds out icmp type time-exceeded %1 drop");
    inNode(Node::Gate, {"nft", drop.arg(QString())});
    inNode(Node::Core, {"nft", drop.arg("numgen random mod 2 == 0")});
    const QString target = TracertLab::FarAddress;
    const QList<Hop> traced = traceRounds(target, 10), reference = mtrReport(target);
    for (Node node : {Node::Gate, Node::Core})
        inNode(node, {"nft", "delete table inet sdtrounds"});
    ASSERT_EQ(traced.size(), 3);
    ASSERT_EQ(reference.size(), 3);
    for (const QList<Hop>& hops : {traced, reference}) {
        EXPECT_TRUE(hops[0].address.isEmpty());
        EXPECT_EQ(hops[0].loss, 100);
        EXPECT_EQ(hops[1].address, TracertLab::CoreAddress);
        EXPECT_TRUE(hops[1].loss >= 20 && hops[1].loss <= 80) << hops[1].loss;
        EXPECT_EQ(hops[2].address, target);
        EXPECT_EQ(hops[2].loss, 0);
    }
}

// core's answers take another source address after the second of six rounds (its route back
// to the client moves to a new preferred source): hop 2 lists both.
TEST_F(TraceRoundsLab, ARouteMovedBetweenRoundsListsBothAddresses) {
    QProcess program;
    start(program, TracertLab::FarAddress, 6);
    QByteArray out;
    while (out.count("全部完成") < 2 && program.waitForReadyRead(20000))
        out = program.peek(1 << 20);
    const QStringList route{"ip", "route", "change", "10.77.31.0/24", "via", "10.77.32.1"};
    inNode(Node::Core, {"ip", "addr", "add", "10.77.32.3/24", "dev", "r1"});
    inNode(Node::Core, route + QStringList{"src", "10.77.32.3"});
    const QList<Hop> traced = hops(program, 6);
    inNode(Node::Core, route);
    inNode(Node::Core, {"ip", "addr", "del", "10.77.32.3/24", "dev", "r1"});
    ASSERT_EQ(traced.size(), 3);
    const QJsonArray& seen = traced[1].addresses;
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(QSet<QString>({seen[0].toString(), seen[1].toString()}),
              QSet<QString>({TracertLab::CoreAddress, "10.77.32.3"}));
}

}  // namespace
}  // namespace sondrel::lab
