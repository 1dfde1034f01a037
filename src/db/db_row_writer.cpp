#include "db/db_row_writer.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "common/text_file.h"
#include "db/db_connection.h"
#include "db/default_database.h"
#include "db/quiet_messages.h"
#include "db/reply_row.h"

namespace sondrel {

namespace {

// A prepared insert that binds only what changed: the query keeps its bound values from one
// execution to the next, and binding a value costs Qt far more than comparing two short texts
// (most values of a row equal those of the row before).
class PreparedInsert {
  public:
    PreparedInsert(const QSqlDatabase& db, const DbSetup& setup, int rows)
        : query_(db), text_(InsertStatementText(db, setup, rows)), places_(size_t(rows) * 8) {
        query_.setForwardOnly(true);
    }

    // Prepares the statement once; false (and the database's words in `error`) when it cannot.
    bool prepare(QString& error) {
        if (prepared_)
            return true;
        prepared_ = query_.prepare(text_);
        if (!prepared_)
            error = DbErrorText(query_.lastError());
        bound_.assign(places_, std::nullopt);
        return prepared_;
    }
    void bind(int position, const QString& value) {
        std::optional<QString>& kept = bound_[size_t(position)];
        if (kept && kept->isNull() == value.isNull() && *kept == value)
            return;
        query_.bindValue(position, value);
        kept = value;
    }
    bool exec(QString& error) {
        if (query_.exec())
            return true;
        error = DbErrorText(query_.lastError());
        return false;
    }

  private:
    QSqlQuery query_;
    QString text_;
    size_t places_;
    bool prepared_ = false;
    std::vector<std::optional<QString>> bound_;  // what each place holds now
};

// A statement that reads no row of the table: every server that takes our inserts takes it.
QString EmptySelect(const QSqlDatabase& db, const DbSetup& setup) {
    return QStringLiteral("SELECT ") + StatementName(db, setup.columns.value(0)) +
           QStringLiteral(" FROM ") + StatementName(db, setup.tableName) +
           QStringLiteral(" WHERE 1=0");
}

// The characters the address column holds as the database tells it; 0 when it does not tell
// (SQLite keeps any text whole, whatever width the column was declared with). Nothing when the
// table cannot be read.
std::optional<int> AddressColumnWidth(const QSqlDatabase& db, const DbSetup& setup) {
    QSqlQuery query(db);
    if (!query.exec(EmptySelect(db, setup)))
        return std::nullopt;
    return std::max(query.record().field(0).length(), 0);
}

// The writer's side: one connection, the prepared inserts, rows in transactions. Inside a
// transaction the rows go in statements of many rows each, so that a far server costs one
// round trip per statement rather than per row.
class RowWriter {
  public:
    RowWriter(const QSqlDatabase& db, DbWriterShared& shared)
        : db_(db),
          shared_(shared),
          one_(db, shared.setup, 1),
          many_(db, shared.setup, int(DbWriterStatementRows)) {
        transactions_ = db.driver()->hasFeature(QSqlDriver::Transactions);
        const std::optional<int> width = AddressColumnWidth(db, shared.setup);
        tableRead_ = width.has_value();
        addressWidth_ = width.value_or(0);
    }

    // Until the run has ended and every row is written or counted (true), or until the
    // connection is lost (false): the rows of the batch in hand are then counted as failed.
    bool run() {
        std::vector<QueuedRow> batch;
        while (take(batch)) {
            write(batch);
            if (lost_)
                return false;
        }
        return true;
    }
    // The database's words for the last row it refused; empty when it refused none.
    QString lastError() const { return lastError_; }

  private:
    bool take(std::vector<QueuedRow>& batch) {
        batch.clear();
        std::unique_lock lock(shared_.mutex);
        shared_.wake.wait(lock, [this] { return !shared_.queue.empty() || shared_.done; });
        if (shared_.abandoned)
            return false;
        const auto count = std::min(shared_.queue.size(), size_t(DbWriterBatchRows));
        batch.assign(shared_.queue.begin(), shared_.queue.begin() + qsizetype(count));
        shared_.queue.erase(shared_.queue.begin(), shared_.queue.begin() + qsizetype(count));
        shared_.inFlight = count;
        return !batch.empty();
    }

    bool abandoned() {
        std::lock_guard lock(shared_.mutex);
        return shared_.abandoned;
    }
    // `rows` rows taken are written or refused (`refused` of them). Once the stop has given the
    // writer up they were counted by the stop, and the writer ends.
    bool settle(size_t rows, qint32 refused) {
        std::lock_guard lock(shared_.mutex);
        if (shared_.abandoned)
            return false;
        shared_.inFlight -= rows;
        shared_.failed.fetch_add(refused);
        return true;
    }

    // One transaction for the batch; when any row of it fails, the batch is rolled back and
    // every row written on its own, so that exactly the refused rows are counted.
    // One transaction for the batch; when any row of it fails, the batch is rolled back and
    // every row written in a transaction of its own, so that exactly the refused rows are
    // counted. Rows a stop has given up (and counted) are rolled back, never committed.
    void write(const std::vector<QueuedRow>& batch) {
        const auto tooWide = [this](const QueuedRow& row) { return !fits(row.record); };
        if (addressWidth_ == 0 || std::none_of(batch.begin(), batch.end(), tooWide)) {
            writeRows(batch);
            return;
        }
        std::vector<QueuedRow> fitting;
        for (const QueuedRow& row : batch) {
            if (fits(row.record))
                fitting.push_back(row);
            else
                lastError_ = tooWideError(row.record);
        }
        const auto refused = qint32(batch.size() - fitting.size());
        if (settle(size_t(refused), refused))
            writeRows(fitting);
    }

    // An IPv6 address longer than the address column holds would be cut short by a database
    // that stores what fits: its row is refused here instead. IPv4 rows go to the database as
    // they are.
    bool fits(const ReplyRecord& record) const {
        const std::string_view address = record.addressField();
        if (address.find(':') == std::string_view::npos)
            return true;
        const size_t end = address.find_last_not_of(' ');
        return end == std::string_view::npos || end < size_t(addressWidth_);
    }
    QString tooWideError(const ReplyRecord& record) const {
        return QStringLiteral("the address %1 is longer than the %2 characters of column %3")
            .arg(TrimSpaces(record.addressText()))
            .arg(addressWidth_)
            .arg(shared_.setup.columns.value(0));
    }

    void writeRows(const std::vector<QueuedRow>& batch) {
        if (batch.size() > 1) {
            const Outcome all = transaction([&] { return insertAll(batch); });
            if (all == Outcome::GivenUp)
                return;
            if (all == Outcome::Written) {
                settle(batch.size(), 0);
                return;
            }
            if (connectionLost()) {
                settle(batch.size(), qint32(batch.size()));
                return;
            }
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const Outcome one = transaction([&] { return insertOne(batch[i]); });
            if (one == Outcome::GivenUp)
                return;
            if (one == Outcome::Refused && connectionLost()) {
                settle(batch.size() - i, qint32(batch.size() - i));
                return;
            }
            if (!settle(1, one == Outcome::Written ? 0 : 1))
                return;
        }
    }

    // After a refusal: whether the server still answers at all. A refused row is the
    // database's word on that row; a lost connection would refuse every row that follows.
    // The table read at the start (and so the same read now) tells the two apart whatever the
    // driver: a table that could not be read then (a wrong name) says nothing of the link.
    bool connectionLost() {
        if (!lost_ && tableRead_ && !QSqlQuery(db_).exec(EmptySelect(db_, shared_.setup)))
            lost_ = true;
        return lost_;
    }

    enum class Outcome { Written, Refused, GivenUp };
    Outcome transaction(const std::function<bool()>& insert) {
        const bool open = transactions_ && db_.transaction();
        const bool inserted = insert();
        if (abandoned()) {
            if (open)
                db_.rollback();
            return Outcome::GivenUp;
        }
        if (!open)
            return inserted ? Outcome::Written : Outcome::Refused;
        if (inserted && db_.commit())
            return Outcome::Written;
        db_.rollback();
        return Outcome::Refused;
    }

    bool insertAll(const std::vector<QueuedRow>& batch) {
        const size_t many = size_t(DbWriterStatementRows);
        size_t i = 0;
        for (; i + many <= batch.size(); i += many) {
            if (!insertMany(&batch[i]))
                return false;
        }
        for (; i < batch.size(); ++i) {
            if (!insertOne(batch[i]))
                return false;
        }
        return true;
    }

    bool insertMany(const QueuedRow* rows) {
        if (!many_.prepare(lastError_))
            return false;
        int position = 0;
        for (qsizetype r = 0; r < DbWriterStatementRows; ++r) {
            fill(rows[r]);
            for (const QString& value : values_)
                many_.bind(position++, value);
        }
        return many_.exec(lastError_);
    }

    bool insertOne(const QueuedRow& row) {
        if (!one_.prepare(lastError_))
            return false;
        fill(row);
        for (int i = 0; i < int(values_.size()); ++i)
            one_.bind(i, values_[size_t(i)]);
        return one_.exec(lastError_);
    }

    void fill(const QueuedRow& row) {
        formatter_.fill(row.record, shared_.names.value(row.target), values_);
    }

    QSqlDatabase db_;
    DbWriterShared& shared_;
    PreparedInsert one_, many_;
    ReplyRowFormatter formatter_;
    RowValues values_;
    QString lastError_;
    bool transactions_ = false;
    int addressWidth_ = 0;    // 0: the database keeps the address whole, or does not tell
    bool tableRead_ = false;  // the table could be read when the connection opened
    bool lost_ = false;
};

// Tells the sink, if it still listens, that the connection went or came back.
void TellLink(DbWriterShared& shared, bool lost) {
    std::lock_guard lock(shared.mutex);
    if (shared.linkNotice)
        shared.linkNotice(lost, shared.failed.load());
}

// While the connection is lost: waits `ms` for the next attempt, counting every row handed
// over meanwhile as failed. False when the run has ended (its last rows counted) or the stop
// gave the writer up: nothing more is to be written.
bool WaitWhileLost(DbWriterShared& shared, int ms) {
    std::unique_lock lock(shared.mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (shared.abandoned)
            return false;
        shared.failed.fetch_add(qint32(shared.queue.size()));
        shared.queue.clear();
        if (shared.done)
            return false;
        if (shared.wake.wait_until(lock, until) == std::cv_status::timeout)
            return !shared.abandoned && !shared.done;
    }
}

// One connection: writes until the run has ended (true) or the connection is lost (false).
bool WriteOverConnection(DbWriterShared& shared, ScopedDatabase& db) {
    if (IsDefaultDatabase(shared.setup, shared.dataFolder))
        UseLogJournal(db.database());
    LimitStatementTime(db.database());
    RowWriter writer(db.database(), shared);
    const bool ended = writer.run();
    if (!writer.lastError().isEmpty()) {
        std::lock_guard lock(shared.mutex);
        shared.lastError = writer.lastError();
    }
    return ended;
}

}  // namespace

void RunWriter(DbWriterShared& shared, std::promise<QString>& opened) {
    // The drivers print a line for every refused statement: the count says it all.
    QuietMessages quiet;
    {
        ScopedDatabase db(ConnectionForSetup(shared.setup, shared.dataFolder));
        opened.set_value(db.error());
        if (!db.isOpen() || WriteOverConnection(shared, db))
            return;
    }
    TellLink(shared, true);
    for (int wait = DbWriterReconnectFirstMs; WaitWhileLost(shared, wait);
         wait = std::min(2 * wait, DbWriterReconnectLastMs)) {
        ScopedDatabase db(ConnectionForSetup(shared.setup, shared.dataFolder));
        if (!db.isOpen())
            continue;
        TellLink(shared, false);
        if (WriteOverConnection(shared, db))
            return;
        TellLink(shared, true);
        wait = DbWriterReconnectFirstMs / 2;  // doubled to the first wait again
    }
}

}  // namespace sondrel
