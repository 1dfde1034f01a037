/*
 * Parses tracert's command line and builds its usage line and help text. The last argument is
 * always the target; only the arguments before it are read as -d, -h, -w, -u and -j with their
 * values. ParseArguments returns at the first problem with the error text set, or with help set
 * when any argument asks for help. isOption, parseNumber and splitHosts are its helpers.
 */
#include "trace/tracert/tracert_args.h"

#include <charconv>
#include <limits>

namespace sondrel::tracert {

namespace {

bool isOption(const std::string& argument) {
    // A lone "-" is not an option, so it can be taken as a target or a value.
    return argument.size() > 1 && argument[0] == '-';
}

// A whole decimal number from `low` to `high`, nothing else.
bool parseNumber(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no "+" or leading spaces, and at != end rejects trailing text such as
    // "30x"; "-h 0" fails the low bound, and any value above MaxTtl fails the high one.
    const auto [at, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || at != end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

void splitHosts(const std::string& text, std::vector<std::string>& hosts) {
    std::string host;
    for (const char c : text + ' ') {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!host.empty())
                hosts.push_back(host);
            host.clear();
        } else {
            host += c;
        }
    }
}

}  // namespace

ParsedArguments ParseArguments(std::span<const std::string> arguments) {
    ParsedArguments parsed;
    // Help is looked for in every position before anything else is checked, so "-h x --help" still
    // gives the help.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-?") {
            parsed.help = true;
            return parsed;
        }
    }
    Options& options = parsed.options;
    // fail stores the error and returns a copy of parsed, options read so far included.
    auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    if (arguments.empty())
        return fail("缺少目标名称");
    const std::size_t last = arguments.size() - 1;
    // A trailing option such as "tracert -d" is reported as a missing target, not as a bad option.
    if (isOption(arguments[last]))
        return fail("缺少目标名称");
    bool hostListGiven = false;
    for (std::size_t i = 0; i < last; ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-d") {
            options.resolveNames = false;
        } else if (argument == "-h" || argument == "-w") {
            const bool hops = argument == "-h";
            // i + 1 >= last means the value would be the target itself, so "tracert -h host" fails
            // here instead of reading "host" as the hop count.
            if (i + 1 >= last)
                return fail("选项 " + argument + " 缺少值");
            const std::string& value = arguments[++i];
            const bool ok =
                hops ? parseNumber(value, 1, MaxTtl, options.maxHops)
                     : parseNumber(value, 1, std::numeric_limits<int>::max(), options.timeoutMs);
            if (!ok) {
                return fail(hops ? "最大跃点数必须是 1 到 255 的整数: " + value
                                 : "超时值必须是大于 0 的整数（毫秒）: " + value);
            }
        } else if (argument == "-u") {
            // An empty argument after -u counts as a missing file name.
            if (i + 1 >= last || arguments[i + 1].empty())
                return fail("选项 -u 缺少文件名");
            // An empty name is never stored, so a non-empty timesFile means -u was already given.
            if (!options.timesFile.empty())
                return fail("选项 -u 只能给一次");
            options.timesFile = arguments[++i];
        } else if (argument == "-j") {
            if (hostListGiven)
                return fail("选项 -j 只能给一次");
            hostListGiven = true;
            // Arguments are taken until the next option or the target: "-j a b,c -d host" gives
            // hosts a, b and c and then reads -d.
            while (i + 1 < last && !isOption(arguments[i + 1]))
                splitHosts(arguments[++i], options.hostList);
            if (options.hostList.empty())
                return fail("选项 -j 缺少主机列表");
            // The count is checked only after every argument has been split, against
            // MaxSourceRouteHosts.
            if (options.hostList.size() > std::size_t(MaxSourceRouteHosts))
                return fail("主机列表最多 9 个主机");
        } else if (isOption(argument)) {
            return fail("未知选项 " + argument);
        } else {
            // Any non-option before the last argument is extra: "tracert a b" fails on "a".
            return fail("多余的参数 " + argument);
        }
    }
    // The target is set only when every earlier argument parsed.
    options.target = arguments[last];
    return parsed;
}

std::string UsageLine() {
    return "用法: tracert [-d] [-h 最大跃点数] [-j 主机列表] [-w 超时] [-u 时间文件] 目标名称";
}

std::string HelpText() {
    // The help describes the output lines and the times-file lines; ReadTimesLine expects that
    // same six-field HOP format, so a change to the format has to agree with both.
    return UsageLine() + R"(

跟踪到目标的路由: 依次发送 TTL 为 1、2、3 … 的 ICMP 回显请求，每个跃点三次。
IPv6 目标用 ICMPv6 回显请求，以跃点限制代替 TTL，输出格式相同。

选项:
    -d                 不将地址解析为主机名。
    -h 最大跃点数      搜索目标的最大跃点数，1 到 255，默认 30。
    -j 主机列表        沿主机列表的松散源路由（IP 选项 LSRR），最多 9 个主机；
                       主机以空格或逗号分隔，可以是一个或几个参数。
                       只用于 IPv4：目标或主机是 IPv6 地址时拒绝（退出状态 2）。
    -w 超时            等待每个回复的超时时间，毫秒，默认 4000。
    -u 时间文件        另把每个跃点的往返时间（微秒）和回复者的地址写入这个文件
                       （追加，没有时创建），格式见下面的“时间文件”；输出不变。
    目标名称           IPv4 地址、IPv6 地址（可带区域，如 fe80::1%eth0）或主机名，
                       必须是最后一个参数。主机名取它的第一个 IPv4 地址，没有
                       IPv4 地址时取第一个 IPv6 地址。含 ":" 的目标总是 IPv6 地址；
                       IPv4 映射地址（::ffff:a.b.c.d）按它的 IPv4 地址跟踪。

输出（UTF-8，行以 LF 结束，每行写完立即输出）:
    一个空行
    通过最多 N 个跃点跟踪到 名称 [地址] 的路由:    目标是主机名且没有 -d 时
    通过最多 N 个跃点跟踪到 地址 的路由:           目标是地址，或有 -d 时
    （IPv6 地址按 RFC 5952 书写，如 fd77:2::10，区域照输入保留）
    一个空行
    每个跃点一行，按跃点顺序:
        跃点号右对齐占 3 列，一个空格，三个时间列，一个空格，然后是节点。
        时间列（每次探测一列）:
            "    *    "     没有回复
            "   <1 毫秒"    不到 1 毫秒
            "%5d ms "       1 毫秒及以上，如 "   12 ms "
        节点:
            "名称 [地址]"，没有名称或有 -d 时只写地址（IPv6 地址占它需要的宽度）；
            三次探测都没有回复时写 "请求超时。"；
            收到 ICMP 错误时，节点后写两个空格、"报告: " 和错误文字。
    一个空行
    跟踪完成。

    例:
      1    <1 毫秒   <1 毫秒   <1 毫秒 router [10.0.0.1]
      2     3 ms     *        2 ms  10.0.1.1
      3     *        *        *     请求超时。
      4     1 ms     1 ms    <1 毫秒 10.0.2.1  报告: 无法访问目标网。
    IPv6 目标的例:
      2     1 ms    <1 毫秒    1 ms  core6 [fd77:32::2]
      3     *        *        *     请求超时。
      4     2 ms     1 ms     1 ms  fd77:32::2  报告: 无法访问目标主机。

    目标回复的跃点、报告错误的跃点或第 N 个跃点是最后一行。
    目标名称无法解析时只输出 "无法解析目标系统名称 名称。"。
    探测无法发送时，节点处写 "传输失败。错误代码 E。"（E 是系统的 errno）。

时间文件（-u，ASCII，行以 LF 结束）:
    每个跃点一行，按跃点顺序，总在这个跃点的输出行之前写出:
        HOP 跃点号 探测1 探测2 探测3 节点
    探测: "*" 没有（按时的）回复，否则 "微秒@地址"：往返时间（整微秒）和回复者的地址。
    节点: 输出行中节点的地址（不含名称），没有节点时 "*"。
    微秒数除以 1000 取整就是输出行的毫秒数；不到 1000 的输出 "<1 毫秒"。
    例（与上面的第一个例子同一次跟踪）:
      HOP 1 412@10.0.0.1 389@10.0.0.1 402@10.0.0.1 10.0.0.1
      HOP 2 3120@10.0.1.1 * 2984@10.0.1.1 10.0.1.1
      HOP 3 * * * *
      HOP 4 1503@10.0.2.1 1022@10.0.2.1 870@10.0.2.1 10.0.2.1
    几次跟踪写入同一个文件时，跃点号不大于前一行的行开始下一次跟踪。
    文件无法打开或写入时，跟踪中止，退出状态 3。

ICMP 错误文字:
    目标不可达（类型 3）代码 0   无法访问目标网。
                           1   无法访问目标主机。
                           2   无法访问目标协议。
                           3   无法访问目标端口。
                           4   需要拆分数据包但设置了 DF。
                           5   源路由失败。
                           6   目标网络未知。
                           7   目标主机未知。
                           8   源主机已隔离。
                           9   与目标网络的通信被管理性禁止。
                          10   与目标主机的通信被管理性禁止。
                          11   对此服务类型无法访问目标网。
                          12   对此服务类型无法访问目标主机。
                          13   通信被管理性禁止。
                          14   违反主机优先级。
                          15   优先级截止生效。
                        其他   无法访问目标。
    重组超时（类型 11 代码 1）       重组时 TTL 过期。
    参数问题（类型 12）              参数错误。
    源抑制（类型 4）                 源抑制。

ICMPv6 错误按含义用同样的文字:
    目标不可达（类型 1）代码 0 无路由、6 拒绝路由         无法访问目标网。
                           2 超出源地址范围、3 地址不可达 无法访问目标主机。
                           1 管理性禁止、5 源地址策略     通信被管理性禁止。
                           4 端口不可达                   无法访问目标端口。
                        其他                              无法访问目标。
    数据包太大（类型 2）             需要拆分数据包但设置了 DF。
    超时（类型 3）代码 0             跃点行（同 IPv4 的传输时 TTL 过期）
                  代码 1             重组时 TTL 过期。
    参数问题（类型 4）               参数错误。

权限: 使用 ICMP 数据报套接字（net.ipv4.ping_group_range 须包含用户的组，它也管 ICMPv6），
否则使用原始套接字（root 或 CAP_NET_RAW）。内核的默认值 "1 0" 不包含任何组，每个新的
网络命名空间都从它开始（查看: sysctl net.ipv4.ping_group_range）。授权方法，首先:
    sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"（写入 /etc/sysctl.d/ 以长期保留）
其次，只给安装的 tracert 原始套接字权限（Debian 软件包在安装时已授予）；软件包的位置，
或 make install 的位置:
    sudo setcap cap_net_raw+ep /usr/libexec/sondrel/tracert
    sudo setcap cap_net_raw+ep /usr/local/libexec/sondrel/tracert
tracert 只在它是 libexec/sondrel/ 中只有 root 能修改的安装副本时才接受这项权限，打开套接字后
立即全部放弃，再解析名称、写出结果；其他带权限的副本拒绝运行。-j 总是需要这项权限（或 root）。

退出状态: 0 跟踪完成；1 无法解析名称；2 选项错误（包括 IPv6 目标的 -j）、没有发送 ICMP 的
权限、带权限的副本不是安装的副本或（IPv6 目标）系统没有 IPv6；
3 无法写入输出或时间文件（如磁盘已满），跟踪在写入失败处中止。
)";
}

}  // namespace sondrel::tracert
