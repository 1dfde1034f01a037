#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "engine/result_log.h"
#include "engine/result_log_reload.h"
#include "lab/svg_chart_reader.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {
namespace {

class WrappedRunChart : public testing::ProgramRun {
  protected:
    // The moment of the run log's probe `n` (from 1), to the second.
    QDateTime probeMoment(const QList<QByteArray>& log, qsizetype n) const {
        const auto record = ParseRunLogLine(log.at(n).trimmed());
        return record ? record->dateTime() : QDateTime();
    }
};

// A console run of 150,000 probes to loopback, half as many again as the records hold, drawn
// with --chart to SVG; rounds 20 ms apart, so that the older probes take some seconds. Its time
// axis is labelled at even steps from the first probe to the last; the probes older than the
// records are a translucent band from the first probe to the first record kept, and the records'
// line runs on from there to the last probe.
TEST_F(WrappedRunChart, TheTimeAxisAndTheBandSpanTheWholeRun) {
    requireEcho();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("run.svg"));
    const testing::ProgramOutcome r = runProgram(
        program(), {"--console", "127.0.0.1;20;32;500;300;500", "--chart", path}, 600000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> log = file(RunLogFileName).trimmed().split('\n');
    ASSERT_EQ(log.size(), 150001);
    const QDateTime first = probeMoment(log, 1), kept = probeMoment(log, 100001),
                    last = probeMoment(log, 150000);
    ASSERT_TRUE(first.isValid() && kept.isValid() && last.isValid());

    QFile svg(path);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const SvgChartReader chart(svg.readAll());
    const SvgChartReader::ValueAxis values = chart.valueAxis();
    ASSERT_TRUE(values.ok) << values.labels.size();
    const SvgChartReader::TimeAxis time = chart.timeAxis(values.plot);
    ASSERT_TRUE(time.ok) << time.labels.join(' ').toStdString() << " / " << time.xs.size();
    QList<QDateTime> moments;
    for (const QString& label : time.labels)
        moments.append(QDateTime(first.date(), QTime::fromString(label, "HH:mm:ss")));
    const qint64 step = moments[0].msecsTo(moments[1]);
    ASSERT_GT(step, 0) << time.labels.join(' ').toStdString();
    for (qsizetype i = 1; i < moments.size(); ++i)
        EXPECT_EQ(moments[i - 1].msecsTo(moments[i]), step) << time.labels[i].toStdString();
    EXPECT_LE(moments.first(), first);
    EXPECT_GT(moments.first().addMSecs(step), first);
    EXPECT_GE(moments.last(), last);
    EXPECT_LT(moments.last(), last.addMSecs(1000 + step));

    // Where a moment lies across the plot, by the grid lines of the labels.
    const double pxPerMs = (time.xs[1] - time.xs[0]) / double(step);
    const auto xOf = [&](const QDateTime& at) {
        return time.xs[0] + double(moments[0].msecsTo(at)) * pxPerMs;
    };
    QList<SvgChartReader::Area> bands;
    for (const SvgChartReader::Area& area : chart.areas())
        if (area.opacity < 1 && area.points.size() > 2)
            bands.append(area);
    ASSERT_EQ(bands.size(), 1);
    const auto [left, right] =
        std::minmax_element(bands[0].points.begin(), bands[0].points.end(),
                            [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    EXPECT_NEAR(left->x(), xOf(first), 1.5);
    EXPECT_GE(right->x(), xOf(kept) - 1.5);
    EXPECT_LE(right->x(), xOf(kept.addSecs(1)) + 1.5);
    const auto series = chart.series(values.plot);
    ASSERT_EQ(series.size(), 1);
    double end = 0;
    for (const QPointF& p : series.first())
        end = std::max(end, p.x());
    EXPECT_GE(end, xOf(last) - 1.5);
    EXPECT_LE(end, xOf(last.addSecs(1)) + 1.5);
}

}  // namespace
}  // namespace sondrel::lab
