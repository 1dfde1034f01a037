#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "engine/run_chart.h"
#include "report/summary_report.h"

namespace sondrel {

// The x axis of a report chart built by buffer size: "缓冲大小 (字节)".
inline const QString ChartSizeAxisTitle = QStringLiteral("缓冲大小 (字节)");
// The legend of a target's loss-rate line: its name, one blank and "丢失率".
inline const QString ChartLossSeriesSuffix = QStringLiteral("丢失率");

// One target of a report chart: x is the group's place in the target's groups, y the group's
// average time in ms, to the microsecond while the records hold the echo layer's times (a run
// read back from its log gives whole milliseconds; groups without an answered reply have no
// point), and its loss rate in %.
struct ReportChartTarget {
    QString name;
    QList<QPointF> averageTime;
    QList<QPointF> lossRate;
};

struct ReportChartData {
    ReportMode mode = ReportMode::Period;
    QStringList categories;  // the groups' labels: time of day of the group's start, or size
    QList<ReportChartTarget> targets;  // the first MaxChartTargets targets
    int hiddenTargets = 0;
    double timeMax = 0;
};

// The chart of a built report, one line of average times and one of loss rates per target.
ReportChartData BuildReportChart(const SummaryReport& report, const ExpandedTargets& targets);

}  // namespace sondrel
