#include "db/db_reply_sink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "common/text_file.h"
#include "db/db_connection.h"
#include "db/default_database.h"
#include "db/quiet_messages.h"
#include "db/reply_row.h"

namespace sondrel {

namespace {

struct QueuedRow {
    ReplyRecord record;
    qint32 target = 0;
};

}  // namespace

// What the run and its writer share: the rows waiting, the end of the run, the failed count.
struct DbReplySink::Shared {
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
};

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

// The characters the address column holds as the database tells it; 0 when it does not tell
// (SQLite keeps any text whole, whatever width the column was declared with).
int AddressColumnWidth(const QSqlDatabase& db, const DbSetup& setup) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT ") + StatementName(db, setup.columns.value(0)) +
                    QStringLiteral(" FROM ") + StatementName(db, setup.tableName) +
                    QStringLiteral(" WHERE 1=0")))
        return 0;
    return std::max(query.record().field(0).length(), 0);
}

// The writer's side: one connection, the prepared inserts, rows in transactions. Inside a
// transaction the rows go in statements of many rows each, so that a far server costs one
// round trip per statement rather than per row.
class RowWriter {
  public:
    RowWriter(const QSqlDatabase& db, DbReplySink::Shared& shared)
        : db_(db),
          shared_(shared),
          one_(db, shared.setup, 1),
          many_(db, shared.setup, int(DbReplySink::StatementRows)) {
        transactions_ = db.driver()->hasFeature(QSqlDriver::Transactions);
        addressWidth_ = AddressColumnWidth(db, shared.setup);
    }

    // Until the run has ended and every row is written or counted.
    void run() {
        std::vector<QueuedRow> batch;
        while (take(batch))
            write(batch);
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
        const auto count = std::min(shared_.queue.size(), size_t(DbReplySink::BatchRows));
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
        }
        for (const QueuedRow& row : batch) {
            const Outcome one = transaction([&] { return insertOne(row); });
            if (one == Outcome::GivenUp || !settle(1, one == Outcome::Written ? 0 : 1))
                return;
        }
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
        const size_t many = size_t(DbReplySink::StatementRows);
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
        for (qsizetype r = 0; r < DbReplySink::StatementRows; ++r) {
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
    DbReplySink::Shared& shared_;
    PreparedInsert one_, many_;
    ReplyRowFormatter formatter_;
    RowValues values_;
    QString lastError_;
    bool transactions_ = false;
    int addressWidth_ = 0;  // 0: the database keeps the address whole, or does not tell
};

void RunWriter(DbReplySink::Shared& shared, std::promise<QString>& opened) {
    // The drivers print a line for every refused statement: the count says it all.
    QuietMessages quiet;
    ScopedDatabase db(ConnectionForSetup(shared.setup, shared.dataFolder));
    opened.set_value(db.error());
    if (!db.isOpen())
        return;
    if (IsDefaultDatabase(shared.setup, shared.dataFolder))
        UseLogJournal(db.database());
    LimitStatementTime(db.database());
    RowWriter writer(db.database(), shared);
    writer.run();
    shared.lastError = writer.lastError();
}

// The writer's connection: at once for a local file; a far server may take up to its login
// time-out, during which the window stays painted and its timers run (user input waits).
QString WaitOpened(std::future<QString>& result) {
    using namespace std::chrono_literals;
    QCoreApplication* app = QCoreApplication::instance();
    if (result.wait_for(100ms) != std::future_status::ready && app != nullptr &&
        QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (result.wait_for(0ms) == std::future_status::ready)
                loop.quit();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result.get();
}

// Swallows the user's input to every window while it lives.
class InputDiscarder : public QObject {
  public:
    explicit InputDiscarder(QCoreApplication* app) : app_(app) { app_->installEventFilter(this); }
    ~InputDiscarder() override { app_->removeEventFilter(this); }
    InputDiscarder(const InputDiscarder&) = delete;
    InputDiscarder& operator=(const InputDiscarder&) = delete;

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            default:
                return false;
        }
    }

  private:
    QCoreApplication* app_;
};

// Writers a stop gave up, kept until they end (a thread must not be destroyed while it runs);
// the ended ones go at the next call. Never destroyed: one may still wait at the program's end.
void KeepGivenUp(std::unique_ptr<QThread> writer) {
    static auto* kept = new std::vector<std::unique_ptr<QThread>>;
    std::erase_if(*kept, [](const std::unique_ptr<QThread>& thread) {
        return thread->isFinished() && thread->wait(0);
    });
    if (writer)
        kept->push_back(std::move(writer));
}

}  // namespace

QString FailureSummary(qint32 failed, qint32 overflowed, const QString& lastError, qint32 givenUp) {
    QString text = QStringLiteral("Database logging: %1 rows not written").arg(failed);
    if (overflowed > 0)
        text += QStringLiteral(", %1 of them while %2 rows waited for the database")
                    .arg(overflowed)
                    .arg(DbReplySink::MaxQueuedRows);
    if (givenUp > 0)
        text += QStringLiteral(", %1 of them still on their way when the stop had waited %2 s")
                    .arg(givenUp)
                    .arg(DbReplySink::StopWaitMs / 1000);
    if (const QString words = lastError.simplified(); !words.isEmpty())
        text += QStringLiteral("; the last refusal: ") + words;
    return text;
}

DbReplySink::DbReplySink(DbSetup setup, QString dataFolder, UserPrompts& prompts)
    : setup_(std::move(setup)), dataFolder_(std::move(dataFolder)), prompts_(prompts) {}

DbReplySink::~DbReplySink() {
    close();
}

QString DbReplySink::create(const RunLogHeader&, const ExpandedTargets& targets) {
    close();
    KeepGivenUp(nullptr);
    openFailed_ = false;
    shared_ = std::make_shared<Shared>();
    shared_->setup = setup_;
    shared_->dataFolder = dataFolder_;
    for (int i = 0; i < targets.count(); ++i)
        shared_->names << CurrentTargetName(targets.targetTitle.value(i), targets.targetShow[i]);
    auto opened = std::make_shared<std::promise<QString>>();
    std::future<QString> result = opened->get_future();
    writer_.reset(QThread::create([shared = shared_, opened] { RunWriter(*shared, *opened); }));
    writer_->start();
    const QString error = WaitOpened(result);
    if (!error.isEmpty()) {
        writer_->wait();
        writer_.reset();
        openFailed_ = true;
        prompts_.message(error, MessageIcon::Critical);
        return {};
    }
    connected_ = true;
    return {};
}

QString DbReplySink::append(const ReplyRecord& record, qint32 target) {
    if (!connected_)
        return {};
    bool wasEmpty = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (qsizetype(shared_->queue.size()) >= MaxQueuedRows) {
            shared_->failed.fetch_add(1);
            shared_->overflowed.fetch_add(1);
            return {};
        }
        wasEmpty = shared_->queue.empty();
        shared_->queue.push_back({record, target});
    }
    if (wasEmpty)
        shared_->wake.notify_one();
    return {};
}

QString DbReplySink::close() {
    connected_ = false;
    if (!writer_ || closing_)
        return {};
    closing_ = true;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->done = true;
    }
    shared_->wake.notify_one();
    const bool finished = waitForWriter();
    QString lastError;
    if (finished) {
        writer_->wait();
        writer_.reset();
        lastError = shared_->lastError;
    } else {
        giveUpWriter();
        lastError = QStringLiteral("the database did not answer");
    }
    closing_ = false;
    // One line for the whole run; the stop shows the count to the operator.
    if (const qint32 failed = shared_->failed.load(); failed > 0)
        qWarning().noquote() << FailureSummary(failed, shared_->overflowed.load(), lastError,
                                               shared_->givenUp);
    return {};
}

// On the window's thread the event loop runs meanwhile, with user input thrown away: what the
// operator clicks while the stop waits must not act once it is over.
bool DbReplySink::waitForWriter() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return writer_->wait(QDeadlineTimer(stopWaitMs_));
    if (writer_->isFinished())
        return true;
    QEventLoop loop;
    QObject::connect(writer_.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer limit, notice;
    limit.setSingleShot(true);
    notice.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool noticed = false;
    QObject::connect(&notice, &QTimer::timeout, &loop, [this, &noticed] {
        noticed = true;
        if (waitNotice_)
            waitNotice_(true);
    });
    limit.start(stopWaitMs_);
    notice.start(WaitNoticeMs);
    {
        InputDiscarder discard(app);
        if (!writer_->isFinished())
            loop.exec();
    }
    if (noticed && waitNotice_)
        waitNotice_(false);
    return writer_->isFinished();
}

// The rows still queued or on their way count as failed; the writer ends whenever its server
// answers, and is kept until then.
void DbReplySink::giveUpWriter() {
    {
        std::lock_guard lock(shared_->mutex);
        const auto rows = qint32(shared_->queue.size() + shared_->inFlight);
        shared_->failed.fetch_add(rows);
        shared_->givenUp = rows;
        shared_->queue.clear();
        shared_->inFlight = 0;
        shared_->abandoned = true;
    }
    shared_->wake.notify_one();
    KeepGivenUp(std::move(writer_));
}

qint32 DbReplySink::failedCount() const {
    return shared_ ? shared_->failed.load() : 0;
}

}  // namespace sondrel
