/*
 * Drives TraceRun with a scripted clock, process runner, resolver and prompt recorder, and checks
 * the run through the signals it emits. A start resolves the targets, makes a run folder of its
 * own and starts at most 64 tracert processes at a time. Each process appends to a numbered .txt
 * file and writes times to a .rtt file, and output is read into a TraceRecord only while its
 * target is in view. StopTrace kills the unfinished processes, and the run ends two seconds later;
 * ReloadPreviousTrace rebuilds records from an earlier run's files. The free functions split,
 * store, read and lay out the lines those records hold.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>

#include "support/deferred_resolver.h"
#include "support/fake_clock.h"
#include "support/fake_echo.h"
#include "support/fake_process_runner.h"
#include "support/recording_prompts.h"
#include "trace/trace_chart.h"
#include "trace/trace_files.h"
#include "trace/trace_folder.h"
#include "trace/trace_run.h"

namespace sondrel {
namespace {

using testing::FakeClock;
using testing::FakeProcessRunner;
using testing::FakeProcessScript;
using testing::FakeResolver;
using testing::RecordingPrompts;

const QString Program = QStringLiteral("/opt/sondrel/tracert");
const QDateTime StartMoment(QDate(2026, 12, 8), QTime(10, 45, 30));

// What our tracert prints for one hop, the last line at `endMs` just before it exits.
FakeProcessScript Trace(const QString& target, qint64 endMs) {
    // The head is a blank line, the header, a blank and one hop line, so a finished record holds
    // those four lines, a blank and the completion line.
    const QString head = "\r\n通过最多 30 个跃点跟踪到 " + target +
                         " 的路由:\r\n\r\n  1    <1 毫秒 " + target + "  \r\n";
    // The completion text and the exit share one moment, so the whole trace ends at endMs.
    return FakeProcessScript()
        .write(100, head.toUtf8())
        .write(endMs, QStringLiteral("\r\n跟踪完成。\r\n").toUtf8())
        .exitAt(endMs, 0);
}

// Writes one line and then runs far past any test's clock, so it stays running until it is stopped
// or killed.
FakeProcessScript Running() {
    return FakeProcessScript().write(100, "\r\nheader\r\n").exitAt(10'000'000, 0);
}

// ASSERT_TRUE on a failed open returns only from this helper, and the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records every signal in order, so a test can check the sequence of titles, button states and
// jump-control changes, not only the last value.
class TraceRunTest : public ::testing::Test {
  protected:
    TraceRunTest() {
        QObject::connect(&run, &TraceRun::titleLineChanged,
                         [this](const QString& t) { titles << t; });
        QObject::connect(&run, &TraceRun::rowsChanged,
                         [this](const QStringList& rows, qint64 first, qint64 total) {
                             shownRows = rows;
                             firstRow = first;
                             totalRows = total;
                         });
        QObject::connect(&run, &TraceRun::jumpControlsShown, [this](bool s) { jumpShown << s; });
        // saved records the file base and target count as they stand when the save is requested,
        // so a test can see that both are set by then.
        QObject::connect(&run, &TraceRun::defaultsSaveRequested, [this] {
            ++saves;
            saved = run.fileBase() + "|" + QString::number(run.targetCount());
        });
        QObject::connect(&run, &TraceRun::stopButtonEnabled, [this](bool e) { stopButton << e; });
        QObject::connect(&run, &TraceRun::stopCompleted, [this] { ++completions; });
        QObject::connect(&run, &TraceRun::startAbandoned, [this] { ++abandoned; });
    }

    // Each call replaces the request with one that has a current item and the given selected
    // entries, and passes the box texts unchanged.
    StartResult start(const QStringList& entries, const TraceOptionTexts& texts = {}) {
        request = TargetRequest{};
        request.hasCurrentItem = true;
        request.selectedEntries = entries;
        return run.CommandTracert_Click(request, texts);
    }
    static QStringList Addresses(int count) {
        QStringList entries;
        for (int i = 1; i <= count; ++i)
            entries << QString("AT%1,10.0.%2.%3").arg(i).arg((i - 1) / 250).arg((i - 1) % 250 + 1);
        return entries;
    }
    // Counts the records whose done flag is set; a failed trace counts as done as well.
    qint32 done() const {
        return qint32(std::count_if(run.records().begin(), run.records().end(),
                                    [](const TraceRecord& r) { return r.done; }));
    }
    // The fixed sub-folder of the data folder in which each run makes its own folder.
    QString tempFolder() const { return folder.path() + "/温度"; }

    QTemporaryDir folder;
    FakeClock clock{StartMoment};
    FakeProcessRunner runner{clock};
    RecordingPrompts prompts;
    FakeResolver resolver;
    RunState state;
    TraceRun run{{runner, clock, prompts, resolver}, state, folder.path() + "/", Program};
    TargetRequest request;

    QStringList titles, shownRows;
    // Both stay -1 until the first rowsChanged.
    qint64 firstRow = -1, totalRows = -1;
    QList<bool> jumpShown, stopButton;
    int saves = 0, completions = 0, abandoned = 0;
    QString saved;  // file base and target count as the save saw them
};

TEST_F(TraceRunTest, EveryTargetGetsItsProcessFileAndCaption) {
    ASSERT_EQ(start({"AOne,10.0.0.1", "ATwo,10.0.0.2", "AThree,10.0.0.3"}, {"30", "", "4000"}),
              StartResult::Starting);
    EXPECT_TRUE(state.activityBusy());
    EXPECT_EQ(state.runningActivity, Activity::Trace);
    // The title first shows the address check, then the number of hosts being traced.
    EXPECT_EQ(titles, QStringList({"检查 IP 地址，请稍候...", "跟踪路径到3 主机 ..."}));
    EXPECT_EQ(saves, 1);
    // The run's files go into a folder of its own in "温度".
    const QString runFolder = QFileInfo(run.fileBase()).path();
    EXPECT_EQ(QFileInfo(runFolder).path(), tempFolder());
    // The file base is the run folder plus "TMP" and the clock's start moment written without
    // padding. The save sees that base and the 3 targets.
    EXPECT_EQ(saved, runFolder + "/TMP2026128104530|3");
    // The jump controls are hidden while starting and shown once more than one target is known.
    EXPECT_EQ(jumpShown, QList<bool>({false, true}));

    ASSERT_EQ(runner.starts().size(), 3u);
    const FakeProcessRunner::Start& third = runner.starts()[2];
    EXPECT_EQ(third.program, Program);
    // Each target's times file is the base plus its zero-based index and ".rtt", passed after "-u"
    // ahead of the target. The third target therefore uses index 2.
    EXPECT_EQ(third.arguments,
              QStringList({"-d", "-h", "30", "-w", "4000", "-u",
                           runFolder + "/TMP2026128104530" + "2.rtt", "10.0.0.3"}));
    EXPECT_EQ(third.options.output, ProcessOptions::Output::AppendToFile);
    EXPECT_EQ(third.options.outputFile, runFolder + "/TMP2026128104530" + "2.txt");
    EXPECT_TRUE(QFileInfo(runFolder).isDir());

    const TraceRecord& record = run.records()[2];
    EXPECT_EQ(record.line(0), "(3） 路由跟踪10.0.0.3最多30 hops ......");
    // The jump text is the entry's name, 80 blanks and the zero-based index.
    EXPECT_EQ(record.jumpText, "Three" + QString(80, ' ') + "2");
    // A hop limit of 30 sizes each record's line store to 39 lines.
    EXPECT_EQ(record.capacity, 39);
    EXPECT_EQ(record.startTime, SystemDateTimeText(StartMoment));
    // Just-started records count no lines and take one row each, their caption. Three targets
    // therefore give three rows, and the fourth shown row is blank.
    EXPECT_EQ(shownRows.mid(0, 4), QStringList({run.records()[0].line(0), run.records()[1].line(0),
                                                record.line(0), ""}));
    EXPECT_EQ(totalRows, 3);
}

TEST_F(TraceRunTest, TitleCountsCompletedTracesAndTheRunEndsWhenAllAreDone) {
    // The three traces end at 500, 2500 and 2600 ms.
    runner.addScript(Trace("10.0.0.1", 500));
    runner.addScript(Trace("10.0.0.2", 2500));
    runner.addScript(Trace("10.0.0.3", 2600));
    start(Addresses(3));
    // After 1 s only the first trace has finished, so the title adds "1 completed.".
    clock.advance(1000);
    EXPECT_EQ(titles.last(), "跟踪路径到3 主机 ...       1 completed.");
    clock.advance(2000);
    EXPECT_EQ(titles.last(), "跟踪路径到3 主机.       全部完成.");
    // Once every trace has ended, the stop button goes off and the run waits in its stop before
    // completing.
    EXPECT_EQ(stopButton, QList<bool>({false}));
    EXPECT_TRUE(state.activityBusy());  // the stop's wait
    EXPECT_FALSE(run.resultsAvailable());
    // Two more seconds end the wait. The busy state clears, stopCompleted fires once, the button
    // comes back and results become available.
    clock.advance(2000);
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(titles.last(), "跟踪路径到3 主机.       全部完成.");
    EXPECT_EQ(stopButton, QList<bool>({false, true}));
    EXPECT_TRUE(run.resultsAvailable());
    // Processes that exited by themselves are never killed.
    EXPECT_EQ(runner.killCount(), 0);
    clock.runUntilIdle();
    // Nothing is started again after the run has ended.
    EXPECT_EQ(runner.starts().size(), 3u);
}

TEST_F(TraceRunTest, OutputLinesAreNumberedAndTheCompletionIsDated) {
    runner.addScript(Trace("10.0.0.1", 1500));
    start({"AOne,10.0.0.1"});
    EXPECT_EQ(jumpShown, QList<bool>({false}));  // one target: no jump list
    clock.advance(1000);                         // running and shown: read
    const QString header = "通过最多 30 个跃点(1） 跟踪到 10.0.0.1 的路由:";
    // The target's number is put into the header line, and the hop line loses its leading blanks.
    EXPECT_EQ(run.records()[0].lines, QStringList({"", header, "", "1    <1 毫秒 10.0.0.1"}));
    clock.advance(1000);
    const TraceRecord& record = run.records()[0];
    ASSERT_EQ(record.lineCount, 6);
    // The completion line gets the number, the start moment and the end moment two seconds later.
    EXPECT_EQ(record.line(5), "(1） 跟踪完成。      从  " + SystemDateTimeText(StartMoment) +
                                  "  到  " + SystemDateTimeText(StartMoment.addSecs(2)));
    EXPECT_EQ(shownRows.mid(0, 8),
              QStringList({"", header, "", "1    <1 毫秒 10.0.0.1", "", record.line(5), "", ""}));
    EXPECT_EQ(totalRows, 7);  // with the empty closing row
}

TEST_F(TraceRunTest, PartialLastLineWaitsUntilItIsCompleteOrTheTraceEnds) {
    runner.addScript(FakeProcessScript()
                         .write(100, "\r\nfirst\r\nsec")
                         .write(1500, "ond\r\nlast without end")
                         .exitAt(2500, 0));
    start({"AOne,10.0.0.1"});
    clock.advance(1000);
    // The fragment after the last line end is held back rather than stored as a line.
    EXPECT_EQ(run.records()[0].lines, QStringList({"", "first"}));
    clock.advance(1000);
    EXPECT_EQ(run.records()[0].lines, QStringList({"", "first", "second"}));
    clock.advance(1000);
    // Once the process exits, the unterminated tail is stored as a line of its own.
    EXPECT_EQ(run.records()[0].lines, QStringList({"", "first", "second", "last without end"}));
}

TEST(TraceLinesTest, StoreStopsAtItsSizeAndAtTheEndMarker) {
    TraceRecord record;
    record.capacity = 5;
    // begin stores the caption for target index 9, which is shown as number 10.
    record.begin(9, "10.0.0.10", 30, "T", QString());
    // Storing an empty list returns false and leaves only the caption.
    EXPECT_FALSE(StoreTraceLines(record, 9, {}));
    EXPECT_EQ(record.lines, QStringList({"(10） 路由跟踪10.0.0.10最多30 hops ......"}));

    const QStringList many = {"a", "b", "c", "d", "e", "f", "g"};
    // Seven lines are sent into a store of five, so lineCount stops at the capacity.
    ASSERT_TRUE(StoreTraceLines(record, 9, many));
    EXPECT_EQ(record.lineCount, 5);
    // After the end marker the record holds only the numbered completion line. Nothing that
    // follows the marker is kept, and with no start time it carries no dates.
    ASSERT_TRUE(StoreTraceLines(record, 9, {"跟踪完成。", "  =-=-=-= ", "after"}));
    // No start time: nothing to date.
    EXPECT_EQ(record.lines, QStringList({"(10） 跟踪完成。"}));
    EXPECT_EQ(record.lineCount, 1);
}

// A hop whose name is not UTF-8 (an older tracert wrote it raw): only the name's bad bytes read
// as "\xNN"; the times keep their Chinese text, and a control character cannot split a line.
TEST(TraceLinesTest, ANameThatIsNotUtf8LeavesTheRestOfItsLineAlone) {
    const QByteArray hop = "  1    <1 \xE6\xAF\xAB\xE7\xA7\x92 inv\xFF\xFEutf [127.0.0.1]";
    EXPECT_EQ(SplitTraceOutput(QStringLiteral("跟踪\r\n").toUtf8() + hop + "\r\nx\x1B\r\n", true),
              QStringList({"跟踪", "  1    <1 毫秒 inv\\xFF\\xFEutf [127.0.0.1]", "x_"}));
}

TEST_F(TraceRunTest, HundredTargetsKeepSixtyFourRunningUntilAllAreDone) {
    // Exit times cycle through 500 ms plus 0 to 6 s, so traces end in waves and free their slots
    // on different ticks.
    for (int i = 0; i < 100; ++i)
        runner.addScript(
            FakeProcessScript().write(50, "\r\nx\r\n").exitAt(500 + 1000 * (i % 7), 0));
    start({"CHundred,10.0.0.1,10.0.0.100"});
    ASSERT_EQ(runner.starts().size(), 64u);
    for (int tick = 0; tick < 30 && state.activityBusy(); ++tick) {
        clock.advance(1000);
        const qint32 finished = done();
        // Each finished trace lets exactly one waiting target start, so the number of starts is 64
        // plus the finished count, capped at 100.
        ASSERT_EQ(qint32(runner.starts().size()), std::min(100, 64 + finished));
        EXPECT_LE(runner.runningCount(), 64);
        for (size_t i = runner.starts().size(); i < 100; ++i) {
            EXPECT_TRUE(run.records()[i].jumpText.isEmpty());  // never started, never read
            EXPECT_EQ(run.records()[i].lineCount, 0);
        }
        if (finished > 0 && finished < 100) {
            EXPECT_EQ(titles.last(),
                      QString("跟踪路径到100 主机 ...       %1 completed.").arg(finished));
        }
    }
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(titles.last(), "跟踪路径到100 主机.       全部完成.");
    for (int i = 0; i < 100; ++i) {
        // Targets start in entry order, and each writes to the base plus its own index.
        EXPECT_EQ(runner.starts()[size_t(i)].arguments.last(), QString("10.0.0.%1").arg(i + 1));
        EXPECT_TRUE(runner.starts()[size_t(i)].options.outputFile.endsWith(
            QString("/TMP2026128104530%1.txt").arg(i)));
    }
}

TEST_F(TraceRunTest, StopKillsOnlyUnfinishedStartedTracesAndEndsTwoSecondsLater) {
    // Three traces end at 500 ms, and the last two keep running.
    for (int i = 0; i < 3; ++i)
        runner.addScript(Trace("10.0.0.1", 500));
    runner.addScript(Running());
    runner.addScript(Running());
    start(Addresses(5));
    clock.advance(1000);
    // At 1 s the stop kills only the two still running and turns the stop button off.
    run.StopTrace();
    EXPECT_EQ(stopButton, QList<bool>({false}));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(runner.starts()[i].killed, i >= 3) << i;
    // The run ends exactly 2000 ms after the stop, not one millisecond sooner.
    clock.advance(1999);
    EXPECT_TRUE(state.activityBusy());
    EXPECT_EQ(completions, 0);
    clock.advance(1);
    EXPECT_EQ(titles.last(), "跟踪路径到5 主机.       停止.");
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stopButton, QList<bool>({false, true}));
    EXPECT_TRUE(run.resultsAvailable());
    EXPECT_EQ(run.records()[3].line(1), "header");  // keeps what was read
    run.StopTrace();                                // after the end: nothing
    clock.runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(runner.starts().size(), 5u);
}

TEST_F(TraceRunTest, StopWithTargetsStillWaitingStartsNoMore) {
    for (int i = 0; i < 70; ++i)
        runner.addScript(Running());
    start(Addresses(70));
    // A stop before the first tick kills the 64 started processes; the 6 waiting targets are never
    // started.
    run.StopTrace();
    EXPECT_EQ(runner.killCount(), 64);
    clock.runUntilIdle();
    EXPECT_EQ(runner.starts().size(), 64u);
    EXPECT_EQ(titles.last(), "跟踪路径到70 主机.       停止.");
}

TEST_F(TraceRunTest, StopDuringTheLookUpEndsTheStartForGood) {
    testing::DeferredResolver deferred;
    deferred.names.insert("far.example", "10.0.0.9");
    // This run's resolver holds its answer back, so the stop falls while the name is still being
    // looked up.
    TraceRun looking({runner, clock, prompts, deferred}, state, folder.path() + "/", Program);
    int ended = 0;
    QObject::connect(&looking, &TraceRun::stopCompleted, [&ended] { ++ended; });
    TargetRequest ask;
    ask.hasCurrentItem = true;
    ask.selectedEntries = {"AFar,far.example"};
    // StartTrace takes options that are already built instead of box texts.
    ASSERT_EQ(looking.StartTrace(ask, TraceOptions{}), StartResult::Starting);
    EXPECT_TRUE(looking.active());
    // A stop during the look-up ends the start at once, with no two-second wait.
    looking.StopTrace();
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(ended, 1);
    // The look-up is answered once afterwards, and still no process starts, so a late answer
    // cannot revive the stopped run.
    EXPECT_EQ(deferred.answer(), 1);
    EXPECT_TRUE(runner.starts().empty());
    EXPECT_FALSE(state.activityBusy());
}

TEST_F(TraceRunTest, StartWhileAPingTestRunsChangesNothing) {
    state.EnterBusyState();
    state.runningActivity = Activity::Ping;
    // Another activity holding the busy state makes the start return Busy before anything changes,
    // including the folder.
    EXPECT_EQ(start(Addresses(2)), StartResult::Busy);
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_TRUE(runner.starts().empty());
    EXPECT_EQ(state.runningActivity, Activity::Ping);
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
    run.StopTrace();  // not ours to stop
    EXPECT_TRUE(state.activityBusy());
}

TEST_F(TraceRunTest, UnresolvedNamesAreReportedCutAndTheRestIsTraced) {
    QString group = "BMixed";
    QString listed;
    for (int i = 1; i <= 12; ++i) {
        group += QString(",bad%1.example").arg(i);
        listed += QString("\r\n       bad%1.example").arg(i);
    }
    // The group holds twelve unresolvable names and one address.
    start({group + ",10.0.0.1"});
    ASSERT_EQ(prompts.shown.size(), 1);
    // The message gives the count and only the first 20 characters of the listed names, followed
    // by dots.
    EXPECT_EQ(prompts.shown[0].text,
              "找不到下面 IP 地址12 主机:\r\n" + listed.left(20) + "  ........");
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Information);
    // The one address that resolved is still traced.
    EXPECT_EQ(runner.starts().size(), 1u);
}

TEST_F(TraceRunTest, NoTargetEndsTheRunAtOnce) {
    // The entry's only name cannot be resolved, so there is no target.
    start({"ANone,nowhere.example"});
    EXPECT_EQ(prompts.shown.size(), 1);  // the unresolved name
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(titles.last(), "");
    // With nothing to trace the start is abandoned: the title is cleared and startAbandoned fires
    // once.
    EXPECT_EQ(abandoned, 1);
    EXPECT_TRUE(runner.starts().empty());
    EXPECT_FALSE(run.active());
}

TEST_F(TraceRunTest, TheStartEmptiesOnlyItsOwnFolder) {
    const QString outside = folder.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFile(outside + "/keep.txt", "keep");
    ASSERT_TRUE(QDir().mkpath(tempFolder()));
    WriteFile(tempFolder() + "/old.txt", "old");
    // A link inside the folder points at a folder outside it.
    ASSERT_TRUE(QFile::link(outside, tempFolder() + "/inner"));
    start(Addresses(1));
    clock.runUntilIdle();
    // Emptying the folder removes old files but never follows the link into the outside folder.
    EXPECT_FALSE(QFileInfo::exists(tempFolder() + "/old.txt"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    // The folder itself a link: the link goes, what it points to stays.
    ASSERT_TRUE(QDir(tempFolder()).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, tempFolder()));
    start(Addresses(1));
    clock.runUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(tempFolder()).isDir());
    EXPECT_FALSE(QFileInfo(tempFolder()).isSymLink());
}

// Instances share the data folder: a start makes a folder of its own for its run and removes
// only what nobody holds, never the run of another instance that still runs, nor the stored run
// that the next program start shows again.
TEST_F(TraceRunTest, AStartLeavesTheRunsOfOtherInstancesAndTheStoredRunAlone) {
    // Three run folders of other instances, each with an owner file; only busy is locked below.
    const QString busy = tempFolder() + "/111-aaaaaa", ended = tempFolder() + "/222-bbbbbb",
                  stored = tempFolder() + "/333-cccccc";
    for (const QString& other : {busy, ended, stored}) {
        ASSERT_TRUE(QDir().mkpath(other));
        WriteFile(other + "/TMP10.txt", "hops");
        WriteFile(TraceOwnerFile(other), "");
    }
    // The other instance holds its folder as long as it lives.
    const int held = ::open(QFile::encodeName(TraceOwnerFile(busy)).constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // A loose file directly in the top folder is removed by the start too.
    WriteFile(tempFolder() + "/TMP20260.txt", "a run of an older version");
    // The kept-run callback names stored's base, so that folder survives every start.
    run.setKeptRun([&stored] { return stored + "/TMP1"; });

    start(Addresses(1));
    clock.runUntilIdle();
    const QString first = QFileInfo(run.fileBase()).path();
    EXPECT_TRUE(QFileInfo(first).isDir());
    // The new run holds its own folder's owner lock while it lives.
    EXPECT_TRUE(TraceRunFolderHeld(first));
    EXPECT_TRUE(QFileInfo::exists(busy + "/TMP10.txt"));
    EXPECT_TRUE(QFileInfo::exists(stored + "/TMP10.txt"));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_FALSE(QFileInfo::exists(tempFolder() + "/TMP20260.txt"));

    // The next start of this instance replaces its last run; once the other instance has
    // ended, its run goes too.
    ::close(held);
    start(Addresses(1));
    clock.runUntilIdle();
    const QString second = QFileInfo(run.fileBase()).path();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(busy));
    EXPECT_TRUE(QFileInfo::exists(stored + "/TMP10.txt"));

    // This instance's last run is the stored one now: the next one takes its place.
    run.setKeptRun([&second] { return second + "/TMP2026128104530"; });
    start(Addresses(1));
    clock.runUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(second));
    // Only the current run's folder is left, with hidden entries counted too.
    EXPECT_EQ(QDir(tempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QFileInfo(run.fileBase()).dir().dirName()}));
}

// The last run is shown again whole, however the maximum hops have been set since, from its
// output files alone.
TEST_F(TraceRunTest, AReloadHoldsTheWholeFileWhateverTheHopsAreNow) {
    const QString base = folder.path() + "/TMP1";
    QByteArray text = "\r\n通过最多 60 个跃点跟踪到 10.0.0.1 的路由:\r\n\r\n";
    // Sixty timed-out hop lines are written, more than a limit of 30 hops would store.
    for (int hop = 1; hop <= 60; ++hop)
        text +=
            QStringLiteral("%1     *        *        *     请求超时。\r\n").arg(hop, 3).toUtf8();
    text += "\r\n跟踪完成。\r\n";
    // A time file beside it is passed over: the times read back are whole milliseconds.
    text.replace("  1     *        *        *     请求超时。",
                 "  1    <1 毫秒     *        *     10.0.0.9");
    WriteFile(base + "0.rtt", "HOP 1 640@10.0.0.9 * * 10.0.0.9\n");
    WriteFile(base + "0.txt", text);
    WriteFile(base + "1.txt", "");
    ASSERT_TRUE(run.ReloadPreviousTrace(base, 2));
    const TraceHop first = TraceHops(run.records()[0]).value(0);
    EXPECT_EQ(first.micros, (std::array<std::optional<qint64>, 3>{}));
    // With no micros, the "<1" time falls back to 0 µs.
    EXPECT_EQ(first.microseconds(0), 0);
    // The blank, header and blank, the 60 hops, a blank and the completion line make all 65 lines.
    EXPECT_EQ(run.records()[0].lineCount, 65);
    EXPECT_EQ(run.records()[0].line(64), "(1） 跟踪完成。");
    // An empty file leaves its record with no lines.
    EXPECT_EQ(run.records()[1].lineCount, 0);
}

TEST_F(TraceRunTest, AFolderThatCannotBeMadeEndsTheStartWithItsMessage) {
    const QString blocked = folder.path() + "/file";
    WriteFile(blocked, "not a folder");
    // The data folder path names a file, so no run folder can be made under it.
    TraceRun blockedRun({runner, clock, prompts, resolver}, state, blocked, Program);
    TargetRequest ask;
    ask.hasCurrentItem = true;
    ask.selectedEntries = Addresses(1);
    blockedRun.StartTrace(ask, TraceOptions{});
    ASSERT_EQ(prompts.shown.size(), 1);
    // The message ends with the name of the step that failed, and no process starts.
    EXPECT_TRUE(prompts.shown[0].text.endsWith("   CommandStart_Click"));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_FALSE(state.activityBusy());
    EXPECT_TRUE(runner.starts().empty());
}

// A program that did not start, one that could not write its output (a full disk) and one
// that refused its target: each says why under its caption, the others go on, and the title
// says the run failed instead of "全部完成.".
TEST_F(TraceRunTest, TracesThatFailSayWhyAndTheRunIsNotComplete) {
    runner.addScript(Trace("10.0.0.1", 500));
    FakeProcessScript broken;
    broken.failToStart = true;
    runner.addScript(broken);
    // This script writes part of the header and then exits with code 3.
    runner.addScript(FakeProcessScript().write(100, "\r\n通过最多 30 个").exitAt(600, 3));
    runner.addScript(FakeProcessScript()
                         .write(100, QStringLiteral("无法解析目标系统名称 x。\n").toUtf8())
                         .exitAt(1500, 1));
    start(Addresses(4));
    clock.advance(1000);
    const TraceRecord& notStarted = run.records()[1];
    EXPECT_TRUE(notStarted.done);
    EXPECT_TRUE(notStarted.failed);
    // A start failure puts the runner's error under the caption and marks the record as done and
    // failed.
    EXPECT_EQ(notStarted.lines, QStringList({"(2） 路由跟踪10.0.0.2最多30 hops ......",
                                             "tracert 未能启动: " + Program +
                                                 " could not be started: scripted failure"}));
    EXPECT_EQ(notStarted.lineCount, 2);
    // What the file holds stays, the cut line included, with the reason after it.
    EXPECT_EQ(run.records()[2].lines,
              QStringList({"", "通过最多 30 个",
                           "tracert 失败，退出代码 3：无法写入输出文件（磁盘已满？）。"}));
    EXPECT_FALSE(run.records()[0].failed);
    EXPECT_EQ(run.failedCount(), 2);
    // At 1 s three traces are done, the two failures among them; the fourth exits at 1500 ms.
    EXPECT_EQ(titles.last(), "跟踪路径到4 主机 ...       3 completed.");
    int ended = 0;
    QObject::connect(&run, &TraceRun::allTracesEnded, [&ended] { ++ended; });
    clock.advance(1000);
    // allTracesEnded fires when the last process exits, before the stop's two-second wait.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(run.records()[3].lines,
              QStringList({"无法解析目标系统名称 x。", "tracert 失败，退出代码 1。"}));
    // With failures, the title gives the failure count, 3, in place of the full-completion word.
    EXPECT_EQ(titles.last(), "跟踪路径到4 主机.       3 失败.");
    clock.advance(2000);  // the stop that ends the run keeps the title
    EXPECT_EQ(titles.last(), "跟踪路径到4 主机.       3 失败.");
    EXPECT_FALSE(state.activityBusy());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(TraceRunTest, JumpListsSplitFinishedFromRunningAndAClickShowsTheTarget) {
    runner.addScript(Trace("10.0.0.1", 500));
    runner.addScript(Running());
    runner.addScript(Running());
    start({"AOne,10.0.0.1", "ATwo,10.0.0.2", "AThree,10.0.0.3"});
    clock.advance(1000);
    // jumpItems(1) lists the finished targets and jumpItems(0) the ones still running.
    EXPECT_EQ(run.jumpItems(1), QStringList({TraceJumpText("One", 0)}));
    const QStringList running = run.jumpItems(0);
    EXPECT_EQ(running, QStringList({TraceJumpText("Two", 1), TraceJumpText("Three", 2)}));
    // The tool tip is the name taken back out of the jump text.
    EXPECT_EQ(TraceJumpToolTip(running[1]), "Three");

    run.jumpItemClicked(running[1]);
    // Clicking target 2 scrolls to its first row, which comes after each earlier record's lines
    // and its closing row.
    const qint64 rowsBefore = run.records()[0].lineCount + 1 + run.records()[1].lineCount + 1;
    EXPECT_EQ(firstRow, rowsBefore);
    EXPECT_EQ(shownRows[0], run.records()[2].line(0));
    // A text with no index leaves the view where it was.
    run.jumpItemClicked("no number here");
    EXPECT_EQ(firstRow, rowsBefore);
}

TEST_F(TraceRunTest, RunningTracesOutOfViewAreReadOnceTheyAreShown) {
    for (int i = 0; i < 30; ++i)
        runner.addScript(Running());
    start(Addresses(30));
    clock.advance(1000);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(run.records()[i].lineCount, i < 20 ? 2 : 0) << i;  // 20 rows, one per target
    // Scrolling to the last row brings target 29 into view, so the next tick reads it. Target 20
    // is now out of view and stays unread.
    run.showFromRow(run.totalRows() - 1);
    EXPECT_EQ(shownRows[0], run.records()[29].line(0));
    clock.advance(1000);
    EXPECT_EQ(run.records()[29].lineCount, 2);
    EXPECT_EQ(run.records()[20].lineCount, 0);
}

TEST(TraceLinesTest, RowsRunThroughEachTargetAndItsClosingRow) {
    std::vector<TraceRecord> records(3);
    records[0].lines = {" a ", "b"};
    records[0].lineCount = 2;
    records[1].lines = {"c"};
    for (int i = 0; i < 30; ++i)
        records[2].lines << QString::number(i);
    records[2].lineCount = 30;

    // A position is a target and a line within it, so {0, 0} is the first line of target 0.
    const TraceRows top = ShowTraceRows(records, {0, 0});
    // Shown rows are trimmed. A record with lineCount 0 shows its one stored line and gets no
    // closing row, so "c" is followed at once by "0".
    EXPECT_EQ(top.rows.mid(0, 6), QStringList({"a", "b", "", "c", "0", "1"}));
    // The row list is padded with blanks or cut to exactly TraceRowsShown.
    EXPECT_EQ(top.rows.size(), TraceRowsShown);
    const TraceRows tail = ShowTraceRows(records, {2, 27});
    EXPECT_EQ(tail.rows.mid(0, 5), QStringList({"27", "28", "29", "", ""}));
    EXPECT_EQ(tail.lastTarget, 2);
    EXPECT_EQ(ShowTraceRows(records, {0, 5}).rows[0], "c");  // past a target's end: the next

    // Target 0 takes 3 rows (two lines and a closing row), target 1 takes 1 and target 2 takes 31.
    EXPECT_EQ(TraceRowCount(records), 3 + 1 + 31);
    EXPECT_EQ(TraceRowAt(records, 4).target, 2);
    EXPECT_EQ(TraceRowOf(records, {2, 3}), 7);
    // A row past the end maps back to the last row.
    EXPECT_EQ(TraceRowOf(records, TraceRowAt(records, 9999)), TraceRowCount(records) - 1);
}

TEST_F(TraceRunTest, ReloadReadsTheLastRunsFilesAsFinishedTraces) {
    const QString base = folder.path() + "/TMP20261281045";
    WriteFile(base + "0.txt", QStringLiteral("\r\n通过最多 30 个跃点跟踪到 10.0.0.1 的路由:\r\n"
                                             "\r\n  1  <1 毫秒  10.0.0.1\r\n\r\n跟踪完成。")
                                  .toUtf8());
    // The second file is GB18030 rather than UTF-8, and it still reads.
    QStringEncoder gbk("GB18030");
    WriteFile(base + "1.txt", QByteArray(gbk.encode(QStringLiteral("跟踪完成。\r\n"))));
    ASSERT_TRUE(QDir().mkpath(base + "2.txt"));                                   // a folder
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + "3.txt").constData(), 0600), 0);  // no writer

    // Five targets are reloaded from these files. Records 2 to 4, whose files are a folder, a fifo
    // or missing, come back empty.
    ASSERT_TRUE(run.ReloadPreviousTrace(base, 5));
    EXPECT_EQ(titles.last(), "跟踪路径到5 hosts.");
    EXPECT_EQ(state.runningActivity, Activity::Trace);
    // A reload marks the activity as Trace but does not set the busy state.
    EXPECT_FALSE(state.activityBusy());
    ASSERT_EQ(run.records().size(), 5u);
    EXPECT_EQ(run.records()[0].lineCount, 6);
    EXPECT_EQ(run.records()[0].line(5), "(1） 跟踪完成。");  // no start time: not dated
    EXPECT_EQ(run.records()[1].lines, QStringList({"(2） 跟踪完成。"}));
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(run.records()[i].lineCount, 0);
    EXPECT_TRUE(run.resultsAvailable());
    // Nothing runs, so the list of running targets is empty.
    EXPECT_TRUE(run.jumpItems(0).isEmpty());
    EXPECT_EQ(shownRows[1], run.records()[0].line(1));

    // Zero targets or an empty base makes the reload refuse.
    EXPECT_FALSE(run.ReloadPreviousTrace(base, 0));
    EXPECT_FALSE(run.ReloadPreviousTrace("", 3));
}

TEST(TraceLinesTest, AHugeOutputFileIsReadOnlyAsFarAsTheStoreHolds) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.txt";
    // The file is about 1000 lines larger than MaxTraceOutputBytes.
    WriteFile(path, QByteArray("line\r\n").repeated(int(MaxTraceOutputBytes / 6 + 1000)));
    TraceRecord record;
    record.capacity = 39;
    // Reading stops once the store's 39 lines are filled.
    ASSERT_TRUE(ReadTraceOutput(record, 0, path, true));
    EXPECT_EQ(record.lineCount, 39);
    // A missing file makes the read return false.
    EXPECT_FALSE(ReadTraceOutput(record, 0, dir.path() + "/missing.txt", true));
}

// Two hundred targets, with a host list that a shell would have run: every start is our own
// program with plain arguments, never more than 64 at once.
TEST_F(TraceRunTest, TwoHundredTargetsWithShellTextsRunAsPlainArguments) {
    // A range of 200 targets, with a host list that holds shell characters.
    start({"CMany,10.0.0.1,10.0.0.200"}, {"", "1.1.1.1;reboot $(id)", ""});
    ASSERT_EQ(runner.starts().size(), 64u);
    clock.runUntilIdle();
    ASSERT_EQ(runner.starts().size(), 200u);
    for (const FakeProcessRunner::Start& s : runner.starts()) {
        EXPECT_EQ(s.program, Program);
        // The host list splits at its blank into two arguments, each passed exactly as written.
        EXPECT_EQ(s.arguments.mid(0, 4), QStringList({"-d", "-j", "1.1.1.1;reboot", "$(id)"}));
    }
    EXPECT_EQ(titles.last(), "跟踪路径到200 主机.       全部完成.");
    EXPECT_FALSE(state.activityBusy());
}

}  // namespace
}  // namespace sondrel
