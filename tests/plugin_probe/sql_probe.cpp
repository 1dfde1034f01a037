// An "SQL driver" for the key QSQLITE that is none: Qt loads it, and it reports what it sees.

#include <QObject>

#include "probe_report.h"

namespace {

class SqlProbe : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QSqlDriverFactoryInterface" FILE "sql_probe.json")
};

[[maybe_unused]] const bool Reported = (sondrel::probe::WriteReport("sql"), true);

}  // namespace

#include "sql_probe.moc"
