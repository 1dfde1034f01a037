#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "report/export_frame.h"
#include "trace/hop_statistics.h"
#include "trace/trace_lines.h"

namespace sondrel {

inline const QString NoTraceDataMessage =
    QStringLiteral("没有任何数据导出或路由追踪任务正在运行。");

// The stamp of the default file name: the first 18 characters of the first target's start
// time without "/", ":", " " and "-".
QString TraceExportStamp(const std::vector<TraceRecord>& records);

// The trace export's lines: the heading, then every target's lines 0 to its line count. In a
// CSV file each line is one field, quoted where it needs it.
QStringList TraceExportLines(const std::vector<TraceRecord>& records,
                             ExportFormat format = ExportFormat::Text);

// The export of a trace run in rounds: the heading, then every target's caption
// ("(1） 10.0.0.1", its rounds after it) and its hop table, each followed by " ". A CSV file has
// instead a heading row and one row per hop, the target in front of the table's columns.
struct TraceRoundsTable {
    QStringList targets;  // the traced address of each target
    const HopStatistics& statistics;
};
QStringList TraceRoundsExportLines(const TraceRoundsTable& table,
                                   ExportFormat format = ExportFormat::Text);

// ExportTraceResults: the no-data message unless the results are marked available. A run in
// rounds (`rounds` given) writes its tables instead of the lines.
void ExportTraceResults(ExportFrame& frame, const std::vector<TraceRecord>& records, bool available,
                        ExportFormat format, const TraceRoundsTable* rounds = nullptr);

}  // namespace sondrel
