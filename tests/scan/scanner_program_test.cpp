/*
 * Checks WriteScannerProgram and PrepareScannerProgram against what may already sit at the
 * worker's path in a temporary data folder: symbolic links, a FIFO and a non-empty folder. The
 * fixture makes the data folder and an owner-only file outside it, so a test can see whether a
 * file a link pointed at kept its bytes and mode. Mode and Contents read results with plain system
 * calls, apart from the code under test. The last tests check which worker start-up returns when
 * the copy cannot be written and when an installed one exists.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "scan/scanner_program.h"

namespace sondrel {
namespace {

// Gives the permission bits, setuid, setgid and sticky included, following links as stat does; ~0u
// where stat fails, so a missing file never equals an expected mode.
unsigned Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : ~0u;
}

// A file that cannot be opened gives a marker text rather than an empty array, so a failed
// comparison shows why.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class ScannerProgramWrite : public ::testing::Test {
  protected:
    // The victim is made 0600 so that a later Mode(victim) == 0600u shows that no chmod reached it
    // through a link.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(data()));
        QFile file(victim());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the operator's own file\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    QString data() const { return temp.filePath("data"); }
    QString worker() const { return data() + "/" + ScannerProgramName; }
    QString victim() const { return temp.filePath("victim.txt"); }

    QTemporaryDir temp;
    const QByteArray image = ScannerProgramImage();
};

// First the link points to a file of other bytes, which must stay as it was. Then it points to a
// 0600 copy that already holds the image, and that copy must also keep its mode rather than being
// made 0755.
TEST_F(ScannerProgramWrite, ALinkAtThePathIsReplacedAndItsTargetLeftAsItWas) {
    // A link to a file of other bytes, and a link to a file that holds the image already.
    ASSERT_TRUE(QFile::link(victim(), worker()));
    QString error;
    ASSERT_EQ(WriteScannerProgram(data(), image, &error), worker()) << error.toStdString();
    EXPECT_EQ(Contents(victim()), "the operator's own file\n");
    EXPECT_EQ(Mode(victim()), 0600u);
    EXPECT_FALSE(QFileInfo(worker()).isSymLink());
    EXPECT_EQ(Contents(worker()), image);

    const QString copy = temp.filePath("copy");
    ASSERT_TRUE(QFile::copy(worker(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::remove(worker()));
    ASSERT_TRUE(QFile::link(copy, worker()));
    ASSERT_TRUE(WriteScannerProgram(data(), image, &error));
    EXPECT_EQ(Mode(copy), 0600u);
    EXPECT_FALSE(QFileInfo(worker()).isSymLink());
    EXPECT_EQ(Mode(worker()), 0755u);
}

TEST_F(ScannerProgramWrite, AFifoIsReplacedAndAFolderIsRefusedWithItsReason) {
    // Opening a FIFO for writing blocks until a reader appears, so this expects the entry to be
    // replaced by a regular file that holds the image.
    ASSERT_EQ(::mkfifo(QFile::encodeName(worker()).constData(), 0600), 0);
    QString error;
    ASSERT_TRUE(WriteScannerProgram(data(), image, &error));
    EXPECT_EQ(Contents(worker()), image);

    ASSERT_TRUE(QFile::remove(worker()));
    // A folder with something in it at the worker's path: the write must fail with an error that
    // names the path, and must leave the folder's content in place.
    ASSERT_TRUE(QDir().mkpath(worker() + "/inside"));
    EXPECT_FALSE(WriteScannerProgram(data(), image, &error));
    EXPECT_TRUE(error.contains(worker())) << error.toStdString();
    EXPECT_TRUE(QFileInfo(worker() + "/inside").isDir());  // nothing in it removed

    // The start-up goes on: the program's own folder, and the reason to show.
    const QString own = temp.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(own));
    QString problem;
    // When the copy cannot be written, the worker in the program's own folder is returned, and the
    // reason goes to `problem` with the fixed prefix the test expects.
    EXPECT_EQ(PrepareScannerProgram(data(), own, &problem), own + "/" + ScannerProgramName);
    EXPECT_TRUE(problem.startsWith(QStringLiteral("无法写入扫描程序："))) << problem.toStdString();
}

TEST_F(ScannerProgramWrite, TheInstalledWorkerIsStartedAndTheCopyStillWritten) {
    // In the prefix/bin and prefix/libexec/sondrel layout, with nothing installed, the data-folder
    // copy is returned and `problem` stays empty.
    const QString bin = temp.filePath("prefix/bin");
    const QString installed = temp.filePath("prefix/libexec/sondrel/") + ScannerProgramName;
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    QString problem;
    EXPECT_EQ(PrepareScannerProgram(data(), bin, &problem), worker());
    EXPECT_EQ(problem, "");

    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The installed file is empty: only its presence and its owner-execute bit matter here. The
    // copy is removed just before, so the check below shows it is written again even though the
    // installed worker is chosen.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::remove(worker()));
    EXPECT_EQ(PrepareScannerProgram(data(), bin, &problem), installed);
    EXPECT_EQ(Contents(worker()), image);
}

}  // namespace
}  // namespace sondrel
