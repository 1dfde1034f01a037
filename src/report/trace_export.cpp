/*
 * Turns a trace run's results into the lines of an export file and hands them to the export frame.
 * ExportTraceResults fills an ExportJob. Its lines callback picks one of two layouts: each
 * target's trace lines from TraceExportLines, or, for a run in rounds, the hop tables from
 * TraceRoundsExportLines. TraceExportStamp supplies the start-time stamp of the default file name.
 * The callback reads the records and the rounds table by reference, so both must outlive the
 * WriteExport call.
 */
#include "report/trace_export.h"

#include "report/csv_fields.h"

namespace sondrel {

QString TraceExportStamp(const std::vector<TraceRecord>& records) {
    if (records.empty())
        return {};
    // left(18) is taken before the separators are removed, so the stamp is 18 characters less one
    // for each separator among them.
    QString stamp = records.front().startTime.left(18);
    for (QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char(' '), QLatin1Char('-')})
        stamp.remove(c);
    return stamp;
}

QStringList TraceExportLines(const std::vector<TraceRecord>& records, ExportFormat format) {
    const bool csv = format == ExportFormat::Csv;
    QStringList out;
    out << QStringLiteral("跟踪路径到%1 hosts.").arg(records.size()) << QStringLiteral(" ");
    for (const TraceRecord& record : records)
        for (qint64 n = 0; n <= record.lineCount; ++n)
            out << (csv ? CsvField(record.line(n)) : record.line(n));
    out << QStringLiteral(" ");
    return out;
}

QStringList TraceRoundsExportLines(const TraceRoundsTable& table, ExportFormat format) {
    const auto count = qint32(table.targets.size());
    QStringList out;
    if (format == ExportFormat::Csv) {
        out << CsvRow(QStringList{QStringLiteral("目标")} + HopTableHeadings());
        for (qint32 i = 0; i < count; ++i)
            for (const HopFigures& hop : table.statistics.hops(i))
                out << CsvRow(QStringList{table.targets.at(i)} + HopTableFields(hop));
        // CSV output returns here with only the heading row and the hop rows. It has no heading
        // line and no " " separator lines.
        return out;
    }
    out << QStringLiteral("跟踪路径到%1 hosts.").arg(count) << QStringLiteral(" ");
    for (qint32 i = 0; i < count; ++i) {
        out << QStringLiteral("(%1） %2       %3 轮")
                   .arg(i + 1)
                   .arg(table.targets.at(i))
                   .arg(table.statistics.rounds(i));
        out << HopTableText(table.statistics.hops(i)) << QStringLiteral(" ");
    }
    return out;
}

void ExportTraceResults(ExportFrame& frame, const std::vector<TraceRecord>& records, bool available,
                        ExportFormat format, const TraceRoundsTable* rounds) {
    if (!available) {
        frame.prompts().message(NoTraceDataMessage, MessageIcon::Information);
        return;
    }
    ExportJob job;
    job.title = QStringLiteral("路由追踪结果将导出到此文件");
    job.defaultName = QStringLiteral("追踪_日志_") + TraceExportStamp(records);
    job.format = format;
    job.successText = QStringLiteral("路由追踪结果已经导出文件：");
    job.errorText = [](const QString& reason) {
        return reason + QStringLiteral("    exp 路由追踪到 txt");
    };
    job.lines = [&records, format, rounds] {
        return rounds ? TraceRoundsExportLines(*rounds, format) : TraceExportLines(records, format);
    };
    frame.WriteExport(job);
}

}  // namespace sondrel
