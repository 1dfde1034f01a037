/*
 * Tests the database setup dialog through its widgets, opening it either by ticking the CheckDB
 * box or from the mnuSetupDB menu action. Each test scripts the modal dialog with a WhenModal
 * callback, then checks the setup file in the test folder, the window's dbSetup(), the prompts
 * shown and the rows logged. The fixture opens the window in SetUp and offers helpers that read,
 * set, click and choose widgets by object name. Tests that log to PostgreSQL use the one server
 * from SharedPostgres and skip themselves when it cannot run. The fixture's clock is advanced to
 * drive the ping runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include "app/ui/database_commands.h"
#include "db/db_setup.h"
#include "db/postgres_server.h"
#include "engine/ping_test.h"
#include "window_driver.h"

namespace sondrel::testing {
namespace {

class DbSetupDialog : public WindowTest {
  protected:
    void SetUp() override { open(); }
    // The setup file sits in the test folder under DbSetupFileName; every file check in these
    // tests reads this path.
    QString setupPath() const { return folder.path() + "/" + DbSetupFileName; }
    // A "Continually" test of 127.0.0.1 logged to the shared server's table "pinglog", made
    // anew; the test is skipped where PostgreSQL cannot run.
    void startLoggedRun(PostgresServer*& shared) {
        // whyNot is filled with the reason when SharedPostgres returns null, so the skip message
        // can say why.
        QString whyNot;
        shared = SharedPostgres(&whyNot);
        if (shared == nullptr)
            GTEST_SKIP() << "PostgreSQL cannot run here: " << whyNot.toStdString();
        PostgresServer& server = *shared;
        // The table is dropped and made again so that every run starts with no rows and a known
        // column set.
        ASSERT_EQ(server.execute({"DROP TABLE IF EXISTS pinglog",
                                  "CREATE TABLE pinglog (ipaddress text, 主机名 text, testdate "
                                  "text, testtime text, sendbuffersize text, roundtriptime text, "
                                  "ttl text, teststatus text)"}),
                  "");
        // The setup file is written before the box is ticked, so the dialog opens filled with the
        // shared server's settings and OK keeps them.
        ASSERT_EQ(WriteDbSetup(setupPath(), server.setup()), "");
        // The handler is set before the click because the click opens the modal dialog.
        WhenModal([](QDialog* d) { click(d, "OKButton"); });
        ClickOn(find<QCheckBox>("CheckDB"));
        ASSERT_TRUE(find<QCheckBox>("CheckDB")->isChecked());
        // "Continually" keeps the run going until it is stopped, which the lock and reconnect
        // tests need.
        window->parameters().setText(ParameterBox::Times, "Continually");
        typeTarget("127.0.0.1");
        ClickOn(find("CommandStart"));
        clock.advance(99 + 2000);
    }
    // Opens its own ODBC connection, separate from the window's. It returns -1 when the query
    // fails or yields no row, so a failure never matches a real count.
    static int LoggedRows(const PostgresServer& server) {
        ScopedDatabase db(OdbcConnection(server.setup()));
        QSqlQuery count(db.database());
        return count.exec("SELECT count(*) FROM pinglog") && count.next() ? count.value(0).toInt()
                                                                          : -1;
    }

    // Returns empty bytes when the file is missing or cannot be opened, so an absent file compares
    // unequal to any expected content.
    QByteArray setupFile() const {
        QFile f(setupPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Tries a line edit of that name first and falls back to a combo box's current text, since the
    // dialog uses both kinds for its fields.
    static QString text(QDialog* d, const char* name) {
        if (auto* edit = d->findChild<QLineEdit*>(name))
            return edit->text();
        return d->findChild<QComboBox*>(name)->currentText();
    }
    // For a combo box the edit text is set, so the value need not be one of its items.
    static void setText(QDialog* d, const char* name, const QString& value) {
        if (auto* edit = d->findChild<QLineEdit*>(name))
            edit->setText(value);
        else
            d->findChild<QComboBox*>(name)->setEditText(value);
    }
    static void click(QDialog* d, const char* name) {
        ClickOn(d->findChild<QAbstractButton*>(name));
    }
    static QStringList items(QDialog* d, const char* name) {
        QStringList out;
        auto* box = d->findChild<QComboBox*>(name);
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so it is
    // emitted by hand to make the dialog react as if the item were picked.
    static void choose(QDialog* d, const char* name, const QString& item) {
        auto* box = d->findChild<QComboBox*>(name);
        box->setCurrentIndex(box->findText(item));
        Q_EMIT box->activated(box->currentIndex());
    }
    // Unlike ticking CheckDB, opening from the menu leaves the box's state as it was.
    void openFromMenu(std::function<void(QDialog*)> act) {
        WhenModal(std::move(act));
        find<QAction>("mnuSetupDB")->trigger();
    }
    // The eight column boxes, in the order in which DefaultColumnNames lists its names; the tests
    // compare the two lists position by position.
    static inline const char* const Mapping[] = {"ComboIP",   "ComboHost",  "ComboDate",
                                                 "ComboTime", "ComboSize",  "ComboRoundTrip",
                                                 "ComboTTL",  "ComboStatus"};
};

TEST_F(DbSetupDialog, FirstUseOffersTheDefaultDatabaseAndCancelClearsTheBox) {
    auto* checkDB = find<QCheckBox>("CheckDB");
    ASSERT_TRUE(checkDB->isEnabled());
    EXPECT_TRUE(find<QAction>("mnuSetupDB")->isEnabled());
    bool seen = false;
    WhenModal([&](QDialog* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("数据库安装程序"));
        EXPECT_TRUE(d->findChild<QRadioButton*>("Option1")->isChecked());
        // With no setup file yet, the dialog proposes SondrelDB.mdb in the test folder and creates
        // that file (checked below).
        EXPECT_EQ(text(d, "TextAccessPath"), folder.path() + "/SondrelDB.mdb");
        EXPECT_EQ(text(d, "TextAccessPsw"), "");
        EXPECT_EQ(text(d, "ComboAccessTable"), "PingLogTable");
        EXPECT_EQ(text(d, "TextServerName"), QSysInfo::machineHostName());
        EXPECT_EQ(text(d, "ComboSQLAuthe"), "SQL Server");
        QStringList mapping;
        for (const char* name : Mapping)
            mapping << text(d, name);
        EXPECT_EQ(mapping, DefaultColumnNames());
        EXPECT_TRUE(QFile::exists(folder.path() + "/SondrelDB.mdb"));
        // The default database lists its table, and the table its columns.
        click(d, "CmdConnectAccess");
        EXPECT_EQ(items(d, "ComboAccessTable"), QStringList{"PingLogTable"});
        choose(d, "ComboAccessTable", "PingLogTable");
        for (const char* name : Mapping)
            EXPECT_EQ(items(d, name), DefaultColumnNames()) << name;
        // Cancel after ticking unticks the box and writes no setup file, as the checks after the
        // click show.
        click(d, "CancelButton");
    });
    ClickOn(checkDB);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(checkDB->isChecked());
    EXPECT_FALSE(QFile::exists(setupPath()));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
}

TEST_F(DbSetupDialog, OkWritesTheLayoutOfTheChosenKind) {
    openFromMenu([](QDialog* d) {
        d->findChild<QRadioButton*>("Option2")->setChecked(true);
        setText(d, "TextServerName", " db1 ");
        setText(d, "TextSQLLogin", "sa");
        setText(d, "TextSQLPsw", "pw");
        setText(d, "ComboSQLDB", "logs");
        setText(d, "ComboSQLTable", "T");
        click(d, "OKButton");
    });
    // Kind 2 writes 15 lines, each ending in CRLF: the kind, server, authentication, login,
    // password, database, table and the eight column names. The server name " db1 " is stored
    // trimmed as "db1".
    EXPECT_EQ(setupFile(),
              "2\r\ndb1\r\nSQL Server\r\nsa\r\npw\r\nlogs\r\nT\r\nIPAddress\r\n"
              "主机名\r\nTestDate\r\nTestTime\r\nSendBufferSize\r\nRoundTripTime\r\n"
              "TTL\r\nTestStatus\r\n");
    EXPECT_EQ(window->dbSetup().sqlServer, "db1");
    EXPECT_FALSE(find<QCheckBox>("CheckDB")->isChecked());  // the menu leaves the box alone

    openFromMenu([](QDialog* d) {
        EXPECT_TRUE(d->findChild<QRadioButton*>("Option2")->isChecked());
        EXPECT_EQ(text(d, "TextServerName"), "db1");
        d->findChild<QRadioButton*>("Option3")->setChecked(true);
        setText(d, "TextODBCDSN", "logs");
        setText(d, "ComboODBCTable", "T");
        click(d, "OKButton");
    });
    // Kind 3 writes 14 lines: "3", the DSN "logs", three empty lines, the table "T", then the
    // eight column names.
    EXPECT_EQ(setupFile().count("\r\n"), 14);
    EXPECT_TRUE(setupFile().startsWith("3\r\nlogs\r\n\r\n\r\n\r\nT\r\n"));
    EXPECT_EQ(window->dbSetup().dbKind, "3");

    openFromMenu([](QDialog* d) {
        d->findChild<QRadioButton*>("Option1")->setChecked(true);
        click(d, "OKButton");
    });
    // Kind 1 writes 12 lines: the kind, path, password, table and eight column names.
    EXPECT_EQ(setupFile().count("\r\n"), 12);
    // 0x0077 covers the group and other permission bits of QFileDevice, so the file, which holds a
    // password, must be readable only by its owner.
    EXPECT_EQ(QFileInfo(setupPath()).permissions() & 0x0077, 0);
}

TEST_F(DbSetupDialog, CancelAfterTickingLeavesTheFileUnchanged) {
    // OK with the defaults writes a setup file that serves as the baseline.
    openFromMenu([](QDialog* d) { click(d, "OKButton"); });
    const QByteArray before = setupFile();
    ASSERT_FALSE(before.isEmpty());
    // A changed table name followed by Cancel must leave the file byte for byte as it was.
    WhenModal([](QDialog* d) {
        setText(d, "ComboAccessTable", "Other");
        click(d, "CancelButton");
    });
    ClickOn(find<QCheckBox>("CheckDB"));
    EXPECT_FALSE(find<QCheckBox>("CheckDB")->isChecked());
    EXPECT_EQ(setupFile(), before);
}

// Ticked and confirmed: the run's replies become rows, the result logs stay as they were.
TEST_F(DbSetupDialog, TickedAndConfirmedLogsTheRunToTheDatabase) {
    // OK with the defaults logs to the default file database created in the test folder.
    WhenModal([](QDialog* d) { click(d, "OKButton"); });
    ClickOn(find<QCheckBox>("CheckDB"));
    ASSERT_TRUE(find<QCheckBox>("CheckDB")->isChecked());
    window->parameters().setText(ParameterBox::Times, "3");
    typeTarget("127.0.0.1");
    ClickOn(find("CommandStart"));
    // Running the clock until idle lets all three probes finish and be logged.
    clock.runUntilIdle();
    EXPECT_EQ(window->pingTest().records().size(), 3);
    // Logging to the database does not create this text log.
    EXPECT_FALSE(QFile::exists(folder.path() + "/Quibbet_DB3.txt"));
    // The table counted through its own connection must hold one row per probe record.
    ScopedDatabase db(FileConnection(folder.path() + "/SondrelDB.mdb"));
    QSqlQuery count(db.database());
    ASSERT_TRUE(count.exec("SELECT count(*) FROM PingLogTable") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 3);
}

// A failed Access connect gives a critical prompt ending with its handler's label, and a failed
// DSN gives a prompt with no icon; neither creates the named file.
TEST_F(DbSetupDialog, FailuresCarryTheirLabels) {
    openFromMenu([](QDialog* d) {
        setText(d, "TextAccessPath", "/nonexistent/x.mdb");
        click(d, "CmdConnectAccess");
        d->findChild<QRadioButton*>("Option3")->setChecked(true);
        setText(d, "TextODBCDSN", "NoSuchSondrelSource");
        click(d, "Command1");
        click(d, "CancelButton");
    });
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[0].text.endsWith("   CmdConnectAccess_Click"));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(prompts.shown[1].text.isEmpty());
    EXPECT_EQ(prompts.shown[1].icon, MessageIcon::None);
    EXPECT_FALSE(QFile::exists("/nonexistent/x.mdb"));
}

TEST_F(DbSetupDialog, OdbcSourceListsItsTablesAndColumns) {
    QString whyNot;
    PostgresServer* server = SharedPostgres(&whyNot);
    if (server == nullptr)
        GTEST_SKIP() << "PostgreSQL cannot run here: " << whyNot.toStdString();
    // Columns of mixed types; each column box must list all of them, in table order.
    ASSERT_EQ(server->execute({"DROP TABLE IF EXISTS dialoglog",
                               "CREATE TABLE dialoglog (addr text, name text, d text, t text, "
                               "s integer, rtt integer, ttl integer, status text)"}),
              "");
    QStringList tables, columns;
    openFromMenu([&](QDialog* d) {
        d->findChild<QRadioButton*>("Option3")->setChecked(true);
        setText(d, "TextODBCDSN", PostgresServer::Dsn);
        setText(d, "TextODBCLogin", "postgres");
        setText(d, "TextODBCDB", "postgres");
        click(d, "Command1");
        tables = items(d, "ComboODBCTable");
        choose(d, "ComboODBCTable", "dialoglog");
        columns = items(d, "ComboStatus");
        click(d, "CancelButton");
    });
    EXPECT_TRUE(tables.contains("dialoglog")) << tables.join(",").toStdString();
    EXPECT_EQ(columns, QStringList({"addr", "name", "d", "t", "s", "rtt", "ttl", "status"}));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
}

// A pasted value with a line break is refused by OK, which says which box holds it.
TEST_F(DbSetupDialog, LineBreakInAValueIsRefused) {
    openFromMenu([](QDialog* d) { click(d, "OKButton"); });
    const QByteArray before = setupFile();
    bool stayed = false;
    openFromMenu([&stayed](QDialog* d) {
        // A password holding CRLF is refused on OK, and the dialog stays open so the value can be
        // corrected.
        setText(d, "TextAccessPsw", "secret\r\nmore");
        click(d, "OKButton");
        stayed = d->isVisible();
        click(d, "CancelButton");
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(setupFile(), before);
    ASSERT_EQ(prompts.shown.size(), 1);
    // The message names the box by its label, 密码, followed by the handler's label.
    EXPECT_EQ(prompts.shown[0].text, LineBreakMessage("密码") + "   OKButton_Click");
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);
}

// A file that is not a database: "连接" says so, and the table box's focus does not ask again.
TEST_F(DbSetupDialog, AccessConnectToAFileThatIsNoDatabase) {
    const QString path = folder.path() + "/notes.mdb";
    // A 3000-character text file with a database suffix, so the connect attempt fails on its
    // content rather than on its path.
    ASSERT_TRUE(WriteTextFileAtomically(path, {QString(3000, 'x')}, nullptr));
    openFromMenu([&path](QDialog* d) {
        setText(d, "TextAccessPath", path);
        click(d, "CmdConnectAccess");
        // Giving the table box focus must not try the connection again, so only one prompt may
        // appear.
        d->findChild<QComboBox*>("ComboAccessTable")->setFocus();
        QApplication::processEvents();
        click(d, "CancelButton");
    });
    ASSERT_EQ(prompts.shown.size(), 1) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(prompts.shown[0].text.endsWith("   CmdConnectAccess_Click"));
    EXPECT_TRUE(prompts.shown[0].text.contains("not a database"))
        << prompts.shown[0].text.toStdString();
}

// A stop that waits for a locked table shows the busy pointer and says why; a click on the
// start button meanwhile is thrown away, so no test starts by itself once the lock goes.
TEST_F(DbSetupDialog, StopWaitingForTheDatabaseShowsItAndDropsClicks) {
    PostgresServer* server = nullptr;
    startLoggedRun(server);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto rows = [server] { return LoggedRows(*server); };
    const auto before = int(window->pingTest().records().size());
    QElapsedTimer waited;
    waited.start();
    // Waits up to 20 seconds of real time for the rows to catch up with the records, so the lock
    // is taken while no write is pending.
    while (rows() != before && waited.elapsed() < 20'000)
        QThread::msleep(20);
    ASSERT_EQ(rows(), before);
    // A separate connection keeps an exclusive lock inside an open transaction, so the run's next
    // inserts block until the commit.
    ScopedDatabase lock(OdbcConnection(server->setup()));
    ASSERT_TRUE(lock.database().transaction());
    QSqlQuery(lock.database()).exec("LOCK TABLE pinglog IN ACCESS EXCLUSIVE MODE");
    clock.advance(2000);
    ClickOn(find("CommandStop"));
    QString statusDuring;
    const QCursor* cursorDuring = nullptr;
    // Fires while the stop is still waiting on the lock. It records the status line and cursor,
    // then posts a press and release on the start button. The events are posted rather than sent,
    // so they arrive through the event loop during the wait, which must drop them.
    QTimer::singleShot(800, [&] {
        statusDuring = find<QLabel>("LabelTittle_0")->text();
        cursorDuring = QApplication::overrideCursor();
        QWidget* start = find("CommandStart");
        const QPointF at = QRectF(start->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                start,
                new QMouseEvent(type, at, start->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    });
    // The commit at 1.5 seconds releases the lock, so the blocked inserts and then the stop can
    // finish.
    QTimer::singleShot(1500, [&lock] { lock.database().commit(); });
    // Runs the clock, then delivers any posted events, then runs the clock again, so anything a
    // delivered click started would have run before the checks.
    clock.runUntilIdle();
    QApplication::processEvents();
    clock.runUntilIdle();
    EXPECT_EQ(statusDuring, DatabaseCommands::StopWaitText);
    ASSERT_NE(cursorDuring, nullptr);
    EXPECT_EQ(cursorDuring->shape(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(find<QLabel>("LabelTittle_0")->text(), DatabaseCommands::StopWaitText);
    const qsizetype probes = window->pingTest().records().size();
    EXPECT_GT(probes, before);
    // Rows queued behind the lock are all written once it goes: one row per probe record.
    EXPECT_EQ(rows(), probes);
    // Five more seconds with no new records show that the dropped click did not start another run.
    clock.advance(5000);
    EXPECT_FALSE(window->pingTest().running());
    EXPECT_EQ(window->pingTest().records().size(), probes);
}

// A server restart during a logged run: the status line says the connection is being opened
// anew while it is down, and gives back its text once the rows are written again.
TEST_F(DbSetupDialog, ALostConnectionIsOnTheStatusLineUntilItIsBack) {
    PostgresServer* server = nullptr;
    startLoggedRun(server);
    if (IsSkipped() || HasFatalFailure())
        return;
    QLabel* status = find<QLabel>("LabelTittle_0");
    const QString before = status->text();
    // Advances the clock one second at a time and handles events for up to ten seconds of real
    // time. It returns the condition's last value.
    const auto probeUntil = [this](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000) {
            clock.advance(1000);
            QApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        return done();
    };
    // At least one row must be written first, so the lost connection is one that had been working.
    ASSERT_TRUE(probeUntil([&] { return LoggedRows(*server) > 0; }));
    server->stop();
    EXPECT_TRUE(probeUntil([&] { return status->text() == DatabaseCommands::ReconnectText; }));
    ASSERT_TRUE(server->restart());
    EXPECT_TRUE(probeUntil([&] { return status->text() != DatabaseCommands::ReconnectText; }));
    // Once rows are written again, the status line shows exactly the text it had before the loss.
    EXPECT_EQ(status->text(), before);
    ClickOn(find("CommandStop"));
    clock.runUntilIdle();
    EXPECT_FALSE(window->pingTest().running());
}

}  // namespace
}  // namespace sondrel::testing
