#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/program_sandbox.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

// A console station in a network namespace of its own, scraped by a real Prometheus there
// (tests/watch/station_scrape.sh), one target that always answers and one that is down until
// the script gives its address to loopback.
class Station : public testing::ProgramRun {
  protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped())
            return;
        requireEcho();
        for (const char* tool : {"prometheus", "promtool", "curl"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing (make deps installs it)";
        }
        writeList({"Aalpha,127.0.0.1", "Adown,10.77.0.1"});
    }
    QString text(const QString& name) const {
        QFile f(data.path() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A number of the scrape: the sample of `series` (name and labels, as the text has them).
    double sample(const QString& scrape, const QString& series) const {
        for (const QString& line : scrape.split(QLatin1Char('\n'))) {
            if (line.startsWith(series + QLatin1Char(' ')))
                return line.mid(series.size() + 1).toDouble();
        }
        ADD_FAILURE() << "no sample " << series.toStdString();
        return -1;
    }
    // Runs tests/watch/SCRIPT in the run's namespace with the data folder's parent and the
    // program; false when it did not end. `ended`: what the script leaves in err.
    bool runScript(const char* script, const QString& ended = QStringLiteral("exit 0\n")) {
        const testing::ProgramOutcome outcome =
            runProgram(QStringLiteral("/bin/sh"),
                       {QStringLiteral(SONDREL_TEST_SOURCE_DIR "/watch/") + QLatin1String(script),
                        data.path(), program()},
                       120000);
        EXPECT_EQ(outcome.err, QByteArray()) << text("err").toStdString();
        EXPECT_EQ(text("err"), ended);
        return outcome.finished;
    }
    // Every alert of out.jsonl as "event rule target title", in order; each hook run must have
    // seen one of them as its JSON line has it.
    QStringList alertsSeenByHooks() const {
        QStringList events;
        QSet<QString> fromJson;
        for (const QString& line : text("out.jsonl").split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o["type"].toString() != "alert")
                continue;
            events << o["event"].toString() + " " + o["rule"].toString() + " " +
                          o["target"].toString() + " " + o["title"].toString();
            fromJson << QStringLiteral("EVENT=%1 RULE=%2 TARGET=%3 TIME=%4 TITLE=%5 VALUE=%6")
                            .arg(o["event"].toString(), o["rule"].toString(),
                                 o["target"].toString(), o["time"].toString(),
                                 o["title"].toString(),
                                 QString::number(o["value"].toDouble(), 'g',
                                                 QLocale::FloatingPointShortest));
        }
        QSet<QString> fromHooks;
        for (const QString& name : QDir(data.path()).entryList({"hook.*"}))
            fromHooks << text(name).trimmed().replace("SONDREL_", "").replace('\n', ' ');
        EXPECT_EQ(fromHooks, fromJson);
        return events;
    }
    QJsonArray result(const QString& query) const {
        const QJsonObject answer =
            QJsonDocument::fromJson(text("q_" + query + ".json").toUtf8()).object();
        EXPECT_EQ(answer["status"].toString(), "success") << query.toStdString();
        return answer["data"].toObject()["result"].toArray();
    }
};

TEST_F(Station, AlertsHooksAndAScrapeThatPrometheusReads) {
    ASSERT_TRUE(runScript("station_scrape.sh"));
    EXPECT_EQ(text("codes"), "/other 404\n/metrics/x 404\n/ 404\n");
    EXPECT_EQ(text("second.code"), "2\n");
    EXPECT_EQ(text("second.err"),
              "sondrel: --metrics 127.0.0.1:9101: cannot bind to 127.0.0.1:9101: 98 (Address "
              "already in use); Failed to setup server ports\n");
    EXPECT_EQ(text("promtool"), "status 0\n");

    // One scrape is one moment: every histogram count is its received counter.
    const QString scrape = text("scrape");
    for (const char* series :
         {R"({target="127.0.0.1",title="alpha"})", R"({target="10.77.0.1",title="down"})"}) {
        const QString labels = QString::fromUtf8(series);
        EXPECT_EQ(sample(scrape, "sondrel_rtt_seconds_count" + labels),
                  sample(scrape, "sondrel_probes_received_total" + labels));
    }
    EXPECT_EQ(sample(scrape, R"(sondrel_probes_received_total{target="10.77.0.1",title="down"})"),
              0);
    EXPECT_EQ(sample(scrape, R"(sondrel_target_up{target="127.0.0.1",title="alpha"})"), 1);
    EXPECT_EQ(sample(scrape,
                     R"(sondrel_alert_active{target="10.77.0.1",title="down",rule="loss:50%/10"})"),
              1);
    EXPECT_EQ(
        sample(scrape, R"(sondrel_alert_active{target="127.0.0.1",title="alpha",rule="down:3"})"),
        0);
    EXPECT_EQ(
        sample(scrape, QStringLiteral("sondrel_build_info{version=\"%1\"}").arg(SONDREL_VERSION)),
        1);

    // Exactly two raises and two clears, all for the target that was down, in order.
    EXPECT_EQ(alertsSeenByHooks(),
              QStringList({"raised down:3 10.77.0.1 down", "raised loss:50%/10 10.77.0.1 down",
                           "cleared down:3 10.77.0.1 down", "cleared loss:50%/10 10.77.0.1 down"}));

    // Prometheus scraped it: both targets, the same moment for the histogram and the counter.
    EXPECT_EQ(result("up")[0].toObject()["value"].toArray()[1].toString(), "1");
    const QJsonArray consistent = result("consistent");
    ASSERT_EQ(consistent.size(), 2);
    for (const QJsonValue& series : consistent)
        EXPECT_EQ(series.toObject()["value"].toArray()[1].toString(), "0");
    EXPECT_EQ(result("build")[0].toObject()["metric"].toObject()["version"].toString(),
              SONDREL_VERSION);
    EXPECT_EQ(result("received").size(), 1);
}

// An outage: nft drops the echo requests to one target for 2.5 s, later two of them only.
TEST_F(Station, AnOutageRaisesAndClearsOnceABlipNothing) {
    if (QStandardPaths::findExecutable("nft").isEmpty())
        GTEST_SKIP() << "nft is missing (make deps installs nftables)";
    writeList({"Aalpha,127.0.0.1", "Abeta,127.0.0.2"});
    ASSERT_TRUE(runScript("station_outage.sh"));
    EXPECT_EQ(alertsSeenByHooks(),
              QStringList({"raised down:3 127.0.0.2 beta", "raised loss:50%/10 127.0.0.2 beta",
                           "cleared down:3 127.0.0.2 beta", "cleared loss:50%/10 127.0.0.2 beta"}));
}

// Three stations on three ports, one Prometheus: each station's series and target up.
TEST_F(Station, ThreeStationsScrapedByOnePrometheus) {
    writeList({"Aalpha,127.0.0.1"});
    ASSERT_TRUE(runScript("station_three.sh", "9111 exit 0\n9112 exit 0\n9113 exit 0\n"));
    const auto byInstance = [this](const QString& query) {
        QMap<QString, QString> values;
        for (const QJsonValue& series : result(query)) {
            const QJsonObject metric = series.toObject()["metric"].toObject();
            EXPECT_EQ(metric["job"].toString(), "stations");
            values[metric["instance"].toString()] =
                series.toObject()["value"].toArray()[1].toString();
        }
        return values;
    };
    const QStringList stations{"127.0.0.1:9111", "127.0.0.1:9112", "127.0.0.1:9113"};
    const QMap<QString, QString> up = byInstance("up");
    EXPECT_EQ(up.keys(), stations);
    EXPECT_EQ(up.values(), QStringList({"1", "1", "1"}));
    const QJsonArray sent = result("sent");
    ASSERT_EQ(sent.size(), 3);
    for (const QJsonValue& series : sent) {
        const QJsonObject metric = series.toObject()["metric"].toObject();
        EXPECT_EQ(metric["target"].toString(), "127.0.0.1");
        EXPECT_EQ(metric["title"].toString(), "alpha");
    }
    EXPECT_EQ(byInstance("sent").keys(), stations);
}

}  // namespace
}  // namespace sondrel
