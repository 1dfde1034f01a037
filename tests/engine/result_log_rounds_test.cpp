#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "engine/result_log.h"
#include "support/file_size_limit.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

class ResultLogRounds : public ::testing::Test {
  protected:
    ResultLogRounds() {
        record.setStamp(QDateTime(QDate(2010, 5, 3), QTime(14, 22, 7)));
        record.setAddress("127.0.0.1");
        record.size = 32;
        record.ttl = 64;  // 41 bytes a line
    }
    QByteArray logText() {
        QFile f(dir.path() + "/" + RunLogFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString folder() const { return dir.path() + "/"; }

    QTemporaryDir dir;
    ReplyRecord record;
    const QByteArray line = "2010,05,03,14,22,07,127.0.0.1,32,0,64,0\r\n";
};

// A round's lines reach the file together at the end of the round, and the stop completion
// stores whatever a round left.
TEST_F(ResultLogRounds, LinesOfARoundArriveTogether) {
    ResultLog log;
    ASSERT_TRUE(log.create(folder(), {1, 1, 3}, {"127.0.0.1"}, {""}).isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.append(record).isEmpty());
    EXPECT_EQ(logText(), "1,1,3\r\n");
    EXPECT_TRUE(log.flush().isEmpty());
    EXPECT_EQ(logText(), "1,1,3\r\n" + line.repeated(3));
    EXPECT_TRUE(log.append(record).isEmpty());
    EXPECT_TRUE(log.close().isEmpty());
    EXPECT_EQ(logText(), "1,1,3\r\n" + line.repeated(4));
}

// A disk that takes only part of a round keeps the whole lines it took and none of the rest.
TEST_F(ResultLogRounds, AFullDiskKeepsTheWholeLinesOfTheRound) {
    ResultLog log;
    QString error;
    {
        testing::FileSizeLimit limit(7 + 2 * 41 + 20);
        ASSERT_TRUE(limit.active());
        ASSERT_TRUE(log.create(folder(), {1, 1, 5}, {"127.0.0.1"}, {""}).isEmpty());
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(log.append(record).isEmpty());
        error = log.flush();
    }
    EXPECT_TRUE(error.startsWith(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << error.toStdString();
    EXPECT_EQ(logText(), "1,1,5\r\n" + line.repeated(2));
    // Nothing of the failed round is written again later.
    EXPECT_TRUE(log.append(record).isEmpty());
    EXPECT_TRUE(log.close().isEmpty());
    EXPECT_EQ(logText(), "1,1,5\r\n" + line.repeated(3));
}

// A round of many thousand probes does not wait whole in memory.
TEST_F(ResultLogRounds, AHugeRoundIsWrittenAsItGoes) {
    ResultLog log;
    ASSERT_TRUE(log.create(folder(), {1, 1, 100000}, {"127.0.0.1"}, {""}).isEmpty());
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(log.append(record).isEmpty());
    const QByteArray written = logText();
    EXPECT_GT(written.size(), 12 + 1000 * 41);
    EXPECT_TRUE(written.endsWith("\r\n"));
    EXPECT_TRUE(log.close().isEmpty());
    EXPECT_EQ(logText().size(), 12 + 5000 * 41);  // "1,1,100000" and the lines
}

}  // namespace
}  // namespace sondrel
