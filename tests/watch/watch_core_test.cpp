/*
 * Tests the watch layer: how alert rules are parsed, which command lines accept the watch options,
 * how TargetWatch raises and clears alerts, what ProbeMetrics puts in a scrape, and how AlertHook
 * runs its program. WatchRun feeds scripted probes into a TargetWatch that shares one
 * ProbeMetrics, and tags each alertChanged event with the index of the probe being recorded.
 * HookFixture ties a FakeProcessRunner to a FakeClock, so scripted processes end only when the
 * test advances the clock.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "app/cli/option_table.h"
#include "support/fake_clock.h"
#include "support/fake_process_runner.h"
#include "support/qt_printers.h"
#include "watch/alert_hook.h"
#include "watch/alert_rules.h"
#include "watch/metrics.h"
#include "watch/target_watch.h"

namespace sondrel {
namespace {

// One parser input and what it should give; kind, window and threshold are checked only when
// refusal is null, so refused cases leave them at their defaults.
struct RuleCase {
    const char* text;
    const char* refusal;  // part of the reason; nullptr when the rule is read
    AlertRule::Kind kind = AlertRule::Kind::Down;
    qint32 window = 0;
    double threshold = 0;
};

TEST(AlertRules, ReadsTheThreeFormsAndSaysWhatIsWrongWithTheRest) {
    using K = AlertRule::Kind;
    const char* forms = "give down:N, loss:P%/N or rtt:Tms/N";
    const char* badN = "N must be a whole number from 1 to 10000";
    // Accepted bounds: N from 1 to 10000, P above 0 and at most 100, T above 0.
    // "rtt:20ms/99999999999" gets the N-range reason rather than the forms reason, so a number too
    // large for N is still read as a number before its range is checked.
    const RuleCase cases[] = {
        {"down:3", nullptr, K::Down, 3, 0},
        {"down:10000", nullptr, K::Down, 10000, 0},
        {"loss:50%/10", nullptr, K::Loss, 10, 50},
        {"loss:12.5%/8", nullptr, K::Loss, 8, 12.5},
        {"loss:100%/1", nullptr, K::Loss, 1, 100},
        {"rtt:20ms/5", nullptr, K::Rtt, 5, 20},
        {"rtt:0.25ms/3", nullptr, K::Rtt, 3, 0.25},
        {"down:0", badN},
        {"down:10001", badN},
        {"loss:50%/0", badN},
        {"rtt:20ms/99999999999", badN},
        {"loss:0%/10", "P must be above 0 and at most 100"},
        {"loss:100.5%/10", "P must be above 0 and at most 100"},
        {"rtt:0ms/5", "T must be above 0 ms"},
        {"down:3x", forms},
        {"down:-1", forms},
        {"DOWN:3", forms},
        {"up:3", forms},
        {"", forms},
        {" down:3", forms},
        {"down:50%/3", forms},
        {"loss:50/10", forms},
        {"loss:50ms/10", forms},
        {"rtt:20/5", forms},
        {"rtt:20%/5", forms},
        {"rtt:ms/5", forms},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const std::optional<AlertRule> rule = ParseAlertRule(QString::fromUtf8(c.text), &error);
        if (c.refusal) {
            ASSERT_FALSE(rule);
            // The error quotes the rule and then gives the reason, e.g. `alert rule "down:0": N
            // must be a whole number from 1 to 10000`.
            EXPECT_EQ(error, QStringLiteral("alert rule \"%1\": %2")
                                 .arg(QString::fromUtf8(c.text), QString::fromUtf8(c.refusal)));
            continue;
        }
        ASSERT_TRUE(rule) << error.toStdString();
        EXPECT_EQ(rule->kind, c.kind);
        EXPECT_EQ(rule->window, c.window);
        EXPECT_DOUBLE_EQ(rule->threshold, c.threshold);
        // The rule keeps its source text unchanged; that text is the rule label in the scrape and
        // in the events.
        EXPECT_EQ(rule->text, QString::fromUtf8(c.text));
    }
    QList<AlertRule> rules;
    QString error;
    // "loss:5/3" has no %, so the whole list is refused and the error names the rule that failed.
    EXPECT_FALSE(ParseAlertRules({"down:3", "loss:5/3"}, &rules, &error));
    EXPECT_TRUE(error.contains("loss:5/3"));
    // The list is reused after a failed call, and this call must still leave exactly its own two
    // rules in it.
    EXPECT_TRUE(ParseAlertRules({"down:3", "rtt:5ms/3"}, &rules, &error));
    EXPECT_EQ(rules.size(), 2);
}

TEST(AlertRules, TheCommandLineReadsThemForAConsolePingTestOnly) {
    ProgramCommand command;
    QString reason;
    ASSERT_TRUE(
        ParseProgramArguments({"--console", "x", "--alert", "down:3", "--alert", "rtt:5ms/2",
                               "--metrics", "127.0.0.1:9101", "--on-alert", "/bin/true"},
                              &command, &reason))
        << reason.toStdString();
    ASSERT_EQ(command.watch.rules.size(), 2);
    EXPECT_EQ(command.watch.rules[1].text, "rtt:5ms/2");
    EXPECT_EQ(command.watch.metrics, "127.0.0.1:9101");
    EXPECT_EQ(command.watch.onAlert, "/bin/true");
    // The watch options are accepted only with --console, and --on-alert only once. --metrics
    // needs a numeric IPv4 address with a port other than 0; the last case checks only the end of
    // its reason.
    const std::pair<QStringList, const char*> refused[] = {
        {{"--console", "x", "--alert", "down:0"}, "alert rule \"down:0\": N must be"},
        {{"--scan", "x", "--alert", "down:3"}, "--alert needs --console"},
        {{"--metrics", "127.0.0.1:9101"}, "--metrics needs --console"},
        {{"--trace", "x", "--on-alert", "/bin/true"}, "--on-alert needs --console"},
        {{"--console", "x", "--on-alert", "a", "--on-alert", "b"}, "--on-alert goes once"},
        {{"--console", "x", "--metrics", "localhost:9101"}, "--metrics \"localhost:9101\": give"},
        {{"--console", "x", "--metrics", "127.0.0.1:0"}, "--metrics \"127.0.0.1:0\": give"},
        {{"--console", "x", "--metrics", "127.0.0.1"}, "--metrics \"127.0.0.1\": give"},
        {{"--console", "x", "--metrics", "[::1]:9101"}, "--metrics \"[::1]:9101\": give"},
        {{"--console", "x", "--metrics", "127.0.0.01:9101"}, "give ADDRESS:PORT"},
    };
    // command and reason are reused across cases; each case checks only that the reason contains
    // its words.
    for (const auto& [arguments, words] : refused) {
        EXPECT_FALSE(ParseProgramArguments(arguments, &command, &reason));
        EXPECT_TRUE(reason.contains(QString::fromUtf8(words))) << reason.toStdString();
    }
}

// A run of probes of one target: -1 lost, else the round trip in µs.
struct Sequence {
    const char* rule;
    std::vector<int> probes;
    // Each change: "R" raised or "C" cleared, the probe's index, ":" and the event's value.
    const char* events;
};

// Expands (value, count) pairs in order, e.g. repeat({{100, 2}, {-1, 1}}) gives {100, 100, -1}.
std::vector<int> repeat(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> probes;
    for (const auto& [rtt, times] : runs)
        probes.insert(probes.end(), size_t(times), rtt);
    return probes;
}

// Every probe of a sequence through a watch with metrics: the events, and a scrape after each
// probe whose histogram count is its received counter.
class WatchRun {
  public:
    explicit WatchRun(const QStringList& rules) {
        QList<AlertRule> read;
        QString error;
        EXPECT_TRUE(ParseAlertRules(rules, &read, &error)) << error.toStdString();
        // The same target listed twice is one series; another target stays apart.
        watch.begin({{"10.77.2.10", "alpha", read},
                     {"10.77.2.11", "beta", read},
                     {"10.77.2.10", "alpha", read}});
        // index is a member, so the lambda sees the probe being recorded when the event fires.
        // Only alpha may raise, because beta gets a 100 µs reply at every step.
        QObject::connect(&watch, &TargetWatch::alertChanged, [this](const AlertEvent& e) {
            events << QStringLiteral("%1%2:%3")
                          .arg(e.raised ? "R" : "C")
                          .arg(index)
                          .arg(e.valueText());
            EXPECT_EQ(e.target, QStringLiteral("10.77.2.10"));
            EXPECT_EQ(e.title, QStringLiteral("alpha"));
        });
    }
    void run(const std::vector<int>& probes) {
        for (index = 0; index < int(probes.size()); ++index) {
            // Alternating between the two entries of the same target.
            watch.record(index % 2 == 0 ? 0 : 2, probes[size_t(index)] >= 0,
                         quint32(qMax(0, probes[size_t(index)])),
                         QDateTime::currentMSecsSinceEpoch());
            watch.record(1, true, 100, QDateTime::currentMSecsSinceEpoch());
        }
    }

    std::shared_ptr<ProbeMetrics> metrics = std::make_shared<ProbeMetrics>("9.23");
    TargetWatch watch{metrics};
    QStringList events;
    int index = 0;
};

// Trace of "R4:3 C8:0": replies at 0 and 1, losses at 2 to 5, so the third loss in a row, at index
// 4, raises with value 3. Replies follow from index 6, and the third of them, at index 8, clears
// with value 0. For the first loss case, index 9 fills the window at 100 %. At index 17 the window
// 8..17 holds 2 losses, 20 %, which clears; at index 16 it held 3, 30 %, which does not.
TEST(TargetWatch, RaisesAndClearsOnceWithHysteresis) {
    const Sequence sequences[] = {
        // A blip of one or two lost probes never raises down:3.
        {"down:3", repeat({{100, 3}, {-1, 1}, {100, 3}, {-1, 2}, {100, 3}}), ""},
        {"down:3", repeat({{100, 2}, {-1, 4}, {100, 4}}), "R4:3 C8:0"},
        // A reply inside the outage does not clear: three in a row do.
        {"down:3", repeat({{-1, 3}, {100, 1}, {-1, 1}, {100, 2}, {-1, 1}, {100, 3}}), "R2:3 C10:0"},
        // loss:50%/10 needs a full window; it clears only at 25 % or less.
        {"loss:50%/10", repeat({{-1, 10}, {100, 8}}), "R9:100 C17:20"},
        {"loss:50%/10", repeat({{100, 5}, {-1, 4}, {100, 1}, {-1, 1}, {100, 20}}), "R10:50 C17:20"},
        // Hovering at the threshold raises once and never clears.
        {"loss:50%/10",
         repeat({{-1, 1},
                 {100, 1},
                 {-1, 1},
                 {100, 1},
                 {-1, 1},
                 {100, 1},
                 {-1, 1},
                 {100, 1},
                 {-1, 1},
                 {100, 1},
                 {-1, 1},
                 {100, 1}}),
         "R9:50"},
        // rtt:10ms/4: the mean of the last 4 replies; lost probes do not count.
        {"rtt:10ms/4", repeat({{9000, 4}, {-1, 3}, {13000, 1}, {8000, 3}, {-1, 1}, {8000, 1}}),
         "R7:10 C12:8"},
        {"rtt:10ms/4", repeat({{12000, 4}, {8100, 4}, {7900, 4}}), "R3:12 C9:8"},
        {"rtt:10ms/4", repeat({{-1, 9}, {9999, 8}}), ""},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.rule);
        WatchRun run({QString::fromUtf8(s.rule)});
        run.run(s.probes);
        EXPECT_EQ(run.events.join(' '), QString::fromUtf8(s.events));
        // With a single rule, events alternate raise and clear, so an odd number of events means
        // the alert is still active.
        EXPECT_EQ(run.watch.activeCount(), run.events.size() % 2);
    }
}

// The scrape's families by name, with their series.
std::map<std::string, prometheus::MetricFamily> scrape(const ProbeMetrics& metrics) {
    // Families are keyed by name; if two families had the same name, the later one would replace
    // the earlier.
    std::map<std::string, prometheus::MetricFamily> byName;
    for (prometheus::MetricFamily& f : metrics.Collect())
        byName[f.name] = std::move(f);
    return byName;
}

TEST(ProbeMetrics, OneSeriesPerTargetWithBucketsCountsAndAlerts) {
    WatchRun run({"down:2", "rtt:1ms/2"});
    // Seven probes for alpha, five of them replies, so sent is 7 and received is 5.
    run.run({40, 60, 3000, 26214400, 26214401, -1, -1});
    auto families = scrape(*run.metrics);
    ASSERT_EQ(families.size(), 6u);
    const auto& sent = families["sondrel_probes_sent_total"].metric;
    const auto& received = families["sondrel_probes_received_total"].metric;
    const auto& rtt = families["sondrel_rtt_seconds"].metric;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].label[0].value, "10.77.2.10");
    EXPECT_EQ(sent[0].label[1].value, "alpha");
    EXPECT_EQ(sent[0].counter.value, 7);
    EXPECT_EQ(received[0].counter.value, 5);
    EXPECT_EQ(sent[1].counter.value, 7);
    EXPECT_EQ(rtt[0].histogram.sample_count, 5u);
    EXPECT_NEAR(rtt[0].histogram.sample_sum, (40 + 60 + 3000 + 26214400 + 26214401) / 1e6, 1e-9);
    // Bounds 50 µs doubling: 40 → 50 µs, 60 → 100 µs, 3000 → 3.2 ms, 26.2144 s the last bound.
    const std::vector<std::pair<int, quint64>> cumulative = {
        {0, 1}, {1, 2}, {6, 3}, {19, 4}, {20, 5}};
    // Bucket 0 is bounded at 50 µs and each bound doubles. 40 falls in bucket 0, 60 in bucket 1,
    // and 3000 in bucket 6 (3.2 ms). 26214400 µs is exactly 50·2^19, so it counts in bucket 19.
    // 26214401 goes past every bound, into the extra bucket at index RttBucketCount.
    ASSERT_EQ(rtt[0].histogram.bucket.size(), size_t(RttBucketCount + 1));
    for (const auto& [bucket, count] : cumulative)
        EXPECT_EQ(rtt[0].histogram.bucket[size_t(bucket)].cumulative_count, count) << bucket;
    EXPECT_DOUBLE_EQ(rtt[0].histogram.bucket[19].upper_bound, 26.2144);
    // alpha's last two probes were lost, so its up gauge is 0, while beta's is 1.
    EXPECT_EQ(families["sondrel_target_up"].metric[0].gauge.value, 0);
    EXPECT_EQ(families["sondrel_target_up"].metric[1].gauge.value, 1);
    const auto& alerts = families["sondrel_alert_active"].metric;
    // Two targets times two rules; alpha's series come first, in rule order, and beta's never
    // fire.
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[0].label[2].value, "down:2");
    EXPECT_EQ(alerts[0].gauge.value, 1);
    EXPECT_EQ(alerts[1].label[2].value, "rtt:1ms/2");
    EXPECT_EQ(alerts[1].gauge.value, 1);
    EXPECT_EQ(alerts[2].gauge.value, 0);
    EXPECT_EQ(families["sondrel_build_info"].metric[0].label[0].value, "9.23");
    // rtt:1ms/2 raises at index 2 on the mean of the last two replies, (60 + 3000) / 2 = 1530 µs,
    // shown as 1.53. down:2 raises at index 6, the second loss in a row.
    EXPECT_EQ(run.events.join(' '), "R2:1.53 R6:2");
}

struct HookFixture : ::testing::Test {
    // Even i gives a raised event and odd i a cleared one; the target is 10.77.2.i, the value is i
    // × 1.5, and the fixed time carries a +01:00 offset, which SONDREL_TIME keeps.
    AlertEvent event(int i) const {
        return {i % 2 == 0,
                "down:3",
                QStringLiteral("10.77.2.%1").arg(i),
                "al pha",
                QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::OffsetFromUTC, 3600),
                i * 1.5};
    }
    testing::FakeClock clock;
    testing::FakeProcessRunner runner{clock};
    QStringList reports;
    AlertHook hook{runner, "/opt/hooks/page me", [this](const QString& l) { reports << l; }};
};

TEST_F(HookFixture, RunsWithTheEventInItsEnvironmentAtMostFourAtOnce) {
    // Four scripts in start order: exit 0 at 100, exit 3 at 100, exit 0 at 200, and one that fails
    // to start.
    runner.addScript(testing::FakeProcessScript().exitAt(100, 0));
    runner.addScript(testing::FakeProcessScript().exitAt(100, 3));
    runner.addScript(testing::FakeProcessScript().exitAt(200, 0));
    testing::FakeProcessScript missing;
    missing.failToStart = true;
    runner.addScript(missing);
    // The first four events start programs; events 4 and 5 find four still running and are
    // dropped, each with a report.
    for (int i = 0; i < 6; ++i)
        hook.run(event(i));
    // The script that fails to start still counts as a start.
    ASSERT_EQ(runner.starts().size(), 4u);
    const testing::FakeProcessRunner::Start& first = runner.starts()[0];
    EXPECT_EQ(first.program, "/opt/hooks/page me");
    EXPECT_TRUE(first.arguments.isEmpty());
    const QMap<QString, QString> expected = {
        {"SONDREL_EVENT", "raised"},     {"SONDREL_RULE", "down:3"},
        {"SONDREL_TARGET", "10.77.2.0"}, {"SONDREL_TITLE", "al pha"},
        {"SONDREL_VALUE", "0"},          {"SONDREL_TIME", "2027-01-15T09:00:00.123+01:00"}};
    EXPECT_EQ(first.options.extraEnvironment, expected);
    EXPECT_EQ(runner.starts()[1].options.extraEnvironment["SONDREL_EVENT"], "cleared");
    // starts[3] is event 3, whose value is 3 × 1.5 = 4.5.
    EXPECT_EQ(runner.starts()[3].options.extraEnvironment["SONDREL_VALUE"], "4.5");
    EXPECT_EQ(reports,
              QStringList({"--on-alert /opt/hooks/page me: 4 programs still run, event dropped: "
                           "raised down:3 10.77.2.4",
                           "--on-alert /opt/hooks/page me: 4 programs still run, event dropped: "
                           "cleared down:3 10.77.2.5"}));
    reports.clear();
    // At 150 the two programs that exit at 100 have ended, and the failed start is reported too.
    // Only event 2's program, which ends at 200, still runs. An exit status of 0 gives no report.
    clock.advance(150);
    EXPECT_EQ(hook.running(), 1);
    ASSERT_EQ(reports.size(), 2);
    // The test does not fix the order of the two reports, so they are sorted before checking.
    reports.sort();
    EXPECT_EQ(reports[0],
              "--on-alert /opt/hooks/page me (cleared down:3 10.77.2.1): exit status 3");
    EXPECT_TRUE(reports[1].startsWith("--on-alert /opt/hooks/page me (cleared down:3 10.77.2.3): "))
        << reports[1].toStdString();
    // With one program running, event 7 is under the limit and starts.
    hook.run(event(7));
    EXPECT_EQ(runner.starts().size(), 5u);
}

}  // namespace
}  // namespace sondrel
