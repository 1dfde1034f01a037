/*
 * Runs ping tests over fake echo replies and a fake clock, with a DbReplySink writing each reply
 * as a row to a SQLite file, then reads the rows back with RowsOf. The fixture's rows() reads the
 * default database's PingLogTable in insert order, and startSingle() starts a run on one typed-in
 * target. Beside whole runs, the tests check the pieces the sink relies on: the target name of a
 * row, making the default database, quoting of table and column names, and a formatter that reuses
 * texts from row to row.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <future>
#include <thread>

#include "db/db_connection.h"
#include "db/default_database.h"
#include "db/reply_row.h"
#include "db_rows_test.h"
#include "engine/echo.h"

namespace sondrel::testing {
namespace {

class SqliteLogging : public ::testing::Test {
  protected:
    // Ends with a slash, the form DefaultDbSetup and DefaultDatabasePath are given here.
    QString folder() const { return rig.folder.path() + "/"; }
    QList<QStringList> rows() const {
        return RowsOf(FileConnection(DefaultDatabasePath(folder())),
                      "SELECT IPAddress,主机名,TestDate,TestTime,SendBufferSize,RoundTripTime,TTL,"
                      "TestStatus FROM PingLogTable ORDER BY rowid");
    }
    void startSingle(const QString& text) {
        // A fresh request, so nothing from an earlier start carries over.
        rig.request = TargetRequest{};
        rig.request.manualSingle = text;
        rig.request.textPing = text;
        rig.test.CommandStart_Click(rig.request);
    }
    DbRig rig;
};

TEST(ReplyRow, TargetNameFromTitleOrHostPart) {
    // A title that is not blank wins, trimmed. Otherwise the host part before "/" is the name as
    // written, its trailing space kept ("gw.example "). An address alone gives an empty name.
    EXPECT_EQ(CurrentTargetName("  router  ", "gw /10.0.0.1"), "router");
    EXPECT_EQ(CurrentTargetName("", "gw.example /10.0.0.1"), "gw.example ");
    EXPECT_EQ(CurrentTargetName("   ", "10.0.0.1"), "");
}

TEST(DefaultDatabase, MadeOnceWithTheDefaultTableAndKept) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(EnsureDefaultDatabase(folder));
    ScopedDatabase db(FileConnection(DefaultDatabasePath(folder)));
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(ListTables(db.database()), QStringList{"PingLogTable"});
    EXPECT_EQ(ListColumns(db.database(), "PingLogTable", nullptr), DefaultColumnNames());
    QString error;
    EXPECT_TRUE(ListColumns(db.database(), "NoSuchTable", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // An existing file is never replaced; no temporary file is left behind.
    QFile::resize(DefaultDatabasePath(folder), 0);
    EXPECT_TRUE(EnsureDefaultDatabase(folder));
    EXPECT_EQ(QFileInfo(DefaultDatabasePath(folder)).size(), 0);
    // Hidden files are counted too, so a leftover journal or temporary file of any name would
    // show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A folder under /proc cannot be made, so making the database there fails.
    EXPECT_FALSE(EnsureDefaultDatabase("/proc/no-such-folder/"));
}

TEST_F(SqliteLogging, EdgeValuesAreStoredAsTheyAre) {
    rig.logTo(DefaultDbSetup(folder()));
    rig.set("3");
    // The third field of each EchoReply comes back as RoundTripTime and the fifth as TTL: 0 and 7,
    // then 64 and 128.
    rig.echo.script = {EchoReply{{}, EchoStatus::TimedOut, 0, 0, 0},
                       EchoReply{{}, EchoStatus::Success, 0, 32, 64},
                       EchoReply{{}, EchoStatus::Success, 7, 32, 128}};
    // Quotes, a semicolon and a comment mark in the title reach the table as plain text, since the
    // values go in through the statement's ? places.
    const QString title = QStringLiteral("O'Brien\"'); DROP TABLE PingLogTable; --");
    rig.start({"A  " + title + "  ,127.0.0.1"});
    rig.clock.runUntilIdle();
    const QList<QStringList> stored = rows();
    ASSERT_EQ(stored.size(), 3);
    const QDateTime when = rig.test.records().at(0).dateTime();
    const QLocale locale = QLocale::system();
    // The timed-out reply is stored with RoundTripTime -1, TTL 0 and SendBufferSize 32, the probe
    // size set, not the 0 of the reply. Date and time are in the system locale's short and long
    // forms.
    EXPECT_EQ(stored[0],
              QStringList({"127.0.0.1", title, locale.toString(when.date(), QLocale::ShortFormat),
                           locale.toString(when.time(), QLocale::LongFormat), "32", "-1", "0",
                           EchoStatusText(EchoStatus::TimedOut)}));
    EXPECT_EQ(stored[1][5], "0");
    EXPECT_EQ(stored[1][6], "64");
    EXPECT_EQ(stored[1][7], EchoStatusText(EchoStatus::Success));
    EXPECT_EQ(stored[2][5], "7");
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_TRUE(rig.prompts.shown.isEmpty()) << rig.prompts.texts().join("|").toStdString();
    // With logging on, the result logs are left alone.
    EXPECT_FALSE(QFile::exists(folder() + "Quibbet_DB3.txt"));
}

TEST_F(SqliteLogging, TargetWithoutTitleOrHostPartHasAnEmptyName) {
    rig.logTo(DefaultDbSetup(folder()));
    rig.set("2");
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    const QList<QStringList> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0][1], "");
    EXPECT_EQ(stored[1][0], "127.0.0.1");
}

TEST_F(SqliteLogging, WrongColumnCountsEveryRowAndTheStopSaysSo) {
    DbSetup setup = DefaultDbSetup(folder());
    // Column 3 is renamed to one the table lacks, so every insert fails.
    setup.columns[3] = "NoSuchColumn";
    rig.logTo(setup);
    rig.set("5");
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.records().size(), 5);
    EXPECT_EQ(rig.test.failedInsertCount(), 5);
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    // One warning at the stop gives the count of rows not written, 5 here, instead of a prompt per
    // row.
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("输入5侦测测试 rescords 失败。"));
    EXPECT_EQ(rig.prompts.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(rows().isEmpty());
}

// A name that is no plain identifier is quoted by the driver, and works.
TEST_F(SqliteLogging, OddTableAndColumnNamesAreQuoted) {
    ASSERT_TRUE(EnsureDefaultDatabase(folder()));
    {
        ScopedDatabase db(FileConnection(DefaultDatabasePath(folder())));
        QSqlQuery(db.database())
            .exec(
                "CREATE TABLE \"ping log\" (\"ip address\" TEXT, b TEXT, c TEXT, d TEXT, "
                "e TEXT, f TEXT, g TEXT, h TEXT)");
        DbSetup setup = DefaultDbSetup(folder());
        setup.tableName = "ping log";
        setup.columns = {"ip address", "b", "c", "d", "e", "f", "g", "h"};
        // Only the names holding a space are quoted; the values are eight ? places.
        EXPECT_EQ(InsertStatementText(db.database(), setup),
                  "INSERT INTO \"ping log\" (\"ip address\",b,c,d,e,f,g,h) VALUES "
                  "(?,?,?,?,?,?,?,?)");
        rig.logTo(setup);
    }
    rig.set("2");
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
    EXPECT_EQ(RowsOf(FileConnection(DefaultDatabasePath(folder())),
                     "SELECT \"ip address\" FROM \"ping log\"")
                  .size(),
              2);
}

// Names are used as written only when they are plain or well-formed quoted identifiers;
// anything else is one quoted identifier, whatever quotes it holds.
TEST(StatementNames, OnlyIdentifiersPassAsWritten) {
    QTemporaryDir dir;
    ScopedDatabase db(FileConnection(dir.path() + "/names.db"));
    ASSERT_TRUE(db.isOpen());
    const QSqlDatabase d = db.database();
    EXPECT_EQ(StatementName(d, "PingLogTable"), "PingLogTable");
    // Dotted names and a well-formed quoted name pass unchanged.
    EXPECT_EQ(StatementName(d, "dbo.主机名"), "dbo.主机名");
    EXPECT_EQ(StatementName(d, R"("My ""Log"".x")"), R"("My ""Log"".x")");
    // Anything else is wrapped whole in double quotes, with each quote inside doubled. The
    // trailing quote of this text becomes two, and then the closing one follows.
    EXPECT_EQ(StatementName(d, R"(t (a) values ('e2'); drop table victim; --")"),
              R"("t (a) values ('e2'); drop table victim; --""")");
    // A leading quoted part followed by more text is not well-formed: all three of its quotes are
    // doubled.
    EXPECT_EQ(StatementName(d, R"("a"; drop table victim; --")"),
              R"("""a""; drop table victim; --""")");
    // A lone quote becomes four: one doubled, inside the two that wrap it.
    EXPECT_EQ(StatementName(d, R"(")"), R"("""")");
    EXPECT_EQ(StatementName(d, "ping log"), R"("ping log")");
    // The file database keeps every name's case: only names with other signs are quoted.
    EXPECT_EQ(WrittenName(d, "MixedLog"), "MixedLog");
    // Here the dot is kept as part of one quoted name rather than read as a separator.
    EXPECT_EQ(WrittenName(d, "a.b"), R"("a.b")");
}

// A file that is not a database says so when its tables are listed.
TEST(StatementNames, NonDatabaseFileIsAnErrorWhenListed) {
    QTemporaryDir dir;
    QFile file(dir.path() + "/notes.mdb");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // Opening 4096 bytes of 'x' succeeds. The driver finds the file is no database only when it
    // reads it to list the tables.
    ScopedDatabase db(FileConnection(file.fileName()));
    ASSERT_TRUE(db.isOpen());
    QString error;
    EXPECT_TRUE(ListTables(db.database(), &error).isEmpty());
    EXPECT_TRUE(error.contains("not a database")) << error.toStdString();
}

// Enough rows for statements of many rows and a remainder: all arrive, in send order.
TEST_F(SqliteLogging, ManyRowsArriveInSendOrder) {
    rig.logTo(DefaultDbSetup(folder()));
    // Two full multi-row statements and 37 rows left over.
    const int probes = 2 * int(DbReplySink::StatementRows) + 37;
    rig.set(QString::number(probes));
    for (int i = 0; i < probes; ++i)
        rig.echo.script << EchoReply{{}, EchoStatus::Success, quint32(i * 7), 32, 64};
    // Another program holds the file a moment, so that the rows wait and go in together.
    ASSERT_TRUE(EnsureDefaultDatabase(folder()));
    std::promise<void> locked;
    std::thread holder([path = DefaultDatabasePath(folder()), &locked] {
        ScopedDatabase db(FileConnection(path));
        // BEGIN EXCLUSIVE holds the file for 300 ms. The promise lets the run start only once that
        // lock is taken, so the sink's writes meet a busy file.
        QSqlQuery(db.database()).exec("BEGIN EXCLUSIVE");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QSqlQuery(db.database()).exec("COMMIT");
    });
    locked.get_future().wait();
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    holder.join();
    const QList<QStringList> stored = rows();
    ASSERT_EQ(stored.size(), probes);
    for (int i = 0; i < probes; ++i)
        ASSERT_EQ(stored[i][5], QString::number(i * 7)) << "row " << i;
    EXPECT_EQ(rig.test.failedInsertCount(), 0);
}

// One refused row among many: exactly that row is counted, the others are kept.
TEST_F(SqliteLogging, OneRefusedRowAmongManyIsCountedAlone) {
    ASSERT_TRUE(EnsureDefaultDatabase(folder()));
    {
        ScopedDatabase db(FileConnection(DefaultDatabasePath(folder())));
        ASSERT_TRUE(QSqlQuery(db.database())
                        .exec("CREATE TABLE strict (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, "
                              "rtt INTEGER CHECK (rtt <> 150), g TEXT, h TEXT)"));
    }
    DbSetup setup = DefaultDbSetup(folder());
    setup.tableName = "strict";
    setup.columns = QStringList{"a", "b", "c", "d", "e", "rtt", "g", "h"};
    rig.logTo(setup);
    rig.set("300");
    for (int i = 0; i < 300; ++i)
        rig.echo.script << EchoReply{{}, EchoStatus::Success, quint32(i), 32, 64};
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.failedInsertCount(), 1);
    const QList<QStringList> kept =
        RowsOf(FileConnection(DefaultDatabasePath(folder())), "SELECT rtt FROM strict");
    ASSERT_EQ(kept.size(), 299);
    EXPECT_EQ(kept[149][0], "149");
    // Index 150 holds 151: the row after the refused one follows straight on.
    EXPECT_EQ(kept[150][0], "151");
}

// The default database keeps a write-ahead journal; a file the operator chose keeps its own.
TEST_F(SqliteLogging, OnlyTheDefaultDatabaseGetsTheLogJournal) {
    const auto journal = [](const QString& path) {
        const QList<QStringList> mode = RowsOf(FileConnection(path), "PRAGMA journal_mode");
        return mode.isEmpty() ? QString() : mode[0][0];
    };
    const QString own = folder() + "own.db";
    ASSERT_TRUE(EnsureDefaultDatabase(folder()));
    // own.db is a copy of the default database, table included, chosen as the Access path.
    ASSERT_TRUE(QFile::copy(DefaultDatabasePath(folder()), own));
    DbSetup chosen = DefaultDbSetup(folder());
    chosen.accessPath = own;
    rig.logTo(chosen);
    rig.set("2");
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    // The rows went to own.db only.
    EXPECT_EQ(rows().size(), 0);
    EXPECT_EQ(RowsOf(FileConnection(own), "SELECT count(*) FROM PingLogTable")[0][0], "2");
    EXPECT_EQ(journal(own), "delete");

    // A new sink factory for the default database; the two probes set before still apply.
    rig.logTo(DefaultDbSetup(folder()));
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(journal(DefaultDatabasePath(folder())), "wal");
}

// The formatter keeps texts from row to row: each must change with its own field.
TEST(ReplyRow, KeptTextsFollowTheirFields) {
    ReplyRecord record;
    // One second before the later record on the same day, so the date text stays while the time
    // text changes.
    record.setStamp(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    record.setAddress("10.0.0.1");
    record.size = 32;
    record.time = -1;
    record.ttl = 0;
    record.status = qint32(EchoStatus::TimedOut);
    ReplyRowFormatter formatter;
    RowValues first, next;
    formatter.fill(record, "a", first);
    EXPECT_EQ(QStringList(first.begin(), first.end()), ReplyRowValues(record, "a"));

    ReplyRecord later = record;
    later.setStamp(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    later.setAddress("10.0.0.2");
    later.size = 1400;
    later.time = 5000;
    later.ttl = 255;
    later.status = qint32(EchoStatus::Success);
    formatter.fill(later, "b", next);
    EXPECT_EQ(QStringList(next.begin(), next.end()), ReplyRowValues(later, "b"));
    EXPECT_NE(next[3], first[3]);
    EXPECT_EQ(next[2], first[2]);
    EXPECT_EQ(next[0], "10.0.0.2");
    EXPECT_EQ(next[5], "5000");

    // Refilling the row that holds the later texts with the first record must give the first row
    // exactly, so no kept text outlives a change of its field.
    formatter.fill(record, "a", next);  // and back again
    EXPECT_EQ(next, first);
}

// A source that cannot be opened: the driver's words, and the run goes on without rows.
TEST_F(SqliteLogging, UnopenableSourceIsShownAndTheRunGoesOn) {
    DbSetup setup = DefaultDbSetup(folder());
    // A missing Access file: the prompt names it with a critical icon, the run still records both
    // replies, and the file is not created.
    setup.accessPath = folder() + "missing.mdb";
    rig.logTo(setup);
    rig.set("2");
    startSingle("127.0.0.1");
    rig.clock.runUntilIdle();
    EXPECT_EQ(rig.test.records().size(), 2);
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_TRUE(rig.prompts.shown[0].text.contains("missing.mdb"));
    EXPECT_EQ(rig.prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(QFile::exists(setup.accessPath));

    DbSetup odbc;
    odbc.dbKind = "3";
    odbc.odbcDsn = "NoSuchSondrelSource";
    // An ODBC source that does not exist fails to open and leaves the driver's error.
    ScopedDatabase db(OdbcConnection(odbc));
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.error().isEmpty());
}

}  // namespace
}  // namespace sondrel::testing
