#pragma once

// The scan worker's command line and its report texts, as plain C++ so that the worker links
// no Qt. The datagram and the socket are the protocol's (net/scan_report_protocol.h).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/scan_report_protocol.h"

namespace sondrel::scan {

inline constexpr char NoAnswerText[] = "无效";

// What a host name becomes in a report when it holds a field separator or a control character:
// each such character is replaced by this one, so the name stays one field of plain text.
inline constexpr char NameStandIn = '_';

// The fields the worker reads from its command line "ENDPOINT,ADDRESS,ROW,SCAN,,,,PAUSE".
struct WorkerArguments {
    std::string endpoint;  // the main program's endpoint number (its process id)
    std::string address;
    std::string row;         // passed back exactly as received
    std::uint32_t scan = 0;  // the number of the scan that started the worker; 0 when not given
};

// Nothing, with `error` set, when a field is missing, the endpoint is not a number or the scan
// number is given but is not one.
std::optional<WorkerArguments> ParseWorkerArguments(const std::string& line, std::string& error);

// "00-1A-2B-3C-4D-5E".
std::string FormatMacAddress(std::span<const std::uint8_t, 6> bytes);

// `name` with every "," and control character (C0, DEL, C1) replaced by NameStandIn.
std::string ReportableHostName(const std::string& name);

// The report of an answering address. The host name is made reportable, and one too long for
// the report buffer is cut (at a character boundary) so that the hardware address still fits.
std::string AnswerReport(const std::string& row, int milliseconds, int ttl, std::string hostName,
                         const std::string& mac);
std::string NoAnswerReport(const std::string& row);

}  // namespace sondrel::scan
