#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "net/scan_report_protocol.h"

class QSocketNotifier;

namespace sondrel {

using net::ScanReportDirectoryVariable;
using net::ScanReportKind;

// One report as received: its text and the number of the scan whose worker sent it (0 when
// the datagram carries none).
struct ScanReport {
    QString text;
    quint32 scan = 0;
};

// One report datagram as net::DecodeScanReport reads it, its text as text: a host name that is
// not UTF-8 keeps its bytes readable as "\xNN".
std::optional<ScanReport> DecodeScanReport(const QByteArray& datagram);

// The folder of the report socket: $XDG_RUNTIME_DIR/sondrel, else a private folder under the
// data folder; created for the user alone.
QString ScanReportDirectory(const QString& dataFolder);

// Removes the report sockets of `directory` that were ours but that no process receives on
// any more (left by a program that was killed).
void SweepAbandonedReportSockets(const QString& directory);

// The program's endpoint for the workers' reports: a Unix-domain datagram socket
// "scan-<pid>.sock" in the report folder, open while the scan that owns it lives. Datagrams
// from other users are refused by their credentials.
class ScanReportSocket : public QObject {
    Q_OBJECT
  public:
    ScanReportSocket();
    ~ScanReportSocket() override;

    // Opens the socket in `directory` under `endpoint`. False, with `error`, when it fails.
    bool open(const QString& directory, const QString& endpoint, QString* error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }
    int refusedCount() const { return refused_; }

  Q_SIGNALS:
    // A report of kind 3.
    void reportReceived(const ScanReport& report);

  private:
    void readAll();

    int fd_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int refused_ = 0;
};

}  // namespace sondrel
