#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include "app/cli/ping_command.h"
#include "common/text_file.h"
#include "db/db_connection.h"
#include "db/db_rows_test.h"
#include "db/db_setup.h"
#include "db/default_database.h"
#include "db/postgres_server.h"
#include "support/program_sandbox.h"

namespace sondrel {
namespace {

// Console mode with database logging on: a cron job learns from the exit status whether every
// reply became a row.
class ConsoleDatabaseExit : public testing::ProgramRun {
  protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (!IsSkipped())
            requireEcho();
        ASSERT_TRUE(QDir().mkpath(data.path() + "/config/Sondrel"));
        ASSERT_TRUE(WriteTextFileAtomically(data.path() + "/config/Sondrel/Sondrel.conf",
                                            {"[General]", "Default_IfDB=1"}, nullptr));
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        ASSERT_TRUE(EnsureDefaultDatabase(dataFolder()));
    }
    int runWith(const DbSetup& setup) {
        EXPECT_EQ(WriteDbSetup(dataFolder() + DbSetupFileName, setup), "");
        const Result r = run({"--console", "127.0.0.1;10;32;500;2;1"});
        return r.exitCode;
    }
    qint64 rows() const {
        ScopedDatabase db(FileConnection(DefaultDatabasePath(dataFolder())));
        QSqlQuery count(db.database());
        return count.exec("SELECT count(*) FROM PingLogTable") && count.next()
                   ? count.value(0).toLongLong()
                   : -1;
    }
};

TEST_F(ConsoleDatabaseExit, LostRowsHaveTheirOwnStatus) {
    DbSetup setup = DefaultDbSetup(dataFolder());
    EXPECT_EQ(runWith(setup), ConsoleReplied);
    EXPECT_EQ(rows(), 2);
    setup.columns[6] = "NoSuchColumn";
    EXPECT_EQ(runWith(setup), ConsoleRowsLost);
    setup = DefaultDbSetup(dataFolder());
    setup.tableName = "NoSuchTable";
    EXPECT_EQ(runWith(setup), ConsoleRowsLost);
    // No connection at all: every row is lost, though none was refused.
    setup = DefaultDbSetup(dataFolder());
    setup.accessPath = dataFolder() + "missing.mdb";
    EXPECT_EQ(runWith(setup), ConsoleRowsLost);
    EXPECT_EQ(rows(), 2);
}

// The server restarts during a run: one stderr line at the loss, one when the writer is connected
// again, the run goes on and ends with the status of lost rows.
TEST_F(ConsoleDatabaseExit, AServerRestartIsToldOnStderrAndTheRunGoesOn) {
    QString whyNot;
    testing::PostgresServer* server = testing::SharedPostgres(&whyNot);
    if (server == nullptr)
        GTEST_SKIP() << "PostgreSQL cannot run here: " << whyNot.toStdString();
    ASSERT_EQ(server->execute({"DROP TABLE IF EXISTS consolelog",
                               "CREATE TABLE consolelog (ipaddress text, 主机名 text, testdate "
                               "text, testtime text, sendbuffersize integer, roundtriptime "
                               "integer, ttl integer, teststatus text)"}),
              "");
    ASSERT_EQ(WriteDbSetup(dataFolder() + DbSetupFileName, server->setup("consolelog")), "");
    // The server listens on this machine's 127.0.0.1, which a namespace of the run's own does
    // not reach; the run probes 127.0.0.1 alone.
    useHostNetworkForLocalServer();
    QProcess process;
    start(process, {"--console", "127.0.0.1;100;32;500;Continually;1"});
    ASSERT_TRUE(process.waitForStarted());
    const auto rows = [server] {
        const QList<QStringList> r =
            testing::RowsOf(OdbcConnection(server->setup()), "SELECT count(*) FROM consolelog");
        return r.isEmpty() ? qint64(-1) : r[0][0].toLongLong();
    };
    const auto waitFor = [&process](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            process.waitForReadyRead(100);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return rows() > 3; }));
    server->stop();
    QString err;
    ASSERT_TRUE(waitFor([&] {
        err += QString::fromUtf8(process.readAllStandardError());
        return err.contains("the connection was lost");
    })) << err.toStdString();
    ASSERT_TRUE(server->restart());
    const qint64 before = rows();
    ASSERT_TRUE(waitFor([&] { return rows() > before; }));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10'000));
    err += QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err.count("the connection was lost, reconnecting ("), 1) << err.toStdString();
    EXPECT_EQ(err.count("Database logging: connected again ("), 1) << err.toStdString();
    EXPECT_EQ(process.exitCode(), ConsoleRowsLost);
}

}  // namespace
}  // namespace sondrel
