/*
 * Provides a PostgreSQL cluster in a temporary folder, started on a free loopback port and
 * reachable by data source name through private ODBC ini files. start() checks for the server
 * binaries and the psqlODBC driver, runs initdb and pg_ctl (through runuser when root), and only
 * then writes the ini files and sets ODBCSYSINI and ODBCINI for the whole process. stop() and
 * restart() reuse the same folder, port and options, so tables survive a restart. SharedPostgres
 * starts one instance on first use and keeps any failure text, and PostgresTest skips each test
 * with that text; execute() and otherSessions() open a short-lived connection per call.
 */
#pragma once

#include <gtest/gtest.h>

// A throw-away PostgreSQL server on 127.0.0.1 for the database tests, reached through
// psqlODBC as the data source "SondrelTest" of private odbc.ini/odbcinst.ini files (ODBCSYSINI
// and ODBCINI point at them). The server runs as the "postgres" user when the tests run as
// root (PostgreSQL refuses root), and is always shut down again.

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "common/text_file.h"
#include "db/db_connection.h"
#include "db/db_setup.h"

namespace sondrel::testing {

class PostgresServer {
  public:
    // Section name in the written odbc.ini; setup() puts it in odbcDsn.
    static inline const QString Dsn = QStringLiteral("SondrelTest");

    // Empty when the server runs; else why it cannot run here.
    QString start() {
        // Each failed check returns a reason that becomes the skip message of every test.
        const QString bin = binFolder();
        if (bin.isEmpty())
            return QStringLiteral("PostgreSQL is not installed (/usr/lib/postgresql/*/bin)");
        if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so")) &&
            !QFile::exists(QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so")))
            return QStringLiteral("psqlODBC (odbc-postgresql) is not installed");
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        // QTemporaryDir makes the folder owner-only; read and execute for others let the postgres
        // user reach data_ when the tests run as root.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther);
        data_ = dir_.path() + QStringLiteral("/data");
        QDir().mkpath(data_);
        // Under root the data folder must belong to postgres before initdb runs as that user.
        if (::geteuid() == 0 && !run({QStringLiteral("chown"), QStringLiteral("postgres"), data_}))
            return QStringLiteral(
                       "running as root, but the cluster folder cannot be given to the "
                       "user \"postgres\": ") +
                   output_;
        // Trust authentication lets every local login in without a password; UTF8 with the C
        // locale stores the non-ASCII column names.
        if (!asServer({bin + "/initdb", "-D", data_, "-A", "trust", "-U", "postgres", "--no-sync",
                       "-E", "UTF8", "--locale=C"}))
            return QStringLiteral("initdb failed: ") + output_;
        // The probe's port is released before pg_ctl binds it.
        port_ = freePort();
        // -k puts the Unix socket inside data_, -h limits TCP to loopback, -F turns off fsync; -w
        // makes pg_ctl wait until the server accepts connections.
        const QString options = QStringLiteral("-p %1 -k %2 -h 127.0.0.1 -F").arg(port_).arg(data_);
        if (!asServer(
                {bin + "/pg_ctl", "-D", data_, "-o", options, "-l", data_ + "/log", "-w", "start"}))
            return QStringLiteral("the server did not start: ") + output_;
        // The ini files are written only once the server is up, so no test sees a data source
        // without a server.
        started_ = true;
        writeOdbcFiles();
        return {};
    }

    void stop() {
        if (started_)
            asServer({binFolder() + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"});
        // Cleared whatever pg_ctl returned, so a second stop() does nothing.
        started_ = false;
    }
    bool restart() {
        // Same port and socket folder as start(), so the written odbc.ini stays valid; no initdb,
        // so the data remain.
        const QString options = QStringLiteral("-p %1 -k %2 -h 127.0.0.1 -F").arg(port_).arg(data_);
        started_ = asServer({binFolder() + "/pg_ctl", "-D", data_, "-o", options, "-l",
                             data_ + "/log", "-w", "start"});
        return started_;
    }
    // Called by SharedPostgres's reset, so the server does not outlive the program.
    ~PostgresServer() { stop(); }

    int port() const { return port_; }
    // Fixed login and database, with the columns in the order the tests' pinglog tables declare
    // them.
    DbSetup setup(const QString& table = QStringLiteral("pinglog")) const {
        DbSetup s;
        s.dbKind = QStringLiteral("3");
        s.odbcDsn = Dsn;
        s.odbcLogin = QStringLiteral("postgres");
        s.odbcDatabase = QStringLiteral("postgres");
        s.tableName = table;
        s.columns = {"ipaddress",      "主机名",        "testdate", "testtime",
                     "sendbuffersize", "roundtriptime", "ttl",      "teststatus"};
        return s;
    }
    // Runs statements over the data source; empty on success, else the error.
    QString execute(const QStringList& statements) const {
        // Stops at the first failing statement and returns its error text; statements before it
        // have already run.
        ScopedDatabase db(OdbcConnection(setup()));
        if (!db.isOpen())
            return db.error();
        QSqlQuery query(db.database());
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                return DbErrorText(query.lastError());
        }
        return {};
    }

    // The process ids of the server's client sessions other than the one asking.
    QList<qint64> otherSessions() const {
        ScopedDatabase db(OdbcConnection(setup()));
        QSqlQuery query(db.database());
        QList<qint64> pids;
        if (query.exec("SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' "
                       "AND pid <> pg_backend_pid()")) {
            while (query.next())
                pids << query.value(0).toLongLong();
        }
        return pids;
    }

  private:
    static QString binFolder() {
        // Scans the name-sorted version folders from the last entry back and takes the first
        // holding pg_ctl.
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (qsizetype i = versions.size() - 1; i >= 0; --i) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/") + versions[i] + "/bin";
            if (QFile::exists(bin + "/pg_ctl"))
                return bin;
        }
        return {};
    }
    static int freePort() {
        QTcpServer probe;
        // Port 0 lets the system choose a free one; the listener closes when probe goes out of
        // scope.
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    bool run(const QStringList& command) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        // Waits at most 60 s; the last 400 characters of the merged output are kept for error
        // messages.
        process.waitForFinished(60000);
        output_ = QString::fromLocal8Bit(process.readAll()).right(400);
        // A crash or a non-zero exit code both count as failure.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    bool asServer(const QStringList& command) {
        // Only under root is the command run as postgres, through runuser.
        if (::geteuid() != 0)
            return run(command);
        return run(QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                               QStringLiteral("postgres"), QStringLiteral("--")} +
                   command);
    }
    void writeOdbcFiles() {
        const QString folder = dir_.path();
        // Registers the driver under the name that odbc.ini's Driver= line refers to.
        WriteTextFileAtomically(folder + "/odbcinst.ini",
                                {"[PostgreSQL Unicode]", "Driver=psqlodbcw.so"}, nullptr);
        WriteTextFileAtomically(
            folder + "/odbc.ini",
            {"[" + Dsn + "]", "Driver=PostgreSQL Unicode", "Servername=127.0.0.1",
             QStringLiteral("Port=%1").arg(port_), "Database=postgres", "Username=postgres"},
            nullptr);
        // Set for the whole process, so later connections anywhere in the test program resolve the
        // data source here.
        qputenv("ODBCSYSINI", QFile::encodeName(folder));
        qputenv("ODBCINI", QFile::encodeName(folder + "/odbc.ini"));
    }

    // Under /tmp where there is one: the postgres user must reach the cluster when the tests run
    // as root, and the server's socket path must stay short.
    static QString folderPattern() {
        const QString base = QFileInfo(QStringLiteral("/tmp")).isWritable() ? QStringLiteral("/tmp")
                                                                            : QDir::tempPath();
        return base + QStringLiteral("/sondrel-pg-XXXXXX");
    }

    // Created when the object is built; the folder and its cluster go when it is destroyed.
    QTemporaryDir dir_{folderPattern()};
    QString data_;
    QString output_;
    int port_ = 0;
    bool started_ = false;
};

// One server for the whole test program, started on first use.
inline PostgresServer* SharedPostgres(QString* whyNot) {
    // Static locals: tried makes start() run at most once, and failure keeps its reason for every
    // later caller.
    static std::unique_ptr<PostgresServer> server;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        server = std::make_unique<PostgresServer>();
        failure = server->start();
        if (!failure.isEmpty())
            server.reset();
        else
            std::atexit([] { server.reset(); });
    }
    *whyNot = failure;
    return server.get();
}

// A test against the shared server: skipped, with the reason, where it cannot run.
class PostgresTest : public ::testing::Test {
  protected:
    // A skip here only leaves this SetUp, so derived fixtures check IsSkipped() before touching
    // server.
    void SetUp() override {
        QString whyNot;
        server = SharedPostgres(&whyNot);
        if (server == nullptr)
            GTEST_SKIP() << "PostgreSQL cannot run here: " << whyNot.toStdString();
    }
    PostgresServer* server = nullptr;
};

}  // namespace sondrel::testing
