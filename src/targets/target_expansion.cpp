/*
 * Expands the entry lines of the target list into one flat list of targets, checking and
 * normalising addresses as it goes. ExpandTargetEntry picks the path by the line's kind letter.
 * Single entries and group members go through AddTargetText and AddTargetAddress, which split off
 * the label, classify the host, resolve host names through the given resolver and append. Ranges
 * go through ExpandAddressRange to either an IPv4 octet box or an IPv6 run over the last 16 bits,
 * reserving room first. Every append passes AppendTarget, which keeps the MaxExpandedTargets bound
 * and the long-address flag. Long loops let the Qt event loop run between batches.
 */
#include "targets/target_expansion.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QCoreApplication>
#include <QLatin1Char>
#include <QLatin1StringView>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/printable_text.h"
#include "common/text_file.h"

namespace sondrel {

namespace {

using Octets = std::array<int, 4>;
using Ipv6Bytes = std::array<unsigned char, 16>;

// Probed texts longer than this move the detail column of the results view.
constexpr qsizetype LongAddressLength = 13;
// The most characters SplitTargetText takes after "(" as a label.
constexpr qsizetype MaxLabelLength = 999;

// processEvents needs an application object, so the yield is skipped when none exists.
void YieldToEventLoop() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void AppendTarget(ExpandedTargets& targets, const QString& ip, const QString& show,
                  const QString& title, const net::Address& address) {
    if (targets.count() >= MaxExpandedTargets) {
        targets.tooMany = true;
        return;
    }
    targets.items.append({ip, PrintableText(show), PrintableText(title), address});
    if (ip.size() > LongAddressLength)
        targets.longAddressFlag = true;
}

// `text` is a pointer to member that picks which of the three strings to collect.
QStringList TextsOf(const QList<ExpandedTarget>& items, QString ExpandedTarget::*text) {
    QStringList texts;
    texts.reserve(items.size());
    for (const ExpandedTarget& target : items)
        texts << target.*text;
    return texts;
}

// What ProbeAddress gives for a text, no address when it gives nothing.
net::Address ProbedAddress(const QString& text) {
    // Leading and trailing white space is dropped before probing, and a text that names nothing
    // gives a default net::Address.
    return ProbeAddress(text.trimmed()).value_or(net::Address());
}

void NoteUnresolved(ExpandedTargets& targets, const QString& text) {
    // Each name gets its own line with a seven-space indent, which UnresolvedNamesText later shows
    // or cuts.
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

quint32 Ipv4Number(const Octets& o) {
    return quint32(o[0]) << 24 | quint32(o[1]) << 16 | quint32(o[2]) << 8 | quint32(o[3]);
}

// The address InetAddr reads from the dotted text of `o`: none for 255.255.255.255.
net::Address InetAddress(const Octets& o) {
    // INADDR_NONE is all ones, so the comparison holds in either byte order.
    const quint32 number = Ipv4Number(o);
    return number == INADDR_NONE ? net::Address() : net::Address::Ipv4(number);
}

// Four dot-separated parts, each digits (spaces around them allowed) that convert to a 16-bit
// integer in 0..255.
std::optional<Octets> ParseOctets(const QStringList& parts) {
    // Leading zeros are taken, so " 010 " gives 10. An empty part fails toShort, and a sign fails
    // the digit test.
    if (parts.size() != 4)
        return std::nullopt;
    Octets octets{};
    for (int i = 0; i < 4; ++i) {
        // Only spaces are trimmed, so a tab inside a part fails the digit test.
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
    // For example, OctetRun(5, 3) gives 5, 4, 3, and equal bounds give a single value.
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
    // Space, DEL and every non-ASCII character are refused, so the later toLatin1 conversions lose
    // nothing.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

QString Ipv6Text(const Ipv6Bytes& address) {
    char text[INET6_ADDRSTRLEN] = {};
    // A failing inet_ntop gives an empty text rather than a partial one.
    if (inet_ntop(AF_INET6, address.data(), text, sizeof text) == nullptr)
        return {};
    return QString::fromLatin1(text);
}

Ipv6Bytes BytesOf(const in6_addr& address) {
    Ipv6Bytes bytes{};
    std::copy(std::begin(address.s6_addr), std::end(address.s6_addr), bytes.begin());
    return bytes;
}

in6_addr In6Of(const Ipv6Bytes& bytes) {
    in6_addr address{};
    std::copy(bytes.begin(), bytes.end(), std::begin(address.s6_addr));
    return address;
}

// An IPv6 literal with an optional zone as the system reads it, and its canonical text with
// the zone as typed.
struct Ipv6Literal {
    net::Address address;
    QString text;
};

std::optional<Ipv6Literal> ReadIpv6Literal(const QString& text) {
    if (!IsIpv6Text(text) || !IsPrintableAscii(text))
        return std::nullopt;
    // A "%" must be followed by a zone of 1 to MaxZoneLength characters; "fe80::1%" is refused.
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QString zone = percent < 0 ? QString() : text.mid(percent + 1);
    if (percent >= 0 && (zone.isEmpty() || zone.size() > MaxZoneLength))
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const std::optional<net::Address> address =
        net::Address::Parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!address)
        return std::nullopt;
    // The canonical text is rebuilt from the parsed bytes and the zone is added back as typed. For
    // example, "FE80::0001%eth0" becomes "fe80::1%eth0".
    const QString canonical = Ipv6Text(BytesOf(address->ipv6()));
    return Ipv6Literal{*address, percent < 0 ? canonical : canonical + QLatin1Char('%') + zone};
}

// A range bound: an IPv6 literal without zone, spaces around it allowed.
std::optional<Ipv6Bytes> ParseIpv6Bound(const QString& text) {
    // inet_pton refuses any "%", so a range bound can never carry a zone.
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
    // The first 14 bytes (112 bits) of both bounds must match.
    if (!s || !e || !std::equal(s->begin(), s->begin() + 14, e->begin()))
        return std::nullopt;
    // For example, 2001:db8::10 to 2001:db8::1f gives from 16 and to 31 over the common prefix.
    return Ipv6Range{*s, ((*s)[14] << 8) | (*s)[15], ((*e)[14] << 8) | (*e)[15]};
}

std::optional<Octets> ParseDottedBound(const QString& text) {
    return ParseOctets(text.split(QLatin1Char('.')));
}

// A range that would take the list beyond MaxExpandedTargets is refused before any memory is
// set aside for it; else room is made for all of it at once.
bool MakeRoom(ExpandedTargets& targets, qint64 total) {
    // Written as a subtraction from the bound, so the sum cannot overflow. Refusing here means
    // nothing is appended and no memory is reserved.
    if (total > MaxExpandedTargets - targets.count()) {
        targets.tooMany = true;
        return false;
    }
    const qsizetype wanted = targets.count() + qsizetype(total);
    targets.items.reserve(wanted);
    return true;
}

void ExpandIpv6Range(ExpandedTargets& targets, const QString& start, const QString& end) {
    const std::optional<Ipv6Range> range = ParseIpv6Range(start, end);
    // The count covers both bounds: 16 down to 1 gives 16 addresses.
    if (!range || !MakeRoom(targets, std::abs(range->to - range->from) + 1))
        return;
    Ipv6Bytes address = range->prefix;
    const int step = range->to < range->from ? -1 : 1;
    // `done` counts the addresses appended so far, and the loop stops after writing `to`, so it
    // also ends when the run goes downwards.
    for (int value = range->from, done = 1;; value += step, ++done) {
        address[14] = static_cast<unsigned char>(value >> 8);
        address[15] = static_cast<unsigned char>(value & 0xff);
        const QString text = Ipv6Text(address);
        // unmapped() turns an IPv4-mapped address into the IPv4 address it names.
        AppendTarget(targets, text, text, QString(), net::Address::Ipv6(In6Of(address)).unmapped());
        if (value == range->to)
            break;
        if (done % 256 == 0)
            YieldToEventLoop();  // as often as the dotted ranges below
    }
    // This final yield covers runs shorter than 256 addresses and the remainder after the last
    // batch.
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
    // The last octet varies fastest, so the addresses come in ascending order when every octet
    // runs up.
    for (const int o1 : runs[0]) {
        for (const int o2 : runs[1]) {
            for (const int o3 : runs[2]) {
                const QString prefix = QStringLiteral("%1.%2.%3.").arg(o1).arg(o2).arg(o3);
                for (const int o4 : runs[3]) {
                    const QString address = prefix + QString::number(o4);
                    // The probed text needs no normalising here because it is built from parsed
                    // numbers; InetAddress gives no address for 255.255.255.255.
                    AppendTarget(targets, address, address, QString(),
                                 InetAddress({o1, o2, o3, o4}));
                }
                // One yield per run of the last octet (at most 256 addresses) keeps the
                // window responsive without paying for an event pass per address.
                YieldToEventLoop();
            }
        }
    }
}

}  // namespace

ExpandedTarget ExpandedTarget::FromTexts(const QString& ip, const QString& show,
                                         const QString& title) {
    // The address is read from the trimmed `ip`, not from `show`.
    return {ip, show, title, ProbedAddress(ip)};
}

QStringList ExpandedTargets::targetIP() const {
    return TextsOf(items, &ExpandedTarget::ip);
}

QStringList ExpandedTargets::targetShow() const {
    return TextsOf(items, &ExpandedTarget::show);
}

QStringList ExpandedTargets::targetTitle() const {
    return TextsOf(items, &ExpandedTarget::title);
}

void ExpandedTargets::clear() {
    // Resets every field, counters and flags included, so the list can be reused for the next run.
    items.clear();
    unresolvedCount = 0;
    unresolvedText.clear();
    refusedTexts.clear();
    longAddressFlag = false;
    tooMany = false;
}

QString TooManyTargetsText() {
    // The bound is printed from MaxExpandedTargets, so the text follows any change to it.
    return QStringLiteral("选择的目标超过 ") + QString::number(MaxExpandedTargets) +
           QStringLiteral(" 个地址，请缩小范围。");
}

QString InvalidItemMessage(const QString& item) {
    return QStringLiteral(" IP 项无效'") + PrintableText(item) + QStringLiteral("'.   ");
}

// Refused texts come first, then the unresolved block; the parts are joined with CR LF.
QString UnresolvedNamesText(const ExpandedTargets& targets) {
    QStringList parts;
    for (const QString& refused : targets.refusedTexts)
        parts << InvalidItemMessage(refused);
    if (targets.unresolvedCount > 0) {
        QString list = targets.unresolvedText;
        // Each name starts with nine characters of CR LF and indent, so the 20-character cut keeps
        // only about the first 11 characters of the first name.
        if (targets.unresolvedCount > 9)
            list = list.left(20) + QStringLiteral("  ........");
        parts << QStringLiteral("找不到下面 IP 地址") + QString::number(targets.unresolvedCount) +
                     QStringLiteral(" 主机:\r\n") + list;
    }
    return parts.join(QStringLiteral("\r\n"));
}

bool IsIpv6Text(const QString& text) {
    // A colon alone decides it, so "host:80" counts as IPv6 text and is later refused as an
    // address.
    return text.contains(QLatin1Char(':'));
}

std::optional<quint32> InetAddr(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // inet_addr reads a C string, so an embedded NUL would end the text early; such texts are
    // refused.
    if (text.size() != bytes.size() || bytes.contains('\0'))
        return std::nullopt;
    const in_addr_t address = inet_addr(bytes.constData());
    if (address == INADDR_NONE)
        return std::nullopt;
    // inet_addr returns network byte order, and the value is handed back in host order.
    return ntohl(address);
}

std::optional<net::Address> ProbeAddress(const QString& text) {
    if (!IsIpv6Text(text)) {
        // A text without a colon goes through inet_addr, so short forms such as "10.1" also name
        // an address here.
        const std::optional<quint32> ipv4 = InetAddr(text);
        if (!ipv4)
            return std::nullopt;
        return net::Address::Ipv4(*ipv4);
    }
    const QByteArray bytes = text.toUtf8();
    const std::optional<net::Address> address =
        net::Address::Parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!address)
        return std::nullopt;
    // An IPv4-mapped IPv6 literal comes back as the IPv4 address it names.
    return address->unmapped();
}

QString NormalizeIpv6Address(const QString& text) {
    const std::optional<Ipv6Literal> literal = ReadIpv6Literal(text);
    return literal ? literal->text : QString();
}

AddressCheck ClassifyAddress(const QString& text) {
    AddressCheck check;
    // Every space is removed before any check, and the stripped text stays in `examined` for
    // messages.
    check.examined = QString(text).remove(QLatin1Char(' '));
    const QString& t = check.examined;
    if (HoldsControlCharacter(t)) {
        check.kind = AddressKind::InvalidAddress;
        return check;
    }
    if (IsIpv6Text(t)) {
        // The unspecified address "::" names no host, as 0.0.0.0 does not.
        const std::optional<Ipv6Literal> literal = ReadIpv6Literal(t);
        const bool unspecified =
            literal && literal->text.section(QLatin1Char('%'), 0, 0) == QLatin1String("::");
        if (!literal || unspecified) {
            check.kind = AddressKind::InvalidAddress;
        } else {
            check.kind = AddressKind::Address;
            check.normalized = literal->text;
            check.address = literal->address;
        }
        return check;
    }
    // Fewer than two dots, or any character other than a digit or dot, makes the text a host name.
    // For example, "10.1" and "example.com" are host names, while "1.2.3" is an invalid address.
    if (t.count(QLatin1Char('.')) < 2 || !OnlyDigitsAndDots(t)) {
        check.kind = AddressKind::HostName;
        return check;
    }
    // From here on the text looks numeric, so every early return reports an invalid address.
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
    check.address = net::Address::Ipv4(Ipv4Number(*octets));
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
    // If either bound holds a colon, both must be IPv6 and share their first 112 bits.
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
    // Nothing is appended here; AddTargetText then records the text as refused.
    if (HoldsControlCharacter(host))
        return {};
    const AddressCheck check = ClassifyAddress(host);
    if (check.kind != AddressKind::HostName) {
        // A valid IPv6 address is probed and shown in its canonical text; everything else
        // numeric as typed, and the address read from it as typed.
        if (check.kind == AddressKind::Address && IsIpv6Text(host)) {
            AppendTarget(targets, check.normalized, check.normalized, label,
                         check.address.unmapped());
            return check.normalized;
        }
        // Invalid numeric texts are still appended as typed; their address may be empty.
        AppendTarget(targets, host, host, label, ProbedAddress(host));
        return host;
    }
    // A blank host is never handed to the resolver: it names no host at all.
    if (TrimSpaces(host).isEmpty() || !resolve)
        return {};
    // A resolver result is taken as given and probed through ProbedAddress.
    const QString address = resolve(host);
    if (address.isEmpty())
        return {};
    AppendTarget(targets, address, host + QLatin1StringView(" / ") + address, label,
                 ProbedAddress(address));
    return address;
}

void AddTargetText(ExpandedTargets& targets, const QString& text, const ResolveFn& resolve) {
    if (!AddTargetAddress(targets, text, resolve).isEmpty())
        return;
    // The split is repeated here to tell a refused text from an unresolved name.
    if (HoldsControlCharacter(SplitTargetText(text).first))
        targets.refusedTexts << PrintableText(text);
    else
        NoteUnresolved(targets, text);
}

bool EntryHoldsControlTarget(const QString& entryLine) {
    // `fields` starts after the kind letter, so a group's title is field 0 and a range's bounds
    // are fields 1 and 2. value() gives empty text when a field is missing.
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
    // An empty line has no kind letter to read, so it appends nothing.
    if (entryLine.isEmpty())
        return;
    const QChar kind = entryLine.at(0);
    const QString payload = TrimSpaces(entryLine.mid(1));
    if (kind == QLatin1Char('A')) {
        AddTargetText(targets, payload, resolve);
    } else if (kind == QLatin1Char('B')) {
        const QStringList fields = payload.split(QLatin1Char(','));
        // Field 0 is the group title, so members start at 1, with one event-loop yield per member.
        for (qsizetype i = 1; i < fields.size(); ++i) {
            AddTargetText(targets, fields[i], resolve);
            YieldToEventLoop();
        }
    } else if (kind == QLatin1Char('C')) {
        const QStringList fields = payload.split(QLatin1Char(','));
        // Missing bounds become empty texts, which fail to parse, so the range expands to nothing.
        ExpandAddressRange(targets, fields.value(1), fields.value(2));
    }
}

void ExpandAddressRange(ExpandedTargets& targets, const QString& start, const QString& end) {
    // If either bound holds a colon, the pair is treated as IPv6, so a mixed pair gives no
    // targets.
    if (IsIpv6Text(start) || IsIpv6Text(end))
        ExpandIpv6Range(targets, start, end);
    else
        ExpandIpv4Range(targets, start, end);
}

}  // namespace sondrel
