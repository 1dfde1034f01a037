/*
 * Builds the settings for opening a database through Qt SQL (an SQLite file, SQL Server over ODBC
 * with the best installed driver, or an ODBC data source) and opens them under connection names of
 * their own. Connection texts are assembled from key=value fields, each value passed through
 * OdbcValue. QodbcConnection then either puts the whole text into the database name or, when a
 * value names a .dsn file, moves the fields into the user name. ScopedDatabase registers, opens,
 * closes and removes one named connection over its lifetime. The rest lists tables and columns,
 * limits statement waits by database kind, and quotes identifiers only where the database would
 * otherwise change or misread them.
 */
#include "db/db_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/text_file.h"

namespace sondrel {

namespace {

// Waits for a server that does not answer at most this long (seconds).
const QString OdbcOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15");
// SQLite waits up to 5000 ms for another writer's lock before reporting that the database is busy.
const QString FileOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

// Empty values are left out entirely, so a missing login or database adds no key at all.
void addField(QString& text, const char* key, const QString& value) {
    if (!value.isEmpty())
        text += QLatin1String(key) + QLatin1Char('=') + OdbcValue(value) + QLatin1Char(';');
}

// A case-insensitive substring test: DRIVER= or SERVER= anywhere in the text counts, inside a
// value as well.
bool namesDriverOrServer(const QString& text) {
    return text.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive);
}

// The driver sections of the system's driver list: $ODBCSYSINI/odbcinst.ini, else /etc.
QStringList installedDrivers() {
    QString folder = qEnvironmentVariable("ODBCSYSINI");
    if (folder.isEmpty())
        folder = QStringLiteral("/etc");
    QSettings list(folder + QStringLiteral("/odbcinst.ini"), QSettings::IniFormat);
    // A missing or unreadable file yields no groups, so the driver choice falls back to its last
    // default.
    return list.childGroups();
}

}  // namespace

QString OdbcValue(const QString& value) {
    // Plain means no ; { or } anywhere, no whitespace or = at the start and no whitespace at the
    // end. pinglogs and x=y stay as they are, while " a" and p;w are wrapped in braces.
    static const QRegularExpression plain(QStringLiteral("^[^;{}=\\s]([^;{}]*[^;{}\\s])?$"));
    if (value.isEmpty() || plain.match(value).hasMatch())
        return value;
    QString escaped = value;
    // Only the closing brace is doubled inside the braces: p}w becomes {p}}w}.
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

namespace {

QString sqlServerSource(const QString& driverName, const QString& server) {
    return QStringLiteral("DRIVER={") + driverName + QStringLiteral("};SERVER=") +
           OdbcValue(server) + QLatin1Char(';');
}

// "Windows" authentication signs in with the operator's own identity: no login, no password.
std::vector<OdbcField> sqlServerFields(const QString& authentication, const QString& login,
                                       const QString& password, const QString& database) {
    // Any other authentication text, the empty one included, takes the login and password fields.
    if (authentication == QStringLiteral("Windows"))
        return {{"Trusted_Connection", QStringLiteral("yes")}, {"DATABASE", database}};
    return {{"UID", login}, {"PWD", password}, {"DATABASE", database}};
}

std::vector<OdbcField> odbcFields(const QString& login, const QString& password,
                                  const QString& database) {
    return {{"UID", login}, {"PWD", password}, {"DATABASE", database}};
}

}  // namespace

QString SqlServerConnectionText(const QString& driverName, const QString& server,
                                const QString& authentication, const QString& login,
                                const QString& password, const QString& database) {
    // Unlike the field path, this writes the UID, PWD and DATABASE keys even when their values are
    // empty, as in DATABASE=;.
    QString text = sqlServerSource(driverName, server);
    if (authentication == QStringLiteral("Windows")) {
        text += QStringLiteral("Trusted_Connection=yes;");
    } else {
        text += QStringLiteral("UID=") + OdbcValue(login) + QStringLiteral(";PWD=") +
                OdbcValue(password) + QLatin1Char(';');
    }
    text += QStringLiteral("DATABASE=") + OdbcValue(database) + QLatin1Char(';');
    return text;
}

QString OdbcConnectionText(const QString& dsn, const QString& login, const QString& password,
                           const QString& database) {
    // The DSN key is always written, even when empty; the other fields only when they are set.
    QString text = QStringLiteral("DSN=") + OdbcValue(dsn) + QLatin1Char(';');
    for (const OdbcField& field : odbcFields(login, password, database))
        addField(text, field.key, field.value);
    return text;
}

DbConnection QodbcConnection(const QString& source, const std::vector<OdbcField>& fields) {
    DbConnection connection{QStringLiteral("QODBC"), {}, OdbcOptions, {}, {}, {}};
    // .dsn anywhere in any field value, in any case, switches to the split form below.
    const bool readAsFile = std::any_of(fields.begin(), fields.end(), [](const OdbcField& f) {
        return f.value.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive);
    });
    if (!readAsFile) {
        QString text = source;
        for (const OdbcField& field : fields)
            addField(text, field.key, field.value);
        // The whole text goes into the database name. DSN=Logs;UID=sa;DATABASE=d; names no driver
        // or server, so OdbcDatabaseName drops DSN= and leaves Logs;UID=sa;DATABASE=d;.
        connection.databaseName = OdbcDatabaseName(text);
        return connection;
    }
    // QODBC writes ";UID=" before the user name: the first field must be the login (empty when
    // there is none, which the drivers read as not given).
    QString tail;
    // The UID value goes to the front with no key, and the other non-empty fields follow as
    // ;key=value. Login u, password x and database d give u;PWD=x;DATABASE=d.
    for (const OdbcField& field : fields) {
        if (QLatin1String(field.key) == QLatin1String("UID"))
            tail.prepend(OdbcValue(field.value));
        else if (!field.value.isEmpty())
            tail += QLatin1Char(';') + QLatin1String(field.key) + QLatin1Char('=') +
                    OdbcValue(field.value);
    }
    // One trailing ';' is dropped from the source, so DSN=Logs; becomes the database name Logs.
    connection.databaseName = OdbcDatabaseName(source.chopped(source.endsWith(u';') ? 1 : 0));
    connection.userName = tail;
    return connection;
}

QString OdbcDatabaseName(const QString& connectionText) {
    // Text naming a driver or server is passed on whole; any other text is expected to start with
    // DSN=, and its first four characters are dropped.
    if (namesDriverOrServer(connectionText))
        return connectionText;
    return connectionText.mid(4);  // "DSN=" comes from QODBC
}

QString SqlServerDriverAmong(const QStringList& driverSections) {
    // Vendor drivers compete by their number as an integer, not as text, and the first listed wins
    // a tie. FreeTDS, in any case, counts only when no vendor driver matched, and the plain name
    // SQL Server is the last resort.
    static const QRegularExpression vendor(QStringLiteral("^ODBC Driver (\\d+) for SQL Server$"));
    QString best;
    int bestVersion = -1;
    for (const QString& name : driverSections) {
        const QRegularExpressionMatch match = vendor.match(name);
        if (match.hasMatch() && match.captured(1).toInt() > bestVersion) {
            best = name;
            bestVersion = match.captured(1).toInt();
        }
    }
    if (!best.isEmpty())
        return best;
    for (const QString& name : driverSections) {
        if (name.compare(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) == 0)
            return name;
    }
    return QStringLiteral("SQL Server");
}

QString InstalledSqlServerDriver() {
    return SqlServerDriverAmong(installedDrivers());
}

DbConnection FileConnection(const QString& path) {
    return {QStringLiteral("QSQLITE"), path, FileOptions, {}, {}, {}};
}

DbConnection SqlServerConnection(const DbSetup& setup, const QString& database) {
    return QodbcConnection(
        sqlServerSource(InstalledSqlServerDriver(), setup.sqlServer),
        sqlServerFields(setup.sqlAuthentication, setup.sqlLogin, setup.sqlPassword, database));
}

DbConnection OdbcConnection(const DbSetup& setup) {
    return QodbcConnection(QStringLiteral("DSN=") + OdbcValue(setup.odbcDsn) + QLatin1Char(';'),
                           odbcFields(setup.odbcLogin, setup.odbcPassword, setup.odbcDatabase));
}

// Opening a missing file would make an empty database instead: the file must be there.
DbConnection ExistingFileConnection(const QString& path) {
    DbConnection connection = FileConnection(path);
    // isFile is false for a missing path and for a folder alike, and both get the ENOENT text; the
    // settings are returned anyway, and ScopedDatabase then stops at the error.
    if (!QFileInfo(path).isFile())
        connection.error =
            QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ") + path;
    return connection;
}

QString DbErrorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

ScopedDatabase::ScopedDatabase(const DbConnection& connection) {
    // The atomic counter hands every instance a new number, even across threads, so each one
    // registers its own Qt connection name.
    static std::atomic<unsigned> counter{0};
    name_ = QStringLiteral("sondrel-db-%1").arg(counter.fetch_add(1));
    if (!connection.error.isEmpty()) {
        error_ = connection.error;
        return;
    }
    // An unknown or unloadable driver gives an invalid handle; its error is kept and no open is
    // attempted.
    QSqlDatabase db = QSqlDatabase::addDatabase(connection.driver, name_);
    if (!db.isValid()) {
        error_ = DbErrorText(db.lastError());
        return;
    }
    db.setDatabaseName(connection.databaseName);
    db.setConnectOptions(connection.connectOptions);
    db.setUserName(connection.userName);
    db.setPassword(connection.password);
    // A failed open leaves the connection registered until the destructor removes it.
    if (!db.open())
        error_ = DbErrorText(db.lastError());
}

ScopedDatabase::~ScopedDatabase() {
    {
        // database(name, false) fetches the handle without opening it. It lives only inside this
        // block, because removeDatabase below must find no copy of the connection still in use.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QStringList ListTables(const QSqlDatabase& db, QString* error) {
    // A file that is not an SQLite database opens and lists no tables: ask it something.
    if (db.driverName() == QStringLiteral("QSQLITE")) {
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            if (error != nullptr)
                *error = DbErrorText(check.lastError());
            return {};
        }
    }
    QStringList names;
    // Each name comes back as it must be written in a statement, quoted where WrittenName judges
    // it necessary.
    for (const QString& table : db.tables(QSql::Tables))
        names << WrittenName(db, table);
    return names;
}

QStringList ListColumns(const QSqlDatabase& db, const QString& table, QString* error) {
    QSqlRecord record = db.record(table);
    if (record.isEmpty()) {
        // The driver's listing did not know the name: ask the table itself, for its error.
        QSqlQuery query(db);
        // WHERE 1=0 returns no rows, only the columns; StatementName leaves a name that is already
        // validly written and quotes any other.
        if (!query.exec(QStringLiteral("SELECT * FROM ") + StatementName(db, table) +
                        QStringLiteral(" WHERE 1=0"))) {
            if (error != nullptr)
                *error = DbErrorText(query.lastError());
            return {};
        }
        record = query.record();
    }
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << WrittenName(db, record.fieldName(i));
    return names;
}

void LimitStatementTime(const QSqlDatabase& db, int seconds) {
    QString statement;
    // A missing driver counts as an unknown database and sets nothing.
    switch (db.driver() != nullptr ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms) {
        case QSqlDriver::PostgreSQL:
            // Seconds become milliseconds here: 30 gives SET statement_timeout = 30000. The other
            // branches limit only lock waits, in milliseconds for SQL Server and Sybase and in
            // seconds for MySQL.
            statement = QStringLiteral("SET statement_timeout = %1").arg(seconds * 1000);
            break;
        case QSqlDriver::MSSqlServer:
        case QSqlDriver::Sybase:
            statement = QStringLiteral("SET LOCK_TIMEOUT %1").arg(seconds * 1000);
            break;
        case QSqlDriver::MySqlServer:
            statement = QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(seconds);
            break;
        default:
            return;  // the database file has its busy time-out among its options
    }
    QSqlQuery query(db);
    // The result is not checked, so a refused setting leaves the database's own limits in force.
    query.exec(statement);
}

QString PrepareOdbcIni() {
    QString path = qEnvironmentVariable("ODBCINI");
    if (path.isEmpty())
        path = QDir::homePath() + QStringLiteral("/.odbc.ini");
    // An existing file is never rewritten; only a missing one gets the commented example.
    if (QFileInfo::exists(path))
        return path;
    const QStringList example = {
        QStringLiteral(
            "; ODBC data sources of this user. Sondrel's \"ODBC\" page takes the name in"),
        QStringLiteral("; brackets. An example for a PostgreSQL database (remove the semicolons):"),
        QStringLiteral(";"),
        QStringLiteral("; [PingLogs]"),
        QStringLiteral("; Driver     = PostgreSQL Unicode"),
        QStringLiteral("; Servername = localhost"),
        QStringLiteral("; Port       = 5432"),
        QStringLiteral("; Database   = pinglogs")};
    // Empty when the example could not be written.
    return WriteTextFileAtomically(path, example, nullptr) ? path : QString();
}

QChar IdentifierQuote(const QSqlDatabase& db) {
    if (db.driver() != nullptr) {
        // The driver's own quoting of a one-letter name shows its quote character. Only a
        // backquote or double quote around the a is taken; anything else falls back to the double
        // quote.
        const QString quoted =
            db.driver()->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
        if (quoted.size() == 3 && quoted[1] == u'a' && quoted[0] == quoted[2] &&
            (quoted[0] == u'`' || quoted[0] == u'"'))
            return quoted[0];
    }
    return u'"';
}

QString QuotedName(const QString& name, QChar quote) {
    QString inner = name;
    // Quotes inside the name are doubled: with " the name a"b becomes "a""b".
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

QString StatementName(const QSqlDatabase& db, const QString& name) {
    const QChar quote = IdentifierQuote(db);
    const QString q = QRegularExpression::escape(QString(quote));
    // A part is a plain identifier or a quoted one with doubled quotes inside, and parts may be
    // joined by dots. dbo.Logs and "my table" pass unchanged, while my table becomes "my table".
    const QString part = QStringLiteral("(?:[\\p{L}_][\\p{L}\\p{N}_]*|%1(?:[^%1]|%1%1)+%1)").arg(q);
    const QRegularExpression written(QStringLiteral("^%1(?:\\.%1)*$").arg(part));
    return written.match(name).hasMatch() ? name : QuotedName(name, quote);
}

QString WrittenName(const QSqlDatabase& db, const QString& name) {
    // \p{L} and \p{N} admit letters and digits of any script, so Chinese names count as plain.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    bool keeps = plain.match(name).hasMatch();
    switch (db.driver() != nullptr ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms) {
        case QSqlDriver::PostgreSQL:
            // Only ASCII capitals are tested: Logs is quoted so that it keeps its case, while logs
            // is left bare.
            keeps = keeps && !name.contains(upper);  // folds to lower case
            break;
        case QSqlDriver::Oracle:
        case QSqlDriver::DB2:
        case QSqlDriver::Interbase:
            // Here the reverse holds: logs is quoted, while LOGS is left bare.
            keeps = keeps && !name.contains(lower);  // folds to upper case
            break;
        default:
            break;
    }
    // Other databases keep any plain name as written.
    return keeps ? name : QuotedName(name, IdentifierQuote(db));
}

}  // namespace sondrel
