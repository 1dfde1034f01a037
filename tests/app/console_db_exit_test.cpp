#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>

#include "app/console_mode.h"
#include "common/text_file.h"
#include "db/db_connection.h"
#include "db/db_setup.h"
#include "db/default_database.h"
#include "program_run.h"

namespace sondrel {
namespace {

// Console mode with database logging on: a cron job learns from the exit status whether every
// reply became a row.
class ConsoleDatabaseExit : public testing::ProgramRun {
  protected:
    void SetUp() override {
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

}  // namespace
}  // namespace sondrel
