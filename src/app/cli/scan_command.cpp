#include "app/cli/scan_command.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include "app/cli/command_targets.h"
#include "app/cli/output_writer.h"
#include "app/cli/prompts.h"
#include "app/cli/run_harness.h"
#include "app/command_line.h"
#include "common/clock.h"
#include "common/process_runner.h"
#include "common/system_resolver.h"
#include "scan/scan_run.h"
#include "scan/scan_services.h"
#include "scan/scanner_program.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

// How long the scan waits for reports once every worker has ended before it stops itself: a
// worker that failed sends none, and the console has no operator to press stop.
constexpr int ReportGraceMs = 3000;

// Counts the workers that have ended.
class EndCountingRunner final : public ProcessRunner {
  public:
    explicit EndCountingRunner(ProcessRunner& inner) : inner_(inner) {}
    std::unique_ptr<ChildProcess> start(const QString& program, const QStringList& arguments,
                                        const ProcessOptions& options) override {
        ++started;
        ProcessOptions how = options;
        how.onEnd = [this](const ProcessEnd&) {
            ++ended;
            if (onEnd)
                onEnd();
        };
        return inner_.start(program, arguments, how);
    }
    int started = 0;
    int ended = 0;
    std::function<void()> onEnd;

  private:
    ProcessRunner& inner_;
};

// The request and range of the targets; nothing after a message when they are refused.
std::optional<std::pair<TargetRequest, QString>> ScanTargets(const QString& targets,
                                                             const CommandTargets& data,
                                                             UserPrompts& prompts) {
    TargetRequest request;
    if (targets.contains(QLatin1Char('/'))) {
        bool negative = false;
        const QList<int> positions =
            CommandLinePositions(targets, data.list.IPEntryCount(), &negative);
        if (negative || positions.isEmpty()) {
            prompts.message(
                negative ? CommandLineNegativePositionMessage : CommandLineIncorrectMessage,
                MessageIcon::Critical);
            return std::nullopt;
        }
        return std::pair(data.entriesAt(positions), QString());
    }
    if (IsConsoleScanRangeForm(targets)) {
        const std::optional<QString> range = ConsoleScanRange(targets);
        if (!range) {
            prompts.message(CommandLineIncorrectMessage, MessageIcon::Critical);
            return std::nullopt;
        }
        return std::pair(request, *range);
    }
    if (targets.trimmed().isEmpty()) {
        prompts.message(CommandLineIncorrectMessage, MessageIcon::Critical);
        return std::nullopt;
    }
    request.textPing = targets.trimmed();
    return std::pair(request, QString());
}

// With --json: one object per address ("type" "host", "number", "address", "ping", "host",
// "mac", "ttl", the texts of the table's columns), then "type" "summary" with "total",
// "active", "inactive" and the completion "text".
void PrintObjects(const ScanRun& run, int targetCount) {
    const ScanTable& table = run.ScanResultsKept();
    for (size_t i = 0; i < table.size(); ++i) {
        const ScanRowView row = ScanRowOf(table[i], qsizetype(i));
        ConsoleOutput::PrintObject({{QStringLiteral("type"), QStringLiteral("host")},
                                    {QStringLiteral("number"), JsonText(row.number)},
                                    {QStringLiteral("address"), JsonText(row.address)},
                                    {QStringLiteral("ping"), JsonText(row.ping)},
                                    {QStringLiteral("host"), JsonText(row.host)},
                                    {QStringLiteral("mac"), JsonText(row.mac)},
                                    {QStringLiteral("ttl"), JsonText(row.ttl)}});
    }
    ConsoleOutput::PrintObject({{QStringLiteral("type"), QStringLiteral("summary")},
                                {QStringLiteral("total"), targetCount},
                                {QStringLiteral("active"), run.activeCount()},
                                {QStringLiteral("inactive"), run.inactiveCount()},
                                {QStringLiteral("text"), JsonText(run.completionText())}});
}

QStringList ResultLines(const ScanRun& run, int targetCount) {
    QStringList lines;
    const ScanTable& table = run.ScanResultsKept();
    for (size_t i = 0; i < table.size(); ++i) {
        const ScanRowView row = ScanRowOf(table[i], qsizetype(i));
        lines << QStringList{row.number, row.address, row.ping, row.host, row.mac, row.ttl}.join(
            QLatin1Char('\t'));
    }
    lines << QStringLiteral("总数：") + QString::number(targetCount) + QStringLiteral("  活动:") +
                 QString::number(run.activeCount()) + QStringLiteral(" / 非活动:") +
                 QString::number(run.inactiveCount());
    lines << run.completionText();
    return lines;
}

}  // namespace

bool IsConsoleScanRangeForm(const QString& targets) {
    static const QRegularExpression dotted(QStringLiteral("^[\\d.\\s]+-[\\d.\\s]+$"));
    if (dotted.match(targets).hasMatch())
        return true;
    // An IPv6 range: an address-like end with a colon on one side and one with a colon, or a
    // dotted one, on the other (a pair of two families is refused, not probed as one text).
    // A zone with a hyphen ("fe80::1%br-lan") leaves a plain word on one side: one address.
    static const QRegularExpression withColon(QStringLiteral("^[^\\s-]*:[^\\s-]*$"));
    static const QRegularExpression dottedEnd(QStringLiteral("^[\\d.]+$"));
    const QStringList ends = targets.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return false;
    const QString from = ends[0].trimmed(), to = ends[1].trimmed();
    const bool fromColon = withColon.match(from).hasMatch();
    const bool toColon = withColon.match(to).hasMatch();
    return (fromColon && (toColon || dottedEnd.match(to).hasMatch())) ||
           (toColon && dottedEnd.match(from).hasMatch());
}

std::optional<QString> ConsoleScanRange(const QString& targets) {
    const QStringList ends = targets.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return std::nullopt;
    const QString from = NormalizeIpAddress(ends[0].trimmed());
    const QString to = NormalizeIpAddress(ends[1].trimmed());
    // Two IPv6 ends must differ only in their last 16 bits; never one end of each family.
    if (from.isEmpty() || to.isEmpty() || !IsAddressRange(from, to))
        return std::nullopt;
    return QLatin1Char('C') + from + QLatin1Char('-') + to + QLatin1Char(',') + from +
           QLatin1Char(',') + to;
}

int RunConsoleScan(const QString& targets) {
    ConsolePrompts prompts;
    const CommandTargets data(prompts);
    const QString& dataFolder = data.dataFolder;
    const auto request = ScanTargets(targets, data, prompts);
    if (!request)
        return ScanRefused;
    QString error;
    const std::optional<QString> worker =
        PrepareScannerProgram(dataFolder, QCoreApplication::applicationDirPath(), &error);
    if (worker && !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));  // the scan goes on with `worker`
        error.clear();
    }
    SystemClock clock;
    SystemProcessRunner system;
    EndCountingRunner runner(system);
    SystemResolver resolver;
    RunState state;
    ScanRun run(SystemScanServices({runner, clock, prompts, resolver}), state,
                worker.value_or(QString()), QString::number(::getpid()), QString());
    run.setFinishOnLastReport(true);
    if (!worker || !run.openReportSocket(dataFolder, &error)) {
        prompts.message(error, MessageIcon::Exclamation);
        return ScanRefused;
    }
    RunHarness harness([&run] { run.StopScan(); });
    QObject::connect(&run, &ScanRun::startAbandoned, [&harness] { harness.finish(ScanRefused); });
    QObject::connect(&run, &ScanRun::scanFinished, [&] {
        const int count = int(run.ScanResultsKept().size());
        if (ConsoleOutput::Json())
            PrintObjects(run, count);
        else
            ConsoleOutput::PrintLines(ResultLines(run, count));
        harness.finish(run.activeCount() > 0 ? ScanSomeAnswered : ScanNoneAnswered);
    });
    runner.onEnd = [&run, &runner] {
        if (runner.ended == int(run.ScanResults().size()) && !run.finished())
            QTimer::singleShot(ReportGraceMs, &run, [&run] {
                if (!run.finished())
                    run.StopScan();
            });
    };
    return harness.run(
        [&] {
            run.StartScan(request->first, request->second);
            return true;  // a start abandoned at once has finished the run
        },
        ScanRefused);
}

}  // namespace sondrel
