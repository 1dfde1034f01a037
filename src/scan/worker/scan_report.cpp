/*
 * Parses the worker's comma-separated command line into WorkerArguments and builds the
 * comma-separated report line. Host names are made reportable and cut so that the report fits
 * net::ScanReportBufferBytes.
 */
#include "scan/worker/scan_report.h"

#include "net/address.h"

namespace sondrel::scan {

namespace {

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = line.find(',', from);
        // With no comma left, npos − from makes substr take the rest; "a,,b" gives "a", "" and
        // "b", and an empty line gives one empty field.
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos)
            return fields;
        from = comma + 1;
    }
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The scan number of field 3: 0 when empty, nothing when it is not a 32-bit decimal number.
std::optional<std::uint32_t> ScanNumber(const std::string& field) {
    const std::string digits = Trimmed(field);
    if (digits.empty())
        return 0u;
    // More than 10 digits is rejected before stoull, so stoull never overflows; 10-digit values
    // above 4294967295 are caught next.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long value = std::stoull(digits);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return std::uint32_t(value);
}

}  // namespace

std::optional<WorkerArguments> ParseWorkerArguments(const std::string& line, std::string& error) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 3) {
        error = "the command line has fewer than three fields: " + line;
        return std::nullopt;
    }
    // The endpoint and address are trimmed, and the row is kept as given.
    WorkerArguments arguments{Trimmed(fields[0]), Trimmed(fields[1]), fields[2]};
    if (arguments.endpoint.empty() ||
        arguments.endpoint.find_first_not_of("0123456789") != std::string::npos) {
        error = "the endpoint field is not a number: " + fields[0];
        return std::nullopt;
    }
    if (arguments.address.empty()) {
        error = "the address field is empty";
        return std::nullopt;
    }
    const std::size_t at = net::ScanNumberField;
    // A line without the scan field gets scan number 0.
    const std::optional<std::uint32_t> scan = ScanNumber(fields.size() > at ? fields[at] : "");
    if (!scan) {
        error = "the scan number field is not a number: " + fields[at];
        return std::nullopt;
    }
    arguments.scan = *scan;
    return arguments;
}

std::string FormatMacAddress(std::span<const std::uint8_t, 6> bytes) {
    return net::HardwareAddressText(bytes);
}

std::string ReportableHostName(const std::string& name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c1)
            ++i;  // the two bytes of one control character
        shown += byte < 0x20 || byte == 0x7F || byte == ',' || c1 ? NameStandIn : name[i];
    }
    return shown;
}

std::string AnswerReport(const std::string& row, int milliseconds, int ttl, std::string hostName,
                         const std::string& mac) {
    hostName = ReportableHostName(hostName);
    const std::string head =
        row + "," + std::to_string(milliseconds) + "," + std::to_string(ttl) + ",";
    // One buffer byte is held back. fixed counts the head, the comma before the MAC and the MAC.
    // With row "5", 12 ms, TTL 64 and a 17-byte MAC, the head "5,12,64," is 8 bytes and fixed is
    // 26, so the name gets room − 26 bytes, or none when fixed reaches room.
    const std::size_t room = net::ScanReportBufferBytes - 1;
    const std::size_t fixed = head.size() + 1 + mac.size();
    net::CutUtf8(hostName, fixed < room ? room - fixed : 0);
    return head + hostName + "," + mac;
}

std::string NoAnswerReport(const std::string& row) {
    return row + "," + NoAnswerText;
}

}  // namespace sondrel::scan
