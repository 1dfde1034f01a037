/*
 * Turns a built SummaryReport into the series a chart draws. The category labels come from the
 * target with the most groups, one label per group. Each of the first MaxChartTargets targets gets
 * a line of average times and a line of loss rates, with x set to the group's index. Targets past
 * that limit are only counted in hiddenTargets, and timeMax keeps the highest average that was
 * plotted.
 */
#include "report/report_chart.h"

#include <algorithm>

namespace sondrel {

namespace {

QString groupLabel(const ReportGroup& group, ReportMode mode) {
    if (mode == ReportMode::Size)
        return QString::number(group.bufferSize);
    return group.fromText.right(8);  // the time of day of the group's first reply
}

// The group's average round trip in ms: from the measured microseconds when every answered
// record has them, else the report's whole milliseconds.
double averageTime(const ReportGroup& group) {
    // Microseconds are used only when every answered record carried one. Example: sent 10, lost 2,
    // microsCount 8, microsSum 9600 gives 9600 / 8 / 1000 = 1.2 ms. With no answered record this
    // falls back to averageTime.
    const qint32 answered = group.sent - group.lost;
    if (answered > 0 && group.microsCount == answered)
        return double(group.microsSum) / answered / 1000.0;
    return group.averageTime;
}

}  // namespace

ReportChartData BuildReportChart(const SummaryReport& report, const ExpandedTargets& targets) {
    ReportChartData data;
    data.mode = report.mode;
    const int count = int(report.targets.size());
    data.hiddenTargets = std::max(0, count - MaxChartTargets);
    // The strict comparison keeps the earliest target on ties. Its labels serve every target,
    // whose points line up with them by group index.
    size_t longest = 0;
    for (int t = 0; t < count; ++t)
        if (report.targets[size_t(t)].size() > report.targets[longest].size())
            longest = size_t(t);
    // Without this guard, a report with no targets would index report.targets[0].
    if (count > 0)
        for (const ReportGroup& group : report.targets[longest])
            data.categories << groupLabel(group, report.mode);
    for (int t = 0; t < std::min(count, MaxChartTargets); ++t) {
        // value(t) yields a default item when the expansion holds fewer than t + 1 targets.
        ReportChartTarget target{ChartTargetName(targets.items.value(t)), {}, {}};
        const std::vector<ReportGroup>& groups = report.targets[size_t(t)];
        for (size_t g = 0; g < groups.size(); ++g) {
            const ReportGroup& group = groups[g];
            // A group with averageTime −1 has no answered reply and gets no time point. Its loss
            // point still needs only sent > 0, e.g. 1 lost of 4 sent plots 25.
            if (group.averageTime >= 0) {
                const double time = averageTime(group);
                target.averageTime.append(QPointF(double(g), time));
                data.timeMax = std::max(data.timeMax, time);
            }
            if (group.sent > 0)
                target.lossRate.append(QPointF(double(g), 100.0 * group.lost / group.sent));
        }
        data.targets.append(target);
    }
    return data;
}

}  // namespace sondrel
