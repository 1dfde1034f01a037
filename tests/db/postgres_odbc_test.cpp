/*
 * Tests logging of ping replies into a PostgreSQL table through psqlODBC, against the shared
 * throw-away server of PostgresTest and a DbRig that drives a ping run with a fake clock and a
 * scripted echo. SetUp recreates an empty pinglog table for each test, each test points the rig at
 * a DbSetup taken from server->setup() and changes what it needs, and the results are read back
 * over a fresh ODBC connection. Rows, row counts, the failed-insert tally and the prompts shown
 * are compared, while some tests stop the server or swap its data source for a silent listener.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "common/text_file.h"
#include "db/reply_row.h"
#include "db_rows_test.h"
#include "engine/echo.h"
#include "message_capture.h"
#include "postgres_server.h"

namespace sondrel::testing {
namespace {

// Kind 3 against a real PostgreSQL server through psqlODBC.
class PostgresLogging : public PostgresTest {
  protected:
    // Runs the base first; GTEST_SKIP there only leaves the base SetUp, so IsSkipped() keeps this
    // one from using a null server.
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped())
            return;
        // Recreating the table keeps rows of earlier tests out of the counts; the column names are
        // those of server->setup().columns, in the same order.
        ASSERT_EQ(server->execute({"DROP TABLE IF EXISTS pinglog",
                                   "CREATE TABLE pinglog (ipaddress text, 主机名 text, testdate "
                                   "text, testtime text, sendbuffersize integer, roundtriptime "
                                   "integer, ttl integer, teststatus text)"}),
                  "");
    }
    // Every stored row as text, read over a connection of its own so the rig's connection is not
    // involved.
    QList<QStringList> rows() const {
        return RowsOf(OdbcConnection(server->setup()),
                      "SELECT ipaddress,主机名,sendbuffersize,roundtriptime,ttl,teststatus FROM "
                      "pinglog");
    }
    qint64 rowCount() const {
        const QList<QStringList> r =
            RowsOf(OdbcConnection(server->setup()), "SELECT count(*) FROM pinglog");
        // -1 when the query gave nothing, as when the server is down, so it differs from an empty
        // table's 0.
        return r.isEmpty() ? -1 : r[0][0].toLongLong();
    }
    DbRig rig;
};

TEST_F(PostgresLogging, TablesAndColumnsAreListed) {
    ScopedDatabase db(OdbcConnection(server->setup()));
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    EXPECT_TRUE(ListTables(db.database()).contains("pinglog"));
    // The listing must give exactly the names and order that setup() uses.
    EXPECT_EQ(ListColumns(db.database(), "pinglog", nullptr), server->setup().columns);
}

// QODBC is given "SondrelTest;UID=postgres;DATABASE=postgres;" and makes it "DSN=…".
TEST_F(PostgresLogging, LoginAfterTheSourceNameReachesTheDriver) {
    DbSetup wrong = server->setup();
    // Only the database is wrong, so the error can only name it if the DATABASE part after the
    // source name reached the driver.
    wrong.odbcDatabase = "no_such_database";
    ScopedDatabase db(OdbcConnection(wrong));
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.error().contains("no_such_database")) << db.error().toStdString();
}

TEST_F(PostgresLogging, OneRowPerReplyWithItsValues) {
    rig.logTo(server->setup());
    rig.set("4");
    // Only the first reply is scripted, a time-out; the other three use defaultRtt, so row 0
    // stores -1 and 0 and row 3 stores 3 as round-trip time.
    rig.echo.script = {EchoReply{{}, EchoStatus::TimedOut, 0, 0, 0}};
    rig.echo.defaultRtt = 3;
    // The quotes in the title come back verbatim in the host-name column.
    rig.start({"Aloop 'back',127.0.0.1"});
    rig.clock.runUntilIdle();
    const QList<QStringList> stored = rows();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0], QStringList({"127.0.0.1", "loop 'back'", "32", "-1", "0",
                                      EchoStatusText(EchoStatus::TimedOut)}));
    EXPECT_EQ(stored[3][3], "3");
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_TRUE(rig.prompts.shown.isEmpty()) << rig.prompts.texts().join("|").toStdString();
}

TEST_F(PostgresLogging, WrongColumnFailsEveryRow) {
    DbSetup setup = server->setup();
    // columns[6] is the ttl column; an unknown name fails each of the 3 inserts, and the single
    // prompt sums them.
    setup.columns[6] = "no_such_column";
    rig.logTo(setup);
    rig.set("3");
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.failedInsertCount(), 3);
    EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("输入3侦测测试 rescords 失败。")});
    EXPECT_EQ(rowCount(), 0);
}

// The server goes away during the run: its rows are counted, the probing goes on, and the
// driver's complaints make one line, not one per row.
TEST_F(PostgresLogging, ServerStoppedMidRun) {
    // Only messages from this run are then seen.
    MessageCapture::clear();
    rig.logTo(server->setup());
    rig.set("Continually");
    rig.start({"Aloop,127.0.0.1"});
    // The fake clock moves 99 ms plus 5 s before the server goes, and 5 s more with it gone.
    rig.clock.advance(99 + 5 * 1000);
    server->stop();
    rig.clock.advance(5 * 1000);
    rig.test.CommandStop_Click();
    rig.clock.runUntilIdle();
    // Back up before rowCount(), which needs the server.
    ASSERT_TRUE(server->restart());
    const auto probes = qint64(rig.test.statistics().sentCount);
    EXPECT_GE(probes, 10);
    // Each probe keeps a record whether or not its row was written, so rows plus failures equal
    // the probes.
    EXPECT_EQ(rig.test.records().size(), probes);
    const qint32 failed = rig.test.failedInsertCount();
    EXPECT_GE(failed, 4);
    EXPECT_EQ(rowCount() + failed, probes);
    EXPECT_EQ(rig.prompts.texts().last(),
              "输入" + QString::number(failed) + QStringLiteral("侦测测试 rescords 失败。"));
    // The driver's own warnings must not appear; its complaints reach the log only in the one
    // summary line.
    EXPECT_EQ(MessageCapture::seenContaining("QODBCResult"), QStringList());
    const QStringList summary = MessageCapture::seenContaining("rows not written");
    ASSERT_EQ(summary.size(), 1);
    EXPECT_TRUE(summary[0].startsWith(
        QStringLiteral("Database logging: %1 rows not written; the last refusal: ").arg(failed)))
        << summary[0].toStdString();
}

// A server that takes its time to answer: the window's timers run meanwhile, and the refusal
// that comes at last is shown while the run goes on without rows.
TEST_F(PostgresLogging, SlowServerKeepsTheWindowRunningWhileTheStartWaits) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Each connection is accepted, held for 400 ms and then aborted, so the driver's login waits
    // and fails.
    QObject::connect(&silent, &QTcpServer::newConnection, [&silent] {
        QTcpSocket* socket = silent.nextPendingConnection();
        QTimer::singleShot(400, socket, [socket] { socket->abort(); });
    });
    QTemporaryDir folder;
    ASSERT_TRUE(WriteTextFileAtomically(
        folder.path() + "/odbc.ini",
        {"[SondrelSilent]", "Driver=PostgreSQL Unicode", "Servername=127.0.0.1",
         QStringLiteral("Port=%1").arg(silent.serverPort()), "Database=postgres",
         "Username=postgres"},
        nullptr));
    // ODBCINI is saved because writeOdbcFiles set it for every other test; it is put back right
    // after start().
    const QByteArray odbcIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(folder.path() + "/odbc.ini"));
    DbSetup setup = server->setup();
    setup.odbcDsn = "SondrelSilent";
    rig.logTo(setup);
    rig.set("2");
    bool ticked = false;
    // Firing before start() returns shows the event loop ran while the connection was being made.
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    rig.start({"Aloop,127.0.0.1"});
    qputenv("ODBCINI", odbcIni);
    EXPECT_TRUE(ticked);
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.records().size(), 2);
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown[0].icon, MessageIcon::Critical);
    // The refusal shows as one critical prompt and leaves the failed-insert count at 0 while both
    // probes still run.
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
}

}  // namespace
}  // namespace sondrel::testing
