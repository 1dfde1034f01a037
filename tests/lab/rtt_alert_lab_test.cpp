#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>

#include "lab/delay_responder.h"
#include "lab/lab_fixture.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

// Behind the lab's router: one target whose delay the test moves, one that is always quick.
const QString Moving = QStringLiteral("10.77.9.5");
const QString Quick = QStringLiteral("10.77.9.6");
// Raised at a mean of 20 ms over three replies, cleared at 16 ms or less. The delays keep far
// from both edges: a loaded machine adds to a round trip, never takes from it.
const QString Rule = QStringLiteral("rtt:20ms/3");
constexpr double RaiseMs = 20, ClearMs = 16;

// The JSON lines of a console run that is still going, read as they come.
class LiveRun {
  public:
    explicit LiveRun(QProcess& process) : process_(process) {}

    // Reads until `ready` holds of the lines so far or `ms` pass; returns `ready`.
    bool waitFor(const std::function<bool()>& ready, int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!ready() && clock.elapsed() < ms) {
            process_.waitForReadyRead(100);
            while (process_.canReadLine())
                lines.append(QJsonDocument::fromJson(process_.readLine()).object());
        }
        return ready();
    }
    int count(const QString& type, const QString& target) const {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QJsonObject& o) {
            return o["type"].toString() == type && o["target"].toString() == target;
        }));
    }
    // Reads `more` further replies of `target`.
    bool awaitReplies(const QString& target, int more) {
        const int want = count(QStringLiteral("reply"), target) + more;
        return waitFor([&] { return count(QStringLiteral("reply"), target) >= want; });
    }

    QList<QJsonObject> lines;

  private:
    QProcess& process_;
};

class RttAlertLab : public LabFixture<>, protected testing::ProgramSandbox {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        responder_ = std::make_unique<DelayResponder>(lab().name(LabNetwork::Node::Router),
                                                      QStringList{"10.77.9.0/24"},
                                                      QStringList{Moving + "=0.3", Quick + "=0.3"});
        ASSERT_TRUE(responder_->ok()) << responder_->error().toStdString();
        writeList({"Amoving," + Moving, "Aquick," + Quick});
        useNamespace(lab().name(LabNetwork::Node::Client));
        QFile hook(hookPath());
        ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
        hook.write("#!/bin/sh\nenv | grep '^SONDREL_' | sort > " + data.path().toUtf8() +
                   "/hook.$$\n");
        hook.close();
        hook.setPermissions(hook.permissions() | QFile::ExeOwner);
    }
    QString hookPath() const { return data.filePath(QStringLiteral("hook")); }

    // What each hook run saw, as "EVENT=… RULE=… …" in the order of the variables' names.
    QSet<QString> hookRuns() const {
        QSet<QString> runs;
        for (const QString& name : QDir(data.path()).entryList({"hook.*"})) {
            QFile f(data.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                runs << QString::fromUtf8(f.readAll())
                            .trimmed()
                            .replace("SONDREL_", "")
                            .replace('\n', ' ');
        }
        return runs;
    }

    std::unique_ptr<DelayResponder> responder_;
};

double valueOf(const QJsonObject& o) {
    return o["value"].toDouble();
}

// The moving target's delay goes 0.3 ms, 40 ms, 17 ms (between the two thresholds), 0.3 ms:
// one raise at 40 ms, no clear at 17 ms, one clear at 0.3 ms. Each event follows the reply
// that caused it, carries the mean of the last three replies, and its hook saw what the JSON
// line says.
TEST_F(RttAlertLab, SlowRepliesRaiseOnceAndClearOnlyBelowTheLowerThreshold) {
    QProcess program;
    ASSERT_TRUE(start(program, {"--console", "/0//1/;100;32;1000;Continually;1", "--json",
                                "--alert", Rule, "--on-alert", hookPath()}));
    LiveRun run(program);
    const auto events = [&] { return run.count(QStringLiteral("alert"), Moving); };
    EXPECT_TRUE(run.awaitReplies(Moving, 8));
    EXPECT_EQ(events(), 0) << "at 0.3 ms";
    ASSERT_TRUE(responder_->setDelays({Moving + "=40"}));
    EXPECT_TRUE(run.waitFor([&] { return events() >= 1; }));
    ASSERT_TRUE(responder_->setDelays({Moving + "=17"}));
    EXPECT_TRUE(run.awaitReplies(Moving, 10));
    EXPECT_EQ(events(), 1) << "at 17 ms";
    ASSERT_TRUE(responder_->setDelays({Moving + "=0.3"}));
    EXPECT_TRUE(run.waitFor([&] { return events() >= 2; }));
    EXPECT_TRUE(run.awaitReplies(Moving, 8));
    ::kill(program.processId(), SIGINT);
    EXPECT_TRUE(program.waitForFinished(10000));
    run.waitFor([] { return false; }, 200);

    QList<double> rtts;  // the moving target's replies so far, in ms
    QStringList seen;
    QSet<QString> fromJson;
    const auto lastMean = [&rtts] {
        return rtts.size() < 3 ? 0 : (rtts.end()[-1] + rtts.end()[-2] + rtts.end()[-3]) / 3;
    };
    bool between = false;  // a mean between the thresholds while raised
    for (qsizetype i = 0; i < run.lines.size(); ++i) {
        const QJsonObject& o = run.lines[i];
        const QString type = o["type"].toString();
        if (type == "reply" && o["target"].toString() == Moving) {
            rtts.append(o["rtt_us"].toDouble() / 1000);
            between = between || (seen.size() == 1 && lastMean() > ClearMs && lastMean() < RaiseMs);
        }
        if (type != "alert")
            continue;
        seen << o["event"].toString() + " " + o["rule"].toString() + " " + o["target"].toString() +
                    " " + o["title"].toString();
        ASSERT_GE(rtts.size(), 3);
        EXPECT_EQ(run.lines[i - 1]["target"].toString(), Moving)
            << "after the reply that caused it";
        if (seen.size() == 1)
            EXPECT_GE(valueOf(o), RaiseMs);
        else
            EXPECT_LE(valueOf(o), ClearMs);
        EXPECT_NEAR(valueOf(o), lastMean(), 0.0005);
        fromJson << QStringLiteral("EVENT=%1 RULE=%2 TARGET=%3 TIME=%4 TITLE=%5 VALUE=%6")
                        .arg(o["event"].toString(), o["rule"].toString(), o["target"].toString(),
                             o["time"].toString(), o["title"].toString(),
                             QString::number(valueOf(o), 'g', QLocale::FloatingPointShortest));
    }
    EXPECT_EQ(seen, QStringList({"raised rtt:20ms/3 10.77.9.5 moving",
                                 "cleared rtt:20ms/3 10.77.9.5 moving"}));
    EXPECT_TRUE(between) << "the 17 ms replies were never the whole window";
    EXPECT_EQ(hookRuns(), fromJson);
    EXPECT_EQ(run.count(QStringLiteral("alert"), Quick), 0);
}

}  // namespace
}  // namespace sondrel::lab
