/*
 * Exercises the ping engine end to end through the EngineRig fixture. A fake clock drives the
 * rounds, and a fake echo records each probe it is sent, with its time, size and address. Fake
 * resolvers and prompts stand in for name look-ups and dialogs, and the result logs are read back
 * from the rig's folder. Each test sets the parameter boxes, starts a run, then advances or drains
 * the clock. It then checks the sent probes, the shown reply rows, the summary texts, the log
 * bytes and the count of stopCompleted signals. Later tests cover reloading a previous run's logs,
 * a replacement reply sink, and starts that fail or are stopped while names are still being looked
 * up.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/ping_test.h"
#include "engine/result_log_reload.h"
#include "engine/test_parameters.h"
#include "support/deferred_resolver.h"
#include "support/engine_rig.h"
#include "support/fake_clock.h"
#include "support/fake_echo.h"
#include "support/file_size_limit.h"
#include "support/recording_prompts.h"

namespace sondrel {
namespace {

using testing::FakeResolver;

class PingTestRun : public ::testing::Test, protected testing::EngineRig {
  protected:
    PingTestRun() {
        // replyShown gives a zero-based row index, so adding 1 makes the captured text match the
        // numbering the tests expect; for example, index 20 is captured as "21. ".
        QObject::connect(&test, &PingTest::replyShown,
                         [this](qint32 i, const QString& p, const QString& d) {
                             shown << QString::number(i + 1) + ". " + p + "  " + d;
                         });
        // Counts stop completions. Tests expect exactly one per run, whether the run ends by
        // itself or through CommandStop_Click, so a second emission would show up as 2.
        QObject::connect(&test, &PingTest::stopCompleted, [this] { ++completions; });
    }

    StartResult startSingle(const QString& text) {
        // Resetting the request first keeps target lists from an earlier start in the same test
        // out of this one.
        request = TargetRequest{};
        request.manualSingle = text;
        request.textPing = text;
        return test.CommandStart_Click(request);
    }
    QByteArray readFile(const QString& name) {
        QFile f(folder.path() + "/" + name);
        // An absent or unopenable file reads as an empty array, so tests can compare against empty
        // without a separate exists check.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Gaps between the starts of consecutive rounds (first probe of each round).
    QList<qint64> roundGaps(int probesPerRound) {
        QList<qint64> gaps;
        qint64 previous = 0;
        // Stepping by probesPerRound picks the first probe of each round. The first gap is
        // measured from clock time 0, which is why expected lists begin with 99.
        for (qsizetype i = 0; i < echo.sent.size(); i += probesPerRound) {
            gaps << echo.sent[i].at - previous;
            previous = echo.sent[i].at;
        }
        return gaps;
    }

    QStringList shown;
    int completions = 0;
};

TEST_F(PingTestRun, ThreeTargetsRepeatTwoProbeInListOrder) {
    set("1000", "32", "1", "2");
    // A repeat count of 2 with one round means each target receives both of its probes before the
    // next target in list order. The busy state lasts from the start until the single completion.
    ASSERT_EQ(start({"AOne,10.0.0.1", "ATwo,10.0.0.2", "AThree,10.0.0.3"}), StartResult::Starting);
    EXPECT_TRUE(state.activityBusy());
    clock.runUntilIdle();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.2",
                                                 "10.0.0.3", "10.0.0.3"}));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(test.statusLine(), QStringLiteral("侦测测试32 字节数据:            3  IP "));
}

TEST_F(PingTestRun, FourRoundsThenStopWithLogsClosedWhole) {
    set("1000", "32", "4", "1");
    // Every reply takes 3 ms, which appears as the time field of each log line and as "时间=3ms" in
    // the shown row.
    echo.defaultRtt = 3;
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    ASSERT_EQ(echo.sent.size(), 4);
    // The first round starts 99 ms after the start and later rounds follow every 1000 ms. The 3 ms
    // replies do not push rounds apart because they are shorter than the interval.
    EXPECT_EQ(roundGaps(1), QList<qint64>({99, 1000, 1000, 1000}));
    EXPECT_EQ(completions, 1);
    // The echo transport is opened once for the run and closed once at its end.
    EXPECT_EQ(echo.opened, 1);
    EXPECT_EQ(echo.closed, 1);
    // Lines end in CR LF, so splitting on LF leaves a CR on each line and an empty last element.
    const QList<QByteArray> lines = readFile("Quibbet_DB3.txt").split('\n');
    ASSERT_EQ(lines.size(), 6);  // header, four probes, nothing after the last CR LF
    EXPECT_EQ(lines[0], "1,1,1\r");
    EXPECT_EQ(lines[1], "2026,05,03,14,22,07,127.0.0.1,32,3,64,0\r");
    EXPECT_EQ(lines[4], "2026,05,03,14,22,10,127.0.0.1,32,3,64,0\r");
    // The target table holds one line per target: the shown address, a comma, then an empty title.
    EXPECT_EQ(readFile("Quibbet_DB4.txt"), "127.0.0.1,\r\n");
    EXPECT_EQ(shown.last(),
              QStringLiteral("4. 05/03 14:22:10   回覆 127.0.0.1  bytes=32  时间=3ms  TTL=64  ok"));
    EXPECT_EQ(test.summary()[0], "4");
}

TEST_F(PingTestRun, ContinuallyNeverStopsByItself) {
    set("10", "32", "Continually", "1");
    startSingle("127.0.0.1");
    // At a 10 ms interval one minute gives roughly 6000 rounds. The test only asks for more than
    // 5000 and for no completion.
    clock.advance(60'000);
    EXPECT_GT(echo.sent.size(), 5000);
    EXPECT_EQ(completions, 0);
    test.CommandStop_Click();
    // The completion comes from the stop within the following second, not at the moment of the
    // click.
    clock.advance(1000);
    EXPECT_EQ(completions, 1);
}

TEST_F(PingTestRun, SteppedIntervalGapsAndResetAfterStop) {
    // With one round per value, the gap before round 2 is already 900. Each later gap is 100 less,
    // down to 100, and after that the gaps are 1 ms.
    params.setText(ParameterBox::Interval, "1000 to 0, 100--, 1");
    set(params.text(ParameterBox::Interval), "32", "14", "1");
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    EXPECT_EQ(roundGaps(1),
              QList<qint64>({99, 900, 800, 700, 600, 500, 400, 300, 200, 100, 1, 1, 1, 1}));
    // After the run, the run interval is back at the first value of the step, 1000, so the next
    // start begins from it again.
    EXPECT_EQ(params.run().timerInterval, 1000);
}

TEST_F(PingTestRun, SteppedIntervalTwoRoundsPerValue) {
    params.setText(ParameterBox::Interval, "1000 to 0, 100--, 2");
    set(params.text(ParameterBox::Interval), "32", "22", "1");
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    // With two rounds per value, 1000 covers only the gap before round 2. After that each value
    // covers two gaps: 900, 900, 800, 800 … 100, 100, and then 1 ms.
    EXPECT_EQ(roundGaps(1), QList<qint64>({99,  1000, 900, 900, 800, 800, 700, 700, 600, 600, 500,
                                           500, 400,  400, 300, 300, 200, 200, 100, 100, 1,   1}));
}

TEST_F(PingTestRun, LongRoundDelaysTheNextWithoutOverlap) {
    set("100", "32", "3", "2");
    echo.defaultRtt = 80;  // a round of two probes takes 160 ms, longer than the interval
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    QList<qint64> starts;
    for (const auto& s : echo.sent)
        starts << s.at;
    // Round 1 probes at 99 and 99+80=179. Its end at 259 is past 99+100=199, so round 2 starts at
    // 259 instead. Each later round starts 160 ms after the previous one: 99, 259, 419.
    EXPECT_EQ(starts, QList<qint64>({99, 179, 259, 339, 419, 499}));
}

TEST_F(PingTestRun, SizeListLastsFourRoundsEachAndStartsOver) {
    set("1000", QStringLiteral("16,32,64,1024 字节"), "17", "1");
    start({"AOne,10.0.0.1", "ATwo,10.0.0.2"});
    clock.runUntilIdle();
    QList<int> sizes;
    for (const auto& s : echo.sent)
        sizes << s.size;
    // Two targets, one probe each and 17 rounds give 34 probes. Each size lasts four rounds, or 8
    // probes, so the four sizes fill 32 probes and round 17 starts over at 16.
    ASSERT_EQ(sizes.size(), 34);
    EXPECT_EQ(sizes.mid(0, 8), QList<int>(8, 16));
    EXPECT_EQ(sizes.mid(8, 8), QList<int>(8, 32));
    EXPECT_EQ(sizes.mid(24, 8), QList<int>(8, 1024));
    EXPECT_EQ(sizes.mid(32, 2), QList<int>(2, 16));  // starts over after 1024
    EXPECT_TRUE(readFile("Quibbet_DB3.txt").startsWith("2,8,1\r\n"));
}

TEST_F(PingTestRun, StopDuringLastProbeOfRoundCompletesItAndSkipsTheRest) {
    set("1000", "32", "Continually", "1");
    echo.setReply("10.0.0.1", EchoStatus::TimedOut);
    params.setText(ParameterBox::TimeOut, "2000");
    start({"AOne,10.0.0.2", "ATwo,10.0.0.1", "AThree,10.0.0.3"});
    clock.advance(99 + 500);  // round 1: the probe to 10.0.0.1 waits for its time-out
    ASSERT_EQ(echo.sent.size(), 2);
    test.CommandStop_Click();
    clock.advance(1000);  // two stop-timer ticks pass while the probe still waits
    EXPECT_EQ(completions, 0);
    // The run stays busy while a probe is outstanding; the stop does not abandon that probe.
    EXPECT_TRUE(state.activityBusy());
    clock.advance(600);  // the time-out ends the probe; the next stop-timer tick completes
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(echo.sent.size(), 2);
    EXPECT_EQ(test.statistics().sentCount, 2);
    EXPECT_EQ(shown.last().right(12), QStringLiteral("bytes=32  请求超时。").right(12));
    // The log holds the header line plus the two probe lines.
    EXPECT_EQ(readFile("Quibbet_DB3.txt").count('\n'), 3);
}

TEST_F(PingTestRun, UnresolvedNamesAreReportedAndTheRestRuns) {
    set("1000", "32", "1", "1");
    // Only "known" resolves. The two other names are reported together in one prompt, and the run
    // goes on with the resolved address.
    resolver.names.insert("known", "10.0.0.7");
    start({"BGroup,known,nowhere1,nowhere2"});
    clock.runUntilIdle();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(
        prompts.shown[0].text,
        QStringLiteral("找不到下面 IP 地址2 主机:\r\n\r\n       nowhere1\r\n       nowhere2"));
    EXPECT_EQ(echo.sentAddresses(), QStringList{"10.0.0.7"});
    // A resolved name is recorded in the target table as "name / address".
    EXPECT_EQ(readFile("Quibbet_DB4.txt"), "known / 10.0.0.7,\r\n");
}

TEST_F(PingTestRun, TenUnresolvedNamesAreCutAndNothingStarts) {
    set("1000", "32", "1", "1");
    QString group = "BMany";
    for (int i = 0; i < 10; ++i)
        group += ",gone" + QString::number(i);
    start({group});
    clock.runUntilIdle();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("找不到下面 IP 地址10 主机:\r\n\r\n       gone0\r\n      ........"));
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_FALSE(state.activityBusy());
}

TEST_F(PingTestRun, RefusedChecksAndBusyStartChangeNothing) {
    set("1000", "32", "1", "1");
    // A non-numeric repeat value makes the start return Refused with one prompt, before any probe.
    params.setText(ParameterBox::RepIP, "abc");
    prompts.clear();
    EXPECT_EQ(startSingle("127.0.0.1"), StartResult::Refused);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Inalid 每个 IP 重复值。")});
    params.setText(ParameterBox::RepIP, "1");
    state.EnterBusyState();  // a trace or scan runs
    // While another activity holds the busy state, the start returns Busy and sends nothing.
    EXPECT_EQ(startSingle("127.0.0.1"), StartResult::Busy);
    clock.runUntilIdle();
    EXPECT_TRUE(echo.sent.isEmpty());
}

TEST_F(PingTestRun, NoRightToSendShowsOneMessageAndDoesNotStart) {
    set("1000", "32", "1", "1");
    // openError makes the echo's open fail with that text. The text is shown as the only prompt,
    // and the run is abandoned before the log file is created.
    echo.openError = "no ICMP socket";
    bool abandoned = false;
    QObject::connect(&test, &PingTest::startAbandoned, [&] { abandoned = true; });
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(prompts.texts(), QStringList{"no ICMP socket"});
    EXPECT_FALSE(state.activityBusy());
    EXPECT_FALSE(QFile::exists(folder.path() + "/Quibbet_DB3.txt"));
}

TEST_F(PingTestRun, InvalidAddressTextIsRecordedWithoutSending) {
    set("1000", "32", "1", "1");
    // The last octet 300 is out of range, so the target is recorded with status -1 and its row
    // shows the address-format text, without any probe.
    start({"AOne,10.0.0.300"});
    clock.runUntilIdle();
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_EQ(test.records().at(0).status, -1);
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("bytes=32  inet_addr： IP 格式不正确")));
}

TEST_F(PingTestRun, EachProbeGoesToTheAddressItsTargetCarries) {
    set("1000", "32", "1", "1");
    start({"Bg, 010.0.0.1 ,1.2.3,10.0.0.300,FD77:2::10"});
    clock.runUntilIdle();
    EXPECT_EQ(echo.sentAddresses(), (QStringList{"8.0.0.1", "1.2.0.3", "fd77:2::10"}));
    // Record 2 belongs to the invalid entry, which took a record but no probe.
    EXPECT_EQ(test.records().at(2).status, -1);
    EXPECT_EQ(readFile("Quibbet_DB4.txt"),
              " 010.0.0.1 ,\r\n1.2.3,\r\n10.0.0.300,\r\nfd77:2::10,\r\n");
}

TEST_F(PingTestRun, TwentyFirstProbeIsNumberedAfterTheWrapOfRows) {
    set("10", "32", "21", "1");
    startSingle("127.0.0.1");
    clock.runUntilIdle();
    ASSERT_EQ(shown.size(), 21);
    // The row for the 21st probe keeps counting upward; its number is not restarted.
    EXPECT_TRUE(shown[20].startsWith("21. "));
}

TEST_F(PingTestRun, RecordsWrapAfterOneHundredThousandProbes) {
    set("1", "32", "1001", "100");
    start({"AOne,10.0.0.1"});
    clock.runUntilIdle();
    EXPECT_EQ(test.statistics().sentCount, 100100);
    EXPECT_EQ(test.records().size(), 100);
    EXPECT_EQ(test.records().index(), 100);
}

TEST_F(PingTestRun, ReloadRebuildsStatisticsAndFirstRows) {
    QFile log(folder.path() + "/Quibbet_DB3.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2,1,1\r\n");
    // -1 marks a lost probe, written with TTL 0 and status 11010. A time of 0 is a sub-millisecond
    // reply.
    const int times[] = {10, 20, -1, 0, 30};
    for (int i = 0; i < 5; ++i)
        log.write(QByteArray("2010,05,03,14,22,0") + QByteArray::number(i) + ",10.0.0." +
                  QByteArray::number(i % 2 + 1) + ",32," + QByteArray::number(times[i]) +
                  (times[i] < 0 ? ",0,11010\r\n" : ",64,0\r\n"));
    log.close();
    QFile table(folder.path() + "/Quibbet_DB4.txt");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // Each table line is the shown text (an address or "name / address"), a comma, then the title.
    table.write("10.0.0.1,first\r\nweb / 10.0.0.2,\r\n");
    table.close();

    test.ReloadPreviousPing();
    // Five sent with one lost gives 4 received and 20.00 %. The 0 ms reply makes the minimum show
    // as 1 ms. The average over replies is (10+20+0+30)/4 = 15, the maximum is 30 and the TTL is
    // 64.
    EXPECT_EQ(test.summary(),
              (SummaryTexts{"5", "4", "1", "20.00 %", "1 ms", "30 ms", "15 ms", "64"}));
    ASSERT_EQ(shown.size(), 5);
    // A row rebuilt from a 0 ms record reads "time<1ms".
    EXPECT_EQ(shown[3],
              QStringLiteral("4. 05/03 14:22:03   回覆 10.0.0.2  bytes=32  time<1ms  TTL=64  ok"));
    EXPECT_EQ(test.targets().targetShow(), QStringList({"10.0.0.1", "web / 10.0.0.2"}));
    EXPECT_EQ(test.targets().targetTitle(), QStringList({"first", ""}));
    EXPECT_EQ(test.targets().targetIP(), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(test.targets().items.at(1).address, net::Address::Ipv4(0x0a000002));
    EXPECT_EQ(test.statusLine(), QStringLiteral("上一个侦测测试结果"));
    EXPECT_EQ(test.records().index(), 4);
}

TEST_F(PingTestRun, LargeLogAsksBeforeReloading) {
    QFile log(folder.path() + "/Quibbet_DB3.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("1,1,1\r\n");
    for (int i = 0; i < 30000; ++i)
        log.write("2010,05,03,14,22,07,10.0.0.1,32,15,128,0\r\n");
    log.close();
    test.ReloadPreviousPing();
    // The first reload of a 30000-line log only asks and shows no rows. Once the answer is set to
    // yes, the second reload loads every record.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("加载之前侦测测试日志吗？")});
    EXPECT_TRUE(shown.isEmpty());
    prompts.answer = true;
    test.ReloadPreviousPing();
    EXPECT_EQ(test.statistics().sentCount, 30000);
}

TEST_F(PingTestRun, RangeOfMillionsIsRefusedWithOneMessage) {
    set("1000", "32", "1", "1");
    bool abandoned = false;
    QObject::connect(&test, &PingTest::startAbandoned, [&] { abandoned = true; });
    // The full range expands beyond the 1048576-address limit named in the message. The start is
    // abandoned before the echo is opened and before any target is kept.
    start({"CAll,0.0.0.0,255.255.255.255"});
    clock.runUntilIdle();
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral(
                  "选择的目标超过 1048576 个地址，请缩小范围。   CommandStart_Click")});
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(state.activityBusy());
    EXPECT_EQ(echo.opened, 0);
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_EQ(test.targets().count(), 0);
}

TEST_F(PingTestRun, FullDiskKeepsWholeLinesAndEndsProbingWithTheSystemsText) {
    set("1000", "32", "5", "1");
    {
        // The header (7 bytes), two probe lines (41 bytes each) and half of a third fit.
        testing::FileSizeLimit limit(7 + 2 * 41 + 20);
        ASSERT_TRUE(limit.active());
        startSingle("127.0.0.1");
        // Probes go out at 99, 1099 and 2099. The third log line meets the size limit, and no
        // fourth round follows.
        clock.advance(99 + 3 * 1000 + 100);
    }
    EXPECT_EQ(echo.sent.size(), 3);  // the third probe could not be logged; no probe after it
    ASSERT_EQ(prompts.texts().size(), 1);
    const QString message = prompts.texts().constFirst();
    // The prompt carries the system's text for EFBIG, the error a write past the file size limit
    // gives, rather than a generic unknown error.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << message.toStdString();
    EXPECT_FALSE(message.contains("Unknown error"));
    EXPECT_TRUE(message.endsWith(QStringLiteral("    侦测_IP")));
    test.CommandStop_Click();
    clock.runUntilIdle();
    EXPECT_EQ(completions, 1);
    // Stopping afterwards adds no second prompt.
    EXPECT_EQ(prompts.texts().size(), 1);
    const QByteArray log = readFile("Quibbet_DB3.txt");
    EXPECT_EQ(log.count('\n'), 3);
    // The partly written third line does not remain. The file ends on a complete CR LF line, and
    // reading it back gives two records.
    EXPECT_TRUE(log.endsWith("\r\n"));
    ReloadedRun run;
    ASSERT_TRUE(ReadRunLog(folder.path() + "/Quibbet_DB3.txt", run));
    EXPECT_EQ(run.records.size(), 2u);
}

TEST_F(PingTestRun, UnreadableHeaderIsNoPreviousRun) {
    QFile log(folder.path() + "/Quibbet_DB3.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("x,1,1\r\n2010,05,03,14,22,07,10.0.0.1,32,15,128,0\r\n");
    log.close();
    bool linkShown = false;
    QObject::connect(&test, &PingTest::reportLinkShown, [&](bool on) { linkShown = on; });
    test.ReloadPreviousPing();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(linkShown);
    EXPECT_EQ(test.statusLine(), QString());
    // A header whose first field is not a number makes the log count as no previous run: no rows,
    // no report link, an empty status line and no targets.
    EXPECT_EQ(test.targets().count(), 0);
}

// A reply sink that records what the run hands it and refuses the rows it is told to.
class RecordingSink final : public ReplySink {
  public:
    // failing is reported through failedCount only after close, so the run can read the count only
    // at its end.
    explicit RecordingSink(QStringList& calls, qint32 failing = 0)
        : calls_(calls), failing_(failing) {}
    QString create(const RunLogHeader& header, const ExpandedTargets& targets) override {
        calls_ << QStringLiteral("create %1,%2 %3")
                      .arg(header.targetCount)
                      .arg(header.repeatPerIP)
                      .arg(targets.targetIP().join(' '));
        // Returning an empty string from each call lets the run carry on to the next call.
        return {};
    }
    QString append(const ReplyRecord&, qint32 target) override {
        calls_ << QStringLiteral("append %1").arg(target);
        return {};
    }
    QString flush() override {
        calls_ << "flush";
        return {};
    }
    QString close() override {
        calls_ << "close";
        closed_ = true;
        return {};
    }
    qint32 failedCount() const override { return closed_ ? failing_ : 0; }

  private:
    QStringList& calls_;
    qint32 failing_;
    bool closed_ = false;
};

TEST_F(PingTestRun, AnotherReplySinkTakesTheRunAndReportsItsFailuresAtTheEnd) {
    QStringList calls;
    // The factory replaces the default sink, so probe records go to RecordingSink and the text
    // logs stay empty.
    test.setReplySinkFactory([&] { return std::make_unique<RecordingSink>(calls, 2); });
    set("1000", "32", "1", "2");
    start({"AOne,10.0.0.1", "ATwo,10.0.0.2"});
    clock.runUntilIdle();
    // The sink gets create with the target count, the repeat and the addresses, then one append
    // per probe carrying target index 0 or 1, then flush and close, in that order.
    EXPECT_EQ(calls, QStringList({"create 2,2 10.0.0.1 10.0.0.2", "append 0", "append 0",
                                  "append 1", "append 1", "flush", "close"}));
    // The two failures the sink reports after close become one prompt with the count.
    EXPECT_EQ(test.failedInsertCount(), 2);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("输入2侦测测试 rescords 失败。")});
    EXPECT_TRUE(readFile("Quibbet_DB3.txt").isEmpty());  // the result logs are left alone
    EXPECT_EQ(completions, 1);
}

// The newest 100,000 lines of a longer log still know which target each one probed.
TEST_F(PingTestRun, ReloadOfALongLogAttributesEveryRecordToItsTarget) {
    QByteArray text("2,1,1\r\n");
    // Three lines more than the records can hold, alternating .1 and .2, so the oldest three are
    // dropped on reload.
    const int lines = ReplyRecords::Capacity + 3;
    text.reserve(lines * 42);
    for (int i = 0; i < lines; ++i)
        text += "2010,05,03,14,22,07,10.0.0." + QByteArray::number(i % 2 + 1) + ",32,1,64,0\r\n";
    QFile log(folder.path() + "/Quibbet_DB3.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(text);
    log.close();
    QFile table(folder.path() + "/Quibbet_DB4.txt");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("10.0.0.1,\r\n10.0.0.2,\r\n");
    table.close();
    prompts.answer = true;  // the log is large: load it
    test.ReloadPreviousPing();
    const RunResults run = test.results();
    ASSERT_EQ(run.records.size(), ReplyRecords::Capacity);
    // Dropping three lines shifts the pattern by an odd count, so record 0 comes from a .2 line. A
    // target lookup that ignored the dropped lines would be off by one. The indices chosen check
    // both ends of the records.
    for (const qint32 i : {0, 1, 2, 99999})
        EXPECT_EQ(run.targetOf(i) + 1,
                  run.records.at(i).addressText().trimmed().section('.', 3).toInt())
            << i;
}

// An echo whose opening runs out of memory.
class ExhaustedEcho final : public EchoTransport {
  public:
    // Throws from open, which the start reaches only after the names are answered.
    QString open() override { throw std::bad_alloc(); }
    void close() override {}
    void send(const EchoRequest&, Done) override {}
};

// A ping test whose names are answered only when the test says so.
class PingTestLookUp : public ::testing::Test,
                       protected testing::EngineRigWith<testing::DeferredResolver> {
  protected:
    // DeferredResolver holds look-ups until answer() is called, so tests can act between the start
    // and the answer.
    PingTestLookUp() {
        set("1000", "32", "1", "1");
        resolver.names.insert("slow.test", "10.0.0.9");
        QObject::connect(&test, &PingTest::stopCompleted, [this] { ++completions; });
        QObject::connect(&test, &PingTest::started, [this] { ++starts; });
    }

    int completions = 0;
    int starts = 0;
};

TEST_F(PingTestLookUp, StopWhileNamesAreLookedUpEndsTheStartForGood) {
    ASSERT_EQ(start({"ASlow,slow.test"}), StartResult::Starting);
    EXPECT_TRUE(state.activityBusy());
    bool stopEnabled = false;
    QObject::connect(&test, &PingTest::stopButtonEnabled, [&](bool on) { stopEnabled = on; });
    test.CommandStop_Click();
    // No echo was opened, so the stop completes at once without waiting for a probe.
    EXPECT_EQ(completions, 1);  // nothing was opened: the stop completes at once
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(state.activityBusy());
    clock.runUntilIdle();
    // answer() is expected to return 1, for the one look-up still pending.
    EXPECT_EQ(resolver.answer(), 1);  // the answers come after the stop
    clock.runUntilIdle();
    // The late answer does not start a run, open the echo or create the log.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(test.running());
    EXPECT_FALSE(state.activityBusy());
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_EQ(echo.opened, 0);
    EXPECT_FALSE(QFile::exists(folder.path() + "/Quibbet_DB3.txt"));
    EXPECT_EQ(completions, 1);

    // The next start runs normally.
    ASSERT_EQ(start({"ASlow,slow.test"}), StartResult::Starting);
    EXPECT_EQ(resolver.answer(), 1);
    clock.runUntilIdle();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(echo.sentAddresses(), QStringList{"10.0.0.9"});
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(state.activityBusy());
}

TEST_F(PingTestLookUp, AnswersAfterALaterBusyStateNeverStartTheOldRequest) {
    start({"ASlow,slow.test"});
    test.CommandStop_Click();
    state.EnterBusyState();  // a trace starts meanwhile
    // The answer arrives while another activity is busy, and the stopped request still does not
    // start.
    resolver.answer();
    clock.runUntilIdle();
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(echo.sent.isEmpty());
    // Releases the busy state taken in this test.
    state.LeaveBusyState();
}

TEST_F(PingTestLookUp, OutOfMemoryInTheStartBecomesItsMessage) {
    ExhaustedEcho exhausted;
    // A second PingTest built on the throwing echo, sharing the rig's resolver, clock, prompts,
    // state and parameters.
    PingTest failing{{exhausted, resolver, clock, prompts}, state, params, folder.path() + "/"};
    bool abandoned = false;
    QObject::connect(&failing, &PingTest::startAbandoned, [&] { abandoned = true; });
    request = TargetRequest{};
    request.manualSingle = "127.0.0.1";
    // The start is accepted because the echo is opened only once the name look-up answers.
    ASSERT_EQ(failing.CommandStart_Click(request), StartResult::Starting);
    // The bad_alloc thrown by open does not escape answer(); it becomes a prompt ending in "
    // CommandStart_Click".
    EXPECT_NO_THROW(resolver.answer());
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].endsWith(QStringLiteral("   CommandStart_Click")));
    EXPECT_TRUE(prompts.texts()[0].contains("bad_alloc"));
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(state.activityBusy());
}

}  // namespace
}  // namespace sondrel
