#include "targets/target_expansion.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QLatin1Char>
#include <QLatin1StringView>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/printable_text.h"
#include "common/text_file.h"

namespace sondrel {

namespace {

using Octets = std::array<int, 4>;
using Ipv6Bytes = std::array<unsigned char, 16>;

// Probed texts longer than this move the detail column of the results view.
constexpr qsizetype LongAddressLength = 13;
constexpr qsizetype MaxLabelLength = 999;

void YieldToEventLoop() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void AppendTarget(ExpandedTargets& targets, const QString& ip, const QString& show,
                  const QString& title) {
    if (targets.count() >= MaxExpandedTargets) {
        targets.tooMany = true;
        return;
    }
    targets.targetIP.append(ip);
    targets.targetShow.append(PrintableText(show));
    targets.targetTitle.append(PrintableText(title));
    if (ip.size() > LongAddressLength)
        targets.longAddressFlag = true;
}

void NoteUnresolved(ExpandedTargets& targets, const QString& text) {
    ++targets.unresolvedCount;
    targets.unresolvedText += QLatin1StringView("\r\n       ") + PrintableText(text);
}

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool OnlyDigitsAndDots(const QString& text) {
    for (const QChar c : text) {
        if (!IsAsciiDigit(c) && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// A part whose numeric value is zero: only zeros, or nothing at all.
bool IsZeroPart(const QString& part) {
    for (const QChar c : part) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

QString FormatAddress(const Octets& o) {
    return QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}

// Four dot-separated parts, each digits (spaces around them allowed) that convert to a 16-bit
// integer in 0..255.
std::optional<Octets> ParseOctets(const QStringList& parts) {
    if (parts.size() != 4)
        return std::nullopt;
    Octets octets{};
    for (int i = 0; i < 4; ++i) {
        const QString digits = TrimSpaces(parts[i]);
        if (!std::all_of(digits.begin(), digits.end(), IsAsciiDigit))
            return std::nullopt;
        bool ok = false;
        const short value = digits.toShort(&ok);
        if (!ok || value < 0 || value > 255)
            return std::nullopt;
        octets[i] = value;
    }
    return octets;
}

// The values one octet position runs through: up by one, or down when `to` is smaller.
QList<int> OctetRun(int from, int to) {
    QList<int> run;
    const int step = to < from ? -1 : 1;
    for (int v = from;; v += step) {
        run.append(v);
        if (v == to)
            break;
    }
    return run;
}

// Printable ASCII only: the system parsers see the text byte for byte.
bool IsPrintableAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

QString Ipv6Text(const Ipv6Bytes& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, address.data(), text, sizeof text) == nullptr)
        return {};
    return QString::fromLatin1(text);
}

// The address of an IPv6 literal with an optional zone, as the system reads it.
std::optional<Ipv6Bytes> ParseIpv6WithZone(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;  // one answer, not one per socket type
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(bytes.constData(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    std::optional<Ipv6Bytes> address;
    if (list->ai_family == AF_INET6 && list->ai_addrlen >= sizeof(sockaddr_in6)) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(list->ai_addr);
        address.emplace();
        std::memcpy(address->data(), &in6->sin6_addr, address->size());
    }
    freeaddrinfo(list);
    return address;
}

// A range bound: an IPv6 literal without zone, spaces around it allowed.
std::optional<Ipv6Bytes> ParseIpv6Bound(const QString& text) {
    const QString t = TrimSpaces(text);
    if (!IsIpv6Text(t) || !IsPrintableAscii(t))
        return std::nullopt;
    Ipv6Bytes address{};
    if (inet_pton(AF_INET6, t.toLatin1().constData(), address.data()) != 1)
        return std::nullopt;
    return address;
}

// An IPv6 range: the common first 112 bits and the last 16 bits of each end.
struct Ipv6Range {
    Ipv6Bytes prefix{};
    int from = 0;
    int to = 0;
};

std::optional<Ipv6Range> ParseIpv6Range(const QString& start, const QString& end) {
    const std::optional<Ipv6Bytes> s = ParseIpv6Bound(start);
    const std::optional<Ipv6Bytes> e = ParseIpv6Bound(end);
    if (!s || !e || !std::equal(s->begin(), s->begin() + 14, e->begin()))
        return std::nullopt;
    return Ipv6Range{*s, ((*s)[14] << 8) | (*s)[15], ((*e)[14] << 8) | (*e)[15]};
}

std::optional<Octets> ParseDottedBound(const QString& text) {
    return ParseOctets(text.split(QLatin1Char('.')));
}

// A range that would take the list beyond MaxExpandedTargets is refused before any memory is
// set aside for it; else room is made for all of it at once.
bool MakeRoom(ExpandedTargets& targets, qint64 total) {
    if (total > MaxExpandedTargets - targets.count()) {
        targets.tooMany = true;
        return false;
    }
    const qsizetype wanted = targets.count() + qsizetype(total);
    targets.targetIP.reserve(wanted);
    targets.targetShow.reserve(wanted);
    targets.targetTitle.reserve(wanted);
    return true;
}

void ExpandIpv6Range(ExpandedTargets& targets, const QString& start, const QString& end) {
    const std::optional<Ipv6Range> range = ParseIpv6Range(start, end);
    if (!range || !MakeRoom(targets, std::abs(range->to - range->from) + 1))
        return;
    Ipv6Bytes address = range->prefix;
    const int step = range->to < range->from ? -1 : 1;
    for (int value = range->from, done = 1;; value += step, ++done) {
        address[14] = static_cast<unsigned char>(value >> 8);
        address[15] = static_cast<unsigned char>(value & 0xff);
        const QString text = Ipv6Text(address);
        AppendTarget(targets, text, text, QString());
        if (value == range->to)
            break;
        if (done % 256 == 0)
            YieldToEventLoop();  // as often as the dotted ranges below
    }
    YieldToEventLoop();
}

void ExpandIpv4Range(ExpandedTargets& targets, const QString& start, const QString& end) {
    const std::optional<Octets> s = ParseDottedBound(start);
    const std::optional<Octets> e = ParseDottedBound(end);
    if (!s || !e)
        return;
    // The size of the box comes first (at most 256^4, so the product fits).
    qint64 total = 1;
    for (int i = 0; i < 4; ++i)
        total *= std::abs((*e)[i] - (*s)[i]) + 1;
    if (!MakeRoom(targets, total))
        return;
    std::array<QList<int>, 4> runs;
    for (int i = 0; i < 4; ++i)
        runs[i] = OctetRun((*s)[i], (*e)[i]);
    for (const int o1 : runs[0]) {
        for (const int o2 : runs[1]) {
            for (const int o3 : runs[2]) {
                const QString prefix = QStringLiteral("%1.%2.%3.").arg(o1).arg(o2).arg(o3);
                for (const int o4 : runs[3]) {
                    const QString address = prefix + QString::number(o4);
                    AppendTarget(targets, address, address, QString());
                }
                // One yield per run of the last octet (at most 256 addresses) keeps the
                // window responsive without paying for an event pass per address.
                YieldToEventLoop();
            }
        }
    }
}

}  // namespace

void ExpandedTargets::clear() {
    targetIP.clear();
    targetShow.clear();
    targetTitle.clear();
    unresolvedCount = 0;
    unresolvedText.clear();
    refusedTexts.clear();
    longAddressFlag = false;
    tooMany = false;
}

QString TooManyTargetsText() {
    return QStringLiteral("选择的目标超过 ") + QString::number(MaxExpandedTargets) +
           QStringLiteral(" 个地址，请缩小范围。");
}

QString InvalidItemMessage(const QString& item) {
    return QStringLiteral(" IP 项无效'") + PrintableText(item) + QStringLiteral("'.   ");
}

QString UnresolvedNamesText(const ExpandedTargets& targets) {
    QStringList parts;
    for (const QString& refused : targets.refusedTexts)
        parts << InvalidItemMessage(refused);
    if (targets.unresolvedCount > 0) {
        QString list = targets.unresolvedText;
        if (targets.unresolvedCount > 9)
            list = list.left(20) + QStringLiteral("  ........");
        parts << QStringLiteral("找不到下面 IP 地址") + QString::number(targets.unresolvedCount) +
                     QStringLiteral(" 主机:\r\n") + list;
    }
    return parts.join(QStringLiteral("\r\n"));
}

bool IsIpv6Text(const QString& text) {
    return text.contains(QLatin1Char(':'));
}

QString NormalizeIpv6Address(const QString& text) {
    if (!IsIpv6Text(text) || !IsPrintableAscii(text))
        return {};
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QString zone = percent < 0 ? QString() : text.mid(percent + 1);
    if (percent >= 0 && (zone.isEmpty() || zone.size() > MaxZoneLength))
        return {};
    const std::optional<Ipv6Bytes> address = ParseIpv6WithZone(text);
    if (!address)
        return {};
    return percent < 0 ? Ipv6Text(*address) : Ipv6Text(*address) + QLatin1Char('%') + zone;
}

AddressCheck ClassifyAddress(const QString& text) {
    AddressCheck check;
    check.examined = QString(text).remove(QLatin1Char(' '));
    const QString& t = check.examined;
    if (HoldsControlCharacter(t)) {
        check.kind = AddressKind::InvalidAddress;
        return check;
    }
    if (IsIpv6Text(t)) {
        // The unspecified address "::" names no host, as 0.0.0.0 does not.
        const QString normalized = NormalizeIpv6Address(t);
        const bool unspecified = normalized.section(QLatin1Char('%'), 0, 0) == QLatin1String("::");
        if (normalized.isEmpty() || unspecified) {
            check.kind = AddressKind::InvalidAddress;
        } else {
            check.kind = AddressKind::Address;
            check.normalized = normalized;
        }
        return check;
    }
    if (t.count(QLatin1Char('.')) < 2 || !OnlyDigitsAndDots(t)) {
        check.kind = AddressKind::HostName;
        return check;
    }
    check.kind = AddressKind::InvalidAddress;
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return check;
    if (std::all_of(parts.begin(), parts.end(), IsZeroPart))
        return check;
    const std::optional<Octets> octets = ParseOctets(parts);
    if (!octets)
        return check;
    check.kind = AddressKind::Address;
    check.normalized = FormatAddress(*octets);
    return check;
}

QString NormalizeIpAddress(const QString& text) {
    const QString t = TrimSpaces(text);
    if (IsIpv6Text(t)) {
        const std::optional<Ipv6Bytes> address = ParseIpv6Bound(t);
        return address ? Ipv6Text(*address) : QString();
    }
    if (t.count(QLatin1Char('.')) != 3 || !OnlyDigitsAndDots(t))
        return {};
    const std::optional<Octets> octets = ParseOctets(t.split(QLatin1Char('.')));
    return octets ? FormatAddress(*octets) : QString();
}

bool IsAddressRange(const QString& start, const QString& end) {
    if (IsIpv6Text(start) || IsIpv6Text(end))
        return ParseIpv6Range(start, end).has_value();
    return ParseDottedBound(start) && ParseDottedBound(end);
}

std::pair<QString, QString> SplitTargetText(const QString& text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        const QString host = text.mid(comma + 1).section(QLatin1Char(','), 0, 0);
        return {host, text.left(comma)};
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        QString label = text.mid(paren + 1, MaxLabelLength);
        label.remove(QLatin1Char(')'));
        return {TrimSpaces(text.left(paren)), label};
    }
    return {text, QString()};
}

QString EntryTitle(const QString& entryLine) {
    return entryLine.mid(1).section(QLatin1Char(','), 0, 0);
}

QString AddTargetAddress(ExpandedTargets& targets, const QString& text, const ResolveFn& resolve) {
    const auto [host, label] = SplitTargetText(text);
    if (HoldsControlCharacter(host))
        return {};
    const AddressCheck check = ClassifyAddress(host);
    if (check.kind != AddressKind::HostName) {
        // A valid IPv6 address is probed and shown in its canonical text; everything else
        // numeric as typed.
        const bool canonical = check.kind == AddressKind::Address && IsIpv6Text(host);
        const QString probed = canonical ? check.normalized : host;
        AppendTarget(targets, probed, probed, label);
        return probed;
    }
    // A blank host is never handed to the resolver: it names no host at all.
    if (TrimSpaces(host).isEmpty() || !resolve)
        return {};
    const QString address = resolve(host);
    if (address.isEmpty())
        return {};
    AppendTarget(targets, address, host + QLatin1StringView(" / ") + address, label);
    return address;
}

void AddTargetText(ExpandedTargets& targets, const QString& text, const ResolveFn& resolve) {
    if (!AddTargetAddress(targets, text, resolve).isEmpty())
        return;
    if (HoldsControlCharacter(SplitTargetText(text).first))
        targets.refusedTexts << PrintableText(text);
    else
        NoteUnresolved(targets, text);
}

bool EntryHoldsControlTarget(const QString& entryLine) {
    const QStringList fields = entryLine.mid(1).split(QLatin1Char(','));
    if (entryLine.startsWith(QLatin1Char('A')))
        return HoldsControlCharacter(SplitTargetText(entryLine.mid(1)).first);
    if (entryLine.startsWith(QLatin1Char('B')))
        return std::any_of(fields.begin() + 1, fields.end(), [](const QString& member) {
            return HoldsControlCharacter(SplitTargetText(member).first);
        });
    if (entryLine.startsWith(QLatin1Char('C')))
        return HoldsControlCharacter(fields.value(1)) || HoldsControlCharacter(fields.value(2));
    return false;
}

void ExpandTargetEntry(ExpandedTargets& targets, const QString& entryLine,
                       const ResolveFn& resolve) {
    if (entryLine.isEmpty())
        return;
    const QChar kind = entryLine.at(0);
    const QString payload = TrimSpaces(entryLine.mid(1));
    if (kind == QLatin1Char('A')) {
        AddTargetText(targets, payload, resolve);
    } else if (kind == QLatin1Char('B')) {
        const QStringList fields = payload.split(QLatin1Char(','));
        for (qsizetype i = 1; i < fields.size(); ++i) {
            AddTargetText(targets, fields[i], resolve);
            YieldToEventLoop();
        }
    } else if (kind == QLatin1Char('C')) {
        const QStringList fields = payload.split(QLatin1Char(','));
        ExpandAddressRange(targets, fields.value(1), fields.value(2));
    }
}

void ExpandAddressRange(ExpandedTargets& targets, const QString& start, const QString& end) {
    if (IsIpv6Text(start) || IsIpv6Text(end))
        ExpandIpv6Range(targets, start, end);
    else
        ExpandIpv4Range(targets, start, end);
}

}  // namespace sondrel
