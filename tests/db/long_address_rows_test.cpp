#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/db_connection.h"
#include "db/default_database.h"
#include "db_rows_test.h"
#include "message_capture.h"
#include "postgres_server.h"
#include "support/recording_prompts.h"

namespace sondrel::testing {
namespace {

const QString Full = QStringLiteral("fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff");  // 39
const QString Zoned = QStringLiteral("fe80::1%enp0s31f6");
const QStringList Addresses{"10.77.255.254", Full, "::1", Zoned, "10.77.0.1"};

ReplyRecord Record(const QString& address) {
    ReplyRecord r;
    r.setStamp(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1)));
    r.setAddress(address);
    r.size = 32;
    r.time = 3;
    r.ttl = 64;
    return r;
}

// One row for each address through the run's sink, as a run logs them; the rows it counted
// as not written.
qint32 LogAddresses(const DbSetup& setup, const QString& folder) {
    ExpandedTargets targets;
    for (const QString& address : Addresses) {
        targets.items << ExpandedTarget{address, address, QStringLiteral("主机"), {}};
    }
    RecordingPrompts prompts;
    DbReplySink sink(setup, folder, prompts);
    EXPECT_TRUE(sink.create({qint32(Addresses.size()), 1, 1}, targets).isEmpty());
    EXPECT_TRUE(sink.connected()) << prompts.texts().join('|').toStdString();
    for (qint32 i = 0; i < Addresses.size(); ++i)
        sink.append(Record(Addresses[i]), i);
    sink.close();
    return sink.failedCount();
}

QStringList Column(const QList<QStringList>& rows) {
    QStringList out;
    for (const QStringList& row : rows)
        out << row.value(0);
    return out;
}

// SQLite keeps every text whole, whatever width a column was declared with: the default table
// and a table of a narrow declared width store the IPv6 addresses whole, nothing refused.
TEST(LongAddressRows, SqliteStoresIpv6AddressesWhole) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(EnsureDefaultDatabase(folder));
    EXPECT_EQ(LogAddresses(DefaultDbSetup(folder), folder), 0);
    const DbConnection file = FileConnection(DefaultDatabasePath(folder));
    EXPECT_EQ(Column(RowsOf(file, "SELECT IPAddress FROM PingLogTable ORDER BY rowid")), Addresses);

    ASSERT_TRUE(QSqlQuery(ScopedDatabase(file).database())
                    .exec("CREATE TABLE narrow (a VARCHAR(15), b TEXT, c TEXT, d TEXT, e TEXT, "
                          "f TEXT, g TEXT, h TEXT)"));
    DbSetup narrow = DefaultDbSetup(folder);
    narrow.tableName = "narrow";
    narrow.columns = QStringList{"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(LogAddresses(narrow, folder), 0);
    EXPECT_EQ(Column(RowsOf(file, "SELECT a FROM narrow ORDER BY rowid")), Addresses);
}

class LongAddressPostgres : public PostgresTest {
  protected:
    // A log table whose address column has the type `type`.
    void makeTable(const QString& type) {
        ASSERT_EQ(server->execute({"DROP TABLE IF EXISTS pinglog",
                                   "CREATE TABLE pinglog (ipaddress " + type +
                                       ", 主机名 text, testdate text, testtime text, "
                                       "sendbuffersize integer, roundtriptime integer, ttl "
                                       "integer, teststatus text)"}),
                  "");
    }
    QStringList stored() const {
        return Column(
            RowsOf(OdbcConnection(server->setup()), "SELECT ipaddress FROM pinglog ORDER BY 1"));
    }
    QTemporaryDir dir;
};

// A varchar(15) column holds every IPv4 address; an IPv6 address longer than it is a refused
// row, counted with the reason, never cut short. The other rows are kept.
TEST_F(LongAddressPostgres, ANarrowColumnRefusesTheLongerAddressesAndCountsThem) {
    makeTable("varchar(15)");
    MessageCapture::clear();
    EXPECT_EQ(LogAddresses(server->setup(), dir.path() + "/"), 2);
    EXPECT_EQ(stored(), (QStringList{"10.77.0.1", "10.77.255.254", "::1"}));
    const QStringList summary = MessageCapture::seenContaining("rows not written");
    ASSERT_EQ(summary.size(), 1);
    EXPECT_TRUE(
        summary[0].startsWith("Database logging: 2 rows not written; the last refusal: "
                              "the address fe80::1%enp0s31f6 is longer than the 15 "
                              "characters of column ipaddress"))
        << summary[0].toStdString();
}

// A column wide enough, or of type text, stores every address whole.
TEST_F(LongAddressPostgres, AWideColumnStoresEveryAddressWhole) {
    QStringList sorted = Addresses;
    sorted.sort();
    for (const QString type : {"varchar(39)", "text"}) {
        makeTable(type);
        EXPECT_EQ(LogAddresses(server->setup(), dir.path() + "/"), 0) << type.toStdString();
        EXPECT_EQ(stored(), sorted) << type.toStdString();
    }
}

}  // namespace
}  // namespace sondrel::testing
