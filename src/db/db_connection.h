#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

#include "db/db_setup.h"

class QSqlError;

namespace sondrel {

// How one database source is opened through Qt SQL: the database file through QSQLITE, SQL
// Server and ODBC data sources through QODBC (unixODBC).
struct DbConnection {
    QString driver;          // "QSQLITE" or "QODBC"
    QString databaseName;    // the file, or the connection text as QODBC takes it
    QString connectOptions;  // QSqlDatabase::setConnectOptions
    QString error;           // the source cannot be opened at all: why
    // QODBC appends ";UID=" + userName and ";PWD=" + password to the text once it has decided
    // its kind; empty for the most part (see QodbcConnection).
    QString userName, password;
};

// One keyword and value of an ODBC connection text that the operator typed.
struct OdbcField {
    const char* key;
    QString value;
};

// One value of an ODBC connection text: as it is when it is plain, else in braces with every
// closing brace doubled, so that no value can add keywords of its own.
QString OdbcValue(const QString& value);

// The connection text of a SQL Server database through `driverName`. "Windows" authentication
// signs in with the operator's own (Kerberos) identity, so login and password are left out.
QString SqlServerConnectionText(const QString& driverName, const QString& server,
                                const QString& authentication, const QString& login,
                                const QString& password, const QString& database);
// The full connection text of a data source name; empty fields are left to the data source.
QString OdbcConnectionText(const QString& dsn, const QString& login, const QString& password,
                           const QString& database);
// The same as QODBC must be given it: QODBC puts "DSN=" in front of a text that names no
// driver or server itself, so the keyword is left to it then.
QString OdbcDatabaseName(const QString& connectionText);

// The name of the installed SQL Server ODBC driver among the driver sections of the driver
// list (odbcinst.ini): the vendor's newest, else FreeTDS; "SQL Server" when none is there.
QString SqlServerDriverAmong(const QStringList& driverSections);
QString InstalledSqlServerDriver();

// How QODBC is given `source` (its "DSN=…" or "DRIVER=…;SERVER=…" part) and the operator's
// fields (empty ones left out). QODBC reads a text containing ".dsn" anywhere as a file data
// source; when a field holds it, the fields go in the user name instead, which QODBC appends
// only after that test, so that no value can change what kind of source the text names.
DbConnection QodbcConnection(const QString& source, const std::vector<OdbcField>& fields);

DbConnection FileConnection(const QString& path);
// As FileConnection, refused when the file does not exist.
DbConnection ExistingFileConnection(const QString& path);
DbConnection SqlServerConnection(const DbSetup& setup, const QString& database);
DbConnection OdbcConnection(const DbSetup& setup);

// The error's own text, for the operator.
QString DbErrorText(const QSqlError& error);

// A private connection of the calling thread, opened when made and removed when it goes.
class ScopedDatabase {
  public:
    explicit ScopedDatabase(const DbConnection& connection);
    ~ScopedDatabase();
    ScopedDatabase(const ScopedDatabase&) = delete;
    ScopedDatabase& operator=(const ScopedDatabase&) = delete;

    bool isOpen() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

  private:
    QString name_;
    QString error_;
};

// The tables of the source (no views, no system tables), each as a statement must name it
// (WrittenName). An empty list and `error` set when the source cannot be read.
QStringList ListTables(const QSqlDatabase& db, QString* error = nullptr);
// The column names of `table` in column order, each as a statement must name it; an empty
// list and `error` set when the table cannot be read.
QStringList ListColumns(const QSqlDatabase& db, const QString& table, QString* error);

// The quote of the server's identifiers: '"' as the SQL standard has it, '`' for MySQL.
QChar IdentifierQuote(const QSqlDatabase& db);
// `name` between quotes, every quote inside it doubled: always one identifier, whatever it
// holds.
QString QuotedName(const QString& name, QChar quote);
// A table or column name as the operator wrote it for a statement: used as written when it is
// made of plain identifiers (letters, digits and underscores, which the server may fold to one
// case) or well-formed quoted ones, joined by "."; anything else is quoted whole, so that no
// name can carry a statement of its own.
QString StatementName(const QSqlDatabase& db, const QString& name);
// How a statement names the table or column that the server lists as `name`: plain when the
// server keeps it as it is unquoted, else quoted.
QString WrittenName(const QSqlDatabase& db, const QString& name);

// Statements of the connection wait at most this long for the server (a lock held by another
// session), where the server lets a connection set that.
inline constexpr int StatementTimeoutSeconds = 10;
void LimitStatementTime(const QSqlDatabase& db, int seconds = StatementTimeoutSeconds);

// The data source file of the operator's ODBC set-up ($ODBCINI, else ~/.odbc.ini), made with a
// commented example data source when it does not exist yet. Empty when it cannot be made.
QString PrepareOdbcIni();

}  // namespace sondrel
