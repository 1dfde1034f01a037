/*
 * Holds the plain helpers of the scan table: display rows and colours for records, the table rows
 * a scroll value shows, the active and inactive views, filing a worker's comma-separated report
 * into its row, and bringing hardware addresses from reports, the address-resolution table and
 * interface files into the AA-BB-CC-DD-EE-FF form.
 */
#include "scan/scan_table.h"

#include <QRegularExpression>
#include <algorithm>

#include "common/leading_number.h"

namespace sondrel {

ScanRowView ScanRowOf(const ScanRecord& record, qsizetype index) {
    ScanRowView row;
    // Numbers are one-based: table row 0 shows as "1.".
    row.number = QString::number(index + 1) + QLatin1Char('.');
    row.address = record.Address;
    row.host = record.HostName;
    row.mac = record.MacAddress;
    row.ttl = record.Ttl;
    const QString ping = record.PingResult.trimmed();
    // The test uses the trimmed text, but a no-answer row shows its text as stored.
    if (ping == ScanNoAnswer) {
        row.ping = record.PingResult;
        row.colour = ScanColour::Silent;
    } else if (ping.isEmpty()) {
        row.ping = QStringLiteral("侦测 ...");
        row.colour = ScanColour::Pending;
    } else {
        row.ping = ping + QStringLiteral(" ms");
        row.colour = ScanColour::Answered;
    }
    return row;
}

// With 30 awaited rows, value 5 shows rows 0 to 20 and value 25 rows 5 to 25; with 8 rows and
// maximum 7 it shows rows 0 to 7.
ScanWindow ChooseScanWindow(qsizetype expected, qsizetype value, qsizetype maximum) {
    if (expected > 20 && value < 20)
        return {0, 20};
    if (expected > 19 || value > 19)
        return {value < 20 ? 0 : value - 20, value};
    return {0, maximum};
}

ScanTable FilterScanTable(const ScanTable& table, const QString& filter) {
    ScanTable kept;
    for (const ScanRecord& record : table) {
        const QString ping = record.PingResult;
        // The active view drops unreported and no-answer rows, the inactive view keeps only
        // no-answer rows, and any other filter keeps every row.
        if (filter == QStringLiteral("活动") && (ping.isEmpty() || ping == ScanNoAnswer))
            continue;
        if (filter == QStringLiteral("非活动") && ping != ScanNoAnswer)
            continue;
        kept.push_back(record);
    }
    return kept;
}

namespace {

// The hardware address of a report in the shown form; empty for text of any other form and
// for an address that names no adapter (all zero, as an old worker took it from Samba's nmbd,
// or all FF), so that the address-resolution table can still fill the row.
QString ReportedMacAddress(const QString& field) {
    const std::optional<QString> mac = ShownMacAddress(field);
    if (!mac || *mac == QStringLiteral("00-00-00-00-00-00") ||
        *mac == QStringLiteral("FF-FF-FF-FF-FF-FF"))
        return {};
    return *mac;
}

}  // namespace

ReportEffect ApplyScanReport(ScanTable& table, const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    // The first field gives the row, e.g. "3,12,64,host,aa:bb:cc:dd:ee:ff" fills row 3 and counts
    // as active; a two-field text counts as inactive even when its row is outside the table.
    const double number = LeadingNumber(fields[0].trimmed());
    const qint64 row = WholeNumber(number);
    ScanRecord* record = row >= 0 && row < qint64(table.size()) ? &table[size_t(row)] : nullptr;
    if (record && fields.size() > 1)
        record->PingResult = fields[1].trimmed();
    if (fields.size() >= 4) {
        if (record) {
            record->Ttl = fields[2].trimmed();
            record->HostName = fields[3].trimmed();
            if (fields.size() > 4)
                record->MacAddress = ReportedMacAddress(fields[4]);
        }
        return ReportEffect::Active;
    }
    return fields.size() == 2 ? ReportEffect::Inactive : ReportEffect::Neither;
}

std::optional<QString> ShownMacAddress(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    QString shown = trimmed.toUpper();
    shown.replace(QLatin1Char(':'), QLatin1Char('-'));
    return shown;
}

QMap<QString, QString> ParseArpTable(const QString& text) {
    QMap<QString, QString> addresses;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // IP address, HW type, Flags, HW address, Mask, Device
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() < 4)
            continue;
        const std::optional<QString> mac = ShownMacAddress(columns[3]);
        // An all-zero address marks an incomplete entry and is left out.
        if (!mac || *mac == QStringLiteral("00-00-00-00-00-00"))
            continue;
        // When an address appears twice, the later line replaces the earlier one.
        addresses.insert(columns[0], *mac);
    }
    return addresses;
}

std::optional<QString> ParseInterfaceAddress(const QString& text) {
    return ShownMacAddress(text);
}

}  // namespace sondrel
