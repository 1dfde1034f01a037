/*
 * Builds the scan worker's command line and socket path, and packs scan reports into datagrams and
 * back. A datagram is a header holding a 32-bit kind and a 32-bit byte count in native byte order.
 * The text follows, cut to fit ScanReportBufferBytes with a terminating zero, and then the 32-bit
 * scan number. DecodeScanReport trusts none of this: it bounds the text by the count, the datagram
 * size and the buffer size, stops at the first zero, and drops a cut trailing character.
 */
#include "net/scan_report_protocol.h"

#include <algorithm>
#include <cstring>

namespace sondrel::net {

namespace {

// Drops the bytes of a UTF-8 character that the buffer's end cut off.
void DropCutCharacter(std::string& bytes) {
    const auto size = std::ptrdiff_t(bytes.size());
    std::ptrdiff_t lead = size - 1;
    // Looks back over at most the last four bytes, so a long run of continuation bytes cannot walk
    // the whole string.
    while (lead >= 0 && lead >= size - 4 &&
           (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return;
    const auto first = static_cast<unsigned char>(bytes[lead]);
    // For "ab\xE2\x82" the lead is at 2 and E2 needs 3 bytes; only 2 remain, so the text becomes
    // "ab".
    const std::ptrdiff_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (size - lead < length)
        bytes.resize(std::size_t(lead));
}

}  // namespace

std::string ScanWorkerCommandLine(std::string_view endpoint, std::string_view address, int row,
                                  std::uint32_t scan) {
    // The scan's number goes into the first of the four fields nobody else uses.
    std::string line;
    line.append(endpoint).append(",").append(address).append(",");
    line.append(std::to_string(row)).append(",").append(std::to_string(scan));
    return line + ",,,,350";
}

std::string ScanReportSocketPath(std::string_view directory, std::string_view endpoint) {
    std::string path(directory);
    return path.append("/scan-").append(endpoint).append(".sock");
}

void CutUtf8(std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return;
    // Steps back off continuation bytes so the cut falls just before a lead byte; text[bytes]
    // exists because size exceeds bytes.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    text.resize(bytes);
}

std::vector<std::uint8_t> EncodeScanReport(std::string_view text, std::uint32_t scan) {
    std::string body(text);
    // One byte less leaves room for the terminating zero inside the buffer size.
    CutUtf8(body, ScanReportBufferBytes - 1);
    const std::int32_t kind = ScanReportKind;
    const auto count = std::int32_t(body.size() + 1);
    // Zero-filled, so the byte after the body already is the terminator.
    std::vector<std::uint8_t> datagram(ScanReportHeaderBytes + body.size() + 1 + sizeof scan, 0);
    std::memcpy(datagram.data(), &kind, sizeof kind);
    std::memcpy(datagram.data() + sizeof kind, &count, sizeof count);
    std::memcpy(datagram.data() + ScanReportHeaderBytes, body.data(), body.size());
    std::memcpy(datagram.data() + ScanReportHeaderBytes + body.size() + 1, &scan, sizeof scan);
    return datagram;
}

std::optional<ScanReportDatagram> DecodeScanReport(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < ScanReportHeaderBytes)
        return std::nullopt;
    std::int32_t kind = 0;
    std::int32_t count = 0;
    std::memcpy(&kind, datagram.data(), sizeof kind);
    std::memcpy(&count, datagram.data() + sizeof kind, sizeof count);
    if (kind != ScanReportKind)
        return std::nullopt;
    const std::size_t available = datagram.size() - ScanReportHeaderBytes;
    // A negative count is taken as 0, and a count larger than what arrived is cut to the bytes
    // present.
    const std::size_t taken =
        std::min({std::size_t(std::max(count, 0)), available, ScanReportBufferBytes});
    const auto* text = reinterpret_cast<const char*>(datagram.data() + ScanReportHeaderBytes);
    // strnlen stops at an embedded zero, so text never runs past the first terminator.
    ScanReportDatagram report{std::string(text, ::strnlen(text, taken)), 0};
    DropCutCharacter(report.text);
    // The scan's number follows the counted bytes.
    const std::size_t scanAt = ScanReportHeaderBytes + std::size_t(std::max(count, 0));
    // A count of 0 or one beyond the buffer size, or a datagram too short, leaves scan at 0.
    if (count >= 1 && std::size_t(count) <= ScanReportBufferBytes &&
        datagram.size() >= scanAt + sizeof report.scan)
        std::memcpy(&report.scan, datagram.data() + scanAt, sizeof report.scan);
    return report;
}

}  // namespace sondrel::net
