/*
 * Checks the database setup file. ReadDbSetup turns a file of one value a line, headed by the
 * kind, into a DbSetup. WriteDbSetup writes one back with CRLF line ends and rights for its owner
 * alone. DbSetupLines gives the lines a setup would be written as, so round trips are compared
 * line by line. The fixture lets each test put any raw bytes in front of ReadDbSetup.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/db_setup.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

// write() replaces the file named DbSetupFileName in a fresh temporary folder and returns its
// path; the QFile closes as it returns, so the bytes are on disk before anything reads them.
class DbSetupFile : public ::testing::Test {
  protected:
    QString write(const QByteArray& text) {
        const QString path = dir.path() + "/" + DbSetupFileName;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(DbSetupFile, MissingOrEmptyMeansNothingSetUp) {
    // A missing file reads as kind "0". A file saying 0 or nothing at all is not configured
    // either.
    EXPECT_EQ(ReadDbSetup(dir.path() + "/none.txt").dbKind, "0");
    EXPECT_FALSE(ReadDbSetup(write("")).configured());
    EXPECT_FALSE(ReadDbSetup(write("0\r\n")).configured());
}

TEST_F(DbSetupFile, EachKindReadsItsOwnLines) {
    const QByteArray columns =
        "IPAddress\r\n主机名\r\nTestDate\r\nTestTime\r\nSendBufferSize\r\n"
        "RoundTripTime\r\nTTL\r\nTestStatus\r\n";
    // Access layout: kind 1, path, password (empty here), table, then the eight columns. The
    // spaces around the path are trimmed.
    DbSetup access =
        ReadDbSetup(write("1\r\n /data/SondrelDB.mdb \r\n\r\nPingLogTable\r\n" + columns));
    EXPECT_TRUE(access.configured());
    EXPECT_EQ(access.accessPath, "/data/SondrelDB.mdb");
    EXPECT_EQ(access.tableName, "PingLogTable");
    EXPECT_EQ(access.columns.value(1), QStringLiteral("主机名"));
    EXPECT_EQ(access.columns.size(), 8);

    DbSetup sql =
        ReadDbSetup(write("2\r\nsrv\r\nSQL Server\r\nsa\r\npw\r\nlogs\r\nT\r\n" + columns));
    EXPECT_EQ(sql.sqlDatabase, "logs");
    EXPECT_EQ(sql.tableName, "T");
    EXPECT_EQ(sql.columns.last(), "TestStatus");

    // Bare "\n" ends are read too. With no column lines the list still holds eight empty names,
    // not a shorter one.
    DbSetup odbc = ReadDbSetup(write("7\ndsn\nuser\npw\ndb\nT\n"));  // other kinds count as ODBC
    EXPECT_EQ(odbc.odbcDsn, "dsn");
    EXPECT_EQ(odbc.tableName, "T");
    EXPECT_EQ(odbc.columns, QStringList(8, QString()));
}

// Every kind written and read back; the file is its owner's alone.
TEST_F(DbSetupFile, EachLayoutWrittenAndReadBack) {
    const QString path = dir.path() + "/" + DbSetupFileName;
    DbSetup access = DefaultDbSetup(dir.path() + "/");
    access.accessPassword = " secret ";
    DbSetup sql;
    sql.dbKind = "2";
    sql.sqlServer = "db1";
    sql.sqlAuthentication = "Windows";
    sql.sqlLogin = "sa";
    sql.sqlPassword = "pw";
    sql.sqlDatabase = "logs";
    sql.tableName = "T";
    sql.columns = DefaultColumnNames();
    DbSetup odbc;
    odbc.dbKind = "anything";
    odbc.odbcDsn = "dsn";
    odbc.odbcLogin = "u";
    odbc.odbcPassword = "p";
    odbc.odbcDatabase = "d";
    odbc.tableName = "T";
    odbc.columns = DefaultColumnNames();
    // Line counts per kind. Access: kind, path, password, table and 8 columns make 12. SQL Server:
    // kind, server, authentication, login, password, database, table make 7, plus 8 is 15. ODBC:
    // kind, DSN, login, password, database, table make 6, plus 8 is 14.
    const std::pair<DbSetup, int> cases[] = {{access, 12}, {sql, 15}, {odbc, 14}};
    for (const auto& [setup, lines] : cases) {
        ASSERT_EQ(WriteDbSetup(path, setup), "");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.count("\r\n"), lines);
        // 0x0077 keeps only the group and other bits of QFile::Permissions, so any right beyond
        // the owner's fails here.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << lines;
        const DbSetup back = ReadDbSetup(path);
        EXPECT_EQ(DbSetupLines(back), DbSetupLines(setup));
    }
    EXPECT_TRUE(QFile(path).readAll().isEmpty());
    // The last case was written with kind "anything" and reads back as "3".
    EXPECT_EQ(ReadDbSetup(path).dbKind, "3");  // written as ODBC
    // DbSetupLines trims values: the password " secret " is the third line, as "secret".
    EXPECT_EQ(DbSetupLines(access)[2], "secret");
}

// A file someone left readable by others is closed to them by the next write.
// A value with a line break would shift every line after it: the file is not written.
TEST_F(DbSetupFile, ValueWithALineBreakIsRefused) {
    DbSetup setup = DefaultDbSetup(dir.path() + "/");
    const QString path = write("1\r\nkept\r\n");
    setup.accessPassword = "first\r\nsecond";
    // FieldWithLineBreak names the first field holding a break by its label, and the refusal is
    // LineBreakMessage of that label.
    EXPECT_EQ(FieldWithLineBreak(setup), "密码");
    EXPECT_EQ(WriteDbSetup(path, setup), LineBreakMessage("密码"));
    setup.accessPassword.clear();
    setup.columns[7] = QStringLiteral("Test\u2028Status");
    EXPECT_EQ(FieldWithLineBreak(setup), "状态");
    setup.columns[7] = "TestStatus";
    setup.dbKind = "3";
    setup.odbcDatabase = "a\nb";
    EXPECT_EQ(FieldWithLineBreak(setup), "数据库");
    EXPECT_FALSE(WriteDbSetup(path, setup).isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Both refused writes left the two earlier lines untouched.
    EXPECT_EQ(f.readAll(), "1\r\nkept\r\n");
    setup.odbcDatabase = "ab";
    EXPECT_EQ(WriteDbSetup(path, setup), "");
    EXPECT_EQ(ReadDbSetup(path).odbcDatabase, "ab");
}

TEST_F(DbSetupFile, WiderRightsAreTakenAway) {
    const QString path = write("1\r\n");
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    ASSERT_EQ(WriteDbSetup(path, DefaultDbSetup(dir.path())), "");
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    EXPECT_NE(WriteDbSetup(dir.path() + "/none/" + DbSetupFileName, DefaultDbSetup("")), "");
}

TEST_F(DbSetupFile, TruncatedOrGarbageFilesReadAsFarAsTheyGo) {
    // The file stops inside the third line. The values up to it are read, the rest stay empty, and
    // the columns still number eight.
    const DbSetup cut = ReadDbSetup(write("2\r\nsrv\r\nSQL Server"));
    EXPECT_EQ(cut.dbKind, "2");
    EXPECT_EQ(cut.sqlAuthentication, "SQL Server");
    EXPECT_EQ(cut.sqlLogin, "");
    EXPECT_EQ(cut.columns, QStringList(8, QString()));
    // Ten bytes, a NUL among them. The first line is not "0", so the setup counts as configured,
    // and an unknown kind counts as ODBC.
    const DbSetup garbage = ReadDbSetup(write(QByteArray("\xff\xfe\x00\x01junk\n\x80\x81", 10)));
    EXPECT_TRUE(garbage.configured());
    EXPECT_EQ(KindOf(garbage.dbKind), DbKindOf::Odbc);
    EXPECT_EQ(garbage.columns.size(), 8);
}

}  // namespace
}  // namespace sondrel
