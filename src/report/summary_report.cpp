/*
 * Builds the summary reports of a run: a target's probes grouped by time period or by buffer size.
 * Each group carries counts, a loss rate and rounded averages. The same file holds the refusal
 * checks and text helpers used by the report pane and the exports. Two sources feed the same
 * ReportGroup: the reply records, or, when the whole run is kept in minutes, the per-minute
 * aggregates. The aggregates' moments are turned into records holding only a date and time, so
 * StampFormatter can write their spans. Each group is opened on its first probe, filled by
 * addReply or addSums, and closed on its last probe, which sets its end and averages.
 */
#include "report/summary_report.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <cmath>

#include "common/leading_number.h"
#include "common/text_file.h"
#include "engine/run_statistics.h"

namespace sondrel {

namespace {

// Opening sets only the start. fromText is the raw stamp; fromDateTime is the formatted one.
ReportGroup openGroup(const ReplyRecord& first, StampFormatter& stamps) {
    ReportGroup g;
    g.fromText = RecordStamp(first);
    g.fromDateTime = stamps.dateTime(first);
    return g;
}

// Every record counts as sent; a time of −1 marks it lost.
void addReply(ReportGroup& g, const ReplyRecord& r) {
    ++g.sent;
    g.ttlSum += r.ttl;
    if (r.time == -1)
        ++g.lost;
    else
        g.timeSum += r.time;
    // Microseconds are summed only for answered records that carry them (micros ≥ 0). The chart
    // uses them only when microsCount equals the answered count.
    if (r.time != -1 && r.micros >= 0)
        g.microsSum += r.micros, ++g.microsCount;
}

// CloseGroup: the span's end, the loss rate and the averages over the answered records.
void closeGroup(ReportGroup& g, const ReplyRecord& last, StampFormatter& stamps) {
    g.toText = RecordStamp(last);
    g.toDateTime = stamps.dateTime(last);
    // The truncating leftJustified makes the text exactly 8 characters, padded or cut.
    g.lossRateText = LossRateText(g.lost, g.sent).leftJustified(8, QLatin1Char(' '), true);
    const qint32 received = g.sent - g.lost;
    // A group with no answer gets averageTime −1. AverageTimeText shows this as "---",
    // AverageTimeNumber leaves it empty, and the chart plots no point.
    if (received < 1) {
        g.averageTime = -1;
        g.averageTtl = 0;
    } else {
        g.averageTime = RoundedAverage(double(g.timeSum), received);
        g.averageTtl = RoundedAverage(double(g.ttlSum), received);
    }
}

// The records of a target that hold a probe, in record order.
QList<qint32> filledRecordsOf(const RunResults& run, qint32 target) {
    // Only trailing blank records are dropped. A blank record earlier in the list stays.
    QList<qint32> indexes = run.recordsOf(target);
    while (!indexes.isEmpty() && run.records.at(indexes.last()).isBlank())
        indexes.removeLast();
    return indexes;
}

std::vector<ReportGroup> groupByPeriod(const RunResults& run, qint32 k, double period,
                                       StampFormatter& stamps) {
    std::vector<ReportGroup> groups;
    const QList<qint32> indexes = filledRecordsOf(run, k);
    if (indexes.isEmpty())
        return groups;
    // The period is measured from the group's first minute, not from the previous record. Example:
    // with period 5 and a start at minute 100, records up to minute 104 stay, and one at minute
    // 105 opens a new group starting at 105.
    qint64 startMinute = RecordMinute(run.records.at(indexes.first()));
    qint32 last = indexes.first();
    groups.push_back(openGroup(run.records.at(last), stamps));
    // The first index is visited again here. Its minute difference is 0, which is below any period
    // > 0, so it joins the group opened above.
    for (qint32 i : indexes) {
        const ReplyRecord& r = run.records.at(i);
        const qint64 minute = RecordMinute(r);
        if (double(minute - startMinute) >= period) {
            // `last` is the previous record, so the closed span ends at the last record that was
            // actually added to the group.
            closeGroup(groups.back(), run.records.at(last), stamps);
            groups.push_back(openGroup(r, stamps));
            startMinute = minute;
        }
        addReply(groups.back(), r);
        last = i;
    }
    closeGroup(groups.back(), run.records.at(last), stamps);
    return groups;
}

// SizeSteps: the sizes from the first record on, each new size once, up to the first return
// to the first size.
QList<qint16> sizeSteps(const ReplyRecords& records, qint32 count) {
    // The caller guarantees count > 0. The sizes are read from the records of all targets in
    // record order. Example: 32, 32, 64, 128, 32 gives [32, 64, 128], and at most 32767 steps are
    // kept.
    QList<qint16> steps{records.at(0).size};
    qint16 current = steps.first();
    for (qint32 i = 1; i < count && steps.size() < 32767; ++i) {
        const qint16 size = records.at(i).size;
        if (size == current)
            continue;
        if (size == steps.first())
            break;
        steps.append(size);
        current = size;
    }
    return steps;
}

std::vector<ReportGroup> groupBySize(const RunResults& run, qint32 k, QList<qint16>& steps,
                                     StampFormatter& stamps) {
    // If a size appears twice in steps, insert keeps its later position. The earlier slot then
    // never receives records and is dropped when the groups are closed.
    QHash<qint16, qsizetype> stepOf;
    for (qsizetype s = 0; s < steps.size(); ++s)
        stepOf.insert(steps.at(s), s);
    std::vector<ReportGroup> groups(size_t(steps.size()));
    std::vector<qint32> lastOf(size_t(steps.size()), -1);
    for (qint32 i : filledRecordsOf(run, k)) {
        const ReplyRecord& r = run.records.at(i);
        auto found = stepOf.constFind(r.size);
        // A new size is appended to the shared steps, which is report.sizeSteps. Targets built
        // later therefore find it at the same slot.
        if (found == stepOf.cend()) {  // a size the sequence had not reached by its first turn
            found = stepOf.insert(r.size, steps.size());
            steps.append(r.size);
            groups.emplace_back();
            lastOf.push_back(-1);
        }
        const size_t s = size_t(*found);
        // A slot opens on its first record of that size. Groups come out in step order, not in the
        // order they were first seen.
        if (lastOf[s] < 0) {
            groups[s] = openGroup(r, stamps);
            groups[s].bufferSize = r.size;
        }
        addReply(groups[s], r);
        lastOf[s] = i;
    }
    std::vector<ReportGroup> closed;
    for (size_t s = 0; s < groups.size(); ++s) {
        if (lastOf[s] < 0)
            continue;
        closeGroup(groups[s], run.records.at(lastOf[s]), stamps);
        groups[s].fromText = groups[s].fromText.right(8);
        groups[s].toText = groups[s].toText.right(8);
        closed.push_back(std::move(groups[s]));
    }
    return closed;
}

template <size_t N>
void putNumber(std::array<char, N>& field, int value) {
    // The truncating rightJustified always yields exactly N characters: 7 into a field of 2 gives
    // "07", and a longer number keeps its first N digits. copy_n writes no terminator into the
    // fixed array.
    const QByteArray text = QByteArray::number(value).rightJustified(qsizetype(N), '0', true);
    std::copy_n(text.constData(), N, field.data());
}

// A record that carries only the moment of a probe kept in the minute aggregates, for the
// spans of the groups built from them. A minute of no date leaves the date fields blank.
ReplyRecord momentRecord(MinuteAggregates::Moment at) {
    ReplyRecord r;
    // minute / 1440 is read as a Julian day. Day 0, or any day QDate rejects, leaves the date
    // fields blank. Example: minute 605 within a day gives hour 10, minute 5.
    const qint64 day = at.minute / 1440;
    const QDate date = QDate::fromJulianDay(day);
    if (day > 0 && date.isValid()) {
        putNumber(r.year, date.year());
        putNumber(r.month, date.month());
        putNumber(r.day, date.day());
    } else {
        r.year.fill(' ');
        r.month.fill(' ');
        r.day.fill(' ');
    }
    putNumber(r.hour, int(at.minute % 1440 / 60));
    putNumber(r.minute, int(at.minute % 60));
    putNumber(r.second, at.second);
    return r;
}

template <typename Sums>
void addSums(ReportGroup& g, const Sums& sums) {
    // The aggregate counts are narrowed to qint32.
    g.sent += qint32(sums.sent);
    g.lost += qint32(sums.lost);
    g.timeSum += sums.timeSum;
    g.ttlSum += sums.ttlSum;
}

// GroupByPeriod over the minutes of target k: the records of a minute share its minute, so
// the groups are those of its records.
std::vector<ReportGroup> groupMinutes(const MinuteAggregates& m, qint32 k, double period,
                                      StampFormatter& stamps) {
    std::vector<ReportGroup> groups;
    qint64 startMinute = 0;
    MinuteAggregates::Moment last;
    // The cells of target k are walked along their next links until NoCell. Each cell supplies one
    // row's minute and sums.
    for (quint32 i = m.firstCell(k); i != MinuteAggregates::NoCell; i = m.cell(i).next) {
        const MinuteAggregates::Cell& c = m.cell(i);
        const qint64 minute = m.rowMinute(qint32(c.row));
        // The first cell always opens a group. After that, the rule of groupByPeriod applies: the
        // gap is measured from the group's first minute.
        if (groups.empty() || double(minute - startMinute) >= period) {
            if (!groups.empty())
                closeGroup(groups.back(), momentRecord(last), stamps);
            // A span starts at the opening cell's firstSecond and ends at the lastSecond of the
            // last cell added.
            groups.push_back(openGroup(momentRecord({minute, c.firstSecond}), stamps));
            startMinute = minute;
        }
        addSums(groups.back(), c);
        last = {minute, c.lastSecond};
    }
    if (!groups.empty())
        closeGroup(groups.back(), momentRecord(last), stamps);
    return groups;
}

// One group per size that target k was probed at, over the whole run.
std::vector<ReportGroup> groupMinuteSizes(const MinuteAggregates& m, qint32 k,
                                          StampFormatter& stamps) {
    std::vector<ReportGroup> groups;
    for (qint32 s = 0; s < qint32(m.sizes().size()); ++s) {
        // Sizes with nothing sent are skipped. Each remaining size spans the tally's first and
        // last moments across the whole run.
        const MinuteAggregates::SizeTally& t = m.sizeTally(k, s);
        if (t.sent == 0)
            continue;
        ReportGroup g = openGroup(momentRecord(t.first), stamps);
        g.bufferSize = m.sizes().at(s);
        addSums(g, t);
        closeGroup(g, momentRecord(t.last), stamps);
        g.fromText = g.fromText.right(8);
        g.toText = g.toText.right(8);
        groups.push_back(std::move(g));
    }
    return groups;
}

SummaryReport minutePeriodReport(const RunResults& run, double period, StampFormatter& stamps) {
    SummaryReport report;
    report.wholeRun = true;
    // Targets past the aggregates' target count get empty group lists. report.targets therefore
    // holds one entry per target of the run.
    for (qint32 k = 0; k < run.targetCount(); ++k)
        report.targets.push_back(k < run.minutes->targetCount()
                                     ? groupMinutes(*run.minutes, k, period, stamps)
                                     : std::vector<ReportGroup>());
    return report;
}

SummaryReport minuteSizeReport(const RunResults& run, StampFormatter& stamps) {
    SummaryReport report;
    report.mode = ReportMode::Size;
    report.wholeRun = true;
    report.sizeSteps = run.minutes->sizes();
    for (qint32 k = 0; k < run.targetCount(); ++k)
        report.targets.push_back(k < run.minutes->targetCount()
                                     ? groupMinuteSizes(*run.minutes, k, stamps)
                                     : std::vector<ReportGroup>());
    return report;
}

}  // namespace

QString ReportRefusal(const RunResults& run) {
    // A count of 0 picks the database message or the no-data message. A nonzero count below the
    // number of targets means the run is incomplete. An empty result means the report may be
    // built.
    const qint64 count =
        run.wholeRunInMinutes() ? run.minutes->probes() : FilledRecordCount(run.records);
    if (count == 0)
        return run.onlyInDatabase ? DatabaseRunReportMessage : NoReportDataMessage;
    if (run.targetCount() > count)
        return IncompleteRunMessage;
    return {};
}

QString PeriodForRun(const RunResults& run) {
    qint64 minutes = 0;
    if (run.wholeRunInMinutes()) {
        // The proposed period is a tenth of the run's span in minutes. Example: 125 minutes gives
        // "12"; any span under 10 minutes gives "1".
        minutes = run.minutes->rowMinute(run.minutes->rows() - 1) - run.minutes->rowMinute(0);
    } else if (const qint32 count = FilledRecordCount(run.records); count > 0) {
        minutes = MinutesBetween(run.records.at(0), run.records.at(count - 1));
    }
    const qint64 tenths = minutes / 10;
    return tenths > 0 ? QString::number(tenths) : QStringLiteral("1");
}

QString PeriodRefusal(const RunResults& run, double period) {
    // Whole-run reports are built from per-minute cells, so a period below one minute is refused
    // for them.
    return run.wholeRunInMinutes() && period < 1 ? MinuteFloorMessage : QString();
}

double PeriodOf(const QString& text) {
    return LeadingNumber(text);
}

// Writing the test as !(x > 0) also refuses a NaN.
bool PeriodTextRefused(const QString& text) {
    return !(PeriodOf(text) > 0);
}

SummaryReport BuildPeriodReport(const RunResults& run, double period, StampFormatter& stamps) {
    // A non-positive or NaN period falls back to 1 minute.
    if (!(period > 0))
        period = 1;
    if (run.wholeRunInMinutes())
        return minutePeriodReport(run, period, stamps);
    SummaryReport report;
    report.mode = ReportMode::Period;
    for (qint32 k = 0; k < run.targetCount(); ++k)
        report.targets.push_back(groupByPeriod(run, k, period, stamps));
    return report;
}

SummaryReport BuildSizeReport(const RunResults& run, StampFormatter& stamps) {
    if (run.wholeRunInMinutes())
        return minuteSizeReport(run, stamps);
    SummaryReport report;
    report.mode = ReportMode::Size;
    // With no filled record, the size report stays empty: it has no steps and no targets.
    const qint32 count = FilledRecordCount(run.records);
    if (count == 0)
        return report;
    report.sizeSteps = sizeSteps(run.records, count);
    for (qint32 k = 0; k < run.targetCount(); ++k)
        report.targets.push_back(groupBySize(run, k, report.sizeSteps, stamps));
    return report;
}

QString AverageTimeText(qint32 time) {
    if (time == 0)
        return QStringLiteral("<1 ms");
    if (time == -1)
        return QStringLiteral("---");
    return QString::number(time) + QStringLiteral(" ms");
}

QString AverageTimeNumber(qint32 time) {
    if (time == -1)
        return {};
    return QString::number(time);
}

// The bar has one '=' per 5 %, rounded to the nearest step. Example: 12 gives floor(14.5) / 5 = 2
// ("=="), and 0 gives an empty bar. A value outside −2.5 to 1e6, or text that is not a number,
// gives the error text.
QString LossRateBar(const QString& rateText) {
    QString number = rateText;
    number.remove(QStringLiteral(" %"));
    const std::optional<double> value = ToDouble(number);
    if (!value || !std::isfinite(*value) || *value < -2.5 || *value > 1e6)
        return QStringLiteral("-- Error --");
    const qint64 n = qint64(std::floor(*value + 2.5)) / 5;
    return QString(qsizetype(std::max<qint64>(n, 0)), QLatin1Char('='));
}

namespace {

// All seven columns grow together, so a row index lines up across them. Cells missing from a brace
// list are empty strings.
void addRow(ReportColumns& c, const std::array<QString, 7>& cells) {
    for (size_t i = 0; i < 7; ++i)
        c.rows[i].append(cells[i]);
}

QString shownRate(const QString& rate) {
    // Example: a trimmed rate of 7 characters is shifted right by 2 spaces and one of 6 by 4
    // spaces. Any other length is shown unchanged.
    const qsizetype length = TrimSpaces(rate).size();
    if (length == 7)
        return QStringLiteral("  ") + rate;
    if (length == 6)
        return QStringLiteral("    ") + rate;
    return rate;
}

QString spanText(const ReportGroup& g, ReportMode mode) {
    if (mode == ReportMode::Period)
        return g.fromText + QStringLiteral(" - ") + g.toText;
    return g.fromText + QStringLiteral(" - ") + g.toText + QStringLiteral("        ") +
           QString::number(g.bufferSize);
}

}  // namespace

ReportColumns ReportListColumns(const SummaryReport& report, const ExpandedTargets& targets) {
    ReportColumns c;
    c.spanHeading = report.mode == ReportMode::Period ? QStringLiteral("从        -        自")
                                                      : QStringLiteral("日期时间缓冲区");
    // The whole-run note fills the first column of its own row.
    if (report.wholeRun)
        addRow(c, {WholeRunReportNote});
    for (size_t k = 0; k < report.targets.size(); ++k) {
        // Each target gets two empty rows, a caption row with the part of `show` before the first
        // '/', an empty row, and then its groups.
        addRow(c, {});
        addRow(c, {});
        const QString show = targets.items.value(qsizetype(k)).show;
        addRow(c, {QStringLiteral("侦测  ") + show.section(QLatin1Char('/'), 0, 0).trimmed() +
                   QStringLiteral(" :")});
        addRow(c, {});
        for (const ReportGroup& g : report.targets[k])
            addRow(c, {spanText(g, report.mode), QString::number(g.averageTtl),
                       QString::number(g.sent), QString::number(g.lost),
                       AverageTimeText(g.averageTime), shownRate(g.lossRateText),
                       LossRateBar(g.lossRateText)});
    }
    return c;
}

}  // namespace sondrel
