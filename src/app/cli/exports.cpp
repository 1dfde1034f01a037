/*
 * Reads the console options --export, --report, --group-by and --chart into a ConsoleExports, and
 * writes the files they name once a run has ended. UseConsoleExports parses into a process-wide
 * static that the one-argument WriteConsoleExports later reads, so parsing must come first. Files
 * are written in the order export, report, chart; the chart is drawn from the report built in the
 * same call, and a refused report also refuses the chart. The drawing function is stored through
 * SetChartFileWriter; without it, a chart fails with a fixed reason. Each file asked for gets an
 * outcome, and any failure makes the overall result false.
 */
#include "app/cli/exports.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "app/cli/prompts.h"
#include "common/text_file.h"
#include "report/export_frame.h"
#include "report/ping_export.h"
#include "report/report_export.h"
#include "report/summary_report.h"

namespace sondrel {

namespace {

ConsoleExports& processExports() {
    static ConsoleExports exports;
    return exports;
}

ChartFileWriter& chartWriter() {
    static ChartFileWriter writer;
    return writer;
}

// A chart file: .png or .svg, in a folder that exists and may be written, and no folder itself.
QString chartRefusal(const QString& path) {
    // Checks run in order and the first that fails gives the message; the ending test ignores
    // case, so "RUN.PNG" passes.
    const QString option = QStringLiteral("--chart");
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return option + QStringLiteral(": the file name must end in .png or .svg: ") + path;
    const QFileInfo file(path);
    if (!file.absoluteDir().exists())
        return option + QStringLiteral(": no such folder: ") + file.absolutePath();
    if (file.isDir())
        return option + QStringLiteral(": is a folder: ") + path;
    // A new file needs only a writable folder; an existing one must also be writable itself.
    if (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable()))
        return option + QStringLiteral(": cannot be written: ") + path;
    return {};
}

// A file of an option: .txt or .csv, in a folder that exists, and no folder itself.
QString fileRefusal(const QString& option, const QString& path) {
    // FormatOfFileName gives no value for an ending other than .txt or .csv; unlike the chart,
    // writability is not checked here.
    if (!FormatOfFileName(path))
        return option + QStringLiteral(": the file name must end in .txt or .csv: ") + path;
    const QFileInfo file(path);
    if (!file.absoluteDir().exists())
        return option + QStringLiteral(": no such folder: ") + file.absolutePath();
    if (file.isDir())
        return option + QStringLiteral(": is a folder: ") + path;
    return {};
}

bool readGroupBy(const QString& text, ConsoleExports* out) {
    if (text == QLatin1String("size")) {
        out->bySize = true;
        return true;
    }
    bool ok = false;
    const int minutes = text.toInt(&ok);
    // "15" gives 15 minutes; "0", "-3", "abc" and "+5" are refused, the last because toInt would
    // accept the sign.
    if (!ok || minutes < 1 || text.startsWith(QLatin1Char('+')))
        return false;
    out->period = minutes;
    return true;
}

bool refuse(QString* reason, const QString& text) {
    if (reason)
        *reason = text;
    return false;
}

// What a path names, as a write reaches it: the device and inode of the file when it exists,
// else those of its folder and its name (a link that points nowhere yet is followed to where
// it points, for the write creates that file). Two paths name the same file whatever links,
// "..", or hard links lie between them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    QString name;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(QString path) {
    struct stat st {};
    // stat follows links, so an existing file is known by device and inode, and two hard links to
    // it match.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return FileIdentity{st.st_dev, st.st_ino, {}};
    // A dangling link is followed, up to 40 hops, to the path the write would create.
    for (int hops = 0; hops < 40 && QFileInfo(path).isSymLink(); ++hops)
        path = QFileInfo(path).symLinkTarget();
    const QFileInfo file(path);
    // When the folder cannot be found, there is no identity.
    if (::stat(QFile::encodeName(file.absolutePath()).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, file.fileName()};
}

bool sameFile(const QString& a, const QString& b) {
    const std::optional<FileIdentity> first = identityOf(a);
    // A path without an identity never matches, not even another path without one.
    return first && first == identityOf(b);
}

// Writes `lines` to `path`; on failure the reason with the operation's label.
bool writeFile(const QString& path, const QStringList& lines, const QString& label,
               UserPrompts& prompts) {
    QString reason;
    // An unknown ending falls back to Text, though the parser admits only .txt and .csv.
    const ExportFormat format = FormatOfFileName(path).value_or(ExportFormat::Text);
    if (WriteExportFile(path, lines, format, &reason))
        return true;
    prompts.message(path + QStringLiteral(": ") + reason + label, MessageIcon::Exclamation);
    return false;
}

bool writePingExport(const QString& path, const RunResults& run, UserPrompts& prompts) {
    // No filled record gives an information message, false, and no file.
    if (FilledRecordCount(run.records) == 0) {
        prompts.message(NoExportDataMessage, MessageIcon::Information);
        return false;
    }
    const bool csv = FormatOfFileName(path) == ExportFormat::Csv;
    StampFormatter stamps;
    const QStringList lines = csv ? PingCsvLines(run, stamps) : PingTextLines(run, stamps);
    return writeFile(
        path, lines,
        csv ? QStringLiteral("    exp 侦测 to csv") : QStringLiteral("    exp 侦测 to txt"),
        prompts);
}

// The report as DialogRpt builds it: by period (the dialog's choice for the run when none was
// given) or by buffer size. False, with the message shown, when the run gives no report.
bool buildReport(const ConsoleExports& exports, const RunResults& run, UserPrompts& prompts,
                 SummaryReport* report) {
    const QString refusal = ReportRefusal(run);
    if (!refusal.isEmpty()) {
        prompts.message(refusal, MessageIcon::Critical);
        return false;
    }
    StampFormatter stamps;
    // --group-by 15 gives 15; with no period given, the dialog's choice for the run is read back
    // as a number.
    const double period = exports.period > 0 ? exports.period : PeriodOf(PeriodForRun(run));
    *report =
        exports.bySize ? BuildSizeReport(run, stamps) : BuildPeriodReport(run, period, stamps);
    return true;
}

// The report's text or CSV export.
bool writeReport(const ConsoleExports& exports, const SummaryReport& report, const RunResults& run,
                 UserPrompts& prompts) {
    const bool csv = FormatOfFileName(exports.reportPath) == ExportFormat::Csv;
    const QStringList lines =
        csv ? ReportCsvLines(report, run.targets) : ReportTextLines(report, run.targets);
    return writeFile(exports.reportPath, lines, QStringLiteral("    "), prompts);
}

// The run's chart, or the report's when one was built; a report asked for but refused gives
// no chart.
bool writeChart(const ConsoleExports& exports, const SummaryReport* report, const RunResults& run,
                UserPrompts& prompts) {
    // The reason was already shown by buildReport, so nothing more is printed.
    if (!exports.reportPath.isEmpty() && report == nullptr)
        return false;
    // A report chart is drawn from the report, so only the run's chart needs filled records.
    if (report == nullptr && FilledRecordCount(run.records) == 0) {
        prompts.message(NoExportDataMessage, MessageIcon::Information);
        return false;
    }
    // Preset so that an unset writer gives this message.
    QString reason = QStringLiteral("no chart can be drawn in this program");
    if (chartWriter() && chartWriter()(run, report, exports.chartPath, &reason))
        return true;
    prompts.message(exports.chartPath + QStringLiteral(": ") + reason, MessageIcon::Exclamation);
    return false;
}

}  // namespace

bool ParseConsoleExports(const QStringList& arguments, ConsoleExports* out, QString* reason) {
    ConsoleExports read;
    bool groupGiven = false;
    // Arguments are read in pairs, the option at an even index and its value after it.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size())
            return refuse(reason, option + QStringLiteral(": a value is missing"));
        const QString& value = arguments.at(i + 1);
        // --export and --report share one path of checks through this pointer.
        QString* path = option == QLatin1String("--export")   ? &read.exportPath
                        : option == QLatin1String("--report") ? &read.reportPath
                                                              : nullptr;
        if (path != nullptr) {
            // A second appearance is refused, whatever its value.
            if (!path->isEmpty())
                return refuse(reason, option + QStringLiteral(": given twice"));
            const QString refusal = fileRefusal(option, value);
            if (!refusal.isEmpty())
                return refuse(reason, refusal);
            *path = value;
        } else if (option == QLatin1String("--chart")) {
            if (!read.chartPath.isEmpty())
                return refuse(reason, option + QStringLiteral(": given twice"));
            const QString refusal = chartRefusal(value);
            if (!refusal.isEmpty())
                return refuse(reason, refusal);
            read.chartPath = value;
        } else if (option == QLatin1String("--group-by")) {
            // A repeated or unreadable --group-by gets the same message, which ends with the value
            // given.
            if (groupGiven || !readGroupBy(value, &read))
                return refuse(reason, QStringLiteral("--group-by: MINUTES (1 or more) or size, "
                                                     "once: ") +
                                          value);
            groupGiven = true;
        } else {
            return refuse(reason, QStringLiteral("unknown option: ") + option);
        }
    }
    // Rules that span options are checked only after every pair has been read.
    if (groupGiven && read.reportPath.isEmpty())
        return refuse(reason, QStringLiteral("--group-by needs --report"));
    // Both paths are resolved through device and inode, so "a/../r.txt" and "r.txt" match.
    if (!read.exportPath.isEmpty() && !read.reportPath.isEmpty() &&
        sameFile(read.exportPath, read.reportPath))
        return refuse(reason, QStringLiteral("--export and --report name the same file"));
    *out = read;
    // *out is assigned only on success, so a refused parse leaves it as it was.
    return true;
}

void SetChartFileWriter(ChartFileWriter writer) {
    chartWriter() = std::move(writer);
}

bool ConsoleChartAsked(const QStringList& arguments) {
    // Only the presence of "--chart" is looked at, anywhere in the list.
    return arguments.contains(QStringLiteral("--chart"));
}

bool UseConsoleExports(const QStringList& arguments) {
    QString reason;
    if (ParseConsoleExports(arguments, &processExports(), &reason))
        return true;
    // The reason is shown as a critical message.
    ConsolePrompts().message(reason, MessageIcon::Critical);
    return false;
}

bool WriteConsoleExports(const RunResults& run, QList<ConsoleFileOutcome>* outcomes) {
    ConsolePrompts prompts;
    return WriteConsoleExports(processExports(), run, prompts, outcomes);
}

bool WriteConsoleExports(const ConsoleExports& exports, const RunResults& run, UserPrompts& prompts,
                         QList<ConsoleFileOutcome>* outcomes) {
    bool written = true;
    const auto note = [outcomes, &written](const char* kind, const QString& path, bool done) {
        if (outcomes)
            outcomes->append({QLatin1String(kind), path, done});
        // written stays false after the first failure, but later files are still attempted.
        written = done && written;
    };
    if (!exports.exportPath.isEmpty())
        note("export", exports.exportPath, writePingExport(exports.exportPath, run, prompts));
    SummaryReport report;
    // A report is built only when --report was given; a refusal shows its message and leaves
    // reportBuilt false.
    const bool reportBuilt =
        !exports.reportPath.isEmpty() && buildReport(exports, run, prompts, &report);
    if (!exports.reportPath.isEmpty())
        note("report", exports.reportPath,
             reportBuilt && writeReport(exports, report, run, prompts));
    if (!exports.chartPath.isEmpty())
        note("chart", exports.chartPath,
             writeChart(exports, reportBuilt ? &report : nullptr, run, prompts));
    return written;
}

}  // namespace sondrel
