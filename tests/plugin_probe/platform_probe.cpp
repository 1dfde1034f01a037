// A "platform plugin" that is none: Qt loads it for its key, and it reports what it sees.

#include <QObject>

#include "probe_report.h"

namespace {

class PlatformProbe : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "platform_probe.json")
};

[[maybe_unused]] const bool Reported = (sondrel::probe::WriteReport("platform"), true);

}  // namespace

#include "platform_probe.moc"
