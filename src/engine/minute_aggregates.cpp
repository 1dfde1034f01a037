/*
 * Folds probe records into per-target, per-minute cells. add() takes the probe's minute from
 * minuteOf (the day number cached per date), starts a row when that minute differs from the last
 * row's, and gets the target's cell in that row from cellOf, which allocates cells in blocks and
 * links each to the target's previous one. It then updates the cell's counts and round-trip sums,
 * maps the probe size to an index, and records that size twice: in the cell's range of its
 * target's size-count list, and in a per-target tally for the whole run. Cells are addressed by a
 * single index split into a block and an offset.
 */
#include "engine/minute_aggregates.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <limits>

namespace sondrel {

namespace {

constexpr quint16 FullCount = std::numeric_limits<quint16>::max();

// Skips every character that is not a digit, so {' ','7'} reads as 7 and a field of spaces reads
// as 0.
template <size_t N>
int digits(const std::array<char, N>& field) {
    int value = 0;
    for (char c : field)
        if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
    return value;
}

qint64 dayOf(const ReplyRecord& r) {
    const QDate date(digits(r.year), digits(r.month), digits(r.day));
    // An impossible date, such as month 13, gives day 0 rather than failing.
    return date.isValid() ? date.toJulianDay() : 0;
}

// The round trip in µs: as measured, or the stored milliseconds of a record read from a log.
quint32 microsOf(const ReplyRecord& r) {
    // A negative `micros` marks a round trip that was not measured; then the stored milliseconds
    // are scaled, so a time of 12 gives 12000 µs.
    const qint64 micros = r.micros >= 0 ? qint64(r.micros) : qint64(r.time) * 1000;
    return quint32(std::clamp<qint64>(micros, 0, std::numeric_limits<quint32>::max()));
}

}  // namespace

qint64 RecordMinute(const ReplyRecord& r) {
    // Example: 23:59 on one day and 00:01 on the next are 2 minutes apart, because the day adds
    // 1440.
    return dayOf(r) * 1440 + digits(r.hour) * 60 + digits(r.minute);
}

void MinuteAggregates::reset(qint32 targets) {
    *this = MinuteAggregates();
    // Negative counts become 0. Assigning a default object first also clears the size and date
    // caches.
    targets_ = std::max(targets, 0);
    ends_.resize(size_t(targets_));
    sizeCounts_.resize(size_t(targets_));
}

void MinuteAggregates::add(qint32 target, const ReplyRecord& r) {
    if (target < 0 || target >= targets_)
        return;
    const qint64 minute = minuteOf(r);
    if (rowMinutes_.empty() || rowMinutes_.back() != minute)
        rowMinutes_.push_back(minute);
    Cell& c = cellOf(target);
    // Clamped so that it fits the one-byte second fields.
    const quint8 second = quint8(std::min(digits(r.second), 255));
    if (c.sent == 0)
        c.firstSecond = second;
    c.lastSecond = second;
    ++c.sent;
    ++probes_;
    c.ttlSum += r.ttl;
    // A time of -1 marks a lost probe, which adds to `sent`, `lost` and `ttlSum` only.
    if (r.time == -1) {
        ++c.lost;
    } else {
        const quint32 micros = microsOf(r);
        // `sent` is already incremented, so this holds only for the cell's first answered probe.
        // It replaces the zero that `minMicros` starts with.
        const bool first = c.sent - c.lost == 1;
        c.minMicros = first ? micros : std::min(c.minMicros, micros);
        c.maxMicros = std::max(c.maxMicros, micros);
        c.microsSum += micros;
        c.microsSquares += double(micros) * double(micros);
        c.timeSum += r.time;
    }
    const qint32 size = sizeIndex(r.size);
    countSize(target, c, size);
    tallySize(target, size, r, {minute, second});
}

const MinuteAggregates::Cell& MinuteAggregates::cell(quint32 index) const {
    // Example: index 5000 lies in block 1 at offset 904.
    return blocks_[index / BlockCells][index % BlockCells];
}

MinuteAggregates::Cell& MinuteAggregates::cellAt(quint32 index) {
    return blocks_[index / BlockCells][index % BlockCells];
}

quint32 MinuteAggregates::sizeCount(qint32 target, quint32 index, qint32 size) const {
    const Cell& c = cell(index);
    const std::vector<SizeCount>& counts = sizeCounts_[size_t(target)];
    quint32 others = 0;
    quint32 at = 0;
    for (size_t i = c.sizeAt; i < size_t(c.sizeAt) + c.sizeEntries; ++i) {
        others += counts[i].count;
        if (counts[i].size == size)
            at += counts[i].count;
    }
    // Size index 0 is never stored, so its count is whatever the other sizes leave. Example: with
    // `sent` 10 and stored counts of 3 and 2, size 0 has 5.
    return size == 0 ? c.sent - others : at;
}

const MinuteAggregates::SizeTally& MinuteAggregates::sizeTally(qint32 target, qint32 size) const {
    // Tallies are laid out size-major: size index × targets + target.
    return tallies_[size_t(size) * size_t(targets_) + size_t(target)];
}

size_t MinuteAggregates::bytes() const {
    // Counts capacities and whole blocks, so this is the memory held rather than the memory used.
    size_t total =
        sizeof(*this) + rowMinutes_.capacity() * sizeof(qint64) +
        blocks_.capacity() * sizeof(blocks_[0]) +
        blocks_.size() * size_t(BlockCells) * sizeof(Cell) + ends_.capacity() * sizeof(Ends) +
        sizeCounts_.capacity() * sizeof(sizeCounts_[0]) +
        size_t(sizes_.capacity()) * sizeof(qint16) + tallies_.capacity() * sizeof(SizeTally);
    for (const std::vector<SizeCount>& counts : sizeCounts_)
        total += counts.capacity() * sizeof(SizeCount);
    return total;
}

// The target's cell of the newest row: its last one, or a new one linked after it, whose size
// counts start after those of its cells before.
MinuteAggregates::Cell& MinuteAggregates::cellOf(qint32 target) {
    Ends& ends = ends_[size_t(target)];
    const quint32 row = quint32(rowMinutes_.size() - 1);
    if (ends.last != NoCell && cell(ends.last).row == row)
        return cellAt(ends.last);
    // Each block is allocated when `cells_` reaches a multiple of BlockCells.
    if (cells_ % BlockCells == 0)
        blocks_.push_back(std::make_unique<Cell[]>(BlockCells));
    const quint32 index = cells_++;
    Cell& c = cellAt(index);
    c.row = row;
    // The target's cells are appended in row order, so the new cell's entries begin at the current
    // end of its list.
    c.sizeAt = quint32(sizeCounts_[size_t(target)].size());
    if (ends.last == NoCell)
        ends.first = index;
    else
        cellAt(ends.last).next = index;
    ends.last = index;
    return c;
}

qint32 MinuteAggregates::sizeIndex(qint16 size) {
    if (lastSizeIndex_ >= 0 && size == lastSize_)
        return lastSizeIndex_;
    qsizetype index = sizes_.indexOf(size);
    if (index < 0) {
        index = sizes_.size();
        sizes_.append(size);
        // Each new size adds one full run of targets at the end. Because of the size-major layout,
        // existing tallies keep their positions.
        tallies_.resize(size_t(sizes_.size()) * size_t(targets_));
    }
    lastSize_ = size;
    lastSizeIndex_ = qint32(index);
    return lastSizeIndex_;
}

// The cell's counts are the last ones of its target's list while its row is the newest.
void MinuteAggregates::countSize(qint32 target, Cell& c, qint32 size) {
    if (size == 0)
        return;
    std::vector<SizeCount>& counts = sizeCounts_[size_t(target)];
    // Scans the cell's entries from newest to oldest. An entry at FullCount is passed over, and
    // the same size then continues in a new entry.
    for (size_t i = size_t(c.sizeAt) + c.sizeEntries; i-- > c.sizeAt;) {
        if (counts[i].size == size && counts[i].count < FullCount) {
            ++counts[i].count;
            return;
        }
    }
    counts.push_back({quint16(size), 1});
    ++c.sizeEntries;
}

void MinuteAggregates::tallySize(qint32 target, qint32 size, const ReplyRecord& r, Moment at) {
    SizeTally& t = tallies_[size_t(size) * size_t(targets_) + size_t(target)];
    if (t.sent == 0)
        t.first = at;
    t.last = at;
    ++t.sent;
    t.ttlSum += r.ttl;
    if (r.time == -1)
        ++t.lost;
    else
        t.timeSum += r.time;
}

// Consecutive probes mostly share their date: its day number is worked out once.
qint64 MinuteAggregates::minuteOf(const ReplyRecord& r) {
    std::array<char, 8> date;
    std::memcpy(date.data(), r.year.data(), 4);
    std::memcpy(date.data() + 4, r.month.data(), 2);
    std::memcpy(date.data() + 6, r.day.data(), 2);
    // The day is also recomputed when no row exists yet, so the first probe after reset() never
    // relies on the cached day.
    if (date != lastDate_ || rowMinutes_.empty()) {
        lastDate_ = date;
        lastDay_ = dayOf(r);
    }
    return lastDay_ * 1440 + digits(r.hour) * 60 + digits(r.minute);
}

}  // namespace sondrel
