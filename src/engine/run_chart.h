#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

#include "common/chart_texts.h"
#include "engine/run_results.h"

namespace sondrel {

// The chart draws the first targets of a run only; the others are counted in a note.
inline constexpr int MaxChartTargets = 16;
// A target's lost marks lie on the time axis: one mark stands for this many columns.
inline constexpr int LostMarkColumns = 4;

// "另有 N 个目标未显示" (N more targets not shown); empty for none.
QString ChartHiddenTargetsNote(int hidden);

// One target's line: x in milliseconds since the epoch, y the round-trip time in ms, to the
// microsecond where the echo layer measured it (a run read back from its log has whole
// milliseconds). `lost` holds the x of its lost probes, at most one per LostMarkColumns
// columns; `sent` and `lostCount` count all the target's records the chart read. A run longer
// than its records has its older part in `band`, minute by minute, and `sent` and `lostCount`
// then count every probe of the minutes drawn.
// A target's probes of one minute older than the records, or of the minutes one pixel column
// merges: from its first to its last probe (ms since the epoch), the least, mean and largest
// round trip of its answered probes (ms).
struct ChartMinute {
    double from = 0;
    double to = 0;
    double low = 0;
    double mean = 0;
    double high = 0;
    qint64 answered = 0;  // the probes the mean is of
};

struct ChartSeries {
    QString name;
    QList<QPointF> points;
    QList<double> lost;
    qint64 sent = 0;
    qint64 lostCount = 0;
    QList<ChartMinute> band = {};  // the minutes before the records, in time order

    // The share of the target's probes that were lost, in %; 0 before any was sent.
    double lossPercent() const { return sent > 0 ? 100.0 * double(lostCount) / double(sent) : 0; }
};

struct RunChartData {
    QList<ChartSeries> series;  // the first MaxChartTargets targets, in target order
    int hiddenTargets = 0;      // targets of the run beyond them
    double xMin = 0;            // span of the records and minutes drawn (ms since the epoch)
    double xMax = 0;
    double yMax = 0;  // the largest time drawn
    qint64 records = 0;
};

// A loss share as the legends give it: one decimal and "%" ("12.5%"); "<0.1%" and ">99.9%"
// when a few probes were lost or answered, so that neither reads as none.
QString ChartLossPercentText(qint64 sent, qint64 lost);
// The legend text of a target's line: its name and, once a probe was sent, its loss
// ("loop1 127.0.0.1  丢失 12.5%").
QString ChartLegendName(const ChartSeries& series);

// The name a chart gives a target: its title (a group member's label) and its address
// ("loop1 127.0.0.1"); a target without one, by its shown text up to the first "/" (the address
// or the name typed).
QString ChartTargetName(const ExpandedTarget& target);

// Reads the reply records of a run as they come. Each refresh reads only the records added
// since the last one; a new run, a wrap of the record array or a reload starts again from the
// first record. Records of one second are spread evenly over that second, in probe order.
// A run longer than its records is drawn before them from its minute aggregates, which the
// model reads when it samples: they must outlive it or its next update.
class RunChartModel {
  public:
    // Takes the records added since the last call; a record being probed is left for later.
    void update(const RunResults& run);
    void clear();
    // The chart at `columns` pixel columns across: each target keeps at most its lowest and
    // its highest point per column (in time order) and one lost mark per LostMarkColumns.
    // A `lastMs` above 0 keeps only that much of the end of the run.
    RunChartData sampled(int columns, qint64 lastMs = 0) const;
    qint64 recordCount() const { return qint64(entries_.size()); }

  private:
    struct Entry {
        qint64 second;  // ms since the epoch of the record's whole second
        qint32 target;
        float time;  // ms, to the µs where measured; -1 lost
    };
    bool sameRun(const RunResults& run) const;
    std::vector<double> spreadTimes() const;
    double lastMoment(const std::vector<double>& x) const;
    double minuteMoment(qint64 minute, int second) const;
    // `any`: the records drew something, whose span the minutes widen.
    void addBand(RunChartData& data, double from, double first, bool any) const;
    void bandOf(ChartSeries& series, qint32 target, double from, double first) const;

    std::vector<Entry> entries_;
    QStringList names_;
    int targetCount_ = 0;
    qint64 firstProbe_ = -1;
    qint32 consumed_ = 0;   // records read so far
    QString firstStamp_;    // the first record's stamp, to tell a new run from more records
    qint64 epochBase_ = 0;  // ms since the epoch of the first record (local time)
    qint64 civilBase_ = 0;  // its seconds counted on the calendar, to place the others cheaply
    const MinuteAggregates* minutes_ = nullptr;  // a run longer than its records
};

// The whole run at `columns` pixel columns (console and report rendering).
RunChartData BuildRunChart(const RunResults& run, int columns);

// Merges the minutes that start in one column of [xMin, xMax] into one, when there are more
// minutes than columns.
QList<ChartMinute> MergeMinutes(const QList<ChartMinute>& band, double xMin, double xMax,
                                int columns);

// Down-samples a series in time order to the lowest and highest point of every column of
// [xMin, xMax]; kept points stay in time order.
QList<QPointF> DownSampleMinMax(const QList<QPointF>& points, double xMin, double xMax,
                                int columns);

}  // namespace sondrel
