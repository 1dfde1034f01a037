// Runs longer than the record array: the minute aggregates against a plain recount, and the
// reports built from them against the reports of the records.

#include <QFile>
#include <map>

#include "engine/result_log.h"
#include "report/report_export.h"
#include "report/summary_report.h"
#include "report_fixture.h"
#include "support/engine_rig.h"

namespace sondrel::testing {
namespace {

// Answers at once, from a hash of the probe's number: 0–40 ms in µs, TTL 60–64, one probe in
// 13 unreachable. Keeps nothing of what it sent, so that a day of probes costs no memory.
class VaryingEcho final : public EchoTransport {
  public:
    // The clock is held by reference, so the fixture declares clock before varying and both live
    // for the whole test.
    explicit VaryingEcho(FakeClock& clock) : clock_(clock) {}
    QString open() override { return {}; }
    void close() override {}
    void send(const EchoRequest& request, Done done) override {
        // The product wraps modulo 2^32, which scatters neighbouring probes. The first probe gets
        // n = 2654435761, so micros 35761 (35 ms), n % 13 = 3 (a success) and TTL 60 + 1 = 61.
        const quint32 n = ++count_ * 2654435761u;
        // Micros run from 0 to 39999, so the whole-millisecond time runs from 0 to 39.
        const quint32 micros = n % 40000;
        EchoReply reply{
            request.address,    n % 13 ? EchoStatus::Success : EchoStatus::HostUnreachable,
            micros / 1000,      quint16(request.payloadSize),
            quint8(60 + n % 5), micros};
        // The reply goes through the clock at delay zero, so it arrives only when the clock next
        // runs, never inside send.
        clock_.schedule(0, [reply, done = std::move(done)] { done(reply); });
    }

  private:
    FakeClock& clock_;
    quint32 count_ = 0;
};

// Takes every log call, writes nothing and returns an empty string each time.
class NoSink final : public ReplySink {
  public:
    QString create(const RunLogHeader&, const ExpandedTargets&) override { return {}; }
    QString append(const ReplyRecord&, qint32) override { return {}; }
    QString flush() override { return {}; }
    QString close() override { return {}; }
};

// Every probe counted on its own, by minute, target and size.
struct Recount {
    // min starts at UINT32_MAX so the first answered probe replaces it, and firstSecond -1 marks a
    // cell with no probe yet.
    struct Sums {
        qint64 sent = 0, lost = 0, timeSum = 0, ttlSum = 0, microsSum = 0;
        quint32 min = UINT32_MAX, max = 0;
        double squares = 0;
        int firstSecond = -1, lastSecond = 0;
    };
    void add(qint32 target, const ReplyRecord& r) {
        Sums& s = cells[{RecordMinute(r), target}];
        // Turns two ASCII digits into a number: for "42", 52*10 + 50 - 48*11 = 42.
        const int second = r.second[0] * 10 + r.second[1] - '0' * 11;
        // The first probe of a cell fixes firstSecond, and lastSecond follows each later probe in
        // arrival order.
        s.firstSecond = s.firstSecond < 0 ? second : s.firstSecond;
        s.lastSecond = second;
        ++s.sent;
        // Sizes and TTLs are counted before the loss check, so lost probes also count in perSize
        // and ttlSum.
        ++perSize[{RecordMinute(r), target, r.size}];
        s.ttlSum += r.ttl;
        // Time -1 marks a lost reply: it adds to sent and lost but to no time, micros, minimum,
        // maximum or square.
        if (r.time == -1) {
            ++s.lost;
            return;
        }
        s.timeSum += r.time;
        s.microsSum += r.micros;
        s.min = std::min<quint32>(s.min, r.micros);
        s.max = std::max<quint32>(s.max, r.micros);
        s.squares += double(r.micros) * r.micros;
    }
    std::map<std::pair<qint64, qint32>, Sums> cells;
    std::map<std::tuple<qint64, qint32, qint16>, qint64> perSize;
};

// A ping test over the varying echo, without a log, recounted probe by probe.
class LongRun : public ::testing::Test {
  protected:
    // Fills the parameter lists once, before run sets the interval, size and times boxes.
    LongRun() { params.FillParameterLists(); }
    void run(int targets, const QString& interval, qint64 ms) {
        test.setReplySinkFactory([] { return std::make_unique<NoSink>(); });
        // Connected before the start so that every shown reply is recounted, under lastProbe()'s
        // target and with the record at the shown index.
        QObject::connect(&test, &PingTest::replyShown, [this](qint32 index) {
            recount.add(test.lastProbe().target, test.records().at(index));
        });
        QStringList entries;
        for (int k = 0; k < targets; ++k)
            entries << QStringLiteral("At%1,10.0.%2.%3").arg(k).arg(k / 200).arg(k % 200 + 1);
        params.setText(ParameterBox::Interval, interval);
        params.setText(ParameterBox::Size, QStringLiteral("16,32,64,1024 字节"));
        // Continually keeps probing until CommandStop_Click, so the clock advance alone sets the
        // run's length.
        params.setText(ParameterBox::Times, QStringLiteral("Continually"));
        TargetRequest request;
        request.hasCurrentItem = true;
        request.selectedEntries = entries;
        ASSERT_EQ(test.CommandStart_Click(request), StartResult::Starting);
        clock.advance(ms);
        test.CommandStop_Click();
        // Drains the replies still queued at delay zero after the stop, so the last answers reach
        // the recount.
        clock.runUntilIdle();
    }
    // A view of the run whose records wrapped: reported from the minutes only.
    RunResults wrappedView() {
        // wrapped keeps just the run's first record, while statistics, targets, repeat count and
        // minutes are those of the real run.
        wrapped.adopt({test.records().at(0)}, 1);
        RunResults view = test.results();
        return {wrapped, view.statistics, view.targets, view.repeatPerIP, view.minutes};
    }

    QTemporaryDir folder;
    FakeClock clock;
    VaryingEcho varying{clock};
    FakeResolver resolver;
    RecordingPrompts prompts;
    CancellingDialogs dialogs;
    RunState state;
    TestParameters params{prompts, dialogs};
    // Built from the members above it, which C++ initialises in declaration order, so none of them
    // may move below this line.
    PingTest test{{varying, resolver, clock, prompts}, state, params, folder.path() + "/"};
    Recount recount;
    ReplyRecords wrapped;
};

TEST_F(LongRun, ADayOfSixtyFourTargetsIsCountedExactlyAndReportedWhole) {
    // 64 targets over 24 hours at 1000: the asserts below expect 64 × 86400 = 5,529,600 probes,
    // 86400 for each target.
    run(64, "1000", 24 * 3600 * 1000);
    const MinuteAggregates& m = test.minutes();
    ASSERT_EQ(m.probes(), 64 * 86400);
    // A first probe past zero shows the record array wrapped, so the records no longer hold the
    // start of the day.
    EXPECT_GT(test.records().firstProbe(), 0);
    EXPECT_EQ(m.sizes(), (QList<qint16>{16, 32, 64, 1024}));
    ASSERT_EQ(m.cells(), recount.cells.size());
    for (qint32 k = 0; k < 64; ++k) {
        // Each target's cells form a chain through next that ends at NoCell, and every cell on it
        // is checked against the recount for its minute and target.
        for (quint32 i = m.firstCell(k); i != MinuteAggregates::NoCell; i = m.cell(i).next) {
            const MinuteAggregates::Cell& c = m.cell(i);
            const qint64 minute = m.rowMinute(qint32(c.row));
            const Recount::Sums& s = recount.cells[{minute, k}];
            ASSERT_EQ(c.sent, s.sent);
            ASSERT_EQ(c.lost, s.lost);
            ASSERT_EQ(c.timeSum, s.timeSum);
            ASSERT_EQ(c.ttlSum, s.ttlSum);
            ASSERT_EQ(c.microsSum, quint64(s.microsSum));
            // Compared exactly: squares of micros under 40000, summed over one minute's probes,
            // stay whole numbers far below 2^53.
            ASSERT_EQ(c.microsSquares, s.squares);
            ASSERT_EQ(c.minMicros, s.min);
            ASSERT_EQ(c.maxMicros, s.max);
            ASSERT_EQ(c.firstSecond, s.firstSecond);
            ASSERT_EQ(c.lastSecond, s.lastSecond);
            // Size index 0 to 3 follows the order of sizes(), here 16, 32, 64, 1024.
            for (qint32 size = 0; size < 4; ++size)
                ASSERT_EQ(m.sizeCount(k, i, size), (recount.perSize[{minute, k, m.sizes()[size]}]));
        }
    }
    EXPECT_EQ(recount.cells.size(), m.cells());  // no cell of the recount went unvisited
    // Holds the aggregates to at most 100 bytes a cell.
    EXPECT_LE(m.bytes(), 100 * size_t(m.cells()));

    const RunResults whole = test.results();
    // A day is 1440 minutes, and a tenth of it gives the period 144.
    EXPECT_EQ(PeriodForRun(whole), QStringLiteral("144"));
    // Half a minute is refused with the minute-floor message, while one minute is accepted.
    EXPECT_EQ(PeriodRefusal(whole, 0.5), MinuteFloorMessage);
    EXPECT_EQ(PeriodRefusal(whole, 1), QString());
    StampFormatter stamps = FixedStamps();
    for (const SummaryReport& report :
         {BuildPeriodReport(whole, 144, stamps), BuildSizeReport(whole, stamps)}) {
        ASSERT_TRUE(report.wholeRun);
        EXPECT_EQ(ReportTextLines(report, whole.targets).first(), WholeRunReportNote);
        for (const std::vector<ReportGroup>& groups : report.targets) {
            qint64 sent = 0;
            for (const ReportGroup& g : groups)
                sent += g.sent;
            // Each target's groups add up to its 86400 probes, so no minute is dropped or counted
            // twice.
            ASSERT_EQ(sent, 86400);
        }
    }
}

// Whole minutes group the same probes from the aggregates as from the records.
TEST_F(LongRun, ARunThatFitsReportsTheSameFromItsMinutesAsFromItsRecords) {
    // Five targets at 7000 for 40 minutes stay under the record capacity, which firstProbe 0
    // confirms.
    run(5, "7000", 40 * 60 * 1000);
    ASSERT_EQ(test.records().firstProbe(), 0);
    // The view with one record is not refused.
    EXPECT_EQ(ReportRefusal(wrappedView()), QString());
    // Periods of 1, 7 and 1000 minutes; the last is longer than the 40-minute run.
    for (const double period : {1.0, 7.0, 1000.0}) {
        StampFormatter stamps = FixedStamps();
        const SummaryReport fromRecords = BuildPeriodReport(test.results(), period, stamps);
        QStringList fromMinutes =
            ReportTextLines(BuildPeriodReport(wrappedView(), period, stamps), test.targets());
        EXPECT_EQ(fromMinutes.takeFirst(), WholeRunReportNote);
        // The report built from the records is compared without its first line, against the
        // minutes' report after its whole-run note.
        EXPECT_EQ(fromMinutes.mid(0), ReportTextLines(fromRecords, test.targets()).mid(1));
    }
    StampFormatter stamps = FixedStamps();
    QStringList bySize = ReportCsvLines(BuildSizeReport(wrappedView(), stamps), test.targets());
    EXPECT_EQ(bySize.takeFirst(), QStringLiteral("侦测测试报告,") + WholeRunReportNote);
    EXPECT_EQ(bySize,
              ReportCsvLines(BuildSizeReport(test.results(), stamps), test.targets()).mid(1));
}

// A log of 300,000 probes: the records keep the last 100,000, the minutes and the report all.
TEST(LongRunReload, ALogLongerThanTheRecordsIsReportedWhole) {
    // The log is written by hand so that it holds more probes than the records keep.
    EngineRig rig;
    QFile log(rig.folder.filePath(RunLogFileName));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("4,1,2\r\n");  // four targets, two probes each a visit
    const QDateTime start(QDate(2026, 5, 3), QTime(23, 0, 0));
    std::array<qint64, 4> lost{};
    for (int i = 0; i < 300000; ++i) {
        // Probe i goes to target i%8/2, two in a row each: i = 0..7 visits targets
        // 0,0,1,1,2,2,3,3.
        const int k = i % 8 / 2;
        // Every eleventh probe is lost, and lost counts them per target for the check at the end.
        const bool lose = i % 11 == 0;
        lost[k] += lose;
        // Probes are 125 ms apart, eight a second. The last one, i = 299999 on target 3, falls
        // 37499.875 s after 23:00:00, that is 09:24:59 the next day, as checked below.
        log.write(start.addMSecs(i * 125LL).toString("yyyy,MM,dd,HH,mm,ss").toLatin1() +
                  QByteArray(",10.0.0.") + QByteArray::number(k + 1) +
                  (lose ? ",32,-1,0,11010\r\n" : ",32," + QByteArray::number(i % 9) + ",64,0\r\n"));
    }
    log.close();
    QFile table(rig.folder.filePath(TargetTableFileName));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("10.0.0.1,\r\n10.0.0.2,\r\n10.0.0.3,\r\n10.0.0.4,\r\n");
    table.close();
    rig.prompts.answer = true;  // the log is larger than 1,000,000 bytes
    rig.test.ReloadPreviousPing();
    EXPECT_EQ(rig.test.records().size(), ReplyRecords::Capacity);
    // 300,000 probes minus the 100,000 kept leaves the first kept probe at 200,000.
    EXPECT_EQ(rig.test.records().firstProbe(), 200000);
    EXPECT_EQ(rig.test.minutes().probes(), 300000);
    const RunResults run = rig.test.results();
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(run, PeriodOf(PeriodForRun(run)), stamps);
    ASSERT_TRUE(report.wholeRun);
    ASSERT_EQ(report.targets.size(), 4u);
    EXPECT_EQ(report.targets[0].front().fromDateTime, QStringLiteral("2026-05-03 23:00:00"));
    EXPECT_EQ(report.targets[3].back().toDateTime, QStringLiteral("2026-05-04 09:24:59"));
    for (size_t k = 0; k < 4; ++k) {
        qint64 sent = 0, lostSeen = 0;
        for (const ReportGroup& g : report.targets[k]) {
            sent += g.sent;
            lostSeen += g.lost;
        }
        // 300,000 probes over four targets make 75,000 each, although the records hold only the
        // last third.
        EXPECT_EQ(sent, 75000);
        EXPECT_EQ(lostSeen, lost[k]);
    }
}

// With database logging the last run left no log: after a restart its report says why.
TEST(LongRunReload, ADatabaseRunHasNoLogToReportFromAfterARestart) {
    // Reloading an empty rig gives the database message when database logging is set, and the
    // plain no-data message otherwise.
    for (const bool database : {true, false}) {
        EngineRig rig;
        rig.test.ReloadPreviousPing(database);
        EXPECT_EQ(ReportRefusal(rig.test.results()),
                  database ? DatabaseRunReportMessage : NoReportDataMessage);
    }
}

}  // namespace
}  // namespace sondrel::testing
