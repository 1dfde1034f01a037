/*
 * Drives ScanRun, the scan of an address range or selection, over fakes. Advancing the fake clock
 * fires the timers that start one worker per address, run the display ticks and finish the scan;
 * the fake process runner records each start instead of running it. Reports are handed to
 * ReceiveScanReport with a scan number, as the socket would deliver them. At the finish the run
 * fills in missing hardware addresses from the dotted table (read through runCommand), the IPv6
 * neighbour table, or the interface of the machine's own address, all served by lambdas over
 * fields the tests set. The remaining tests check what a window shows (rows, colours, labels,
 * status text and a scrolled window of 21 rows) and the table helpers on their own.
 */
#include "scan/scan_run.h"

#include <gtest/gtest.h>

#include "common/resolver.h"
#include "scan/ipv6_hardware_addresses.h"
#include "support/fake_clock.h"
#include "support/fake_process_runner.h"
#include "support/recording_prompts.h"

namespace sondrel {
namespace {

using testing::FakeClock;
using testing::FakeProcessRunner;
using testing::RecordingPrompts;

// Resolves only the name alpha; any other name gives an empty string, which is how the
// refused-start test gets an unresolved target.
class NumericResolver final : public Resolver {
  public:
    QString hostNameToAddress(const QString& name) override {
        return name == QStringLiteral("alpha") ? QStringLiteral("10.0.0.9") : QString();
    }
    QString localHostAddress() override { return QStringLiteral("10.0.0.5"); }
};

// A scan over fakes: workers never run, reports are handed in by the test, the two commands of
// the finish answer from `arp` and `sysfs`.
struct ScanRig {
    FakeClock clock;
    FakeProcessRunner processes{clock};
    RecordingPrompts prompts;
    NumericResolver resolver;
    RunState state;
    QStringList commands;
    QString arp;
    QString sysfs = QStringLiteral("aa:bb:cc:dd:ee:0f\n");
    // The IPv6 neighbour table and the machine's own IPv6 addresses.
    std::vector<Neighbour> neighbours;
    std::vector<OwnIpv6Address> own;
    std::unique_ptr<ScanRun> run;

    ScanRig() {
        // The five service slots after the core ones start empty and are filled below.
        ScanRun::Services services{{processes, clock, prompts, resolver}, {}, {}, {}, {}, {}};
        // Records each command and answers with the arp text if the command mentions arp and the
        // sysfs text otherwise. The answer comes in 100-character pieces followed by an empty
        // string, so the run must join the pieces and treat the empty one as the end.
        services.runCommand = [this](const QString& line,
                                     const std::function<void(const QString&)>& receive) {
            commands << line;
            const QString text = line.contains(QStringLiteral("arp")) ? arp : sysfs;
            for (qsizetype at = 0; at < text.size(); at += 100)
                receive(text.mid(at, 100));
            receive(QString());
        };
        services.localAddress = [] { return QStringLiteral("10.0.0.5"); };
        services.interfaceOfAddress = [](const QString&) { return QStringLiteral("lan0"); };
        // Built from the fields on each call, so a test can set neighbours and own addresses after
        // the rig exists.
        services.ipv6Neighbours = [this] { return NeighbourTable(neighbours); };
        services.ownIpv6Addresses = [this] { return own; };
        run =
            std::make_unique<ScanRun>(services, state, QStringLiteral("/data/Kestrune2008112.exe"),
                                      QStringLiteral("4242"), QStringLiteral("/run/x"));
    }

    // Uses a range entry "Cr,from,to" as the target text; any result but Starting fails the test.
    void startRange(const QString& from, const QString& to) {
        TargetRequest request;
        ASSERT_EQ(run->StartScan(request, QStringLiteral("Cr,") + from + QLatin1Char(',') + to),
                  StartResult::Starting);
    }
    // A report of a worker of the current scan.
    void report(const QString& text) { run->ReceiveScanReport(text, run->scanNumber()); }
    // Picks, by position, one of the six shown texts of each visible row: number, address, ping,
    // host, hardware address, TTL.
    QStringList column(int which) const {
        QStringList out;
        for (const ScanRowView& row : run->rows()) {
            const QString texts[] = {row.number, row.address, row.ping, row.host, row.mac, row.ttl};
            out << texts[which];
        }
        return out;
    }
};

TEST(ScanRun, StartsOneWorkerPerAddressTenMillisecondsApart) {
    ScanRig rig;
    // The first worker starts inside StartScan and each later one after a 10 ms pause, so there
    // are one, two and three starts at 0, 10 and 30 ms.
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"));
    EXPECT_TRUE(rig.state.activityBusy());
    EXPECT_EQ(rig.state.runningActivity, Activity::Scan);
    ASSERT_EQ(rig.processes.starts().size(), 1u);
    rig.clock.advance(10);
    ASSERT_EQ(rig.processes.starts().size(), 2u);
    rig.clock.advance(20);
    ASSERT_EQ(rig.processes.starts().size(), 3u);
    const auto& start = rig.processes.starts()[2];
    EXPECT_EQ(start.program, QStringLiteral("/data/Kestrune2008112.exe"));
    const QString scan = QString::number(rig.run->scanNumber());
    // One comma-joined argument: socket id, address, row index (2 for the third address), scan
    // number, then fixed fields. The socket folder is passed through the environment instead.
    EXPECT_EQ(start.arguments, QStringList({"4242,10.0.0.3,2," + scan + ",,,,350"}));
    EXPECT_EQ(start.options.extraEnvironment.value(QStringLiteral("SONDREL_SCAN_REPORT_DIR")),
              QStringLiteral("/run/x"));
    EXPECT_EQ(rig.run->labelTotal(), QStringLiteral("3"));
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描..."));
    EXPECT_EQ(rig.run->rows()[0].ping, QStringLiteral("侦测 ..."));
    EXPECT_EQ(rig.run->rows()[0].colour, ScanColour::Pending);
}

TEST(ScanRun, FiveAddressesTwoAnsweringFinishOnTheSecondTickThatSeesOk) {
    ScanRig rig;
    rig.arp = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.0.0.3         0x1         0x2         02:00:00:00:00:03     *        lan0\n"
        "10.0.0.4         0x1         0x0         00:00:00:00:00:00     *        lan0\n");
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.5"));
    // By 60 ms all five workers, started at 0 to 40 ms, are out.
    rig.clock.advance(60);
    rig.report(QStringLiteral("1,3,64,beta,00-1A-2B-3C-4D-5E"));
    rig.report(QStringLiteral("3,7,64,,"));
    for (const char* silent : {"0,无效", "2,无效", "4,无效"})
        rig.report(QString::fromUtf8(silent));
    // The trailing number counts workers started but not yet reported, which is 0 once all five
    // are in.
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描...0"));
    rig.clock.advance(500);  // draws, sees "OK" set by the drawing at the next tick
    EXPECT_EQ(rig.run->text2(), QStringLiteral("OK"));
    // The view always holds 21 rows; the five scanned ones are numbered, and the 16 below are
    // empty and cleared.
    EXPECT_EQ(rig.column(0), (QStringList{"1.", "2.", "3.", "4.", "5."} + QStringList(16, {})));
    EXPECT_EQ(rig.run->rows()[1].ping, QStringLiteral("3 ms"));
    EXPECT_EQ(rig.run->rows()[1].colour, ScanColour::Answered);
    EXPECT_EQ(rig.run->rows()[0].ping, QStringLiteral("无效"));
    EXPECT_EQ(rig.run->rows()[0].colour, ScanColour::Silent);
    EXPECT_EQ(rig.run->rows()[5].colour, ScanColour::Cleared);
    EXPECT_EQ(rig.run->labelActive(), QStringLiteral("2"));
    EXPECT_EQ(rig.run->labelInactive(), QStringLiteral("3"));
    EXPECT_TRUE(rig.state.activityBusy());
    // The finish leaves the busy state, reads the dotted table once, then reads the interface
    // address for the own row.
    rig.clock.advance(1000);
    EXPECT_FALSE(rig.state.activityBusy());
    EXPECT_TRUE(rig.run->finished());
    EXPECT_EQ(rig.commands, QStringList({QStringLiteral("cat /proc/net/arp"),
                                         QStringLiteral("cat /sys/class/net/lan0/address")}));
    const ScanTable& kept = rig.run->ScanResultsKept();
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[1].MacAddress, QStringLiteral("00-1A-2B-3C-4D-5E"));  // from the report
    EXPECT_EQ(kept[2].MacAddress, QStringLiteral("02-00-00-00-00-03"));  // silent, in the table
    EXPECT_EQ(kept[3].MacAddress, QString());                            // incomplete entry
    EXPECT_EQ(kept[4].MacAddress, QStringLiteral("AA-BB-CC-DD-EE-0F"));  // own address
    EXPECT_TRUE(rig.run->text2().startsWith(QStringLiteral("扫描完成：")));
    EXPECT_TRUE(rig.run->text2().endsWith(QStringLiteral("  第二次    ")));
}

// Without a window nobody waits for the page's "OK": the scan finishes from the event loop once
// its last report is in, also when that came before the last start's pause was over.
TEST(ScanRun, WithoutAWindowTheScanFinishesOnItsLastReport) {
    ScanRig rig;
    rig.run->setFinishOnLastReport(true);
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"));
    rig.clock.advance(25);  // all three started, the last pause still running
    for (const char* report : {"0,无效", "1,2,64,,", "2,无效"})
        rig.report(QString::fromUtf8(report));
    EXPECT_FALSE(rig.run->finished());
    // The last pause ends at 30 ms, and the finish runs only then.
    rig.clock.advance(5);
    EXPECT_TRUE(rig.run->finished());
    EXPECT_FALSE(rig.state.activityBusy());
    // Only row 1 answered with a time; both 无效 reports count as silent.
    EXPECT_EQ(rig.run->activeCount(), 1);

    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"));
    rig.clock.advance(20);
    rig.report(QStringLiteral("0,无效"));
    // A zero advance only lets queued work run; with one report still missing, nothing finishes.
    rig.clock.advance(0);
    EXPECT_FALSE(rig.run->finished());
    rig.report(QStringLiteral("1,无效"));
    EXPECT_FALSE(rig.run->finished());  // not from inside the report
    rig.clock.advance(0);
    EXPECT_TRUE(rig.run->finished());
    EXPECT_EQ(rig.run->ScanResultsKept().size(), 2u);
}

TEST(ScanRun, ReportEdgeCasesChangeOnlyWhatTheyCan) {
    ScanRig rig;
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.5"));
    rig.clock.advance(60);
    rig.report(QStringLiteral("3,12,64,alpha,00-1A-2B-3C-4D-5E"));
    rig.report(QStringLiteral("4,无效"));
    rig.report(QStringLiteral("2,5,64"));        // three fields
    rig.report(QStringLiteral("77,9,64,far,"));  // outside the table
    const ScanTable& table = rig.run->ScanResults();
    EXPECT_EQ(table[3].HostName, QStringLiteral("alpha"));
    EXPECT_EQ(table[3].MacAddress, QStringLiteral("00-1A-2B-3C-4D-5E"));
    EXPECT_EQ(table[4].PingResult, QStringLiteral("无效"));
    // A three-field report still sets the ping but leaves TTL empty, and it counts as neither
    // active nor inactive.
    EXPECT_EQ(table[2].PingResult, QStringLiteral("5"));
    EXPECT_EQ(table[2].Ttl, QString());
    EXPECT_EQ(rig.run->activeCount(), 2);  // the row outside still counts
    EXPECT_EQ(rig.run->inactiveCount(), 1);
    // Five started and four reports taken, the malformed and out-of-table ones included, leave one
    // outstanding.
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描...1"));
}

// A worker of a stopped scan may report during the next one (a slow reverse lookup), and
// anyone of the same user may send to the socket: only the current scan's number counts.
TEST(ScanRun, ReportsOfAnyOtherScanAreDropped) {
    ScanRig rig;
    // Before any scan, not even number 0 is the current scan, so the report changes nothing.
    rig.run->ReceiveScanReport(QStringLiteral("0,无效"), 0);
    EXPECT_EQ(rig.run->inactiveCount(), 0);
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"));
    const quint32 first = rig.run->scanNumber();
    rig.clock.advance(30);
    rig.report(QStringLiteral("0,无效"));
    rig.report(QStringLiteral("1,无效"));
    rig.clock.advance(1500);
    ASSERT_TRUE(rig.run->finished());

    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"));
    const quint32 second = rig.run->scanNumber();
    // Each start takes a new number that is never 0, so workers of the first scan and senders
    // without a number cannot match.
    ASSERT_NE(second, first);
    ASSERT_NE(second, 0u);
    rig.clock.advance(40);
    EXPECT_EQ(rig.processes.starts().back().arguments,
              QStringList{"4242,10.0.0.3,2," + QString::number(second) + ",,,,350"});
    // Reports numbered with the old scan, with one past the current, and with zero are all
    // dropped: rows, counts and the outstanding count stay as they were.
    rig.run->ReceiveScanReport(QStringLiteral("0,5,64,ghost,00-DE-AD-BE-EF-00"), first);
    rig.run->ReceiveScanReport(QStringLiteral("1,1,64,forged,"), second + 1);
    rig.run->ReceiveScanReport(QStringLiteral("1,1,64,forged,"), 0);
    EXPECT_EQ(rig.run->ScanResults()[0].PingResult, QString());
    EXPECT_EQ(rig.run->ScanResults()[1].HostName, QString());
    EXPECT_EQ(rig.run->activeCount(), 0);
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描..."));
    rig.report(QStringLiteral("2,无效"));
    // Three started and one taken leave two outstanding.
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描...2"));
    EXPECT_EQ(rig.run->inactiveCount(), 1);
}

// An all-zero address is what Samba's nmbd gives; the table knows the real one.
TEST(ScanRun, AReportedMacThatNamesNoAdapterLeavesTheRowToTheTable) {
    ScanRig rig;
    rig.arp = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.0.0.1         0x1         0x2         02:00:00:00:00:01     *        lan0\n"
        "10.0.0.2         0x1         0x2         02:00:00:00:00:02     *        lan0\n");
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"));
    rig.clock.advance(40);
    // The all-zero and all-FF reported addresses name no adapter, so the dotted table's entries
    // replace them; the valid lower-case one is kept and upper-cased.
    rig.report(QStringLiteral("0,1,64,samba,00-00-00-00-00-00"));
    rig.report(QStringLiteral("1,1,64,odd,FF-FF-FF-FF-FF-FF"));
    rig.report(QStringLiteral("2,1,64,lower,0a-1b-2c-3d-4e-5f"));
    rig.clock.advance(1500);
    ASSERT_TRUE(rig.run->finished());
    const ScanTable& kept = rig.run->ScanResultsKept();
    EXPECT_EQ(kept[0].MacAddress, QStringLiteral("02-00-00-00-00-01"));
    EXPECT_EQ(kept[1].MacAddress, QStringLiteral("02-00-00-00-00-02"));
    EXPECT_EQ(kept[2].MacAddress, QStringLiteral("0A-1B-2C-3D-4E-5F"));
}

TEST(ScanRun, FollowsTheNewestRowsUntilTheOperatorScrolls) {
    ScanRig rig;
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.30"));
    // Starts at 0 to 250 ms give 26 rows, and the scroll bar's maximum is the last row's index.
    rig.clock.advance(260);  // 26 started
    EXPECT_EQ(rig.run->scrollMaximum(), 25);
    EXPECT_EQ(rig.run->scrollValue(), 25);
    // While following the newest rows, the 21-row window ends at the last one, so its bottom line
    // is row 26.
    EXPECT_EQ(rig.run->rows()[20].number, QStringLiteral("26."));
    rig.run->VScroll2_Change(22);
    rig.clock.advance(100);
    EXPECT_EQ(rig.run->scrollValue(), 22);
    EXPECT_EQ(rig.run->rows()[0].number, QStringLiteral("3."));
    EXPECT_EQ(rig.run->rows()[20].number, QStringLiteral("23."));
}

TEST(ScanRun, WindowOfTwentyFiveRowsAtTwentyFourShowsRowsFourToTwentyFour) {
    // With 25 rows at 24, the 21-row window runs from 4 to 24 inclusive. At 10 it cannot start
    // above row 0, so it runs from 0 to 20; with five rows it is just 0 to 4.
    const ScanWindow window = ChooseScanWindow(25, 24, 24);
    EXPECT_EQ(window.top, 4);
    EXPECT_EQ(window.bottom, 24);
    EXPECT_EQ(ChooseScanWindow(25, 10, 24).bottom, 20);
    EXPECT_EQ(ChooseScanWindow(5, 4, 4).top, 0);
    EXPECT_EQ(ChooseScanWindow(5, 4, 4).bottom, 4);
}

TEST(ScanRun, StopAfterFortyOfAHundredKeepsFortyRowsAndFinishesAfterTheStopTicks) {
    ScanRig rig;
    rig.startRange(QStringLiteral("10.0.1.1"), QStringLiteral("10.0.1.100"));
    // Starts at 0, 10 and so on to 390 ms make forty workers by 395 ms.
    rig.clock.advance(395);
    EXPECT_EQ(rig.processes.starts().size(), 40u);
    for (const char* report : {"0,无效", "1,无效", "2,1,64,,", "3,无效", "4,无效"})
        rig.report(QString::fromUtf8(report));
    // Stopping starts no more workers and keeps only the rows already started; the total label
    // follows the shortened table.
    rig.run->StopScan();
    rig.clock.advance(10);
    EXPECT_EQ(rig.processes.starts().size(), 40u);
    EXPECT_EQ(rig.run->ScanResults().size(), 40u);
    EXPECT_EQ(rig.run->labelTotal(), QStringLiteral("40"));
    // Outstanding: forty started, five of them in.
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描...35"));
    rig.report(QStringLiteral("5,无效"));
    EXPECT_EQ(rig.run->text2(), QStringLiteral("扫描...34"));
    rig.clock.advance(5000);  // the first stop tick leaves the busy state
    EXPECT_FALSE(rig.state.activityBusy());
    EXPECT_FALSE(rig.run->finished());
    // The finish comes on a later stop tick, within the further 10.6 seconds.
    rig.clock.advance(10'600);
    EXPECT_TRUE(rig.run->finished());
    EXPECT_EQ(rig.run->ScanResultsKept().size(), 40u);
}

TEST(ScanRun, ViewsFilterTheKeptTable) {
    ScanRig rig;
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"));
    rig.clock.advance(40);
    for (const char* report : {"0,1,64,,", "1,2,64,,", "2,无效"})
        rig.report(QString::fromUtf8(report));
    rig.clock.advance(1500);
    ASSERT_TRUE(rig.run->finished());
    // Views filter only what is shown (answered rows, then silent rows, then all three again),
    // while the labels keep the whole scan's counts.
    rig.run->ShowScanView(QStringLiteral("活动"));
    EXPECT_EQ(rig.run->ScanResults().size(), 2u);
    rig.run->ShowScanView(QStringLiteral("非活动"));
    ASSERT_EQ(rig.run->ScanResults().size(), 1u);
    EXPECT_EQ(rig.run->rows()[0].address, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(rig.run->labelActive(), QStringLiteral("2"));  // counts of the whole scan
    rig.run->ShowScanView(QStringLiteral("全部"));
    EXPECT_EQ(rig.run->ScanResults().size(), 3u);
    // Back on all rows, the scroll value sits at the last row's index, 2.
    EXPECT_EQ(rig.run->scrollValue(), 2);
}

TEST(ScanRun, AnEmptyViewClearsTheRowsAndTheScrollBar) {
    ScanRig rig;
    rig.startRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"));
    rig.clock.advance(30);
    rig.report(QStringLiteral("0,1,64,,"));
    rig.report(QStringLiteral("1,1,64,,"));
    rig.clock.advance(1500);
    // No row is silent, so the view is empty: every line is cleared and the scroll bar has no
    // range.
    rig.run->ShowScanView(QStringLiteral("非活动"));
    EXPECT_EQ(rig.run->rows()[0].colour, ScanColour::Cleared);
    EXPECT_EQ(rig.run->scrollMaximum(), 0);
    rig.run->ShowScanView(QStringLiteral("全部"));
    EXPECT_EQ(rig.run->rows()[1].address, QStringLiteral("10.0.0.2"));
}

TEST(ScanRun, RefusesAStartWhileAnActivityRunsAndReportsUnresolvedNames) {
    ScanRig rig;
    // While any activity is busy, a start is refused outright.
    rig.state.EnterBusyState();
    EXPECT_EQ(rig.run->StartScan(TargetRequest{}, QStringLiteral("Cr,10.0.0.1,10.0.0.2")),
              StartResult::Busy);
    rig.state.LeaveBusyState();
    TargetRequest request;
    request.textPing = QStringLiteral("nosuchname");
    // A name the resolver cannot turn into an address is reported through a prompt. The start
    // still returns Starting, but no worker runs and the busy state is never entered.
    EXPECT_EQ(rig.run->StartScan(request), StartResult::Starting);
    EXPECT_EQ(rig.prompts.texts(),
              QStringList({QStringLiteral("找不到下面 IP 地址1 主机:\r\n\r\n       nosuchname")}));
    EXPECT_FALSE(rig.state.activityBusy());
    EXPECT_TRUE(rig.processes.starts().empty());
}

TEST(ScanTable, ParsesTheLinuxSourcesOfHardwareAddresses) {
    // Only complete entries enter the map: the header line is skipped, the all-zero entry with
    // flags 0x0 is left out, and addresses become upper-case and dash-separated.
    const QMap<QString, QString> table = ParseArpTable(QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.0.2.1        0x1         0x2         0a:1b:2c:3d:4e:5f     *        eth0\n"
        "192.0.2.2        0x1         0x0         00:00:00:00:00:00     *        eth0\n"));
    EXPECT_EQ(table.value(QStringLiteral("192.0.2.1")), QStringLiteral("0A-1B-2C-3D-4E-5F"));
    EXPECT_FALSE(table.contains(QStringLiteral("192.0.2.2")));
    EXPECT_EQ(ParseInterfaceAddress(QStringLiteral("02:42:ac:11:00:02\n")),
              QStringLiteral("02-42-AC-11-00-02"));
    // Text that is not a hardware address gives no value.
    EXPECT_FALSE(ParseInterfaceAddress(QStringLiteral("cat: no such file\n")));
}

// Dereferences the parse result, so only valid IPv6 text may be passed.
in6_addr Bytes6(const char* text) {
    return net::Address::Parse(text)->ipv6();
}

// An IPv6 range runs as a dotted one: one worker per address in order, rows in the canonical
// text; its hardware addresses come from the IPv6 neighbour table and, for the machine's own
// address, from its interface; the IPv4 table is not read for it.
TEST(ScanRun, Ipv6RangeTakesTheNeighbourTableAndTheOwnInterface) {
    ScanRig rig;
    rig.neighbours = {{Bytes6("fd77:9::1"), 3, "02-00-00-00-00-01"},
                      {Bytes6("fd77:9::3"), 3, "02-00-00-00-00-03"}};
    rig.own = {{*net::Address::Parse("fd77:9::2"), QStringLiteral("br0")}};
    // The mixed-case end stands for the same address in canonical form, as row 3's text shows.
    rig.startRange(QStringLiteral("fd77:9::1"), QStringLiteral("FD77:9:0::4"));
    rig.clock.advance(50);
    // Starts at 0, 10, 20 and 30 ms; the last argument carries row index 3.
    ASSERT_EQ(rig.processes.starts().size(), 4u);
    const QString scan = QString::number(rig.run->scanNumber());
    EXPECT_EQ(rig.processes.starts()[3].arguments,
              QStringList({"4242,fd77:9::4,3," + scan + ",,,,350"}));
    rig.report(QStringLiteral("0,1,64,alpha6,"));
    rig.report(QStringLiteral("1,0,64,,"));
    for (const char* silent : {"2,无效", "3,无效"})
        rig.report(QString::fromUtf8(silent));
    rig.clock.advance(1500);
    ASSERT_TRUE(rig.run->finished());
    EXPECT_EQ(rig.run->rows()[3].address, QStringLiteral("fd77:9::4"));
    // Only the own interface is read; for an all-IPv6 table no arp command runs.
    EXPECT_EQ(rig.commands, QStringList({QStringLiteral("cat /sys/class/net/br0/address")}));
    const ScanTable& kept = rig.run->ScanResultsKept();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].MacAddress, QStringLiteral("02-00-00-00-00-01"));
    EXPECT_EQ(kept[0].HostName, QStringLiteral("alpha6"));
    EXPECT_EQ(kept[1].MacAddress, QStringLiteral("AA-BB-CC-DD-EE-0F"));  // own address
    EXPECT_EQ(kept[2].MacAddress, QStringLiteral("02-00-00-00-00-03"));  // silent, in the table
    EXPECT_EQ(kept[3].MacAddress, QString());
    EXPECT_TRUE(rig.run->text2().startsWith(QStringLiteral("扫描完成：")));
    // Rows 0 and 1 both answered, with times 1 and 0, so both count as active.
    EXPECT_EQ(rig.run->activeCount(), 2);
}

// A selection of a dotted range and an IPv6 one: each family's rows from its own table.
TEST(ScanRun, SelectionOfBothFamiliesCompletesEachFromItsOwnTable) {
    ScanRig rig;
    rig.arp = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.0.0.4         0x1         0x2         02:00:00:00:00:04     *        lan0\n");
    rig.neighbours = {{Bytes6("fd77:9::1"), 3, "02-00-00-00-00-61"}};
    TargetRequest request;
    request.selectedEntries = {QStringLiteral("Cr4,10.0.0.4,10.0.0.5"),
                               QStringLiteral("Cr6,fd77:9::1,fd77:9::2")};
    request.hasCurrentItem = true;
    request.currentEntry = request.selectedEntries.last();
    // Rows follow the selection order: the dotted range's two rows first, then the IPv6 range's
    // two.
    ASSERT_EQ(rig.run->StartScan(request), StartResult::Starting);
    rig.clock.advance(50);
    for (const char* report : {"0,无效", "1,1,64,,", "2,无效", "3,无效"})
        rig.report(QString::fromUtf8(report));
    rig.clock.advance(1500);
    ASSERT_TRUE(rig.run->finished());
    const ScanTable& kept = rig.run->ScanResultsKept();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[2].Address, QStringLiteral("fd77:9::1"));
    EXPECT_EQ(kept[0].MacAddress, QStringLiteral("02-00-00-00-00-04"));
    EXPECT_EQ(kept[1].MacAddress, QStringLiteral("AA-BB-CC-DD-EE-0F"));  // 10.0.0.5, own
    EXPECT_EQ(kept[2].MacAddress, QStringLiteral("02-00-00-00-00-61"));
    EXPECT_EQ(kept[3].MacAddress, QString());
    // A dotted row in the table makes the arp command run first.
    EXPECT_EQ(rig.commands.first(), QStringLiteral("cat /proc/net/arp"));
}

TEST(ScanTable, NotIpv6RowsKeepTheIpv4Path) {
    ScanTable table(2);
    table[0].Address = QStringLiteral("fd77:9::1");
    table[1].Address = QStringLiteral("10.0.0.1");
    // HasIpv6Rows needs one IPv6 row; OnlyIpv6Rows needs at least one row and every row IPv6.
    EXPECT_TRUE(HasIpv6Rows(table));
    EXPECT_FALSE(OnlyIpv6Rows(table));
    table.pop_back();
    EXPECT_TRUE(OnlyIpv6Rows(table));
    EXPECT_FALSE(OnlyIpv6Rows(ScanTable{}));  // an empty table reads the IPv4 table as before
}

// Own addresses: one read of each interface however many of its addresses are scanned; a
// link-local address with a zone only on that zone's interface; a row that already has a
// hardware address keeps it.
TEST(ScanTable, Ipv6OwnRowsReadEachInterfaceOnce) {
    ScanTable table(6);
    const char* addresses[] = {"fd77:9::2", "fd77:9::5", "fe80::2%1",
                               "fe80::2%7", "fd77:9::6", "fd77:9::9"};
    for (size_t i = 0; i < table.size(); ++i)
        table[i].Address = QString::fromLatin1(addresses[i]);
    table[4].MacAddress = QStringLiteral("02-00-00-00-00-66");
    const std::vector<OwnIpv6Address> own = {
        {*net::Address::Parse("fd77:9::2"), QStringLiteral("br0")},
        {*net::Address::Parse("fd77:9::5"), QStringLiteral("br0")},
        {*net::Address::Parse("fe80::2%1"), QStringLiteral("eth1")},
        {*net::Address::Parse("fd77:9::6"), QStringLiteral("br0")}};
    QStringList reads;
    // Records each interface read and answers by name, so the test can check the reads and which
    // answer reached which row.
    const InterfaceAddressFn read = [&reads](const QString& name) {
        reads << name;
        return name == QStringLiteral("br0") ? QStringLiteral("02:00:00:00:00:b0\n")
                                             : QStringLiteral("02:00:00:00:00:e1\n");
    };
    EXPECT_TRUE(CompleteIpv6HardwareAddresses(table, NeighbourTable(), own, read));
    // br0 is read once although three of its addresses are rows, and eth1 once for the link-local
    // row whose zone matches.
    EXPECT_EQ(reads, QStringList({QStringLiteral("br0"), QStringLiteral("eth1")}));
    EXPECT_EQ(table[0].MacAddress, QStringLiteral("02-00-00-00-00-B0"));
    EXPECT_EQ(table[1].MacAddress, QStringLiteral("02-00-00-00-00-B0"));
    EXPECT_EQ(table[2].MacAddress, QStringLiteral("02-00-00-00-00-E1"));
    EXPECT_EQ(table[3].MacAddress, QString());  // another interface's zone
    EXPECT_EQ(table[4].MacAddress, QStringLiteral("02-00-00-00-00-66"));
    EXPECT_EQ(table[5].MacAddress, QString());
    // An interface that gives nothing is no answer.
    ScanTable again(1);
    again[0].Address = QStringLiteral("fd77:9::2");
    // Empty interface text gives no hardware address, so the row stays empty and the call returns
    // false.
    EXPECT_FALSE(CompleteIpv6HardwareAddresses(again, NeighbourTable(), own,
                                               [](const QString&) { return QString(); }));
    EXPECT_EQ(again[0].MacAddress, QString());
}

// This machine's addresses: never the loopback's ::1, whose interface has no hardware address.
TEST(ScanTable, OwnIpv6AddressesLeaveTheLoopbackOut) {
    // Runs against the real machine, so it checks only properties that every returned entry must
    // have.
    for (const OwnIpv6Address& own : OwnIpv6Addresses()) {
        EXPECT_TRUE(own.address.isIpv6());
        EXPECT_NE(own.address, *net::Address::Parse("::1")) << own.interfaceName.toStdString();
        EXPECT_FALSE(own.interfaceName.isEmpty());
    }
}

}  // namespace
}  // namespace sondrel
