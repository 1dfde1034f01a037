#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

#include "db/reply_row.h"
#include "db_rows_test.h"
#include "postgres_server.h"

namespace sondrel::testing {
namespace {

// Runs the event loop until `done` or 20 s have passed.
bool SpinUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return done();
}

// What a real PostgreSQL server through psqlODBC does with odd names, odd values, a locked
// table and a server that stops answering.
class PostgresFaults : public PostgresTest {
  protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(server->execute({"DROP TABLE IF EXISTS pinglog", "DROP TABLE IF EXISTS victim",
                                   "CREATE TABLE pinglog (ipaddress text, 主机名 text, "
                                   "testdate text, testtime text, sendbuffersize integer, "
                                   "roundtriptime integer, ttl integer, teststatus text)",
                                   "CREATE TABLE victim (x integer)"}),
                  "");
    }
    qint64 count(const QString& table = "pinglog") const {
        const QList<QStringList> r =
            RowsOf(OdbcConnection(server->setup()), "SELECT count(*) FROM " + table);
        return r.isEmpty() ? -1 : r[0][0].toLongLong();
    }
    bool victimStands() const { return count("victim") == 0; }
    DbRig rig;
};

TEST_F(PostgresFaults, NamesNeverCarryStatements) {
    DbSetup setup = server->setup();
    setup.tableName = R"(pinglog (ipaddress) values ('e2'); drop table victim; --")";
    rig.logTo(setup);
    rig.set("2");
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.runUntilIdle();
    EXPECT_TRUE(victimStands());
    EXPECT_EQ(rig.test.failedInsertCount(), 2);
    setup = server->setup();
    setup.columns[7] = R"(teststatus) values ('','','','',1,1,1,''); drop table victim; --")";
    rig.logTo(setup);
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.runUntilIdle();
    EXPECT_TRUE(victimStands());
    EXPECT_EQ(rig.test.failedInsertCount(), 2);
    EXPECT_EQ(count(), 0);
}

// Tables of another user with mixed-case and hostile names: the listing names them as the
// statements must, and logging to what it lists works.
TEST_F(PostgresFaults, ListedNamesCanBeLoggedTo) {
    const QString odd = R"(pinglog (ipaddress) values ('e2'); drop table victim; --")";
    ASSERT_EQ(server->execute({R"(DROP TABLE IF EXISTS "MixedLog")",
                               "DROP TABLE IF EXISTS " + QuotedName(odd, u'"'),
                               R"(CREATE TABLE "MixedLog" ("Addr" text, "Host Name" text,)"
                               R"( d text, t text, s text, rtt text, ttl text, st text))",
                               "CREATE TABLE " + QuotedName(odd, u'"') +
                                   " (a text, b text, c text, d text, e text, f text, g text, "
                                   "h text)"}),
              "");
    ScopedDatabase db(OdbcConnection(server->setup()));
    ASSERT_TRUE(db.isOpen());
    ASSERT_EQ(db.database().driver()->dbmsType(), QSqlDriver::PostgreSQL);
    const QStringList tables = ListTables(db.database());
    EXPECT_TRUE(tables.contains(R"("MixedLog")")) << tables.join(' ').toStdString();
    EXPECT_TRUE(tables.contains(QuotedName(odd, u'"'))) << tables.join(' ').toStdString();
    EXPECT_TRUE(tables.contains("pinglog"));
    for (const QString& table : {QStringLiteral(R"("MixedLog")"), QuotedName(odd, u'"')}) {
        QString error;
        DbSetup setup = server->setup();
        setup.tableName = table;
        setup.columns = ListColumns(db.database(), table, &error);
        ASSERT_EQ(setup.columns.size(), 8) << error.toStdString();
        rig.logTo(setup);
        rig.set("2");
        rig.start({"Aloop,127.0.0.1"});
        rig.clock.runUntilIdle();
        EXPECT_EQ(rig.test.failedInsertCount(), 0) << table.toStdString();
    }
    EXPECT_EQ(ListColumns(db.database(), R"("MixedLog")", nullptr).mid(0, 2),
              QStringList({R"("Addr")", R"("Host Name")"}));
    EXPECT_EQ(count(R"("MixedLog")"), 2);
    EXPECT_EQ(count(QuotedName(odd, u'"')), 2);
    EXPECT_TRUE(victimStands());
}

// A target without a title has an empty name: a text, not NULL, so a NOT NULL column takes it.
TEST_F(PostgresFaults, UntitledTargetIsAnEmptyText) {
    ASSERT_EQ(server->execute({"ALTER TABLE pinglog ALTER COLUMN 主机名 SET NOT NULL"}), "");
    rig.logTo(server->setup());
    rig.set("2");
    rig.start({"A,127.0.0.1"});
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_EQ(
        RowsOf(OdbcConnection(server->setup()), "SELECT count(*) FROM pinglog WHERE 主机名 = ''")
            .value(0)
            .value(0),
        "2");
}

// ".dsn" in a value makes QODBC read the text as a file data source unless the values are kept
// out of the part it reads.
TEST_F(PostgresFaults, DsnInAValueKeepsTheSourceKind) {
    ASSERT_EQ(
        server->execute({R"(DROP DATABASE IF EXISTS "logs.dsn")", R"(CREATE DATABASE "logs.dsn")"}),
        "");
    DbSetup setup = server->setup();
    setup.odbcDatabase = "logs.dsn";
    setup.odbcPassword = "pass.DSN;word";  // the server trusts every local login
    {
        ScopedDatabase db(OdbcConnection(setup));
        ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
        QSqlQuery query(db.database());
        ASSERT_TRUE(query.exec("SELECT current_database()") && query.next());
        EXPECT_EQ(query.value(0).toString(), "logs.dsn");
        ASSERT_TRUE(
            query.exec("CREATE TABLE pinglog (ipaddress text, 主机名 text, testdate "
                       "text, testtime text, sendbuffersize text, roundtriptime text, "
                       "ttl text, teststatus text)"));
    }
    rig.logTo(setup);
    rig.set("2");
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.runUntilIdle();
    EXPECT_TRUE(rig.prompts.shown.isEmpty()) << rig.prompts.texts().join('|').toStdString();
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_EQ(RowsOf(OdbcConnection(setup), "SELECT count(*) FROM pinglog").value(0).value(0), "2");
}

// A second stop while the first waits for a locked table does nothing more; the rows arrive
// once the lock goes.
TEST_F(PostgresFaults, SecondStopWhileTheFirstWaits) {
    rig.logTo(server->setup());
    rig.set("Continually");
    int completions = 0;
    QObject::connect(&rig.test, &PingTest::stopCompleted, [&completions] { ++completions; });
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.advance(99 + 2000);
    ASSERT_TRUE(SpinUntil([&] { return count() == 3; }));
    ScopedDatabase lock(OdbcConnection(server->setup()));
    ASSERT_TRUE(lock.database().transaction());
    QSqlQuery(lock.database()).exec("LOCK TABLE pinglog IN ACCESS EXCLUSIVE MODE");
    rig.clock.advance(2000);
    rig.test.CommandStop_Click();
    QTimer::singleShot(300, [this] {
        rig.test.CommandStop_Click();
        rig.clock.advance(2000);  // the stop timer, due again were the stop started anew
    });
    QTimer::singleShot(1500, [&lock] { lock.database().commit(); });
    rig.clock.runUntilIdle();
    EXPECT_EQ(completions, 1);
    const auto probes = qint64(rig.test.statistics().sentCount);
    EXPECT_EQ(count(), probes);
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_FALSE(rig.state.activityBusy());
}

// A server that stops answering: the stop waits its time, counts the rows still on their way
// as failed and says so; input given meanwhile is thrown away. The writer it gave up writes
// nothing more when the server answers again.
TEST_F(PostgresFaults, SilentServerBoundsTheStop) {
    rig.stopWaitMs = 1500;
    rig.logTo(server->setup());
    rig.set("Continually");
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.advance(99 + 2000);
    ASSERT_TRUE(SpinUntil([&] { return count() == 3; }));
    const QList<qint64> sessions = server->otherSessions();
    ASSERT_EQ(sessions.size(), 1);  // the writer's
    ASSERT_EQ(::kill(pid_t(sessions[0]), SIGSTOP), 0);
    rig.clock.advance(3000);
    rig.test.CommandStop_Click();
    struct Receiver : QObject {
        int seen = 0;
        bool event(QEvent*) override { return ++seen > 0; }
    } receiver;
    QTimer::singleShot(500, [&receiver] {
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::MouseButtonPress));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::KeyPress));
    });
    rig.clock.runUntilIdle();
    ::kill(pid_t(sessions[0]), SIGCONT);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.seen, 0);
    EXPECT_EQ(rig.notices, QList<bool>({true, false}));
    const auto probes = qint64(rig.test.statistics().sentCount);
    const qint32 failed = rig.test.failedInsertCount();
    EXPECT_EQ(failed, probes - 3);
    EXPECT_EQ(rig.prompts.texts().last(),
              "输入" + QString::number(failed) + QStringLiteral("侦测测试 rescords 失败。"));
    EXPECT_FALSE(rig.state.activityBusy());
    // The given-up writer rolls back what it held once the server answers.
    QThread::msleep(500);
    EXPECT_EQ(count(), 3);
}

// The server restarts in the middle of a run: the rows of the outage are counted as failed, the
// writer opens a new connection, and the rows come again within 2 s of the server being back,
// none written twice.
TEST_F(PostgresFaults, ARestartOfTheServerLosesOnlyTheRowsOfTheOutage) {
    rig.logTo(server->setup());
    rig.set("Continually");
    rig.start({"Aloop,127.0.0.1"});
    rig.clock.advance(99 + 2000);
    ASSERT_TRUE(SpinUntil([&] { return count() == 3; }));
    server->stop();
    const auto probe = [this] {
        rig.clock.advance(1000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    };
    for (int i = 0; i < 3; ++i)
        probe();
    ASSERT_TRUE(SpinUntil([&] { return rig.links == QList<bool>({true}); }));
    ASSERT_TRUE(server->restart());
    QElapsedTimer back;
    back.start();
    while (count() <= 3 && back.elapsed() < 5000)
        probe();
    EXPECT_LT(back.elapsed(), 2000) << "no row within 2 s of the server being back";
    for (int i = 0; i < 3; ++i)
        probe();
    rig.test.CommandStop_Click();
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.links, QList<bool>({true, false}));
    const auto probes = qint64(rig.test.statistics().sentCount);
    EXPECT_GE(rig.test.failedInsertCount(), 3);
    EXPECT_EQ(count() + rig.test.failedInsertCount(), probes);
    const QList<QStringList> distinct =
        RowsOf(OdbcConnection(server->setup()),
               "SELECT count(DISTINCT testdate || testtime) FROM pinglog");
    EXPECT_EQ(distinct.value(0).value(0).toLongLong(), count()) << "a row was written twice";
}

}  // namespace
}  // namespace sondrel::testing
