/*
 * Builds the lines of an IP scan export and runs that export through the ExportFrame. The lines
 * are a stamp line, the three totals, then two numbered sections: answered rows and unanswered
 * rows. Text and CSV hold the same lines; CSV differs only in quoting fields. ExportScanResults
 * refuses an empty table. Otherwise it hands the frame a job whose callback builds the lines at
 * write time.
 */
#include "report/scan_export.h"

#include "report/csv_fields.h"
#include "trace/trace_files.h"

namespace sondrel {

namespace {

const QString Blank = QStringLiteral(" ");
const QString Header = QStringLiteral("无,IP,侦测,主机名称,MAC 地址,TTL,标题");

// A line of one text: in a CSV file quoted where it needs it.
QString Single(const QString& text, bool csv) {
    return csv ? CsvField(text) : text;
}

// One section: its caption, the rule and the header, then its rows numbered from 1.
void AddSection(QStringList& out, const QString& caption, const ScanExportData& data, bool answered,
                bool csv) {
    // The rule starts with "-": in a CSV file it is written as text like every other field.
    out << Single(caption, csv) << Single(QString(36, QLatin1Char('-')), csv) << Header;
    // Numbering restarts in each section and counts only the rows kept, so both sections start at
    // 1.
    int number = 0;
    for (size_t row = 0; row < data.table.size(); ++row) {
        const ScanRecord& r = data.table[row];
        // A row counts as answered when its PingResult differs from ScanNoAnswer. It is kept when
        // that state equals the section's.
        if ((r.PingResult != ScanNoAnswer) != answered)
            continue;
        // The title is looked up by the row's table position, not its section number. It is empty
        // when titles is shorter than the table.
        const QStringList fields{QString::number(++number),
                                 r.Address,
                                 r.PingResult,
                                 r.HostName,
                                 r.MacAddress,
                                 r.Ttl,
                                 data.titles.value(qsizetype(row))};
        // The text format joins the same fields with plain commas.
        out << (csv ? CsvRow(fields) : fields.join(QLatin1Char(',')));
    }
}

}  // namespace

QStringList ScanExportLines(const ScanExportData& data, const QString& scannedAt,
                            ExportFormat format) {
    const bool csv = format == ExportFormat::Csv;
    // The totals are appended as the pane's texts, not formatted here.
    QStringList out{Single(QStringLiteral(" IP 扫描在：") + scannedAt, csv),
                    Blank,
                    Blank,
                    Single(QStringLiteral("总数：") + data.total, csv),
                    Single(QStringLiteral("活动：") + data.active, csv),
                    Single(QStringLiteral("非活动：") + data.inactive, csv),
                    Blank,
                    Blank};
    AddSection(out, QStringLiteral("活动："), data, true, csv);
    out << Blank << Blank;
    AddSection(out, QStringLiteral("非活动："), data, false, csv);
    out << Blank;
    return out;
}

void ExportScanResults(ExportFrame& frame, const ScanExportData& data, ExportFormat format,
                       const QDateTime& now) {
    // An empty table shows an information message and writes nothing.
    if (data.table.empty()) {
        frame.prompts().message(NoScanDataMessage, MessageIcon::Information);
        return;
    }
    ExportJob job;
    job.title = QStringLiteral("保存 IP 扫描结果");
    job.defaultName = QStringLiteral("IP_扫描_结果_") + ShortTimeStamp(now);
    job.format = format;
    job.successText = QStringLiteral("IP 扫描结果已经导出文件：");
    job.errorText = [](const QString&) { return QStringLiteral("导出失败。"); };
    job.errorIcon = MessageIcon::Critical;
    // `data` is captured by reference, and it refers to the table and titles, so all three must
    // outlive the write. The stamp in the file uses the system date-time text of `now`, while the
    // default name uses ShortTimeStamp.
    job.lines = [&data, now, format] {
        return ScanExportLines(data, SystemDateTimeText(now), format);
    };
    frame.WriteExport(job);
}

}  // namespace sondrel
