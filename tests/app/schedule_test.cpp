/*
 * Checks the schedule helpers that turn a start time into five text fields, a display string and a
 * moment, and back again. Times are kept to the minute: seconds are dropped when fields are taken
 * from a moment, and the display always shows them as 00. The editor's text is trimmed, padded to
 * two digits and checked against the real calendar, with a message for each refusal. The start
 * counts as reached from the first second of its minute onward, compared across every field, year
 * included.
 */
#include <gtest/gtest.h>

#include "app/schedule.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(ScheduleTest, DisplayTextAndItsFieldsGoBothWays) {
    // The 59 seconds are dropped, so the display shows 14:30:00 and the moment comes back as
    // 14:30:00.
    const ScheduleTime t = ScheduleTimeAt(At(2024, 9, 5, 14, 30, 59));
    EXPECT_EQ(t, (ScheduleTime{"2024", "09", "05", "14", "30"}));
    EXPECT_EQ(ScheduleDisplayText(t), "09/05/2024 14:30:00");
    EXPECT_EQ(ScheduleTimeOfDisplay("09/05/2024 14:30:00"), t);
    EXPECT_EQ(ScheduleMoment(t), At(2024, 9, 5, 14, 30));
}

// The editor pads its numbers and refuses dates the calendar does not have.
TEST(ScheduleTest, EditedTimesArePaddedAndImpossibleDatesRefused) {
    QString error;
    EXPECT_EQ(EditedScheduleTime("2027", "4", "30", "7", "5", &error),
              (ScheduleTime{"2027", "04", "30", "07", "05"}));
    // Refused in turn: April 31, February 29 of a common year, month 13, hour 24, minute 60, an
    // empty year, letters, a letter O inside a number, a decimal, a sign, and years of five and
    // three digits.
    for (const auto& [y, mo, d, h, mi] : {std::tuple{"2027", "4", "31", "7", "5"},
                                          {"2027", "2", "29", "0", "0"},
                                          {"2027", "13", "1", "0", "0"},
                                          {"2027", "1", "1", "24", "0"},
                                          {"2027", "1", "1", "0", "60"},
                                          {"", "1", "1", "0", "0"},
                                          {"2027", "1", "1", "ab", "0"},
                                          {"2027", "1O", "1", "0", "0"},
                                          {"2027", "1", "1", "7.6", "0"},
                                          {"2027", "1", "1", "0", "+5"},
                                          {"20271", "1", "1", "0", "0"},
                                          {"207", "1", "1", "0", "0"}}) {
        error.clear();
        EXPECT_FALSE(EditedScheduleTime(y, mo, d, h, mi, &error)) << y << mo << d << h << mi;
        EXPECT_FALSE(error.isEmpty());
    }
    // 2028 is a leap year, so its February 29 passes.
    EXPECT_TRUE(EditedScheduleTime("2028", "2", "29", "23", "59", &error));
    // Spaces around a field are trimmed and "012" is read as 12, then padded again to two digits.
    EXPECT_EQ(EditedScheduleTime(" 2027 ", "012", " 1", "0", "0", &error),
              (ScheduleTime{"2027", "12", "01", "00", "00"}));
}

// The start fires within its own minute and at any time after it, across every field.
TEST(ScheduleTest, StartIsReachedInItsMinuteAndAfter) {
    const ScheduleTime start{"2026", "12", "31", "23", "59"};
    EXPECT_FALSE(ScheduleStartReached(At(2026, 12, 31, 23, 58, 59), start));
    EXPECT_TRUE(ScheduleStartReached(At(2026, 12, 31, 23, 59, 0), start));
    EXPECT_TRUE(ScheduleStartReached(At(2027, 1, 1, 0, 0), start));
    // A month earlier with the same day, hour and minute is not reached, so the comparison is not
    // of the time of day alone.
    EXPECT_FALSE(ScheduleStartReached(At(2026, 11, 30, 23, 59), start));
    EXPECT_TRUE(
        ScheduleStartReached(At(2026, 1, 1, 0, 0), ScheduleTime{"2025", "12", "31", "23", "59"}));
}

}  // namespace
}  // namespace sondrel
