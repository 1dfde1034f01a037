/*
 * Tests CommandHistory, which keeps commands in a history file inside a data folder, where a line
 * holding a single space ends the list of commands. The first load writes DefaultHistory. Adding
 * trims a command and skips blank or duplicate ones, while deleting, keeping the last entries and
 * clearing ask through the prompts first. Each change is applied to the file as it is on disk and
 * written atomically, so neither a failed write nor a stale second instance loses an edit. A file
 * that could not be loaded is never overwritten. The race test runs this same test binary again as
 * two child processes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/text_file.h"
#include "console/command_history.h"
#include "console/console_presets.h"
#include "support/file_size_limit.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"

namespace sondrel {
namespace {

// The commands of a history file's lines, as the history reads them.
QStringList HistoryLinesOf(QStringList lines) {
    // Lines after the single-space marker are not commands, and with no marker every line counts.
    const qsizetype end = lines.indexOf(" ");
    return end < 0 ? lines : lines.mid(0, end);
}

class CommandHistoryTest : public ::testing::Test {
  protected:
    // By the time this body runs, the members are built, so every test starts from a history whose
    // default file is already written.
    CommandHistoryTest() { history.LoadCommandHistory(); }
    QStringList fileLines() const { return ReadTextLines(history.filePath()); }
    // A history of commands c1 ... cN, newest last.
    void fill(int count) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("c%1").arg(i);
        // The single-space line is appended as the end marker, as the history itself writes it.
        ASSERT_TRUE(WriteTextFileAtomically(history.filePath(), lines << " ", nullptr));
        history.LoadCommandHistory();
    }

    QTemporaryDir folder;
    testing::RecordingPrompts prompts;
    // This member must be declared after folder and prompts, because its initializer uses both.
    CommandHistory history{folder.path(), prompts};
};

TEST_F(CommandHistoryTest, FirstStartWritesTheDefaultHistoryAndDuplicatesAreNotAdded) {
    EXPECT_EQ(history.lines().size(), 11);
    EXPECT_EQ(history.lines(), DefaultHistory());
    EXPECT_EQ(fileLines(), DefaultHistory() << " ");
    EXPECT_EQ(PresetCommands().size(), 18);
    // The command is trimmed before the duplicate check, so the padded form still matches.
    EXPECT_FALSE(history.AddCommandToHistory("  hostname "));  // already there
    EXPECT_FALSE(history.AddCommandToHistory("   "));
    EXPECT_TRUE(history.AddCommandToHistory("  ip route "));
    // A new command goes after the 11 defaults and before the end marker.
    EXPECT_EQ(fileLines().mid(11), QStringList({"ip route", " "}));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CommandHistoryTest, KeepLastKeepsTheNewestInFileOrder) {
    fill(4);
    prompts.answer = true;
    // With only four entries, nothing is removed, but the question is still asked and the call
    // returns true.
    EXPECT_TRUE(history.KeepLastHistory(10));
    EXPECT_EQ(history.lines(), QStringList({"c1", "c2", "c3", "c4"}));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("确实要删除所有除最后10记录吗？"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("删除历史记录"));
    fill(25);
    prompts.answer = true;
    // Of c1 to c25, the last ten kept are c16 to c25.
    EXPECT_TRUE(history.KeepLastHistory(10));
    EXPECT_EQ(history.lines().first(), "c16");
    EXPECT_EQ(history.lines().last(), "c25");
    EXPECT_EQ(history.lines().size(), 10);
    prompts.answer = false;
    EXPECT_FALSE(history.KeepLastHistory(5));
    EXPECT_EQ(history.lines().size(), 10);
}

TEST_F(CommandHistoryTest, DeletingSelectedAndAllAsksFirstAndAnEmptiedFileStaysEmpty) {
    // An empty selection shows a hint and returns false without asking.
    EXPECT_FALSE(history.DeleteSelectedHistory({}));
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("请选择您想删除的历史记录。"));
    prompts.answer = true;
    EXPECT_TRUE(history.DeleteSelectedHistory({"hostname", "ss -tuna"}));
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("确实要删除2入围项目吗？"));
    EXPECT_EQ(history.lines().size(), 9);
    EXPECT_FALSE(history.lines().contains("hostname"));
    prompts.answer = true;
    EXPECT_TRUE(history.ClearHistory());
    EXPECT_TRUE(history.lines().isEmpty());
    // The emptied file still exists, so a new instance loads it as empty and does not write the
    // defaults again.
    CommandHistory restarted(folder.path(), prompts);
    restarted.LoadCommandHistory();
    EXPECT_TRUE(restarted.lines().isEmpty());  // the defaults do not come back
}

// Sorted by the first 30 characters; a change shows file order but keeps the flag, so the next
// click shows file order again.
TEST_F(CommandHistoryTest, SortTogglesAndAChangeKeepsTheFlag) {
    // fill(0) leaves a file holding only the end marker.
    fill(0);
    for (const char* c : {"zz", "aa", "mm"})
        history.AddCommandToHistory(c);
    history.ToggleHistoryOrder();
    EXPECT_TRUE(history.sorted());
    EXPECT_EQ(history.display(), QStringList({"aa", "mm", "zz"}));
    EXPECT_EQ(history.lines(), QStringList({"zz", "aa", "mm"}));
    // Adding while sorted shows file order but leaves the flag set, so the next toggle clears it
    // and file order stays.
    history.AddCommandToHistory("bb");
    EXPECT_EQ(history.display(), QStringList({"zz", "aa", "mm", "bb"}));
    history.ToggleHistoryOrder();
    EXPECT_FALSE(history.sorted());
    EXPECT_EQ(history.display(), QStringList({"zz", "aa", "mm", "bb"}));
}

TEST_F(CommandHistoryTest, AFailedRewriteLeavesTheOldFileWhole) {
    const QStringList before = fileLines();
    {
        testing::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(history.AddCommandToHistory("a command long enough to pass the limit"));
    }
    EXPECT_EQ(fileLines(), before);
    ASSERT_EQ(prompts.shown.size(), 1);
    // The prompt ends with the name of the failed operation.
    EXPECT_TRUE(prompts.shown[0].text.endsWith("   Dos Add"));
    // The list in memory is left as it was before the failed add.
    EXPECT_EQ(history.lines(), DefaultHistory());
}

// A file the history cannot read (here too big) is never written from memory: every change is
// refused with the reason and the file stays byte for byte, until a load succeeds again.
TEST_F(CommandHistoryTest, AnUnreadableFileIsNeverRewritten) {
    QFile big(history.filePath());
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    // The file is sparse and 100 << 20 = 104857600 bytes long, which is the first number the
    // message must contain.
    ASSERT_TRUE(big.resize(100 << 20));
    big.seek(0);
    big.write("kept\r\n");
    big.close();
    // A SHA-1 of the raw bytes shows that the file has not changed at all.
    const auto digest = [this] {
        QFile f(history.filePath());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
    };
    const QByteArray before = digest();
    history.LoadCommandHistory();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.contains("104857600") &&
                prompts.shown[0].text.contains("67108864"))
        << prompts.shown[0].text.toStdString();
    prompts.answer = true;
    EXPECT_FALSE(history.AddCommandToHistory("ip route"));
    EXPECT_FALSE(history.DeleteSelectedHistory({"kept"}));
    EXPECT_FALSE(history.KeepLastHistory(10));
    EXPECT_FALSE(history.ClearHistory());
    // All four refusals carry the same message.
    EXPECT_EQ(prompts.texts().filter("刷新列表成功之前不能修改").size(), 4);
    EXPECT_TRUE(prompts.shown[1].text.endsWith("   Dos Add"));
    EXPECT_EQ(digest(), before);

    // fill rewrites the file and reloads it, and after a successful load, changes are allowed
    // again.
    fill(2);  // readable again
    EXPECT_TRUE(history.AddCommandToHistory("ip route"));
    EXPECT_EQ(history.lines(), QStringList({"c1", "c2", "ip route"}));
}

// Two instances on one data folder: each change applies to the file, so neither loses the
// other's edit, and each then shows the file.
TEST_F(CommandHistoryTest, AStaleInstanceKeepsTheOtherInstancesEdits) {
    fill(3);
    CommandHistory other{folder.path(), prompts};
    other.LoadCommandHistory();
    EXPECT_TRUE(history.AddCommandToHistory("echo A-marker"));
    // The other instance's add goes onto the file as it is on disk, so "echo A-marker" survives.
    EXPECT_TRUE(other.AddCommandToHistory("echo B-marker"));
    EXPECT_EQ(HistoryLinesOf(fileLines()),
              QStringList({"c1", "c2", "c3", "echo A-marker", "echo B-marker"}));
    prompts.answer = true;
    EXPECT_TRUE(history.DeleteSelectedHistory({"c2"}));
    EXPECT_TRUE(other.KeepLastHistory(3));
    // Trace: after c2 is deleted, the file holds c1, c3, A and B, and keeping the last three
    // leaves c3, A and B.
    EXPECT_EQ(other.lines(), QStringList({"c3", "echo A-marker", "echo B-marker"}));
    EXPECT_TRUE(prompts.shown.size() == 2);  // the two questions
}

// Two processes adding 100 commands each at the same time: all 200 are in the file.
TEST(CommandHistoryRace, TwoProcessesLoseNoAddition) {
    // In a child process this variable is set, and the test only adds the child's 100 commands,
    // then returns and passes.
    if (qEnvironmentVariableIsSet("SONDREL_HISTORY_RACE")) {
        testing::RecordingPrompts prompts;
        CommandHistory history{qEnvironmentVariable("SONDREL_HISTORY_RACE"), prompts};
        history.LoadCommandHistory();
        for (int i = 0; i < 100; ++i)
            history.AddCommandToHistory(qEnvironmentVariable("SONDREL_RACE_TAG") +
                                        QString::number(i));
        return;
    }
    QTemporaryDir folder;
    QList<QProcess*> racers;
    for (const char* tag : {"a", "b"}) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SONDREL_HISTORY_RACE", folder.path());
        env.insert("SONDREL_RACE_TAG", tag);
        p->setProcessEnvironment(env);
        // The filter makes the child run only this test.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=CommandHistoryRace.TwoProcessesLoseNoAddition"});
        racers << p;
    }
    for (QProcess* p : racers) {
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    const QStringList commands =
        HistoryLinesOf(ReadTextLines(folder.path() + "/" + HistoryFileName));
    // 11 defaults, written by whichever child loaded first, plus 100 commands from each child.
    EXPECT_EQ(commands.size(), 11 + 200);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(commands.contains("a" + QString::number(i)) &&
                    commands.contains("b" + QString::number(i)))
            << i;
}

}  // namespace
}  // namespace sondrel
