#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "net/address.h"

namespace sondrel {

// One target of a run: its texts and the address its probed text names, read once here.
struct ExpandedTarget {
    QString ip;     // the text that is probed, as the reply lines and the logs show it
    QString show;   // the text shown for the target
    QString title;  // entry title, member label, or empty for range addresses
    // The address `ip` names (ProbeAddress); no address for a numeric text that names none,
    // which is still probed as typed and answered as an invalid address.
    net::Address address;

    // A target whose address is read from its probed text.
    static ExpandedTarget FromTexts(const QString& ip, const QString& show, const QString& title);
};

// The flat target list of one run.
struct ExpandedTargets {
    QList<ExpandedTarget> items;  // in list order
    int unresolvedCount = 0;
    QString unresolvedText;        // CR LF + 7 spaces + text, per unresolved name
    QStringList refusedTexts;      // target texts refused for a control character, as shown
    bool longAddressFlag = false;  // some probed text is longer than 13 characters
    bool tooMany = false;          // targets beyond MaxExpandedTargets were refused

    int count() const { return int(items.size()); }
    // One text of every target, in list order.
    QStringList targetIP() const;
    QStringList targetShow() const;
    QStringList targetTitle() const;
    void clear();
};

// The address conversion of `inet_addr`: dotted text, short forms such as "10.1" included.
// Returns nothing for texts it refuses and for 255.255.255.255 (the all-ones "none" value).
std::optional<quint32> InetAddr(const QString& text);

// The address a probed target text names: a dotted text as InetAddr reads it, or an IPv6
// literal with an optional zone (an IPv4-mapped one as the IPv4 address it names, which only
// ICMP reaches). Nothing for any other text.
std::optional<net::Address> ProbeAddress(const QString& text);

// The most targets one run may have; a request that would expand to more is refused whole
// before anything is allocated for it. The target table reload uses the same bound.
inline constexpr qsizetype MaxExpandedTargets = qsizetype(1) << 20;

// The message for a request beyond MaxExpandedTargets.
QString TooManyTargetsText();

// " IP 项无效'" + the item + "'.   ", the item's control characters shown as "_".
QString InvalidItemMessage(const QString& item);

// The message of a start about the targets it could not take: the invalid item message of each
// text refused for a control character, then the host names it could not resolve (the list cut
// to its first 20 characters beyond nine names); empty when every target was taken.
QString UnresolvedNamesText(const ExpandedTargets& targets);

// Resolves a host name to an address text; an empty result means it did not resolve.
using ResolveFn = std::function<QString(const QString& host)>;

enum class AddressKind { Address, InvalidAddress, HostName };

struct AddressCheck {
    AddressKind kind = AddressKind::HostName;
    QString normalized;    // the address without leading zeros, for kind Address
    net::Address address;  // the address `normalized` names, for kind Address
    QString examined;      // the text examined, every space removed (for error messages)
};

// The longest address text: an IPv6 address (45) with "%" and a zone of 15 characters.
inline constexpr qsizetype MaxAddressTextLength = 61;
inline constexpr qsizetype MaxZoneLength = 15;

// A text with a colon is an IPv6 address or an invalid one, never a host name.
bool IsIpv6Text(const QString& text);

// The canonical text of an IPv6 literal (lower case, the longest zero run as "::") followed by
// "%" and the zone as typed when it has one; empty when the system refuses it as a numeric
// IPv6 address (a zone must name an interface, or be a number).
QString NormalizeIpv6Address(const QString& text);

// Tells an address (dotted IPv4, or IPv6 with an optional zone) apart from an invalid numeric
// address and a host name. IPv6 addresses come back in their canonical text. A text holding a
// control character (IsControlCharacter) is an invalid address, whatever else it holds: no
// such text is probed, looked up or shown as a target.
AddressCheck ClassifyAddress(const QString& text);

// Strict address check of range bounds: the normalised address, or empty. Accepts 0.0.0.0;
// an IPv6 bound comes back canonical and may have no zone.
QString NormalizeIpAddress(const QString& text);

// Whether the two bounds make a range: both IPv4, or both IPv6 and equal but for the last 16
// bits. Other pairs expand to nothing.
bool IsAddressRange(const QString& start, const QString& end);

// Host part and label of a target text ("title,host" or "host (label)").
std::pair<QString, QString> SplitTargetText(const QString& text);

// The title of an entry line: the first field after the kind letter.
QString EntryTitle(const QString& entryLine);

// Appends one target; returns the probed address, or empty (nothing appended) when a host name
// does not resolve or the host text holds a control character. Numeric texts are probed as
// typed, valid or not. The label becomes the title with its control characters as "_".
QString AddTargetAddress(ExpandedTargets& targets, const QString& text, const ResolveFn& resolve);

// AddTargetAddress, and a text that appends nothing is noted: in `refusedTexts` when its host
// holds a control character, else as an unresolved name (CR LF + 7 spaces + the text).
void AddTargetText(ExpandedTargets& targets, const QString& text, const ResolveFn& resolve);

// Whether an entry line holds a control character where it names a target: the address of a
// single entry, the host part of a group member, the bounds of a range. The list skips such a
// line as unreadable.
bool EntryHoldsControlTarget(const QString& entryLine);

// Appends the targets of one entry line ("A" single, "B" group, "C" range) and records the
// names that did not resolve. Malformed lines append what they can and never fail.
void ExpandTargetEntry(ExpandedTargets& targets, const QString& entryLine,
                       const ResolveFn& resolve);

// Appends every address of the box spanned octet by octet from start to end; each octet runs
// up or down on its own. IPv6 bounds that differ only in the last 16 bits run from start to
// end, up or down. Other bounds give no targets. A range that would take the list beyond
// MaxExpandedTargets appends nothing and sets `tooMany`.
void ExpandAddressRange(ExpandedTargets& targets, const QString& start, const QString& end);

}  // namespace sondrel
