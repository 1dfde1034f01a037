#include <gtest/gtest.h>

#include "app/cli/scan_command.h"

namespace sondrel {
namespace {

TEST(ConsoleScanRange, Ipv6EndsMakeARangeEntryInTheirCanonicalText) {
    EXPECT_EQ(ConsoleScanRange(QStringLiteral("10.0.0.1-10.0.0.5")),
              QStringLiteral("C10.0.0.1-10.0.0.5,10.0.0.1,10.0.0.5"));
    EXPECT_EQ(ConsoleScanRange(QStringLiteral("fd77:41::1-fd77:41::1f")),
              QStringLiteral("Cfd77:41::1-fd77:41::1f,fd77:41::1,fd77:41::1f"));
    EXPECT_EQ(ConsoleScanRange(QStringLiteral(" FD77:41:0::1F - fd77:41:0:0::1 ")),
              QStringLiteral("Cfd77:41::1f-fd77:41::1,fd77:41::1f,fd77:41::1"));
    EXPECT_EQ(ConsoleScanRange(QStringLiteral("::1-::1")), QStringLiteral("C::1-::1,::1,::1"));
}

// Ends that differ above the last 16 bits, ends of two families and ends with a zone are
// refused whole (the console says the targets are wrong) rather than scanned as something else.
TEST(ConsoleScanRange, RefusesWhatNoIpv6RangeIs) {
    for (const char* refused :
         {"fd77:41::1-fd77:42::1", "fd77:41::1-fd77:41::1:0", "10.0.0.1-fd77::1",
          "fd77::1-10.0.0.1", "fe80::1%eth0-fe80::5%eth0", "fd77::g-fd77::1", "fd77::1-"})
        EXPECT_FALSE(ConsoleScanRange(QString::fromLatin1(refused))) << refused;
}

TEST(ConsoleScanRange, TheRangeFormLeavesNamesAndZonesWithHyphensAlone) {
    for (const char* range : {"10.0.0.1-10.0.0.5", "fd77:41::1-fd77:41::1f", "10.0.0.1-fd77::1",
                              "fd77::1-10.0.0.1", "fe80::1%eth0-fe80::5%eth0"})
        EXPECT_TRUE(IsConsoleScanRangeForm(QString::fromLatin1(range))) << range;
    for (const char* single : {"fe80::1%br-lan", "cafe-beef", "fd77:41::10", "host-1.lan",
                               "10.0.0.1", "fd77::1-fd77::2-fd77::3"})
        EXPECT_FALSE(IsConsoleScanRangeForm(QString::fromLatin1(single))) << single;
}

}  // namespace
}  // namespace sondrel
