#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "db/db_setup.h"
#include "engine/reply_record.h"

namespace sondrel {

// Rows written in one transaction at most.
inline constexpr qsizetype DbWriterBatchRows = 5000;
// Rows of one insert statement inside a transaction: 800 parameters, within what every server
// takes (SQL Server at most 2,100 parameters and 1,000 rows of values).
inline constexpr qsizetype DbWriterStatementRows = 100;
// The waits between two attempts to open a lost connection again.
inline constexpr int DbWriterReconnectFirstMs = 500;
inline constexpr int DbWriterReconnectLastMs = 10'000;

struct QueuedRow {
    ReplyRecord record;
    qint32 target = 0;
};

// What the run and its writer share: the rows waiting, the end of the run, the failed count.
struct DbWriterShared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedRow> queue;
    bool done = false;
    std::atomic<qint32> failed{0};
    std::atomic<qint32> overflowed{0};  // of `failed`: rows that found the queue full
    qint32 givenUp = 0;                 // of `failed`: rows still on their way at a given-up stop
    size_t inFlight = 0;                // rows the writer took and has not settled yet
    bool abandoned = false;             // the stop gave the writer up: it writes nothing more
    DbSetup setup;
    QString dataFolder;
    QStringList names;  // the row name of every target of the run
    QString lastError;  // why the last refused row was refused; set when the writer ends
    // Told, under `mutex`, when the connection is lost (true) and when it is back (false);
    // the sink clears it before it goes.
    std::function<void(bool lost, qint32 failed)> linkNotice;
};

// The writer thread of a run: opens the connection (its error, or an empty text, goes to
// `opened`), writes the rows until the run has ended, and while the connection is lost counts
// every row as failed and opens a new one after DbWriterReconnectFirstMs, doubling up to
// DbWriterReconnectLastMs between attempts.
void RunWriter(DbWriterShared& shared, std::promise<QString>& opened);

}  // namespace sondrel
