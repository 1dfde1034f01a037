#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>

#include "engine/echo.h"
#include "engine/ping_test.h"
#include "engine/reply_record.h"
#include "engine/ui/results_pane.h"
#include "watch/alert_settings.h"
#include "watch/ui/dialog_alert_rules.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::ClickOn;

QByteArray bytesOf(const QString& path) {
    QByteArray bytes;
    ReadFileBytes(path, &bytes);
    return bytes;
}

// The window with its settings in a configuration folder of the test; the rules file beside.
class AlertWindowTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        settingsPath = folder.path() + "/config/Sondrel/Sondrel.conf";
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/config/Sondrel"));
        ASSERT_TRUE(WriteFileAtomically(settingsPath, "[Sondrel]\nkept=1\n", nullptr));
    }
    QString rulesPath() const { return folder.path() + "/config/Sondrel/alerts.json"; }
    // The dialog that mnuAlertRules opens; one closed before may wait for its deletion.
    DialogAlertRules* openDialog() {
        window->findChild<QAction*>(QStringLiteral("mnuAlertRules"))->trigger();
        for (auto* dialog : window->findChildren<DialogAlertRules*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    template <typename T>
    static T* in(QWidget* dialog, const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString alertCount() const {
        auto* label = find<QLabel>(QStringLiteral("lblAlertCount"));
        return label->isVisible() ? label->text() : QString();
    }
    // Every detail row that carries an alert line.
    QStringList alertRows() const {
        QStringList rows;
        auto* pane = find<ResultsPane>(QStringLiteral("Picture2"));
        for (int item = 0; item < ResultsPane::RowCount; ++item) {
            const QString detail = pane->row(ResultsPane::DetailColumn, item)->text();
            for (const QString& word : {QStringLiteral("告警 "), QStringLiteral("恢复 ")})
                if (detail.contains(word))
                    rows << detail.mid(detail.indexOf(word));
        }
        return rows;
    }
};

// The dialog edits the set of every target and an entry's own set; a bad rule or address is
// refused with its reason and nothing is written; what OK writes is read back by the next
// dialog; the window's settings file stays as it was.
TEST_F(AlertWindowTest, DialogRefusesBadRulesAndWritesItsOwnFile) {
    writeList({"ALoopA,127.0.0.1", "ALoopB,127.0.0.2"});
    open();
    const QByteArray settingsBefore = bytesOf(settingsPath);
    DialogAlertRules* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* entry = in<QComboBox>(dialog, "cboAlertEntry");
    EXPECT_EQ(entry->count(), 3);
    auto* rules = in<QPlainTextEdit>(dialog, "txtAlertRules");
    rules->setPlainText(" down:3 \n\nloss:50%/10");
    entry->setCurrentIndex(entry->findText("LoopB"));
    rules->setPlainText("rtt:200ms/5");
    in<QLineEdit>(dialog, "txtOnAlert")->setText("/usr/local/bin/page-me");
    in<QCheckBox>(dialog, "chkNotify")->setChecked(true);

    const struct {
        const char* rule;
        const char* metrics;
    } refused[] = {{"down:x", ""}, {"rtt:200ms/5", "localhost:9464"}, {"loss:150%/10", ""}};
    for (const auto& bad : refused) {
        rules->setPlainText(QString::fromLatin1(bad.rule));
        in<QLineEdit>(dialog, "txtMetrics")->setText(QString::fromLatin1(bad.metrics));
        ClickOn(in<QPushButton>(dialog, "cmdAlertOK"));
        EXPECT_TRUE(dialog->isVisible()) << bad.rule;
        EXPECT_FALSE(in<QLabel>(dialog, "lblAlertError")->text().isEmpty()) << bad.rule;
        EXPECT_FALSE(QFile::exists(rulesPath())) << bad.rule;
    }
    EXPECT_TRUE(in<QLabel>(dialog, "lblAlertError")->text().startsWith("LoopB")) << "named";
    rules->setPlainText("rtt:200ms/5");
    in<QLineEdit>(dialog, "txtMetrics")->setText("127.0.0.1:9464");
    ClickOn(in<QPushButton>(dialog, "cmdAlertOK"));
    QApplication::processEvents();

    AlertSettings stored;
    ASSERT_TRUE(AlertSettings::Load(rulesPath(), &stored, nullptr));
    AlertSettings want;
    want.rules = QStringList{"down:3", "loss:50%/10"};
    want.entryRules.insert("LoopB", {"rtt:200ms/5"});
    want.onAlert = "/usr/local/bin/page-me";
    want.notify = true;
    want.metrics = "127.0.0.1:9464";
    EXPECT_EQ(stored, want);
    EXPECT_EQ(stored.rulesFor("LoopA"), want.rules);
    EXPECT_EQ(bytesOf(settingsPath), settingsBefore);

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(in<QPlainTextEdit>(dialog, "txtAlertRules")->toPlainText(), "down:3\nloss:50%/10");
    auto* again = in<QComboBox>(dialog, "cboAlertEntry");
    again->setCurrentIndex(again->findText("LoopB"));
    EXPECT_EQ(in<QPlainTextEdit>(dialog, "txtAlertRules")->toPlainText(), "rtt:200ms/5");
    EXPECT_TRUE(in<QCheckBox>(dialog, "chkNotify")->isChecked());
    dialog->reject();
}

// Two entries that stop answering and answer again; the second has a set of its own that the
// outage does not reach: one raised and one cleared event for the first, the count in the pane
// going 1 then 0, the lines among the replies, the program run for each.
TEST_F(AlertWindowTest, OutageRaisesAndClearsOneAlertInThePane) {
    writeList({"ALoopA,127.0.0.1", "ALoopB,127.0.0.2"});
    AlertSettings rules;
    rules.rules = QStringList{"down:3"};
    rules.entryRules.insert("LoopB", {"rtt:900ms/3"});
    rules.onAlert = "/opt/hooks/page";
    ASSERT_TRUE(rules.save(rulesPath(), nullptr));
    open(QStringLiteral("/0/1/;500 毫秒;32  字节;500 毫秒;Continually;1"));
    window->ApplyCommandLine();
    QStringList counts;
    const auto watch = [&](int ms) {
        for (int t = 0; t < ms; t += 50) {
            clock.advance(50);
            if (!alertCount().isEmpty() && (counts.isEmpty() || counts.last() != alertCount()))
                counts << alertCount();
        }
    };
    watch(1000);
    for (const char* address : {"127.0.0.1", "127.0.0.2"})
        echo.setReply(address, EchoStatus::TimedOut);
    watch(3000);
    for (const char* address : {"127.0.0.1", "127.0.0.2"})
        echo.setReply(address, EchoStatus::Success, 1);
    watch(2000);
    ClickOn(button(QStringLiteral("CommandStop")));
    clock.advance(1000);

    EXPECT_EQ(counts, QStringList({"活动告警: 0", "活动告警: 1", "活动告警: 0"}));
    EXPECT_EQ(alertRows(),
              QStringList({"告警 LoopA 127.0.0.1 down:3 (3)", "恢复 LoopA 127.0.0.1 down:3 (0)"}));
    ASSERT_EQ(processes.starts().size(), 2u);
    const QStringList events = {"raised", "cleared"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(processes.starts()[i].program, "/opt/hooks/page");
        EXPECT_EQ(processes.starts()[i].options.extraEnvironment.value("SONDREL_EVENT"),
                  events[qsizetype(i)]);
    }
}

// The alert lines stay with their replies when the rows are drawn again from the records: a
// page the run left, shown again by the scroll bar, has each line once, after the reply's own
// text; a page without events has none.
TEST_F(AlertWindowTest, AlertLinesComeBackWithTheirRepliesWhenScrolled) {
    writeList({"ALoopA,127.0.0.1"});
    AlertSettings rules;
    rules.rules = QStringList{"down:3"};
    ASSERT_TRUE(rules.save(rulesPath(), nullptr));
    open(QStringLiteral("/0/;500 毫秒;32  字节;500 毫秒;Continually;1"));
    window->ApplyCommandLine();
    clock.advance(3000);
    echo.setReply("127.0.0.1", EchoStatus::TimedOut);
    clock.advance(2500);
    echo.setReply("127.0.0.1", EchoStatus::Success, 1);
    clock.advance(12000);
    ClickOn(button(QStringLiteral("CommandStop")));
    clock.advance(1000);
    QApplication::processEvents();

    const QStringList events{"告警 LoopA 127.0.0.1 down:3 (3)", "恢复 LoopA 127.0.0.1 down:3 (0)"};
    auto* pane = find<ResultsPane>(QStringLiteral("Picture2"));
    const ReplyRecords& records = window->pingTest().records();
    ASSERT_EQ(pane->row(ResultsPane::TypeColumn, 0)->text(), "21.") << "the second page";
    EXPECT_EQ(alertRows(), QStringList());
    for (int pass = 0; pass < 2; ++pass) {
        pane->scrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(pane->row(ResultsPane::TypeColumn, 0)->text(), "1.");
        EXPECT_EQ(alertRows(), events) << pass;
        QStringList added;  // what each row shows after its reply's own text
        for (int item = 0; item < ResultsPane::RowCount; ++item) {
            const QString detail = pane->row(ResultsPane::DetailColumn, item)->text();
            const QString own = ReplyLineFromRecord(records.at(item)).detail;
            EXPECT_TRUE(detail.startsWith(own)) << detail.toStdString();
            if (detail != own)
                added << detail.mid(own.size());
        }
        EXPECT_EQ(added, QStringList({"  " + events[0], "  " + events[1]}));
        pane->scrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(alertRows(), QStringList()) << pass;
    }
}

// After the record array wrapped, the replies at the reused indices show none of the old lines.
TEST_F(AlertWindowTest, AlertLinesStayWithTheirRepliesAfterTheRecordsWrap) {
    writeList({"ALoopA,127.0.0.1"});
    AlertSettings rules;
    rules.rules = QStringList{"down:3"};
    ASSERT_TRUE(rules.save(rulesPath(), nullptr));
    echo.setReply("127.0.0.1", EchoStatus::TimedOut);
    open(QStringLiteral("/0/;1000 毫秒;32  字节;500 毫秒;1001;100"));
    window->ApplyCommandLine();
    clock.advance(3500);
    EXPECT_EQ(alertRows(), QStringList({"告警 LoopA 127.0.0.1 down:3 (3)"}));
    echo.setReply("127.0.0.1", EchoStatus::Success, 1);
    clock.runUntilIdle();
    ASSERT_GT(window->pingTest().records().firstProbe(), 0);
    auto* pane = find<ResultsPane>(QStringLiteral("Picture2"));
    pane->scrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(pane->row(ResultsPane::TypeColumn, 0)->text(), "1.");
    EXPECT_EQ(alertRows(), QStringList());
}

// A metrics port in use is told in the window and the test runs on; without rules the pane
// shows no count.
TEST_F(AlertWindowTest, MetricsPortInUseIsToldAndTheTestRuns) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    AlertSettings rules;
    rules.metrics = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());
    ASSERT_TRUE(rules.save(rulesPath(), nullptr));
    open();
    typeTarget("127.0.0.1");
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.advance(2000);
    QApplication::processEvents();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.contains(rules.metrics))
        << prompts.shown[0].text.toStdString();
    EXPECT_GE(echo.sent.size(), 3);
    EXPECT_EQ(alertCount(), QString());
}

}  // namespace
}  // namespace sondrel
