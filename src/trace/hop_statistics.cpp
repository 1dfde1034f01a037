/*
 * Collects per-hop trace statistics for each target and formats them as text. addRound walks a
 * target's time lines, counts a new round whenever the hop number fails to rise, counts every
 * probe as sent, and passes each reply to addProbe, which keeps last, best, worst, a running mean
 * and sum of squared deviations, and a count per answering address. hops() turns these sums into
 * HopFigures in hop order, with the sample deviation and the addresses ordered by count.
 * HopTableText lays the figures out as padded terminal rows, and HopTableHeadings and
 * HopTableFields give the same columns as separate cells.
 */
#include "trace/hop_statistics.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

// best and worst default to 0, so the first reply sets them outright. Welford's update, for
// replies of 1000 and 3000 µs: the first gives mean 1000 and squares 0; the second gives delta
// 2000, mean 2000, and squares 2000 × 1000 = 2,000,000, for a deviation of √(2,000,000 / 1) ≈ 1414
// µs.
void HopStatistics::addProbe(Sums& sums, qint64 micros, const QString& from) {
    ++sums.received;
    sums.last = micros;
    sums.best = sums.received == 1 ? micros : std::min(sums.best, micros);
    sums.worst = sums.received == 1 ? micros : std::max(sums.worst, micros);
    const double delta = double(micros) - sums.mean;
    sums.mean += delta / double(sums.received);
    sums.squares += delta * (double(micros) - sums.mean);
    // A reply without an address still counts in the times but not among the addresses.
    if (from.isEmpty())
        return;
    // A linear search, which keeps the addresses in the order first seen.
    for (HopAddress& seen : sums.addresses) {
        if (seen.address == from) {
            ++seen.count;
            return;
        }
    }
    sums.addresses.append({from, 1});
}

void HopStatistics::addRound(qint32 target, const QList<TraceHopTimes>& lines) {
    Target& fed = targets_[target];
    int previous = 0;
    for (const TraceHopTimes& line : lines) {
        // For hops 1, 2, 3, 1, 2 the first line (previous still 0) and the second hop 1 each start
        // a round, giving 2 rounds.
        if (line.hop <= previous || previous == 0)
            ++fed.rounds;
        previous = line.hop;
        Sums& sums = fed.hops[line.hop];
        // Every probe counts as sent whether or not it was answered; the probe's own address is
        // used where given, otherwise the line's node.
        for (size_t k = 0; k < line.micros.size(); ++k) {
            ++sums.sent;
            if (line.micros[k])
                addProbe(sums, *line.micros[k], line.from[k].isEmpty() ? line.node : line.from[k]);
        }
    }
}

QList<HopFigures> HopStatistics::hops(qint32 target) const {
    QList<HopFigures> figures;
    const auto fed = targets_.constFind(target);
    if (fed == targets_.cend())
        return figures;
    // QMap iterates in ascending key order, which puts the hops in hop order.
    for (auto hop = fed->hops.cbegin(); hop != fed->hops.cend(); ++hop) {
        const Sums& sums = hop.value();
        HopFigures one;
        one.hop = hop.key();
        one.sent = sums.sent;
        one.received = sums.received;
        // A hop that was never answered leaves the time fields empty, and the tables print them as
        // "*".
        if (sums.received > 0) {
            one.lastUs = sums.last;
            one.bestUs = sums.best;
            one.worstUs = sums.worst;
            one.avgUs = sums.mean;
            one.stdevUs =
                sums.received > 1 ? std::sqrt(sums.squares / double(sums.received - 1)) : 0.0;
        }
        one.addresses = sums.addresses;
        // stable_sort keeps the first-seen order among addresses with equal counts.
        std::stable_sort(
            one.addresses.begin(), one.addresses.end(),
            [](const HopAddress& a, const HopAddress& b) { return a.count > b.count; });
        figures.append(one);
    }
    return figures;
}

qint64 HopStatistics::rounds(qint32 target) const {
    const auto fed = targets_.constFind(target);
    return fed == targets_.cend() ? 0 : fed->rounds;
}

double MicrosToMs(double micros) {
    // Rounds to whole µs first: 1234.6 becomes 1235, then 1.235.
    return std::round(micros) / 1000.0;
}

namespace {

constexpr int AddressWidth = 40;  // the longest IPv6 address fits
constexpr int NumberWidth = 9;

// Columns on a terminal: wide (CJK) characters take two.
int DisplayWidth(const QString& text) {
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

QString PadLeft(const QString& text, int width) {
    // Text already at or over the width gets no padding and is never cut; "跃点" counts 4 columns,
    // so PadLeft(…, 4) adds nothing.
    return QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' ')) + text;
}

QString PadRight(const QString& text, int width) {
    return text + QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' '));
}

QString MsText(const std::optional<double>& micros) {
    return micros ? QString::number(MicrosToMs(*micros), 'f', 3) : QStringLiteral("*");
}

QString Ms(const std::optional<double>& micros) {
    return PadLeft(MsText(micros), NumberWidth);
}

std::optional<double> Real(const std::optional<qint64>& micros) {
    return micros ? std::optional<double>(double(*micros)) : std::nullopt;
}

QString AddressText(const HopFigures& hop, qsizetype k) {
    const HopAddress& one = hop.addresses.at(k);
    // The count is appended only when the hop showed several addresses.
    return hop.addresses.size() > 1 ? one.address + QStringLiteral(" (%1)").arg(one.count)
                                    : one.address;
}

}  // namespace

// Columns are the hop number in 4, two spaces, the address in 40, loss and sent in 7 each, and
// five times in 9 each; a hop's further addresses go on their own rows, indented 6 to line up with
// the address column.
QStringList HopTableText(const QList<HopFigures>& hops) {
    QString heading = PadLeft(QStringLiteral("跃点"), 4) + QStringLiteral("  ") +
                      PadRight(QStringLiteral("地址"), AddressWidth) +
                      PadLeft(QStringLiteral("丢失%"), 7) + PadLeft(QStringLiteral("发送"), 7);
    for (const char* name : {"最近", "平均", "最好", "最差", "标准差"})
        heading += PadLeft(QString::fromUtf8(name), NumberWidth);
    QStringList rows{heading};
    for (const HopFigures& hop : hops) {
        const QString address = hop.addresses.isEmpty() ? QStringLiteral("*") : AddressText(hop, 0);
        QString row = PadLeft(QString::number(hop.hop), 4) + QStringLiteral("  ") +
                      PadRight(address, AddressWidth) +
                      PadLeft(QString::number(hop.lossPercent(), 'f', 1) + QLatin1Char('%'), 7) +
                      PadLeft(QString::number(hop.sent), 7);
        for (const std::optional<double>& value :
             {Real(hop.lastUs), hop.avgUs, Real(hop.bestUs), Real(hop.worstUs), hop.stdevUs})
            row += Ms(value);
        rows << row;
        for (qsizetype k = 1; k < hop.addresses.size(); ++k)
            rows << QString(6, QLatin1Char(' ')) + AddressText(hop, k);
    }
    return rows;
}

QStringList HopTableHeadings() {
    QStringList headings;
    for (const char* name :
         {"跃点", "地址", "丢失%", "发送", "最近", "平均", "最好", "最差", "标准差"})
        headings << QString::fromUtf8(name);
    return headings;
}

QStringList HopTableFields(const HopFigures& hop) {
    QStringList addresses;
    for (qsizetype k = 0; k < hop.addresses.size(); ++k)
        addresses << AddressText(hop, k);
    // One cell holds all the addresses, so the field list always has nine entries, matching
    // HopTableHeadings.
    QStringList fields{
        QString::number(hop.hop), addresses.isEmpty() ? QStringLiteral("*") : addresses.join(", "),
        QString::number(hop.lossPercent(), 'f', 1) + QLatin1Char('%'), QString::number(hop.sent)};
    for (const std::optional<double>& value :
         {Real(hop.lastUs), hop.avgUs, Real(hop.bestUs), Real(hop.worstUs), hop.stdevUs})
        fields << MsText(value);
    return fields;
}

}  // namespace sondrel
