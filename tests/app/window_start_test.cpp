#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include "support/program_sandbox.h"

namespace sondrel {
namespace {

// The window's start: refused without a display, and a warning when no face covers Chinese.
class WindowStart : public testing::ProgramRun {
  protected:
    QString workerCopy() const { return dataFolder() + "Kestrune2008112.exe"; }
    // A font configuration that knows only the Latin faces of DejaVu.
    QString latinFontsOnly() const {
        const QString path = data.filePath("fonts.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
            "<cachedir>" +
            data.filePath("fc-cache").toUtf8() + "</cachedir></fontconfig>\n");
        return path;
    }
    // Starts the window, waits until start-up has written the worker copy (the font check
    // comes before it), ends the program and returns its stderr.
    QString windowStartErrors(const QProcessEnvironment& env, const QStringList& arguments) {
        QFile::remove(workerCopy());
        QProcess process;
        process.setProcessEnvironment(env);
        start(process, arguments);
        const QDeadlineTimer deadline(60000);
        while (!QFileInfo::exists(workerCopy()) && !deadline.hasExpired() &&
               process.state() == QProcess::Running)
            QThread::msleep(50);
        EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().data();
        EXPECT_TRUE(QFileInfo::exists(workerCopy())) << "the window did not start";
        process.kill();
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardError());
    }
};

TEST_F(WindowStart, WithoutADisplayOneLineNamesTheConsoleAndTheStatusIsTwo) {
    const QStringList texts[] = {{},
                                 {"127.0.0.1"},
                                 {QStringLiteral("127.0.0.1;1000 毫秒;32  字节;500 毫秒;4;1")},
                                 {"/0/;1000;32;500;4;1"}};
    for (const QStringList& arguments : texts) {
        QProcess process;
        process.setProcessEnvironment(environmentWithoutDisplay());
        start(process, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith("sondrel: ") && err.contains("--console")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(workerCopy())) << "start-up ran without a display";
    }
}

// A window system chosen by the environment or by -platform opens the window; a Chinese face
// missing is said once, and nothing is said where one is installed.
TEST_F(WindowStart, AWindowWithoutAChineseFaceSaysSoOnce) {
    QProcessEnvironment latin = environmentWithoutDisplay();
    latin.insert("QT_QPA_PLATFORM", "offscreen");
    latin.insert("FONTCONFIG_FILE", latinFontsOnly());
    const QString warning = QStringLiteral("sondrel: no installed font covers Chinese");
    const QString err = windowStartErrors(latin, {});
    EXPECT_EQ(err.count(warning), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("fonts-noto-cjk")) << err.toStdString();

    QProcess fcList;
    fcList.start("fc-list", {":lang=zh"});
    if (!fcList.waitForFinished() || fcList.readAllStandardOutput().isEmpty())
        GTEST_SKIP() << "no installed face covers Chinese here (fonts-noto-cjk)";
    const QString withFaces =
        windowStartErrors(environmentWithoutDisplay(), {"-platform", "offscreen"});
    EXPECT_FALSE(withFaces.contains(warning)) << withFaces.toStdString();
}

}  // namespace
}  // namespace sondrel
