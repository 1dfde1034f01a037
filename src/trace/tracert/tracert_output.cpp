/*
 * Builds every text tracert prints, each function turning its arguments into a fresh string with
 * no shared state. A hop line is put together by FormatHopLine from a TimeColumn for each
 * round-trip time and a node made by FormatNode, and an ICMP error becomes a report through
 * ErrorText. An ICMPv6 error is first mapped to an IPv4 type and code by Icmp6AsIcmp4. The stderr
 * lines take an errno and spell it with strerror; two of them list setcap commands through
 * SetcapCommands.
 */
#include "trace/tracert/tracert_output.h"

#include <cstdio>
#include <cstring>

#include "net/icmp_packet.h"
#include "net/name_text.h"

namespace sondrel::tracert {

std::string FormatNode(const std::string& name, const std::string& address) {
    // An empty name means no reverse name is shown, so the address stands alone without brackets.
    if (name.empty())
        return address;
    return net::EscapedName(name) + " [" + address + "]";
}

std::string HeaderLine(int maxHops, const std::string& name, const std::string& address) {
    return "通过最多 " + std::to_string(maxHops) + " 个跃点跟踪到 " + FormatNode(name, address) +
           " 的路由:";
}

std::string TimeColumn(std::optional<int> rttMs) {
    if (!rttMs)
        return "    *    ";
    // Zero and negative times land here as well, so a time below one millisecond is never printed
    // as "0 ms".
    if (*rttMs < 1)
        return "   <1 毫秒";
    char text[32];
    // The field is five wide, so 12 gives "   12 ms ", nine characters like the star column; a
    // time above 99999 widens it.
    std::snprintf(text, sizeof text, "%5d ms ", *rttMs);
    return text;
}

std::string FormatHopLine(const HopLine& line) {
    char hop[16];
    // The hop number is right-aligned in three places, so hop 7 starts the line with "  7 ".
    std::snprintf(hop, sizeof hop, "%3d ", line.hop);
    std::string text = hop;
    for (const auto& rtt : line.rttMs)
        text += TimeColumn(rtt);
    text += ' ';
    if (line.node.empty())
        return text + (line.report.empty() ? "请求超时。" : line.report);
    text += line.node;
    if (!line.report.empty())
        text += "  报告: " + line.report;
    return text;
}

std::string ErrorText(int type, int code) {
    static const char* const unreachable[] = {
        "无法访问目标网。",
        "无法访问目标主机。",
        "无法访问目标协议。",
        "无法访问目标端口。",
        "需要拆分数据包但设置了 DF。",
        "源路由失败。",
        "目标网络未知。",
        "目标主机未知。",
        "源主机已隔离。",
        "与目标网络的通信被管理性禁止。",
        "与目标主机的通信被管理性禁止。",
        "对此服务类型无法访问目标网。",
        "对此服务类型无法访问目标主机。",
        "通信被管理性禁止。",
        "违反主机优先级。",
        "优先级截止生效。",
    };
    switch (type) {
        case net::IcmpType::Unreachable:
            // The bounds check keeps codes outside 0 to 15 out of the table, for example the 255
            // from Icmp6AsIcmp4, which gets the generic unreachable text.
            if (code >= 0 && code < int(std::size(unreachable)))
                return unreachable[code];
            return "无法访问目标。";
        case net::IcmpType::TimeExceeded:
            // Code 1 is the reassembly case; every other code is read as expiry in transit.
            return code == 1 ? "重组时 TTL 过期。" : "传输时 TTL 过期。";
        case net::IcmpType::ParameterProblem:
            return "参数错误。";
        case net::IcmpType::SourceQuench:
            return "源抑制。";
        default:
            return "一般故障。";
    }
}

std::pair<int, int> Icmp6AsIcmp4(int type, int code) {
    constexpr int Unreachable = net::IcmpType::Unreachable;
    switch (type) {
        case net::Icmp6Type::Unreachable:
            switch (code) {
                case 0:  // no route to the destination
                case 6:  // reject route
                    return {Unreachable, 0};
                case 1:  // administratively prohibited
                case 5:  // the source address failed ingress or egress policy
                    return {Unreachable, 13};
                case 2:  // beyond the scope of the source address
                case 3:  // address unreachable
                    return {Unreachable, 1};
                case 4:
                    // ICMPv6 code 4 is port unreachable, the same meaning as ICMP code 3.
                    return {Unreachable, 3};
                default:
                    return {Unreachable, 255};
            }
        case net::Icmp6Type::PacketTooBig:
            return {Unreachable, 4};
        case net::Icmp6Type::TimeExceeded:
            return {net::IcmpType::TimeExceeded, code == 1 ? 1 : 0};
        case net::Icmp6Type::ParameterProblem:
            // The code is passed through unchanged; ErrorText gives parameter problems one text
            // whatever the code.
            return {net::IcmpType::ParameterProblem, code};
        default:
            // No ErrorText case matches -1, so these messages fall to its general failure text.
            return {-1, code};
    }
}

std::string SendFailureText(int error) {
    return "传输失败。错误代码 " + std::to_string(error) + "。";
}

std::string UnresolvedLine(const std::string& name) {
    return "无法解析目标系统名称 " + net::EscapedName(name) + "。";
}

namespace {

// "\"sudo setcap cap_net_raw+ep A\"，或 \"sudo setcap cap_net_raw+ep B\"": one command per file.
std::string SetcapCommands(const std::vector<std::string>& grantPaths) {
    std::string text;
    for (const std::string& path : grantPaths)
        text += (text.empty() ? "" : "，或 ") + ("\"sudo setcap cap_net_raw+ep " + path + "\"");
    return text;
}

}  // namespace

std::string NoRightsLine(unsigned gid, const std::string& range,
                         const std::vector<std::string>& grantPaths, int datagramError,
                         int rawError) {
    // The group id appears twice: as the group the range does not cover, and as both ends of the
    // suggested sysctl range.
    const std::string g = std::to_string(gid);
    return "tracert: 无法打开 ICMP 套接字。数据报套接字被拒绝（" +
           std::string(std::strerror(datagramError)) + "）：net.ipv4.ping_group_range（当前为 \"" +
           range + "\"）不包含组 " + g + "；原始套接字被拒绝（" + std::strerror(rawError) +
           "）：没有 CAP_NET_RAW 权限。授权方法：" + SetcapCommands(grantPaths) +
           "，或 \"sudo sysctl -w net.ipv4.ping_group_range='" + g + " " + g + "'\"。";
}

std::string NoIpv6Line(int error) {
    return "tracert: 无法打开 ICMPv6 套接字（" + std::string(std::strerror(error)) +
           "）：系统没有启用 IPv6，无法跟踪 IPv6 目标。";
}

std::string WriteFailedLine(int error) {
    return "无法写入输出（" + std::string(std::strerror(error)) + "），跟踪中止。";
}

std::string TimesFileFailedLine(const std::string& path, int error) {
    return "无法写入时间文件 " + net::EscapedName(path) + "（" + std::strerror(error) +
           "），跟踪中止。";
}

std::string SourceRouteIpv4OnlyText(const std::string& what) {
    return "选项 -j 的松散源路由只用于 IPv4，" + what + " 是 IPv6 地址";
}

std::string SourceRouteRefusedLine(const std::vector<std::string>& grantPaths, int error) {
    return "tracert: 系统拒绝了 -j 的松散源路由（IP_OPTIONS，" + std::string(std::strerror(error)) +
           "）：源路由需要 CAP_NET_RAW 权限。授权方法：" + SetcapCommands(grantPaths) + "。";
}

}  // namespace sondrel::tracert
