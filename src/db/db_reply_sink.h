#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/user_prompts.h"
#include "db/db_row_writer.h"
#include "db/db_setup.h"
#include "engine/reply_sink.h"

class QThread;

namespace sondrel {

// The replies of a run as rows of the set-up's table, one per probe. The rows are written by a
// thread of their own over its own connection, in send order and in small transactions, so the
// probing never waits for the database. A row the database refuses is counted, never retried
// alone. A connection lost during the run is opened anew, after ReconnectFirstMs and then at
// doubling intervals up to ReconnectLastMs; the rows of the outage count as failed. The stop
// completion (close()) waits until every row handed over is written or counted,
// at most StopWaitMs: a server that does not answer by then leaves its rows counted as failed,
// and its writer is given up (it ends on its own whenever the server answers, writing nothing
// more).
class DbReplySink final : public ReplySink {
  public:
    // At most this many rows (about 100 MB) wait for the writer: memory stays bounded when the
    // database cannot keep up for long. Beyond them a row is counted as failed, never blocks.
    static constexpr qsizetype MaxQueuedRows = 1'000'000;
    static constexpr qsizetype BatchRows = DbWriterBatchRows;
    static constexpr qsizetype StatementRows = DbWriterStatementRows;
    // The stop waits this long for the rows still on their way to the server.
    static constexpr int StopWaitMs = 15'000;
    // A stop that waits longer than this tells the operator (the busy pointer, a status text).
    static constexpr int WaitNoticeMs = 200;
    static constexpr int ReconnectFirstMs = DbWriterReconnectFirstMs;
    static constexpr int ReconnectLastMs = DbWriterReconnectLastMs;

    // `dataFolder` (ending in "/") holds the default database.
    DbReplySink(DbSetup setup, QString dataFolder, UserPrompts& prompts);
    DbReplySink(const DbReplySink&) = delete;
    DbReplySink& operator=(const DbReplySink&) = delete;
    ~DbReplySink() override;

    // Opens the connection. When that fails the operator sees the driver's reason and the run
    // goes on without rows: the start never fails here.
    QString create(const RunLogHeader& header, const ExpandedTargets& targets) override;
    QString append(const ReplyRecord& record, qint32 target) override;
    QString flush() override { return {}; }
    // Waits for the writer (at most the stop wait), keeping the window painted and its timers
    // running; user input given meanwhile is discarded, never replayed afterwards. A close
    // while a close waits does nothing.
    QString close() override;
    qint32 failedCount() const override;
    // Rows were refused, or the connection of the run never opened.
    bool rowsLost() const override { return failedCount() > 0 || openFailed_; }
    // The connection of the run is open: rows are written.
    bool connected() const { return connected_; }

    // Called with true once a stop has waited WaitNoticeMs for the database, with false when
    // that wait ends.
    void setWaitNotice(std::function<void(bool waiting)> notice) {
        waitNotice_ = std::move(notice);
    }
    void setStopWait(int ms) { stopWaitMs_ = ms; }
    // Called from the event loop when the connection is lost (true) and when it is open again
    // (false), with the rows failed so far.
    void setLinkNotice(std::function<void(bool lost, qint32 failed)> notice) {
        linkNotice_ = std::move(notice);
    }

  private:
    bool waitForWriter();
    void giveUpWriter();

    DbSetup setup_;
    QString dataFolder_;
    UserPrompts& prompts_;
    std::shared_ptr<DbWriterShared> shared_;
    std::unique_ptr<QThread> writer_;
    bool connected_ = false;
    bool openFailed_ = false;
    bool closing_ = false;
    int stopWaitMs_ = StopWaitMs;
    std::function<void(bool)> waitNotice_;
    std::function<void(bool, qint32)> linkNotice_;
    std::unique_ptr<QObject> linkContext_;  // where the writer's link notices are delivered
};

// The one line a run with refused rows leaves in the program's messages: the count, the rows
// of it that found the queue full or were still waiting when the stop gave up, and the
// database's words for the last refusal.
QString FailureSummary(qint32 failed, qint32 overflowed, const QString& lastError,
                       qint32 givenUp = 0);

}  // namespace sondrel
