/*
 * Drives continual tracing over a group of three loopback targets through the main window with
 * fake processes and clock, checking the hop table, the chart's average and best–worst series, the
 * jump list, Stop, text and CSV export, and the unticked and failing cases. A round starts one
 * scripted tracert per target, so addRounds queues three scripts per round in target order before
 * startTrace. runRound writes that round's time files and advances the clock one second, which
 * ends the round and starts the next. FileLines reads an exported file split on CRLF.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>

#include "app/ui/export_commands.h"
#include "report/fake_file_dialogs.h"
#include "support/qt_printers.h"
#include "trace/trace_files.h"
#include "trace/trace_run.h"
#include "trace/ui/hop_table_view.h"
#include "trace/ui/trace_chart_view.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::FakeProcessScript;

const QStringList Targets = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};

// Our tracert for a target one hop away, done half a second after its start.
FakeProcessScript OneHop(const QString& target) {
    const QString lines = "\r\n通过最多 30 个跃点跟踪到 " + target +
                          " 的路由:\r\n\r\n  1    <1 毫秒   <1 毫秒   <1 毫秒 " + target +
                          "\r\n\r\n跟踪完成。\r\n";
    // The output and the exit both come 500 ms after the start.
    return FakeProcessScript().write(500, lines.toUtf8()).exitAt(500, 0);
}

QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // The text ends in CRLF, so the split leaves an empty last piece that is dropped.
    lines.removeLast();
    return lines;
}

// The trace page over scripted tracert programs: a group of three loopback targets traced in
// rounds of one second, the time file of each round written by the test. In round r target i
// answers its three probes in (i + 1) × r ms.
class TraceRoundsWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        writeList({"BLoops," + Targets.join(',')});
        open();
    }
    void addRounds(int rounds) {
        // k % 3 cycles through the targets, one script per target per round.
        for (int k = 0; k < 3 * rounds; ++k)
            processes.addScript(OneHop(Targets.at(k % 3)));
    }
    void startTrace(bool continual) {
        find<QAction>("mnuSelectTracert")->trigger();
        if (continual)
            find<QCheckBox>("chkContinualTrace")->click();
        find<QListWidget>("ListIP")->setCurrentRow(0);
        testing::ClickOn(find("CommandTracert"));
        // Advancing by zero runs what is due now, so the first round's processes have started on
        // return.
        clock.advance(0);
    }
    // The time files of the round that just started, then the second in which it ends.
    void runRound(int round) {
        for (int i = 0; i < 3; ++i) {
            QFile times(TraceTimesFile(window->traceRun().fileBase(), i));
            ASSERT_TRUE(times.open(QIODevice::WriteOnly));
            // E.g. round 2, target 1: (1 + 1) × 2 × 1000 = 4000 µs, that is 4 ms.
            const QString us = QString::number((i + 1) * round * 1000) + "@" + Targets.at(i);
            // The same time fills all three probes of hop 1.
            times.write(QStringLiteral("HOP 1 %1 %1 %1 %2\n").arg(us, Targets.at(i)).toUtf8());
        }
        clock.advance(1000);
    }
    QStringList tableRow(int row) {
        QStringList cells;
        for (int column = 0; column < table()->columnCount(); ++column)
            cells << table()->cellText(row, column);
        return cells;
    }
    HopTableView* table() { return find<HopTableView>("TableHops"); }
    QChart* chart() { return find<TraceChartView>("ChartTrace")->hopChart(); }
    // The points of the chart's shown series with this name.
    QList<QList<QPointF>> plotted(const QString& name) {
        QList<QList<QPointF>> found;
        for (QAbstractSeries* series : chart()->series())
            if (series->name() == name && series->isVisible())
                found << qobject_cast<QLineSeries*>(series)->points();
        return found;
    }
    QString title() { return find<QLabel>("LabelTittle_0")->text(); }
    void pickInJumpList(int target) {
        testing::ClickOn(find("CmdJumpTo_0"));
        auto* list = find<QListWidget>("TraceIP");
        ASSERT_EQ(list->count(), 3);
        Q_EMIT list->itemClicked(list->item(target));
    }
    QStringList exported(ExportFormat format) {
        auto* commands = window->findChild<ExportCommands*>();
        commands->setFileDialogs(&files);
        files.format = format;
        files.savePath = out.filePath(format == ExportFormat::Csv ? "t.csv" : "t.txt");
        testing::ClickOn(find("CommandExport"));
        return FileLines(files.savePath);
    }

    QTemporaryDir out;
    testing::FakeFileDialogs files;
};

TEST_F(TraceRoundsWindow, RoundsRunUntilStopAndTheTableFollowsEachRoundAndTheJumpList) {
    auto* box = find<QCheckBox>("chkContinualTrace");
    EXPECT_EQ(box->text(), QStringLiteral("连续跟踪"));
    EXPECT_EQ(box->parentWidget(), find<QCheckBox>("CheckIPtoName")->parentWidget());
    addRounds(5);
    startTrace(true);
    ASSERT_EQ(processes.starts().size(), 3u);
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(title(), QStringLiteral("跟踪路径到3 主机 ...       第 1 轮"));
    for (int round = 1; round <= 3; ++round) {
        runRound(round);
        // At the end of round r the next round has started, giving 3 × (r + 1) starts.
        EXPECT_EQ(processes.starts().size(), size_t(3 * (round + 1))) << round;
        EXPECT_EQ(title(), QStringLiteral("跟踪路径到3 主机 ...       第 %1 轮").arg(round + 1));
        ASSERT_EQ(table()->rowCount(), 1);
        // For target 0 after round r: no loss, 3r probes sent and r ms last.
        EXPECT_EQ(tableRow(0).mid(2, 3), QStringList({"0.0%", QString::number(3 * round),
                                                      QString::number(round) + ".000"}));
    }
    EXPECT_EQ(tableRow(0), QStringList({"1", "127.0.0.1", "0.0%", "9", "3.000", "2.000", "1.000",
                                        "3.000", "0.866"}));
    EXPECT_EQ(plotted(QStringLiteral("平均")), QList<QList<QPointF>>({{{1, 2.0}}}));
    // Best–worst is a vertical bar at hop 1 from 1 to 3 ms.
    EXPECT_EQ(plotted(QStringLiteral("最好–最差")), QList<QList<QPointF>>({{{1, 1.0}, {1, 3.0}}}));
    // The probe series are hidden while rounds run.
    EXPECT_TRUE(plotted(QStringLiteral("探测 1")).isEmpty());

    pickInJumpList(2);
    EXPECT_EQ(chart()->title(), "127.0.0.3");
    EXPECT_EQ(tableRow(0).mid(1, 2), QStringList({"127.0.0.3", "0.0%"}));
    // Target 2 answered 3, 6 and 9 ms: mean 6, best 3, worst 9.
    EXPECT_EQ(tableRow(0).mid(5, 3), QStringList({"6.000", "3.000", "9.000"}));
    EXPECT_EQ(plotted(QStringLiteral("最好–最差")), QList<QList<QPointF>>({{{1, 3.0}, {1, 9.0}}}));
    runRound(4);  // the table follows the chosen target from round to round
    // Round 4 gives target 2 12 ms, the twelfth probe sent.
    EXPECT_EQ(tableRow(0).mid(3, 2), QStringList({"12", "12.000"}));

    testing::ClickOn(find("CommandStop"));
    // Stop kills the three tracerts of the round then running.
    EXPECT_EQ(processes.killCount(), 3);
    clock.advance(5000);
    EXPECT_EQ(title(), QStringLiteral("跟踪路径到3 主机.       停止.       第 5 轮"));
    // Five rounds of three starts each.
    EXPECT_EQ(processes.starts().size(), 15u);
    EXPECT_TRUE(enabled("CommandTracert"));
    EXPECT_EQ(tableRow(0).mid(3, 2), QStringList({"12", "12.000"}));  // nothing measured since

    const QStringList text = exported(ExportFormat::Text);
    ASSERT_GE(text.size(), 14);
    EXPECT_EQ(text.mid(0, 3), QStringList({QStringLiteral("跟踪路径到3 hosts."), " ",
                                           QStringLiteral("(1） 127.0.0.1       4 轮")}));
    EXPECT_EQ(text.mid(3, 2), HopTableText(window->traceRun().hopStatistics().hops(0)));
    EXPECT_TRUE(text[4].contains("127.0.0.1") && text[4].contains("1.168"))
        << text[4].toStdString();
    EXPECT_EQ(text.last(), " ");
    const QStringList csv = exported(ExportFormat::Csv);
    // The heading line and one row per target.
    ASSERT_EQ(csv.size(), 4);
    EXPECT_TRUE(
        csv[0].endsWith(QStringLiteral("目标,跃点,地址,丢失%,发送,最近,平均,最好,最差,标准差")));
    EXPECT_EQ(csv[3],
              QStringLiteral("127.0.0.3,1,127.0.0.3,0.0%,12,12.000,7.500,3.000,12.000,3.503"));
}

// Unticked, a start is one trace as ever: its lines, no table, its chart of three probes, and
// the export of its lines.
TEST_F(TraceRoundsWindow, UntickedTracesOnceAsBefore) {
    addRounds(1);
    startTrace(false);
    runRound(1);
    clock.advance(5000);
    EXPECT_EQ(processes.starts().size(), 3u);
    EXPECT_EQ(title(), QStringLiteral("跟踪路径到3 主机.       全部完成."));
    EXPECT_FALSE(table()->isVisible());
    // The unticked run is not continual.
    EXPECT_FALSE(window->traceRun().continualRun());
    EXPECT_EQ(plotted(QStringLiteral("探测 1")).size(), 1);
    EXPECT_TRUE(plotted(QStringLiteral("平均")).isEmpty());
    EXPECT_TRUE(plotted(QStringLiteral("最好–最差")).isEmpty());
    const QStringList text = exported(ExportFormat::Text);
    EXPECT_EQ(text.value(3), QStringLiteral("通过最多 30 个跃点(1） 跟踪到 127.0.0.1 的路由:"));
}

// A round in which no tracert could start ends the run as a single trace would, instead of
// starting the same failure again every second.
TEST_F(TraceRoundsWindow, ARoundOfFailuresEndsTheRounds) {
    FakeProcessScript failing;
    failing.failToStart = true;
    for (int k = 0; k < 6; ++k)
        processes.addScript(failing);
    startTrace(true);
    clock.advance(5000);
    EXPECT_EQ(processes.starts().size(), 3u);
    EXPECT_EQ(title(), QStringLiteral("跟踪路径到3 主机.       3 失败.       第 1 轮"));
    EXPECT_TRUE(enabled("CommandTracert"));
}

}  // namespace
}  // namespace sondrel
