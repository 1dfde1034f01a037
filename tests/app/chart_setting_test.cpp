#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/settings.h"
#include "common/text_file.h"

namespace sondrel {
namespace {

QStringList fileLines(const QString& path) {
    QStringList lines = ReadTextLines(path);
    lines.removeAll(QString());
    return lines;
}

// The chart view's choice has a key of its own beside the fourteen; a file gains it only once
// the choice was made, so files of operators who never used the chart keep their fourteen keys.
TEST(ChartViewSetting, KeptUnderItsOwnKeyOnlyOnceChosen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sondrel.conf"));
    Settings plain(path);
    plain.setValue(Setting::Interval, QStringLiteral("1000 毫秒"));
    ASSERT_TRUE(plain.WriteSettings().isEmpty());
    EXPECT_EQ(fileLines(path).size(), 1 + SettingCount);

    plain.setExtraValue(ChartViewKey, QStringLiteral("1"));
    ASSERT_TRUE(plain.WriteSettings().isEmpty());
    EXPECT_EQ(fileLines(path).last(), QStringLiteral("Chart_View=1"));

    Settings read(path);
    read.ReadSettings();
    EXPECT_EQ(read.extraValue(ChartViewKey), QStringLiteral("1"));
    EXPECT_EQ(read.value(Setting::Interval), QStringLiteral("1000 毫秒"));
    // Read again from a file without it: the choice is gone, not kept from before.
    ASSERT_TRUE(WriteTextFileAtomically(path, {QStringLiteral("[General]")}, nullptr));
    read.ReadSettings();
    EXPECT_TRUE(read.extraValue(ChartViewKey).isEmpty());
}

}  // namespace
}  // namespace sondrel
