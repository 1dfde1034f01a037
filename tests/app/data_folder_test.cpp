/*
 * Tests how the data folder is chosen, created and checked for writing. `ScopedEnv` points
 * `XDG_DATA_HOME` and `HOME` into a temporary folder for each case, and `RecordingPrompts`
 * collects any message `LocateDataFolder` shows. The path is resolved in three steps: an absolute
 * `XDG_DATA_HOME`, then `HOME/.local/share`, then the program's own folder with a prompt. The last
 * test runs the real program as another user against a folder it cannot write.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/data_folder.h"
#include "support/program_sandbox.h"
#include "support/recording_prompts.h"

namespace sondrel {
namespace {

using testing::RecordingPrompts;

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
  public:
    // The old value is read before `qputenv`, because reading it afterwards would return the new
    // value and the destructor would restore the wrong one.
    ScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    // A variable that was unset is removed again rather than set to empty, so later tests see it
    // unset.
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Worked cases: "/home/u" gains one "/", "/home/u/" is unchanged, and an empty string becomes "/".
TEST(AppendBackslashTest, AppendsTheSeparatorOnce) {
    EXPECT_EQ(AppendBackslash(QStringLiteral("/home/u")), QStringLiteral("/home/u/"));
    EXPECT_EQ(AppendBackslash(QStringLiteral("/home/u/")), QStringLiteral("/home/u/"));
    EXPECT_EQ(AppendBackslash(QString()), QStringLiteral("/"));
}

class DataFolderTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    RecordingPrompts prompts;
};

// Neither "fresh" nor its children exist yet, so passing means every missing parent was made,
// including the non-ASCII segment.
TEST_F(DataFolderTest, CreatedWithMissingParentsInXdgDataHome) {
    const QString base = dir.filePath(QStringLiteral("fresh/数据/share"));
    ScopedEnv xdg("XDG_DATA_HOME", base);
    const QString expected = base + QStringLiteral("/SondrelDataBas/");

    EXPECT_EQ(LocateDataFolder(prompts), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // The bitwise AND keeps only the others-read bit, which must be clear.
    EXPECT_EQ(QFileInfo(expected).permissions() & QFile::ReadOther, QFile::Permissions());
    EXPECT_EQ(LocateDataFolder(prompts), expected);  // the second start finds it
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// `QString()` leaves the variable set but empty, which is a different case from the unset
// variable.
TEST_F(DataFolderTest, FallsBackToTheHomeFolderWhenXdgIsUnsetOrRelative) {
    ScopedEnv home("HOME", dir.path());
    for (const QString& value : {QString(), QStringLiteral("relative/share")}) {
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(LocateDataFolder(prompts),
                  dir.path() + QStringLiteral("/.local/share/SondrelDataBas/"));
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
    // A relative value must not be created below the working directory.
    EXPECT_FALSE(QDir(QStringLiteral("relative")).exists());
}

// Two different failures are tested here, and each must fall back to the program folder with a
// trailing "/".
TEST_F(DataFolderTest, UsesTheProgramFolderWhenTheFolderCannotBeMade) {
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString ownFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/");

    {
        // The parent "blocker" is a regular file, so no folder can be made below it.
        ScopedEnv xdg("XDG_DATA_HOME", dir.filePath(QStringLiteral("blocker/share")));
        EXPECT_EQ(LocateDataFolder(prompts), ownFolder);
    }
    QDir(dir.path()).mkdir(QStringLiteral("share"));
    // Here the folder's own name is already taken by a file.
    QFile inTheWay(dir.filePath(QStringLiteral("share/SondrelDataBas")));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")));
        EXPECT_EQ(LocateDataFolder(prompts), ownFolder);
    }
    // Exactly one prompt per failure, and the second prompt names the folder.
    ASSERT_EQ(prompts.shown.size(), 2);
    for (const RecordingPrompts::Shown& shown : prompts.shown) {
        EXPECT_EQ(shown.icon, MessageIcon::None);
        EXPECT_FALSE(shown.question);
        EXPECT_FALSE(shown.text.isEmpty());
    }
    EXPECT_TRUE(prompts.shown[1].text.contains(QStringLiteral("SondrelDataBas")));
}

}  // namespace
}  // namespace sondrel

namespace sondrel {
namespace {

TEST(DataFolderWriting, ProblemsAreNamed) {
    QTemporaryDir dir;
    // An empty result means the folder can be written, and the check must leave no probe file
    // behind.
    EXPECT_TRUE(DataFolderWriteProblem(dir.path()).isEmpty());
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());  // the check leaves nothing behind
    EXPECT_TRUE(DataFolderWriteProblem(dir.path() + "/missing")
                    .startsWith(QStringLiteral("数据文件夹不可写入：")));
}

// A data folder the user cannot write is reported once, and the program still runs.
TEST(DataFolderWriting, UnwritableFolderIsReportedOnceAndTheProgramGoesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    testing::ProgramSandbox sandbox;  // its data folder is root's, 0755
    // The owner keeps full rights and others get read and search only, so the other user cannot
    // write.
    QFile::setPermissions(sandbox.data.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther);
    sandbox.setUser(65534);
    const testing::ProgramOutcome program = sandbox.runProgram(
        testing::ProgramSandbox::program(), {"--console", "10.0.0.300;10;32;100;1;1"}, 30000);
    ASSERT_TRUE(program.finished);
    const QString err = QString::fromUtf8(program.err);
    // The message must appear exactly once however many writes fail, and the program must still
    // end with a nonzero code.
    EXPECT_EQ(err.count(QStringLiteral("数据文件夹不可写入")), 1) << err.toStdString();
    EXPECT_NE(program.exitCode, 0);
}

}  // namespace
}  // namespace sondrel
