#pragma once

// The texts tracert prints. The trace reader of the main program numbers the line that holds
// "跟踪" and stamps the one that holds "完成", so those words belong to the header and the
// last line only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sondrel::tracert {

// "name [10.0.0.1]", or the address text alone when `name` is empty. An IPv6 address takes
// the room it needs ("name [fd77:2::10]"). The name is written as net::EscapedName gives it:
// its invalid UTF-8 bytes as "\xNN", its control characters as "_".
std::string FormatNode(const std::string& name, const std::string& address);

// "通过最多 30 个跃点跟踪到 NAME [ADDR] 的路由:"; `name` empty gives "...跟踪到 ADDR 的路由:".
std::string HeaderLine(int maxHops, const std::string& name, const std::string& address);

// One time column: "    *    " without a reply, "   <1 毫秒" below 1 ms, "%5d ms " from 1 ms.
std::string TimeColumn(std::optional<int> rttMs);

// What one hop line shows.
struct HopLine {
    int hop = 0;
    std::array<std::optional<int>, 3> rttMs;  // empty: no answer to that probe
    std::string node;                         // empty: nobody answered
    std::string report;                       // an error text (ErrorText), or empty
};

// "%3d " + three time columns + " " + the node, or "请求超时。" without one; a report
// follows the node after "  报告: ", or stands alone when there is no node.
std::string FormatHopLine(const HopLine& line);

// The text after "报告: " for an ICMP error that ends a trace (type and code as received);
// unreachable codes 0 to 15 each have their own.
std::string ErrorText(int type, int code);

// The ICMP error (type, code) whose meaning an ICMPv6 error has, so that an IPv6 trace
// reports with the texts of ErrorText: no route and reject route as "net unreachable",
// address unreachable and beyond scope as "host unreachable", administratively prohibited and
// a failed source policy as "communication administratively prohibited", port unreachable as
// it is, packet too big as "fragmentation needed", time exceeded and parameter problem as
// theirs. Any other ICMPv6 message gives a type ErrorText calls a general failure.
std::pair<int, int> Icmp6AsIcmp4(int type, int code);

// When a probe could not even be sent: "传输失败。错误代码 101。".
std::string SendFailureText(int error);

// "无法解析目标系统名称 NAME。", the name written as FormatNode writes it.
std::string UnresolvedLine(const std::string& name);

// The one line on stderr when neither ICMP socket opens: what the datagram socket needs
// (ping_group_range must cover `gid`, now `range`) and what the raw one needs (CAP_NET_RAW,
// given with setcap on the installed tracert: one command for each of `grantPaths`).
std::string NoRightsLine(unsigned gid, const std::string& range,
                         const std::vector<std::string>& grantPaths, int datagramError,
                         int rawError);

// The line on stderr when the system has no IPv6 at all (an ICMPv6 socket of neither kind
// exists: `error` is EAFNOSUPPORT), where NoRightsLine would send the user after rights.
std::string NoIpv6Line(int error);

// The line on stderr when the output cannot be written (`error` is its errno).
std::string WriteFailedLine(int error);
// The same for the time file of -u at `path`, which could not be opened or written.
std::string TimesFileFailedLine(const std::string& path, int error);

// Why -j was refused: a loose source route is an IPv4 option, and `what` ("目标 fd77::1")
// is IPv6.
std::string SourceRouteIpv4OnlyText(const std::string& what);

// The line on stderr when the system refuses the source route of -j (`error` is its errno):
// it takes CAP_NET_RAW, which a user of the datagram socket may lack (granted as in
// NoRightsLine).
std::string SourceRouteRefusedLine(const std::vector<std::string>& grantPaths, int error);

}  // namespace sondrel::tracert
