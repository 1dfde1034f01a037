/*
 * Checks when a helper under the program's libexec/sondrel folder counts as installed and
 * protected. ProtectedInstalledProgram returns the file's resolved path only when the file, its
 * folder and that folder's parent belong to root and no one else may write them, a sticky parent
 * excepted; otherwise it returns an empty string. The fixture builds the prefix inside a temporary
 * folder and must run as root, since it sets owners and the checks look at them.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/installed_programs.h"

namespace sondrel {
namespace {

// 0755 written as Qt permission flags.
constexpr QFile::Permissions Mode755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther;

// <temp>/prefix/bin and <temp>/prefix/libexec/sondrel/tracert, all root's and 0755.
class InstalledProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Changing owners to root and back needs root, and so does a file owned by root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the installed helpers must be root's own";
        prefix = temp.filePath("prefix");
        ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
        ASSERT_TRUE(QDir().mkpath(folder()));
        // Each folder is set to 0755 so that none starts out writable by group or others.
        for (const QString& f : {prefix, prefix + "/libexec", folder()})
            ASSERT_TRUE(QFile::setPermissions(f, Mode755));
        QFile file(program());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(Mode755));
    }
    QString folder() const { return prefix + "/libexec/sondrel"; }
    QString program() const { return folder() + "/tracert"; }
    QString checked(const QString& path) const {
        // The installed folder is derived from the bin folder, as the program derives it from its
        // own location.
        return ProtectedInstalledProgram(path, InstalledProgramFolderOf(prefix + "/bin"));
    }

    QTemporaryDir temp;
    QString prefix;
};

TEST_F(InstalledProgramsTest, OnlyRootsOwnFileInRootsOwnFoldersQualifies) {
    EXPECT_EQ(InstalledProgram(prefix + "/bin", "tracert"), program());
    EXPECT_EQ(checked(program()), program());
    // A path through ".." is resolved, and the result is the file's real path, not the text given.
    EXPECT_EQ(checked(folder() + "/../sondrel/tracert"), program());
    EXPECT_EQ(checked("tracert"), "");                // not an absolute path
    EXPECT_EQ(checked(prefix + "/bin/tracert"), "");  // missing, and beside the program
    // With no installed folder, nothing qualifies.
    EXPECT_EQ(ProtectedInstalledProgram(program(), ""), "");

    QFile file(program());
    // Group write on the file alone is enough to refuse it.
    ASSERT_TRUE(file.setPermissions(Mode755 | QFile::WriteGroup));
    EXPECT_EQ(checked(program()), "");
    ASSERT_TRUE(file.setPermissions(Mode755));
    // A file owned by anyone but root is refused even with the right mode; giving it back to root
    // restores it.
    ASSERT_EQ(::chown(QFile::encodeName(program()).constData(), 65534, 65534), 0);
    EXPECT_EQ(checked(program()), "");
    ASSERT_EQ(::chown(QFile::encodeName(program()).constData(), 0, 0), 0);
    EXPECT_EQ(checked(program()), program());
}

TEST_F(InstalledProgramsTest, FoldersOthersMayChangeDisqualify) {
    ASSERT_TRUE(QFile::setPermissions(folder(), Mode755 | QFile::WriteOther));
    EXPECT_EQ(checked(program()), "");
    ASSERT_TRUE(QFile::setPermissions(folder(), Mode755));

    // A parent open to everyone lets others swap the folder; a sticky one does not.
    const QByteArray libexec = QFile::encodeName(prefix + "/libexec");
    // A parent writable by all lets others rename the folder away, so it is refused; the sticky
    // bit in 01777 stops that and the file qualifies again.
    ASSERT_EQ(::chmod(libexec.constData(), 0777), 0);
    EXPECT_EQ(checked(program()), "");
    ASSERT_EQ(::chmod(libexec.constData(), 01777), 0);
    EXPECT_EQ(checked(program()), program());
    ASSERT_EQ(::chmod(libexec.constData(), 0755), 0);
    // A parent owned by a non-root user is refused even at 0755.
    ASSERT_EQ(::chown(libexec.constData(), 65534, 65534), 0);
    EXPECT_EQ(checked(program()), "");
}

TEST_F(InstalledProgramsTest, ALinkCountsWhereItLeads) {
    // A link in the folder to a file elsewhere leads out of the folder.
    const QString outside = prefix + "/bin/other";
    ASSERT_TRUE(QFile::copy(program(), outside));
    // The link sits inside the folder but leads to bin, outside it, so it is refused.
    ASSERT_TRUE(QFile::link(outside, folder() + "/linked"));
    EXPECT_EQ(checked(folder() + "/linked"), "");
    // A link elsewhere to the installed file gives the file's own path, the one to start.
    ASSERT_TRUE(QFile::link(program(), temp.filePath("tracert")));
    // A link outside the folder that leads into it qualifies, and the answer is the installed
    // file's own path.
    EXPECT_EQ(checked(temp.filePath("tracert")), program());
}

}  // namespace
}  // namespace sondrel
