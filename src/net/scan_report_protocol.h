#pragma once

// What the address scan and its worker, `Kestrune`, say to each other. The scan starts one
// worker per address with the one-word command line "ENDPOINT,ADDRESS,ROW,SCAN,,,,350" (the
// program's endpoint number, the address, the row of the address in the scan's table, the
// scan's number) and names the folder of its report socket in the worker's environment. The
// worker answers with one datagram on that socket, in the machine's byte order:
//   kind (32 bits, ScanReportKind), byte count (32 bits: the text's bytes + 1),
//   the text and its zero byte (ScanReportBufferBytes at most, the text cut to fit),
//   the scan's number (32 bits), by which the receiver tells the reports of its current scan
//   from those of an earlier one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel::net {

inline constexpr std::int32_t ScanReportKind = 3;
// The report's text and its zero byte together: the receive buffer.
inline constexpr std::size_t ScanReportBufferBytes = 255;
// Kind and byte count, before the text.
inline constexpr std::size_t ScanReportHeaderBytes = 8;
// Names the folder of the report socket for the workers; without it they use this folder in
// the user's runtime folder ($XDG_RUNTIME_DIR), where the program opens its socket when it can.
inline constexpr char ScanReportDirectoryVariable[] = "SONDREL_SCAN_REPORT_DIR";
inline constexpr char ScanReportRuntimeFolder[] = "sondrel";
// The field of the worker's command line that carries the scan's number (empty: 0).
inline constexpr std::size_t ScanNumberField = 3;

// The worker's command line: "ENDPOINT,ADDRESS,ROW,SCAN,,,,350".
std::string ScanWorkerCommandLine(std::string_view endpoint, std::string_view address, int row,
                                  std::uint32_t scan);

// The socket file of `endpoint` (the program's process id) in `directory`.
std::string ScanReportSocketPath(std::string_view directory, std::string_view endpoint);

// `text` cut to at most `bytes` bytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, std::size_t bytes);

// The datagram that carries `text` (cut to the buffer) for scan `scan`.
std::vector<std::uint8_t> EncodeScanReport(std::string_view text, std::uint32_t scan);

struct ScanReportDatagram {
    std::string text;        // the bytes before the first zero byte, within the buffer
    std::uint32_t scan = 0;  // 0 when the datagram carries none
};

// Nothing unless the datagram has a whole header of kind ScanReportKind. At most the buffer's
// bytes are taken (and no more than came); a character cut by the buffer's end is dropped.
std::optional<ScanReportDatagram> DecodeScanReport(std::span<const std::uint8_t> datagram);

}  // namespace sondrel::net
