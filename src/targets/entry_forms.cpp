/*
 * Implements the three entry forms that the editor shows. Each open() reads and clears its part of
 * the EntryExchange (edit mode, edited line, prefills and status message). The operator's add() or
 * test() then validates the boxes and sets a result, which the editor reads after the dialog.
 * add() yields a Data result carrying the entry text, while test() stores a manual target line in
 * ManualTargets and yields a Closed result flagged as a test. Errors go through refuse(), which
 * shows a critical message and moves the focus without setting a result. EntryForm holds the
 * shared title filtering, captions and octet-box key navigation.
 */
#include "targets/entry_forms.h"

#include <QLatin1Char>
#include <QStringList>

#include "common/printable_text.h"
#include "common/text_file.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

constexpr qsizetype OctetBoxLength = 3;
// Member text beginning with this is the sample text. memberBoxFocused clears it, and readMembers
// reports it as nothing entered.
const QString SampleStart = QStringLiteral("输入");
const QString NewGroupTitle = QStringLiteral("IP_Group_");
const QString NewRangeTitle = QStringLiteral("IP_范围_");

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The leading whole number of a box text; 0 when it does not begin with digits.
int OctetValue(const QString& text) {
    const QString digits = TrimSpaces(text);
    int value = 0;
    for (const QChar c : digits) {
        if (!IsAsciiDigit(c) || value > 99999)
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Relies on Start0 to Start3, and End0 to End3, being consecutive enum values.
FormControl StartBox(int box) {
    return FormControl(int(FormControl::Start0) + box);
}

FormControl EndBox(int box) {
    return FormControl(int(FormControl::End0) + box);
}

// The four dotted parts of an address into octet boxes; an IPv6 address leaves them empty.
void FillOctets(std::array<QString, 4>& boxes, const QString& address) {
    // Missing parts become empty boxes, and each part is cut to three characters. For example,
    // "10.1" fills the boxes as "10", "1", "" and "".
    const QStringList parts = IsIpv6Text(address) ? QStringList() : address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        boxes.at(i) = LimitOctetText(parts.value(i));
}

QString JoinOctets(const std::array<QString, 4>& boxes) {
    return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('.'));
}

EntryResult DataResult(const QString& text, const QString& title = {}) {
    return {EntryResult::Kind::Data, text, title, false};
}

// The Closed kind ends the editor's loop, and the true flag makes it emit runRequested.
EntryResult TestResult() {
    return {EntryResult::Kind::Closed, {}, {}, true};
}

}  // namespace

RgbColor StatusLineColor(const QString& text) {
    // Only text containing "存在", as in the editor's duplicate messages, is shown in red. Every
    // other status is shown in green.
    return text.contains(QStringLiteral("存在")) ? StatusRed : StatusGreen;
}

QString LimitOctetText(const QString& text) {
    return text.left(OctetBoxLength);
}

// --- common parts --------------------------------------------------------------------------

void EntryForm::setTitle(const QString& text) {
    // Each character passes the virtual acceptsTitleChar, and the single form also drops
    // parentheses. Control characters are replaced by '_'. For example, "a,b" becomes "ab".
    title_.clear();
    for (const QChar c : text) {
        if (acceptsTitleChar(c))
            title_ += IsControlCharacter(c.unicode()) ? QChar(QLatin1Char('_')) : c;
    }
}

// A comma would shift the fields of the stored line, a line break split it in two.
bool EntryForm::acceptsTitleChar(QChar c) const {
    return c != QLatin1Char(',') && c != QLatin1Char('\r') && c != QLatin1Char('\n');
}

QString EntryForm::addButtonCaption() const {
    return editMode_ ? QStringLiteral("保存") : QStringLiteral("添加 IP 列表");
}

void EntryForm::finishOpening(EntryExchange& exchange, const QString& newCaption,
                              const QString& editCaption) {
    caption_ = editMode_ ? editCaption : newCaption;
    // The result is reset so that an earlier showing's result cannot end this one. The status
    // message is taken once and then cleared, so it appears only on this showing.
    result_ = {};
    focus_ = FormControl::Title;
    status_ = exchange.statusMessage;
    exchange.statusMessage.clear();
}

void EntryForm::refuse(const QString& message, FormControl focusTo) {
    prompts_.message(message, MessageIcon::Critical, IpErrorTitle);
    focus_ = focusTo;
}

FormControl EntryForm::octetKey(QChar key, FormControl next) {
    // Digits and backspace keep the focus in the box. Any other key moves the focus to the next
    // control.
    return IsAsciiDigit(key) || key == QLatin1Char('\b') ? FormControl::None : next;
}

// --- single entry --------------------------------------------------------------------------

void SingleEntryForm::open(EntryExchange& exchange) {
    editMode_ = exchange.editMode;
    // Edit mode is consumed here, so the next showing is in add mode unless the editor sets it
    // again.
    exchange.editMode = false;
    if (editMode_) {
        const QStringList fields = exchange.editedEntry.mid(1).split(QLatin1Char(','));
        title_ = fields.value(0);
        const QString address = fields.value(1);
        // The octet boxes hold dotted addresses only; an IPv6 address goes to the host box.
        if (!IsIpv6Text(address) && ClassifyAddress(address).kind != AddressKind::HostName) {
            FillOctets(octets_, address);
            option_ = AddressOption::Ip;
        } else {
            host_ = address;
            option_ = AddressOption::Host;
        }
    }
    finishOpening(exchange, QStringLiteral("添加单个 IP"), QStringLiteral("编辑 IP 地址"));
}

bool SingleEntryForm::acceptsTitleChar(QChar c) const {
    return EntryForm::acceptsTitleChar(c) && c != QLatin1Char('(') && c != QLatin1Char(')');
}

FormControl SingleEntryForm::octetKeyPress(int box, QChar key) const {
    return octetKey(key, box < 3 ? StartBox(box + 1) : FormControl::AddButton);
}

QString SingleEntryForm::address() const {
    if (option_ == AddressOption::Host) {
        const QString typed = QString(host_)
                                  .remove(QLatin1Char(' '))
                                  .remove(QLatin1Char('\r'))
                                  .remove(QLatin1Char('\n'));
        // An IPv6 address is kept in its canonical text, as the octet boxes give a dotted one
        // without leading zeros.
        const QString canonical = IsIpv6Text(typed) ? NormalizeIpv6Address(typed) : QString();
        return canonical.isEmpty() ? typed : canonical;
    }
    QStringList values;
    for (const QString& box : octets_)
        values << QString::number(OctetValue(box));
    return values.join(QLatin1Char('.'));
}

// An empty host box is refused too: the entry would have nothing to probe.
bool SingleEntryForm::checkAddress(const QString& address, FormControl focusOnError) {
    if (!address.isEmpty() && ClassifyAddress(address).kind != AddressKind::InvalidAddress)
        return true;
    refuse(InvalidIpMessage, focusOnError);
    return false;
}

void SingleEntryForm::add() {
    const QString address = this->address();
    if (!checkAddress(address, FormControl::Title))
        return;
    const QString title = TrimSpaces(title_);
    setResult(DataResult((title.isEmpty() ? address : title) + QLatin1Char(',') + address));
}

void SingleEntryForm::test() {
    const QString address = this->address();
    if (!checkAddress(address, FormControl::HostBox))
        return;
    manual_.single = QString(address).remove(QLatin1Char(' '));
    setResult(TestResult());
}

// --- group ---------------------------------------------------------------------------------

void GroupEntryForm::open(EntryExchange& exchange) {
    editMode_ = exchange.editMode;
    exchange.editMode = false;
    manual_.group.clear();
    // A scan prefill takes precedence over the edited line and always gets the new-group title.
    if (!exchange.groupPrefill.isEmpty()) {
        members_ = exchange.groupPrefill;
        title_ = NewGroupTitle;
        memberColor_ = MemberTextBlue;
        exchange.groupPrefill.clear();
    } else if (editMode_ && !exchange.editedEntry.isEmpty()) {
        QStringList fields = exchange.editedEntry.mid(1).split(QLatin1Char(','));
        title_ = fields.takeFirst();
        members_ = fields.join(QStringLiteral("\r\n"));
        memberColor_ = MemberTextBlue;
        // Clearing the line means that a reopen after a refused title takes neither branch, so the
        // typed title and members are kept.
        exchange.editedEntry.clear();
    } else if (!editMode_) {
        title_ = NewGroupTitle;
    }
    finishOpening(exchange, QStringLiteral("添加一组 IP 地址"), QStringLiteral("编辑 IP 组"));
}

void GroupEntryForm::memberBoxFocused() {
    if (!members_.startsWith(SampleStart))
        return;
    members_.clear();
    memberColor_ = MemberTextBlue;
}

QString GroupEntryForm::readMembers(bool* nothing) {
    *nothing = members_.startsWith(SampleStart);
    if (*nothing)
        return {};
    // One comma per line break, whichever way the lines end.
    QString text = TrimSpaces(members_);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    text.replace(QLatin1Char('\r'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
    if (text.isEmpty()) {
        refuse(InvalidIpMessage, FormControl::MemberBox);
        return {};
    }
    // Only one trailing comma is dropped. "a,b," becomes "a,b", but "a,b,," still fails on an
    // empty item.
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (TrimSpaces(item).isEmpty()) {
            refuse(InvalidItemMessage({}), FormControl::MemberBox);
            return {};
        }
        // Only the first part that SplitTargetText yields is classified, and this is the same part
        // PickedMemberTarget returns.
        const AddressCheck check = ClassifyAddress(SplitTargetText(item).first);
        if (check.kind == AddressKind::InvalidAddress) {
            refuse(InvalidItemMessage(check.examined), FormControl::MemberBox);
            return {};
        }
    }
    return text;
}

void GroupEntryForm::add() {
    bool nothing = false;
    const QString members = readMembers(&nothing);
    // A Nothing result makes the editor show the dialog again without storing anything. An empty
    // member text has already been refused, so it sets no result.
    if (nothing)
        setResult({EntryResult::Kind::Nothing, {}, {}, false});
    else if (!members.isEmpty())
        setResult(DataResult(members, TrimSpaces(title_)));
}

void GroupEntryForm::test() {
    bool nothing = false;
    const QString members = readMembers(&nothing);
    if (nothing) {
        setResult({EntryResult::Kind::Nothing, {}, {}, false});
    } else if (!members.isEmpty()) {
        manual_.group = QStringLiteral("BManual,") + members;
        setResult(TestResult());
    }
}

// --- range ---------------------------------------------------------------------------------

void RangeEntryForm::open(EntryExchange& exchange) {
    editMode_ = exchange.editMode;
    exchange.editMode = false;
    manual_.range.clear();
    // Only a new range gets the default title. An edited range takes its title from its line.
    if (!editMode_)
        title_ = NewRangeTitle;
    // Prefills, such as those from ScanLocalSubnet, take precedence over the edited line and are
    // cleared once used.
    if (!exchange.rangePrefillStart.isEmpty() || !exchange.rangePrefillEnd.isEmpty()) {
        FillOctets(start_, exchange.rangePrefillStart);
        FillOctets(end_, exchange.rangePrefillEnd);
        exchange.rangePrefillStart.clear();
        exchange.rangePrefillEnd.clear();
    } else if (editMode_) {
        const QStringList fields = exchange.editedEntry.mid(1).split(QLatin1Char(','));
        title_ = fields.value(0);
        FillOctets(start_, fields.value(1));
        FillOctets(end_, fields.value(2));
    }
    finishOpening(exchange, QStringLiteral("添加一个范围内的 IP 地址"),
                  QStringLiteral("编辑 ip 地址范围"));
}

FormControl RangeEntryForm::startOctetKeyPress(int box, QChar key) const {
    // Leaving the last start box moves the focus to the first end box.
    return octetKey(key, box < 3 ? StartBox(box + 1) : FormControl::End0);
}

FormControl RangeEntryForm::endOctetKeyPress(int box, QChar key) const {
    return octetKey(key, box < 3 ? EndBox(box + 1) : FormControl::AddButton);
}

bool RangeEntryForm::readRange(QString* start, QString* end) {
    *start = NormalizeIpAddress(JoinOctets(start_));
    if (start->isEmpty()) {
        refuse(InvalidRangeStartMessage, FormControl::Start0);
        return false;
    }
    *end = NormalizeIpAddress(JoinOctets(end_));
    if (end->isEmpty()) {
        refuse(InvalidRangeEndMessage, FormControl::End0);
        return false;
    }
    return true;
}

void RangeEntryForm::add() {
    QString start, end;
    if (readRange(&start, &end))
        setResult(DataResult(start + QLatin1Char(',') + end, TrimSpaces(title_)));
}

void RangeEntryForm::test() {
    QString start, end;
    if (!readRange(&start, &end))
        return;
    manual_.range = QStringLiteral("CIP_Range_Manual,") + start + QLatin1Char(',') + end;
    setResult(TestResult());
}

}  // namespace sondrel
