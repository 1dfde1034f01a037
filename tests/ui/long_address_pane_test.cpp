/*
 * Checks that the results pane and the scan pane show long IPv6 addresses whole without moving
 * their IPv4 layouts. The LongAddressPane fixture writes a run log into the rig's folder and has
 * the rig's test reload it, so the pane fills its rows from that log; the scan test fills its rows
 * directly with showRows. Tests record cell geometry first, widen the cells with IPv6 data, then
 * show IPv4 data again and expect the first geometry back.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include "common/ui/twips.h"
#include "engine/ping_test.h"
#include "engine/result_log.h"
#include "engine/ui/results_pane.h"
#include "scan/ui/scan_pane.h"
#include "support/engine_rig.h"

namespace sondrel {
namespace {

const QString Full = QStringLiteral("fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff");  // 39
// The 61 characters are six hex groups, a dotted quad and a 15-letter zone.
const QString Longest =
    QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%abcdefghijklmno");  // 61

bool ShownWhole(const QLabel* label) {
    // Compares the text's pixel advance in the label's font with the label's width; an equal width
    // counts as whole.
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
}

// The pane after the reload of a run log of two probes to each address, the slowest replies
// the widest details there are.
class LongAddressPane : public ::testing::Test, protected testing::EngineRig {
  protected:
    void reload(const QStringList& addresses) {
        ResultLog log;
        // create, append and close return an error text that must be empty; an ASSERT inside this
        // void helper returns only from reload, so the calling test goes on.
        ASSERT_TRUE(log.create(folder.path() + "/", {qint32(addresses.size()), 1, 1}, addresses,
                               QStringList(addresses.size(), QString()))
                        .isEmpty());
        for (const QString& address : addresses) {
            // Two records per address: a time of 9999 with TTL 255 and status 0, and a time of -1
            // with TTL 0 and a nonzero status; two addresses therefore fill four rows.
            for (const qint32 time : {9999, -1}) {
                ReplyRecord r;
                r.setStamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
                r.setAddress(address);
                r.size = 32000;
                r.time = time;
                r.ttl = time == -1 ? 0 : 255;
                r.status = time == -1 ? 11010 : 0;
                ASSERT_TRUE(log.append(r).isEmpty());
            }
        }
        ASSERT_TRUE(log.close().isEmpty());
        // Rebuilds the pane's rows from the log file just closed.
        test.ReloadPreviousPing();
    }
    QLabel* cell(ResultsPane::Column column, int item) const { return pane.row(column, item); }
    // Every filled row shows its address whole, the detail beside it and whole too.
    void expectWholeRows(int rows) const {
        for (int item = 0; item < rows; ++item) {
            const QLabel* prefix = cell(ResultsPane::AddressColumn, item);
            const QLabel* detail = cell(ResultsPane::DetailColumn, item);
            ASSERT_FALSE(prefix->text().isEmpty()) << item;
            EXPECT_TRUE(ShownWhole(prefix)) << prefix->text().toStdString();
            EXPECT_TRUE(ShownWhole(detail)) << detail->text().toStdString();
            // The address text's right end must stop before the detail label starts, so the two
            // never overlap.
            EXPECT_LT(prefix->x() + prefix->fontMetrics().horizontalAdvance(prefix->text()),
                      detail->x())
                << item;
            // The detail label also ends left of the pane's scroll bar.
            EXPECT_LT(detail->geometry().right(), pane.scrollBar()->x()) << item;
        }
    }
    // Built on the rig's test and state; base classes are initialised before members, so both
    // exist when the pane is made.
    ResultsPane pane{test, state};
};

TEST_F(LongAddressPane, Ipv4RowsKeepTheirPlaces) {
    pane.show();
    // Detail geometry is taken before any reload, to show that IPv4 rows leave it unchanged.
    const QRect detail = cell(ResultsPane::DetailColumn, 0)->geometry();
    reload({"192.168.100.100", "10.77.0.1"});
    // The IPv4 address cell sits at its fixed twips rectangle and uses the pane's own font.
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 0)->geometry(), TwipsRect(800, 300, 4000, 240));
    EXPECT_EQ(cell(ResultsPane::DetailColumn, 0)->geometry(), detail);
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 0)->font(), pane.font());
    expectWholeRows(4);
}

// A 39- and a 61-character address are shown whole, the detail column moved beside them; a
// later IPv4 run has the rows as before.
TEST_F(LongAddressPane, Ipv6RowsAreShownWholeAndTheLayoutComesBack) {
    pane.show();
    const QRect prefix = cell(ResultsPane::AddressColumn, 0)->geometry();
    const QRect detail = cell(ResultsPane::DetailColumn, 0)->geometry();
    reload({"10.77.0.1", Full});
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 3)->text(),
              QStringLiteral("12/31 23:59:58   回覆 ") + Full);
    expectWholeRows(4);
    // The 61-character form comes first this time and is checked only by its ending.
    reload({Longest, "::1"});
    EXPECT_TRUE(cell(ResultsPane::AddressColumn, 0)->text().endsWith(Longest));
    expectWholeRows(4);

    // A later IPv4-only run brings back the first geometry and the pane's font in the detail
    // column.
    reload({"10.77.0.1"});
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 0)->geometry(), prefix);
    EXPECT_EQ(cell(ResultsPane::DetailColumn, 0)->geometry(), detail);
    EXPECT_EQ(cell(ResultsPane::DetailColumn, 0)->font(), pane.font());
}

// A trace of an IPv6 target in the text rows: its caption and hop lines are shown whole.
TEST_F(LongAddressPane, TraceLinesOfAnIpv6TargetAreShownWhole) {
    pane.show();
    // Clears the pane, so only the three text rows given next are shown.
    pane.ResetForTest();
    const QStringList lines{
        QStringLiteral("(1） 路由跟踪") + Longest + QStringLiteral("最多30 hops ......"),
        QStringLiteral(" 30    <1 毫秒    <1 毫秒    <1 毫秒  ") + Longest,
        QStringLiteral("  2  4999 ms  4999 ms  4999 ms  lab-router.example [") + Full + "]"};
    pane.showTextRows(lines, 0, 3);
    for (int item = 0; item < 3; ++item) {
        EXPECT_EQ(cell(ResultsPane::AddressColumn, item)->text(), lines[item]);
        EXPECT_TRUE(ShownWhole(cell(ResultsPane::AddressColumn, item))) << item;
    }
}

// Builds scan rows numbered from 1, each with the given address, a host name taken from its index
// and fixed values in the other columns, all marked as answered.
ScanRowViews Rows(const QStringList& addresses) {
    ScanRowViews rows;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        rows[size_t(i)] = {QString::number(i + 1) + ".", addresses[i],        "12",
                           "host-" + QString::number(i), "00-1A-2B-3C-4D-5E", "64",
                           ScanColour::Answered};
    return rows;
}

// The scan rows widen their address column for IPv6 addresses only; the hardware address and
// TTL columns stay where they are.
TEST(LongAddressScanPane, Ipv6AddressesAreShownWhole) {
    ScanPane pane;
    pane.show();
    const auto place = [&pane](const char* column) {
        return pane.cell(QLatin1String(column), 0)->geometry();
    };
    // Places of the first row's cells before any data, the baseline for both IPv4 runs.
    const QRect ip = place("ssIP"), ping = place("sMS"), host = place("sHOST"), mac = place("sMAC");
    pane.showRows(Rows({"10.77.255.254", "10.77.0.1"}));
    EXPECT_EQ(place("ssIP"), ip);
    EXPECT_EQ(place("sMS"), ping);
    EXPECT_EQ(place("sHOST"), host);

    pane.showRows(Rows({"fd77:2::1", Full}));
    EXPECT_TRUE(ShownWhole(pane.cell("ssIP", 1)));
    // With IPv6, the ping column moves right past the address cell, and the host column starts
    // further right but keeps its right edge, so it narrows yet still shows its text whole.
    EXPECT_GT(place("sMS").x(), pane.cell("ssIP", 1)->geometry().right());
    EXPECT_GT(place("sHOST").x(), place("sMS").right());
    EXPECT_EQ(place("sHOST").right(), host.right());
    EXPECT_TRUE(ShownWhole(pane.cell("sHOST", 1)));
    // The hardware-address column does not move.
    EXPECT_EQ(place("sMAC"), mac);

    // An IPv4 run restores the first address and ping places.
    pane.showRows(Rows({"10.77.0.1"}));
    EXPECT_EQ(place("ssIP"), ip);
    EXPECT_EQ(place("sMS"), ping);
}

}  // namespace
}  // namespace sondrel
