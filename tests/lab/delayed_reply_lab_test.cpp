#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <numeric>

#include "lab/delay_responder.h"
#include "lab/lab_fixture.h"
#include "lab/svg_chart_reader.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

// Behind the lab's router, each answering after its own delay.
const QString Fast = QStringLiteral("10.77.9.1");     // 0.3 ms
const QString Slow = QStringLiteral("10.77.9.2");     // 25 ms
const QString Jittery = QStringLiteral("10.77.9.3");  // 10 to 60 ms, drawn anew for each reply
// What the lab adds to the time the responder's device held a request: the prober's send call,
// two links and the router each way.
constexpr double PathUs = 100;

// A console run's JSON lines.
struct JsonRun {
    QMap<QString, QList<double>> rtts;  // rtt_us of each target's replies, in order
    QJsonObject summary;
    QMap<QString, QJsonObject> targets;  // each target_summary by its address

    explicit JsonRun(const QByteArray& out) {
        for (const QByteArray& line : out.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QString type = o.value(QLatin1String("type")).toString();
            const QString target = o.value(QLatin1String("target")).toString();
            if (type == QLatin1String("reply"))
                rtts[target].append(o.value(QLatin1String("rtt_us")).toDouble());
            else if (type == QLatin1String("summary"))
                summary = o;
            else if (type == QLatin1String("target_summary"))
                targets[target] = o;
        }
    }
    double field(const QString& target, const char* name) const {
        return targets.value(target).value(QLatin1String(name)).toDouble(-1);
    }
};

double mean(const QList<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The mean absolute difference of consecutive round trips.
double meanStep(const QList<double>& rtts) {
    double sum = 0;
    for (qsizetype i = 1; i < rtts.size(); ++i)
        sum += std::abs(rtts[i] - rtts[i - 1]);
    return sum / double(rtts.size() - 1);
}

QList<double> heldUs(const QList<DelayResponder::Reply>& replies) {
    QList<double> held;
    for (const DelayResponder::Reply& reply : replies)
        held.append(reply.heldUs());
    return held;
}

SvgChartReader readChart(const QString& path) {
    QFile file(path);
    return SvgChartReader(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// The colour whose points lie, in order, within `px` of these round trips' heights; "" for none.
QString seriesAt(const QMap<QString, QList<QPointF>>& series, const SvgChartReader::ValueAxis& axis,
                 const QList<double>& us, double px) {
    for (auto it = series.begin(); it != series.end(); ++it) {
        bool all = it.value().size() == us.size();
        for (qsizetype i = 0; all && i < us.size(); ++i)
            all = std::abs(it.value()[i].y() - axis.y(us[i] / 1000.0)) <= px;
        if (all)
            return it.key();
    }
    return {};
}

// The program in console mode inside the lab's client, probing the responder's addresses.
class DelayedReplyLab : public LabFixture<>, protected testing::ProgramSandbox {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        responder_ = std::make_unique<DelayResponder>(
            lab().name(LabNetwork::Node::Router), QStringList{"10.77.9.0/24", "fd77:9::/64"},
            QStringList{Fast + "=0.3", Slow + "=25", Jittery + "=10-60"});
        ASSERT_TRUE(responder_->ok()) << responder_->error().toStdString();
        // Loaded sorted by title: fast /0/, jittery /1/, slow /2/.
        writeList({"Afast," + Fast, "Ajittery," + Jittery, "Aslow," + Slow});
        useNamespace(lab().name(LabNetwork::Node::Client));
    }

    // `count` probes to each target (list positions or an address), 100 ms apart, with the
    // chart drawn.
    JsonRun probe(const QString& targets, int count) {
        const auto r = runProgram(
            program(), {"--console", QStringLiteral("%1;100;32;1000;%2;1").arg(targets).arg(count),
                        "--json", "--chart", chartPath()});
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return JsonRun(r.out);
    }
    QString chartPath() const { return data.filePath(QStringLiteral("run.svg")); }

    // Each reply's round trip is the time the responder held it and the path, never less. A
    // busy machine holds up the prober between its clock and its send call now and then, and a
    // loaded one slows the whole path: a reply may take up to ten times the path, the middle
    // reply up to three times.
    void expectHeld(const QList<double>& rtts, const QList<double>& held) {
        ASSERT_EQ(rtts.size(), held.size());
        QList<double> excess;
        for (qsizetype i = 0; i < rtts.size(); ++i) {
            EXPECT_GE(rtts[i] + 1, held[i]) << "reply " << i;  // rtt_us: whole µs
            EXPECT_LE(rtts[i], held[i] + 10 * PathUs) << "reply " << i;
            excess.append(rtts[i] - held[i]);
        }
        std::sort(excess.begin(), excess.end());
        EXPECT_LE(excess.value(excess.size() / 2), 3 * PathUs) << "the middle reply's lateness";
    }

    std::unique_ptr<DelayResponder> responder_;
};

TEST_F(DelayedReplyLab, JsonTimesAndJitterAreTheRespondersDelays) {
    constexpr int Count = 20;
    // The last run's replies to `target` as the responder held them.
    const auto lastHeld = [this](const QString& target) {
        const QList<double> held = heldUs(responder_->replies(target));
        return held.mid(std::max<qsizetype>(0, held.size() - Count));
    };
    // A stall of the whole machine (a reply ten times the path late; the responder is then
    // mostly late as well) says nothing of the prober: such a run is measured once more.
    const auto stalled = [&](const JsonRun& run) {
        for (const QString& target : {Fast, Slow, Jittery}) {
            const QList<double> rtts = run.rtts.value(target), held = lastHeld(target);
            for (qsizetype i = 0; i < std::min(rtts.size(), held.size()); ++i)
                if (rtts[i] > held[i] + 10 * PathUs)
                    return true;
        }
        return false;
    };
    JsonRun run = probe(QStringLiteral("/0//1//2/"), Count);
    if (stalled(run)) {
        std::cerr << "the machine stalled during the run: measuring once more\n";
        run = probe(QStringLiteral("/0//1//2/"), Count);
    }
    QList<double> jitters, all;
    for (const QString& target : {Fast, Slow, Jittery}) {
        SCOPED_TRACE(target.toStdString());
        const QList<double> rtts = run.rtts.value(target);
        const QList<double> held = lastHeld(target);
        ASSERT_EQ(rtts.size(), Count);
        expectHeld(rtts, held);
        EXPECT_NEAR(run.field(target, "avg_us"), mean(rtts), 0.051);
        EXPECT_NEAR(run.field(target, "avg_us"), mean(held), 3 * PathUs);
        EXPECT_NEAR(run.field(target, "jitter_us"), meanStep(rtts), 0.051);
        EXPECT_NEAR(run.field(target, "jitter_us"), meanStep(held), 2 * PathUs);
        jitters.append(meanStep(rtts));
        all += rtts;
    }
    // The responder's own lateness (its waking, on a busy machine) is in what it held.
    EXPECT_GE(run.field(Slow, "avg_us"), 25000);
    EXPECT_LT(run.field(Slow, "avg_us"), 26000);
    EXPECT_GE(run.field(Fast, "avg_us"), 300);
    EXPECT_LT(run.field(Fast, "avg_us"), 1000);
    EXPECT_NEAR(run.summary.value(QLatin1String("jitter_us")).toDouble(), mean(jitters), 0.051);
    EXPECT_NEAR(run.summary.value(QLatin1String("avg_us")).toDouble(), mean(all), 0.051);
    EXPECT_EQ(run.summary.value(QLatin1String("min_us")).toDouble(),
              *std::min_element(all.begin(), all.end()));
    EXPECT_EQ(run.summary.value(QLatin1String("max_us")).toDouble(),
              *std::max_element(all.begin(), all.end()));
}

// Each target's line passes through its replies at the heights the axis gives their delays.
TEST_F(DelayedReplyLab, ChartLinesLieAtTheDelaysHeights) {
    const JsonRun run = probe(QStringLiteral("/0//1//2/"), 10);
    const SvgChartReader chart = readChart(chartPath());
    ASSERT_TRUE(chart.ok());
    const SvgChartReader::ValueAxis axis = chart.valueAxis();
    ASSERT_TRUE(axis.ok) << axis.labels.size();
    const auto series = chart.series(axis.plot);
    QSet<QString> colours;
    for (const QString& target : {Fast, Slow, Jittery}) {
        SCOPED_TRACE(target.toStdString());
        const QList<double> held = heldUs(responder_->replies(target));
        ASSERT_EQ(held.size(), 10);
        const QString colour = seriesAt(series, axis, held, 3);
        EXPECT_FALSE(colour.isEmpty());
        EXPECT_EQ(seriesAt(series, axis, run.rtts.value(target), 1), colour);
        colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), 3);
    // 25 ms is a quarter of the way up an axis to 80 ms or a bit over.
    EXPECT_GE(axis.labels.back(), 60);
    EXPECT_LE(axis.labels.back(), 100);
}

// Alone, the 0.3 ms target is drawn on an axis in fractions of a millisecond, at its heights.
TEST_F(DelayedReplyLab, ChartOfTheFastTargetIsScaledToItsDelay) {
    const JsonRun run = probe(QStringLiteral("/0/"), 10);
    const SvgChartReader chart = readChart(chartPath());
    const SvgChartReader::ValueAxis axis = chart.valueAxis();
    ASSERT_TRUE(axis.ok) << axis.labels.size();
    EXPECT_TRUE(std::any_of(axis.labels.begin(), axis.labels.end(),
                            [](double label) { return label != std::floor(label); }));
    const auto series = chart.series(axis.plot);
    const QList<QPointF> line = series.value(seriesAt(series, axis, run.rtts.value(Fast), 1));
    ASSERT_EQ(line.size(), 10);
    QList<double> shown;
    for (const QPointF& point : line)
        shown.append(axis.value(point.y()) * 1000);
    expectHeld(shown, heldUs(responder_->replies(Fast)));
    // 0.3 ms is more than a pixel above the time axis.
    EXPECT_LT(line.front().y(), axis.y(0) - 5);
}

// A delay added while the responder runs applies to the next requests (an alert on slow round
// trips needs that), for IPv6 as for IPv4.
TEST_F(DelayedReplyLab, ADelayAddedWhileRunningAppliesToTheNextRequests) {
    const QString added = QStringLiteral("fd77:9::2");
    ASSERT_TRUE(responder_->setDelays({added + "=5"}));
    EXPECT_FALSE(responder_->setDelays({Fast + "=5-1", "10.77.9=5"}));
    const QList<double> rtts = probe(added, 3).rtts.value(added);
    ASSERT_EQ(rtts.size(), 3);
    expectHeld(rtts, heldUs(responder_->replies(added)));
    for (double rtt : rtts)
        EXPECT_GE(rtt, 5000);
}

// Loopback round trips of some µs make a line across the height, not one along the time axis.
class LoopbackChartRun : public testing::ProgramRun {};

TEST_F(LoopbackChartRun, ThreeHundredProbesAreNotFlat) {
    requireEcho();
    constexpr int Count = 300;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("loop.svg"));
    const auto r =
        runProgram(program(), {"--console", QStringLiteral("127.0.0.1;10;32;500;%1;1").arg(Count),
                               "--json", "--chart", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<double> rtts = JsonRun(r.out).rtts.value(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(rtts.size(), Count);
    const SvgChartReader chart = readChart(path);
    const SvgChartReader::ValueAxis axis = chart.valueAxis();
    ASSERT_TRUE(axis.ok) << axis.labels.size();
    const auto series = chart.series(axis.plot);
    const QList<QPointF> line = series.value(seriesAt(series, axis, rtts, 1));
    ASSERT_EQ(line.size(), Count);
    QSet<int> heights;
    for (const QPointF& p : line)
        heights.insert(int(std::lround(p.y())));
    EXPECT_GE(heights.size(), 10);
    const double top = std::min_element(line.begin(), line.end(), [](auto a, auto b) {
                           return a.y() < b.y();
                       })->y();
    EXPECT_LT(top, axis.plot.center().y());
}

}  // namespace
}  // namespace sondrel::lab
