#pragma once

#include <QList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

#include "engine/reply_record.h"

namespace sondrel {

// Minutes from the start of the calendar to the record's minute (seconds ignored): the Julian
// day of its date × 1440 + hours × 60 + minutes. A date that is no date counts as day 0, and
// characters that are no digit are skipped, so the difference of two records is the number of
// whole minutes between them as the reports count it.
qint64 RecordMinute(const ReplyRecord& record);

// The whole of a run, minute by minute: for every target and every minute in which it was
// probed, what the reports and the chart need of those probes. The record array keeps the last
// 100,000 probes only; these keep all of them in bounded room (64 bytes a target-minute, and
// the few sizes of the minute), so that a run of days is still reported and drawn as a whole.
//
// A new row starts whenever a probe's minute differs from the last row's: a clock set back
// starts a row with an earlier minute, as the records would show it. A row holds cells only for
// the targets probed in it (a list of many targets visits each only now and then), each cell
// linked to the same target's next one. Cells are allocated in blocks, so adding a probe
// allocates nothing but a block now and then.
class MinuteAggregates {
  public:
    static constexpr quint32 NoCell = 0xffffffffu;

    // One target in one minute.
    struct Cell {
        quint32 sent = 0;
        quint32 lost = 0;
        quint32 minMicros = 0;  // of the answered probes; 0 when none was answered
        quint32 maxMicros = 0;
        qint64 timeSum = 0;  // ms as the records store them (0 below one ms), answered probes
        qint64 ttlSum = 0;   // over every probe, as the report sums it
        quint64 microsSum = 0;
        double microsSquares = 0;  // exact up to 2^53
        quint32 row = 0;           // the row, whose minute rowMinute() gives
        quint32 next = NoCell;     // the same target's next cell
        quint32 sizeAt = 0;        // first of the cell's size counts in its target's list
        quint16 sizeEntries = 0;   // how many follow from there
        quint8 firstSecond = 0;    // of the target's first and last probe of the minute
        quint8 lastSecond = 0;

        quint32 received() const { return sent - lost; }
    };
    // Probes of one cell at one size other than the run's first size (size index 0, whose
    // count is what the others leave of `sent`). A count that fills up continues in a second
    // entry of the same size.
    struct SizeCount {
        quint16 size = 0;  // index into sizes()
        quint16 count = 0;
    };
    // The moment of a probe as the records give it: its minute and second.
    struct Moment {
        qint64 minute = 0;
        quint8 second = 0;
    };
    // One target's probes at one size over the whole run.
    struct SizeTally {
        qint64 sent = 0;
        qint64 lost = 0;
        qint64 timeSum = 0;
        qint64 ttlSum = 0;
        Moment first;
        Moment last;
    };

    // Empties them for a run of `targets` targets.
    void reset(qint32 targets);
    // Counts one probe of `target`; probes of a target out of range are not counted.
    void add(qint32 target, const ReplyRecord& record);

    qint32 targetCount() const { return targets_; }
    qint64 probes() const { return probes_; }
    qint32 rows() const { return qint32(rowMinutes_.size()); }
    qint64 rowMinute(qint32 row) const { return rowMinutes_[size_t(row)]; }
    quint32 cells() const { return cells_; }
    // A target's cells in row order: the first one, then each cell's `next`, up to NoCell.
    quint32 firstCell(qint32 target) const { return ends_[size_t(target)].first; }
    const Cell& cell(quint32 index) const;
    // The sizes of the run in the order they first came.
    const QList<qint16>& sizes() const { return sizes_; }
    // Probes of `target`'s cell `index` at size index `size`.
    quint32 sizeCount(qint32 target, quint32 index, qint32 size) const;
    const SizeTally& sizeTally(qint32 target, qint32 size) const;
    // The memory they hold, in bytes.
    size_t bytes() const;

  private:
    struct Ends {
        quint32 first = NoCell;
        quint32 last = NoCell;
    };
    // Cells of one block: 256 kB, an hour of 64 targets.
    static constexpr quint32 BlockCells = 4096;

    Cell& cellAt(quint32 index);
    Cell& cellOf(qint32 target);
    qint32 sizeIndex(qint16 size);
    void countSize(qint32 target, Cell& cell, qint32 size);
    void tallySize(qint32 target, qint32 size, const ReplyRecord& record, Moment at);
    qint64 minuteOf(const ReplyRecord& record);

    qint32 targets_ = 0;
    qint64 probes_ = 0;
    quint32 cells_ = 0;
    std::vector<qint64> rowMinutes_;
    std::vector<std::unique_ptr<Cell[]>> blocks_;
    std::vector<Ends> ends_;                          // per target
    std::vector<std::vector<SizeCount>> sizeCounts_;  // per target, in row order
    QList<qint16> sizes_;
    std::vector<SizeTally> tallies_;  // size index × targets + target
    // The last size and date seen, which the next probe mostly shares.
    qint16 lastSize_ = 0;
    qint32 lastSizeIndex_ = -1;
    std::array<char, 8> lastDate_{};
    qint64 lastDay_ = 0;
};

}  // namespace sondrel
