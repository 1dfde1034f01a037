/*
 * Builds the paths of the trace output and time files from the data or run folder, a start time
 * and a target index, and formats a date and time in the system locale.
 */
#include "trace/trace_files.h"

#include <QDir>
#include <QLocale>

namespace sondrel {

QString TraceTempFolder(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("温度"));
}

QString TraceFileBase(const QString& runFolder, const QDateTime& started) {
    const QDate day = started.date();
    const QTime time = started.time();
    QString name = QStringLiteral("TMP");
    // Each part is added without padding, so an hour of 9, a minute of 5 and a second of 3 add
    // "953".
    for (const int part :
         {day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()})
        name += QString::number(part);
    return QDir(runFolder).filePath(name);
}

QString TraceOutputFile(const QString& fileBase, qint64 index) {
    return fileBase + QString::number(index) + QStringLiteral(".txt");
}

QString TraceTimesFile(const QString& fileBase, qint64 index) {
    return fileBase + QString::number(index) + QStringLiteral(".rtt");
}

QString SystemDateTimeText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    // The date uses the short format and the time the long format of the system locale.
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat);
}

}  // namespace sondrel
