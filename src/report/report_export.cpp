/*
 * Writes a built SummaryReport as text or CSV lines and runs the report export through the
 * ExportFrame. Both line builders emit a note or blank first, then a heading for the report's
 * mode. After that, each target gets an "IP:" line and one line per group. ExportReport first
 * checks that the run has data and that a report was built. It then hands the frame a job whose
 * lines callback picks the format when the frame asks for the lines.
 */
#include "report/report_export.h"

#include <QStringBuilder>

#include "common/text_file.h"
#include "report/csv_fields.h"

namespace sondrel {

namespace {

const QChar Tab(QLatin1Char('\t'));

// value(k) gives a default target when k passes the expansion list, so the line then holds only
// its separators.
QString ipLine(const ExpandedTargets& targets, size_t k) {
    const ExpandedTarget target = targets.items.value(qsizetype(k));
    return QStringLiteral("IP: ") + target.show + QStringLiteral(" - ") + target.title;
}

// The rate right-aligned in 8 characters, then its padding again (the stored text's tail).
QString alignedRate(const QString& stored) {
    // Example: a stored "12.5 %  " trims to "12.5 %" (6 characters) and gets 2 spaces on each
    // side. A rate of 8 or more characters gets no padding.
    const QString rate = TrimSpaces(stored);
    const QString pad(std::max<qsizetype>(8 - rate.size(), 0), QLatin1Char(' '));
    return pad + rate + pad;
}

QString textLine(const ReportGroup& g, ReportMode mode) {
    // The columns shared by both modes are TTL, sent, lost, average time and loss rate. The fixed
    // runs of spaces keep them under the heading's words.
    const QString tail = QString::number(g.averageTtl) % Tab % QString::number(g.sent) % Tab %
                         QString::number(g.lost) % Tab % AverageTimeText(g.averageTime) %
                         QStringLiteral("    ") % Tab % alignedRate(g.lossRateText);
    const QString span = g.fromDateTime % QStringLiteral(" - ") % g.toDateTime;
    // Period mode has no buffer-size column, so the span is followed directly by the shared tail.
    if (mode == ReportMode::Period)
        return span % QStringLiteral("        ") % tail;
    return span % QStringLiteral("     ") % Tab % QString::number(g.bufferSize) %
           QStringLiteral("      ") % Tab % tail;
}

QString csvRow(const ReportGroup& g, ReportMode mode) {
    QStringList fields{g.fromDateTime, g.toDateTime};
    if (mode == ReportMode::Size)
        fields << QString::number(g.bufferSize);
    fields << QString::number(g.averageTtl) << QString::number(g.sent) << QString::number(g.lost)
           << AverageTimeNumber(g.averageTime) << g.lossRateText;
    return CsvRow(fields);
}

}  // namespace

QStringList ReportTextLines(const SummaryReport& report, const ExpandedTargets& targets) {
    const bool period = report.mode == ReportMode::Period;
    // The whole-run note appears when the report came from the minute aggregates; otherwise a
    // single blank opens the report.
    QStringList out{report.wholeRun ? WholeRunReportNote : QStringLiteral(" ")};
    if (period)
        out << QStringLiteral("测试时间") % QString(42, QLatin1Char(' ')) % QStringLiteral("TTL") %
                   Tab % QStringLiteral("发送") % Tab % QStringLiteral("丢失") % Tab %
                   QStringLiteral("平均时间") % Tab % QStringLiteral("丢失率");
    else
        out << QStringLiteral("日期 时间") % QString(40, QLatin1Char(' ')) % Tab %
                   QStringLiteral("缓冲大小") % Tab % QStringLiteral("TTL") % Tab %
                   QStringLiteral("发送") % Tab % QStringLiteral("丢失") % Tab %
                   QStringLiteral("平均时间") % Tab % QStringLiteral("丢失率");
    // The rule is 102 dashes under the period heading and 123 under the wider size heading.
    out << QString(period ? 102 : 123, QLatin1Char('-'));
    for (size_t k = 0; k < report.targets.size(); ++k) {
        // Each target's block is a blank line, the IP line and a blank line, then its groups, then
        // an empty line and a one-space line.
        out << QString() << ipLine(targets, k) << QString();
        for (const ReportGroup& g : report.targets[k])
            out << textLine(g, report.mode);
        out << QString() << QStringLiteral(" ");
    }
    return out;
}

// The heading's words over the row's columns; the "to" column has no word of its own.
QStringList ReportCsvLines(const SummaryReport& report, const ExpandedTargets& targets) {
    // For a whole-run report the title row carries the note as a second field.
    QStringList out{report.wholeRun ? CsvRow({QStringLiteral("侦测测试报告"), WholeRunReportNote})
                                    : QStringLiteral("侦测测试报告")};
    if (report.mode == ReportMode::Period)
        out << QStringLiteral("检测时间从,,TTL,发送,丢失,平均时间,丢失率");
    else
        out << QStringLiteral("检测时间从,,缓冲区的大小,TTL,发送,丢失,平均时间,丢失率");
    for (size_t k = 0; k < report.targets.size(); ++k) {
        // The IP line goes through CsvField so it stays one field.
        out << CsvField(ipLine(targets, k)) << QString();
        for (const ReportGroup& g : report.targets[k])
            out << csvRow(g, report.mode);
        out << QString() << QStringLiteral(" ");
    }
    return out;
}

QString ExportReport(ExportFrame& frame, const SummaryReport* report,
                     const ExpandedTargets& targets, bool hasData, const QString& stamp,
                     ExportFormat format) {
    // Missing data is checked before a missing report, so a run without records always gets the
    // critical no-data message.
    if (!hasData) {
        frame.prompts().message(NoReportDataMessage, MessageIcon::Critical);
        return {};
    }
    if (report == nullptr) {
        frame.prompts().message(NoReportBuiltError + QStringLiteral("    "),
                                MessageIcon::Exclamation);
        return {};
    }
    const bool csv = format == ExportFormat::Csv;
    ExportJob job;
    job.title = QStringLiteral("侦测测试报告将导出到此文件");
    job.defaultName = QStringLiteral("侦测_测试_报告_") + stamp;
    job.format = format;
    job.successText = QStringLiteral("侦测测试报告已导出到文件：");
    job.errorText = [](const QString& reason) { return reason + QStringLiteral("    "); };
    job.errorIcon = MessageIcon::Exclamation;
    // The lines are built only when the frame calls this. The capture holds the report pointer and
    // a reference to targets, so both must still live at that point.
    job.lines = [report, &targets, csv] {
        return csv ? ReportCsvLines(*report, targets) : ReportTextLines(*report, targets);
    };
    // The header documents the result as the written path, or "" when nothing was written.
    return frame.WriteExport(job);
}

}  // namespace sondrel
