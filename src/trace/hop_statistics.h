#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "trace/trace_times.h"

namespace sondrel {

// An address a hop showed, with how many probes it answered.
struct HopAddress {
    QString address;
    qint64 count = 0;

    bool operator==(const HopAddress&) const = default;
};

// The figures of one hop over every round so far. Times in µs; none without a reply.
struct HopFigures {
    int hop = 0;
    qint64 sent = 0;
    qint64 received = 0;
    std::optional<qint64> lastUs;
    std::optional<qint64> bestUs;
    std::optional<qint64> worstUs;
    std::optional<double> avgUs;
    std::optional<double> stdevUs;  // sample deviation; 0 for a single reply
    QList<HopAddress> addresses;    // the most frequent first; equal counts in order seen

    double lossPercent() const {
        return sent > 0 ? 100.0 * double(sent - received) / double(sent) : 0.0;
    }
    // The most frequent address; empty when no probe was answered.
    QString address() const { return addresses.isEmpty() ? QString() : addresses.first().address; }
};

// Per-hop statistics of repeated traces of several targets: fed with the time lines of each
// round of a target, asked per target. A hop that a round did not reach (the route was shorter)
// counts nothing for that round.
class HopStatistics {
  public:
    // The time lines of target `target` from one round, or from several appended one after
    // another: a hop number not above the one before starts the next trace.
    void addRound(qint32 target, const QList<TraceHopTimes>& lines);
    // The hops of `target` in hop order; none for a target never fed.
    QList<HopFigures> hops(qint32 target) const;
    // How many traces of `target` were fed.
    qint64 rounds(qint32 target) const;
    void clear() { targets_.clear(); }

  private:
    struct Sums {
        qint64 sent = 0;
        qint64 received = 0;
        std::optional<qint64> last;
        qint64 best = 0;
        qint64 worst = 0;
        double mean = 0;  // running mean and sum of squared deviations (Welford)
        double squares = 0;
        QList<HopAddress> addresses;  // in order first seen
    };
    struct Target {
        qint64 rounds = 0;
        QMap<int, Sums> hops;
    };
    static void addProbe(Sums& sums, qint64 micros, const QString& from);

    QMap<qint32, Target> targets_;
};

// µs as ms with µs precision: 1234 → 1.234.
double MicrosToMs(double micros);

// The hops as a text table: a heading row "跃点 地址 丢失% 发送 最近 平均 最好 最差 标准差",
// then one row per hop (ms with three decimals, "*" without a reply); a hop that showed more
// than one address lists each with its count, the others on rows of their own below.
QStringList HopTableText(const QList<HopFigures>& hops);

// The same columns as fields, for a table with cells of its own: the nine headings, and a hop's
// nine texts (its addresses joined by ", ", each with its count where there are several).
QStringList HopTableHeadings();
QStringList HopTableFields(const HopFigures& hop);

}  // namespace sondrel
