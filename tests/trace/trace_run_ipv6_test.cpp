// The route trace with IPv6 targets: every kind of entry and the typed ones reach tracert as
// their address texts, and the lines of an IPv6 trace are read and shown as those of IPv4.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "support/fake_clock.h"
#include "support/fake_echo.h"
#include "support/fake_process_runner.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "trace/trace_files.h"
#include "trace/trace_run.h"

namespace sondrel {
namespace {

using testing::FakeProcessScript;

const QString Program = QStringLiteral("/opt/sondrel/tracert");
const QDateTime StartMoment(QDate(2026, 12, 8), QTime(10, 45, 30));

class TraceRunIpv6 : public ::testing::Test {
  protected:
    TraceRunIpv6() {
        QObject::connect(&run, &TraceRun::rowsChanged,
                         [this](const QStringList& rows, qint64, qint64) { shownRows = rows; });
    }
    StartResult start(const TargetRequest& how, const TraceOptionTexts& texts = {}) {
        request = how;
        return run.CommandTracert_Click(request, texts);
    }
    StartResult startEntries(const QStringList& entries) {
        TargetRequest how;
        how.hasCurrentItem = true;
        how.selectedEntries = entries;
        return start(how);
    }
    // The target each tracert was started for: its last argument.
    QStringList tracedTargets() const {
        QStringList targets;
        for (const testing::FakeProcessRunner::Start& s : runner.starts())
            targets << s.arguments.last();
        return targets;
    }

    QTemporaryDir folder;
    testing::FakeClock clock{StartMoment};
    testing::FakeProcessRunner runner{clock};
    testing::RecordingPrompts prompts;
    testing::FakeResolver resolver;
    RunState state;
    TraceRun run{{runner, clock, prompts, resolver}, state, folder.path() + "/", Program};
    TargetRequest request;
    QStringList shownRows;
};

// A single entry, a group with a zoned member, a range and an IPv4 member in one run: each
// goes to tracert as its canonical text, with no name look-up and nothing refused.
TEST_F(TraceRunIpv6, EveryKindOfEntryIsTracedByItsAddress) {
    ASSERT_EQ(startEntries({"Afar,FD77:33:0::10", "Bg,::1,fe80::1%lo (link),127.0.0.1",
                            "Cr,fd77:2::fe,fd77:2::ff"}),
              StartResult::Starting);
    EXPECT_EQ(tracedTargets(), QStringList({"fd77:33::10", "::1", "fe80::1%lo", "127.0.0.1",
                                            "fd77:2::fe", "fd77:2::ff"}));
    EXPECT_EQ(runner.starts()[0].arguments,
              QStringList({"-d", "-u", TraceTimesFile(run.fileBase(), 0), "fd77:33::10"}));
    EXPECT_EQ(resolver.asked, QStringList());
    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(run.records()[0].line(0),
              QStringLiteral("(1） 路由跟踪fd77:33::10最多30 hops ......"));
    EXPECT_EQ(run.records()[2].line(0),
              QStringLiteral("(3） 路由跟踪fe80::1%lo最多30 hops ......"));
    EXPECT_EQ(run.records()[2].jumpText, "link" + QString(80, ' ') + "2");
    EXPECT_EQ(shownRows.value(5), run.records()[5].line(0));
}

// Typed in the manual box, as a pending single target, or as a group member of the box.
TEST_F(TraceRunIpv6, TypedAddressesAreTracedAsTheyAreWritten) {
    TargetRequest box;
    box.textPing = QStringLiteral("fd77:38::1");
    ASSERT_EQ(start(box), StartResult::Starting);
    EXPECT_EQ(tracedTargets(), QStringList({"fd77:38::1"}));
    clock.runUntilIdle();

    TargetRequest single;
    single.manualSingle = QStringLiteral("FD77:39:0:0::1");
    ASSERT_EQ(start(single, {"5", "", "400", true}), StartResult::Starting);
    EXPECT_EQ(runner.starts().back().arguments,
              QStringList(
                  {"-h", "5", "-w", "400", "-u", TraceTimesFile(run.fileBase(), 0), "fd77:39::1"}));
    EXPECT_TRUE(request.manualSingle.isEmpty());
    clock.runUntilIdle();

    TargetRequest group;
    group.manualGroup = QStringLiteral("Bmine,fd77:2::5,::1");
    ASSERT_EQ(start(group), StartResult::Starting);
    EXPECT_EQ(tracedTargets().mid(2), QStringList({"fd77:2::5", "::1"}));
    EXPECT_EQ(resolver.asked, QStringList());
}

// An IPv6 trace's output is read, numbered, dated and shown like an IPv4 one; its nodes keep
// their whole address.
TEST_F(TraceRunIpv6, TheLinesOfAnIpv6TraceAreNumberedAndShown) {
    const QByteArray output = QStringLiteral(
                                  "\r\n通过最多 30 个跃点跟踪到 far6 [fd77:33::10] 的路由:\r\n\r\n"
                                  "  1    <1 毫秒   <1 毫秒   <1 毫秒 gate6 [fd77:31::1]\r\n"
                                  "  2     1 ms    <1 毫秒    1 ms  fd77:32::2\r\n"
                                  "  3     2 ms     1 ms     1 ms  far6 [fd77:33::10]\r\n")
                                  .toUtf8();
    runner.addScript(FakeProcessScript()
                         .write(100, output)
                         .write(1500, QStringLiteral("\r\n跟踪完成。\r\n").toUtf8())
                         .exitAt(1500, 0));
    startEntries({"Afar,fd77:33::10"});
    clock.advance(2000);
    const TraceRecord& record = run.records()[0];
    ASSERT_EQ(record.lineCount, 8);
    EXPECT_EQ(record.lines.mid(0, 7),
              QStringList({"", "通过最多 30 个跃点(1） 跟踪到 far6 [fd77:33::10] 的路由:", "",
                           "1    <1 毫秒   <1 毫秒   <1 毫秒 gate6 [fd77:31::1]",
                           "2     1 ms    <1 毫秒    1 ms  fd77:32::2",
                           "3     2 ms     1 ms     1 ms  far6 [fd77:33::10]", ""}));
    EXPECT_TRUE(record.line(7).startsWith(QStringLiteral("(1） 跟踪完成。      从  ")));
    EXPECT_EQ(shownRows.mid(0, 8), record.lines.mid(0, 8));
    EXPECT_EQ(run.titleLine(), QStringLiteral("跟踪路径到1 主机.       全部完成."));
}

}  // namespace
}  // namespace sondrel
