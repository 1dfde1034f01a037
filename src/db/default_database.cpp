/*
 * Creates and opens the default log database. EnsureDefaultDatabase builds the template table with
 * buildTemplate in a numbered temporary file, then renames it into place only if no database file
 * is there yet. ConnectionForSetup calls it before it returns a file connection to the default
 * path; the other kinds go straight to their connection builders.
 */
#include "db/default_database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include "common/temporary_files.h"
#include "db/db_connection.h"
#include "db/db_setup.h"

namespace sondrel {

namespace {

void setError(QString* error, const QString& text) {
    if (error != nullptr)
        *error = text;
}

// Builds the template database in `path`; returns an empty text or the error.
QString buildTemplate(const QString& path) {
    // The database object ends when this function returns, which is before the caller renames the
    // file.
    ScopedDatabase db(FileConnection(path));
    if (!db.isOpen())
        return db.error();
    QSqlQuery create(db.database());
    if (!create.exec(DefaultTableSchema()))
        return DbErrorText(create.lastError());
    return {};
}

}  // namespace

bool IsDefaultDatabase(const DbSetup& setup, const QString& dataFolder) {
    return KindOf(setup.dbKind) == DbKindOf::File &&
           setup.accessPath == DefaultDatabasePath(dataFolder);
}

void UseLogJournal(const QSqlDatabase& db) {
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

QString DefaultTableSchema() {
    return QStringLiteral(
        "CREATE TABLE PingLogTable (IPAddress TEXT, 主机名 TEXT, TestDate TEXT, TestTime TEXT, "
        "SendBufferSize INTEGER, RoundTripTime INTEGER, TTL INTEGER, TestStatus TEXT)");
}

bool EnsureDefaultDatabase(const QString& dataFolder, QString* error) {
    const QString path = DefaultDatabasePath(dataFolder);
    if (QFileInfo::exists(path))
        return true;
    // Shared by every call in the process, so two calls at the same time get different temporary
    // names.
    static std::atomic<unsigned> counter{0};
    SweepTemporaryFilesOf(path);
    const QString temp = TemporaryFileFor(path, counter.fetch_add(1));
    QString failure = buildTemplate(temp);
    // The rename never replaces a file: one made meanwhile by another program is kept.
    if (failure.isEmpty() && !QFile::rename(temp, path) && !QFileInfo::exists(path)) {
        // A rename that failed while no file took its place is tried once more through a QFile,
        // only to get its error text.
        QFile file(temp);
        file.rename(path);
        failure = file.errorString();
    }
    // Removed in every case; after a successful rename the temporary name no longer exists.
    QFile::remove(temp);
    // A path that is still missing counts as a failure even without an error text, so `error` can
    // come back empty.
    if (!failure.isEmpty() || !QFileInfo::exists(path)) {
        setError(error, failure);
        return false;
    }
    return true;
}

DbConnection ConnectionForSetup(const DbSetup& setup, const QString& dataFolder) {
    switch (KindOf(setup.dbKind)) {
        case DbKindOf::File: {
            QString error;
            // Only the default path is made on demand; any other path goes to
            // ExistingFileConnection as it is.
            if (setup.accessPath == DefaultDatabasePath(dataFolder) &&
                !EnsureDefaultDatabase(dataFolder, &error)) {
                // On failure the connection still names the path but carries the creation error,
                // so the caller learns why it cannot open.
                DbConnection connection = FileConnection(setup.accessPath);
                connection.error = error;
                return connection;
            }
            return ExistingFileConnection(setup.accessPath);
        }
        case DbKindOf::SqlServer:
            return SqlServerConnection(setup, setup.sqlDatabase);
        case DbKindOf::Odbc:
            break;
    }
    return OdbcConnection(setup);
}

}  // namespace sondrel
