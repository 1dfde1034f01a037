#pragma once

#include <QDateTime>
#include <QString>

namespace sondrel {

// The folder of the trace output files: "温度" in the data folder. Each run writes into a
// folder of its own inside it (TraceRunFolder).
QString TraceTempFolder(const QString& dataFolder);

// The common start of a run's output file names: the run's folder + "/TMP" + year, month, day,
// hour, minute and second of the start, each without leading zeros.
QString TraceFileBase(const QString& runFolder, const QDateTime& started);

// The output file of target `index` (counted from 0).
QString TraceOutputFile(const QString& fileBase, qint64 index);
// Beside it, the time file that tracert writes for its -u: fileBase + index + ".rtt".
QString TraceTimesFile(const QString& fileBase, qint64 index);

// A date and time as the system shows them: short date, a space, long time.
QString SystemDateTimeText(const QDateTime& when);

}  // namespace sondrel
