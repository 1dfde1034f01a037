/*
 * Keeps the target entries read from the list file in the data folder, and builds view items,
 * default entries and migrated files from them. Fill_IP_List_2 creates the file when it is missing
 * (by migration, else from network defaults), loads and sorts its lines into entries_, and emits
 * listChanged. Edits go through EditList, which rewrites the file under SharedTextFile and then
 * reloads, so entries_ changes only by a load. A failed read is kept in loadError_, and every edit
 * is refused until a later load succeeds.
 */
#include "targets/target_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1Char>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/printable_text.h"
#include "common/shared_text_file.h"
#include "common/text_file.h"
#include "common/text_order.h"
#include "targets/local_network.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

constexpr qsizetype SortKeyLength = 30;
// One space that reads back trimmed as an empty line, and an empty line ends the list for load,
// MigrateOldListFile and EditList.
const QString Terminator = QStringLiteral(" ");
// Keeps the position well clear of the title; TraceItemPosition stops at the first space of this
// gap, so digits that end a title are never taken.
const QString TraceItemGap = QString(50, QLatin1Char(' '));

QString SingleLine(const QString& address) {
    return QLatin1Char('A') + address + QLatin1Char(',') + address;
}

bool IsKind(const QString& line, char kind) {
    return line.startsWith(QLatin1Char(kind));
}

// Why an existing file could not be read, in the system's words; the look never blocks on a
// FIFO or a device.
QString ReadFailure(const QString& path) {
    // Tried in order: not a regular file, then too large, then an open failure with the system's
    // errno text; a file that opens yet failed to read gets the plain "Read error".
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("Not a regular file");
    if (info.size() > MaxTextFileSize)
        return TooLargeText(info.size());
    QFile file;
    if (!OpenRegularFile(file, path))
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("Read error");
}

}  // namespace

TargetList::TargetList(QString dataFolder, LocalNetworkSource& network, UserPrompts& prompts,
                       QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)), network_(network), prompts_(prompts) {}

QString TargetList::filePath() const {
    return QDir(dataFolder_).filePath(TargetListFileName);
}

void TargetList::Fill_IP_List_2() {
    // Cleared first, so a failed create or read leaves an empty list, and listChanged still makes
    // the views show it; a successful load also lifts the edit block.
    entries_.clear();
    loadError_.clear();
    if (ensureFileExists())
        load();
    emit listChanged();
}

bool TargetList::ensureFileExists() {
    if (QFile::exists(filePath()))
        return true;
    MigrateOldListFile(dataFolder_);
    if (QFile::exists(filePath()))
        return true;
    QString error;
    // On failure the reason becomes loadError_, which blocks edits, and no load is attempted.
    if (!WriteTextFileAtomically(filePath(), DefaultEntries(network_) << Terminator, &error)) {
        loadError_ = error;
        prompts_.message(error + FillListContext, MessageIcon::Exclamation);
        return false;
    }
    return true;
}

void TargetList::load() {
    bool ok = false;
    TrimmedLineReader reader(ReadTextLines(filePath(), &ok));
    // entries_ stays empty here, so EditList refuses to write over a file whose lines were never
    // seen.
    if (!ok) {
        loadError_ = ReadFailure(filePath());
        prompts_.message(loadError_ + FillListContext, MessageIcon::Exclamation);
        return;
    }
    // Stops at the first line that trims to empty, so the terminator and everything after it are
    // left out.
    for (QString line = ReadTrimmedLine(reader); !line.isEmpty(); line = ReadTrimmedLine(reader)) {
        // A line whose target holds a control character is unreadable: skipped, as "=" lines
        // are, and the file is left as it is. Titles and labels show theirs as "_".
        if (!line.startsWith(QLatin1Char('=')) && !EntryHoldsControlTarget(line))
            entries_.append(PrintableText(line));
    }
    // Sorted after reading, so every position handed out (indexOf, traceItems) indexes the sorted
    // list, not the file order.
    SortIPEntries(entries_);
}

bool TargetList::RewriteList(const QStringList& lines, QString* error) {
    return EditList(
        [&lines](const QStringList&) {
            QStringList written;
            // Each line is a copy, so removing CR and LF leaves the caller's list untouched; the
            // on-disk lines passed in are ignored.
            for (QString line : lines)
                written.append(
                    PrintableText(line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))));
            return written;
        },
        error);
}

bool TargetList::EditList(const std::function<QStringList(const QStringList&)>& change,
                          QString* error) {
    QString reason;
    if (!loadError_.isEmpty()) {
        reason = QStringLiteral("目标列表文件 ") + filePath() + QStringLiteral(" 无法读取（") +
                 loadError_ + QStringLiteral("），重新读取成功之前不能修改。");
    } else {
        reason = SharedTextFile(filePath()).edit([&change](const SharedTextFile::Content& now) {
            // The lines before the terminator, as the load reads them; "=" lines and lines the
            // load skips stay as they are.
            QStringList onDisk;
            TrimmedLineReader reader(now.lines);
            for (QString line = ReadTrimmedLine(reader); !line.isEmpty();
                 line = ReadTrimmedLine(reader))
                onDisk.append(line);
            QStringList written;
            for (QString line : change(onDisk)) {
                // Line breaks are removed before trimming, so "a\r\nb" becomes "ab"; lines that
                // trim to nothing are dropped because an empty line would end the list early.
                line = TrimSpaces(line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
                if (!line.isEmpty())
                    written.append(line);
            }
            return std::optional(written << Terminator);
        });
    }
    if (!reason.isEmpty()) {
        if (error != nullptr)
            *error = reason;
        return false;
    }
    // Only a successful edit reloads; on failure entries_ and the views keep what they showed.
    Fill_IP_List_2();
    return true;
}

QStringList TargetList::titles() const {
    QStringList items;
    for (const QString& line : entries_)
        items.append(EntryTitle(line));
    return items;
}

QStringList TargetList::traceItems() const {
    QStringList items;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        // "C" entries are skipped but still counted by i, so the number appended is the position
        // in IPEntries, not the row in this list.
        if (!IsKind(entries_[i], 'C'))
            items.append(EntryTitle(entries_[i]) + TraceItemGap + QString::number(i));
    }
    return items;
}

QStringList TargetList::pickItems() const {
    QStringList items;
    for (const QString& line : entries_) {
        if (IsKind(line, 'A'))
            items.append(SplitTargetText(line.mid(1)).first);
    }
    return items << PickListSeparator << PickListAddItem;
}

void SortIPEntries(QStringList& entries) {
    SortByLeadingCharacters(entries, SortKeyLength);
}

bool MigrateOldListFile(const QString& dataFolder) {
    const QDir folder(dataFolder);
    bool ok = false;
    TrimmedLineReader reader(ReadTextLines(folder.filePath(OldTargetListFileName), &ok));
    if (!ok)
        return false;
    QStringList lines;
    for (QString line = ReadTrimmedLine(reader); !line.isEmpty(); line = ReadTrimmedLine(reader))
        lines.append(IsKind(line, 'A') ? line + QLatin1Char(',') + line.mid(1) : line);
    lines.append(Terminator);
    return WriteTextFileAtomically(folder.filePath(TargetListFileName), lines, nullptr);
}

QStringList DefaultEntries(LocalNetworkSource& network) {
    const QString local = network.localAddress();
    QString first = network.gatewayAddress();
    if (first.isEmpty())
        first = local;
    QStringList lines;
    if (!first.isEmpty())
        lines.append(SingleLine(first));
    for (const QString& server : network.dnsServers()) {
        if (!server.isEmpty() && server != first)
            lines.append(SingleLine(server));
    }
    lines << SingleLine(DefaultPublicHost1) << SingleLine(DefaultPublicHost2);
    // Built from the local address even when it is empty.
    return lines + SubnetEntries(local);
}

int TraceItemPosition(const QString& item) {
    qsizetype start = item.size();
    // Walks back over ASCII digits only; e.g. "Router" + 50 spaces + "12" stops at the last space
    // and yields 12.
    while (start > 0 && item.at(start - 1).isDigit() && item.at(start - 1).unicode() < 128)
        --start;
    bool ok = false;
    const int position = item.mid(start).toInt(&ok);
    // No trailing digits, or a number too large for int, makes toInt fail, giving -1.
    return ok ? position : -1;
}

PickedAddress InsertPickedAddress(const QString& commandText, const QString& item) {
    using Action = PickedAddress::Action;
    if (item == PickListSeparator)
        return {Action::HidePickList, {}};
    if (item == PickListAddItem)
        return {Action::OpenAddDialog, {}};
    const QString cmd = TrimSpaces(commandText);
    const qsizetype dot = cmd.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {Action::SetCommand, commandText + QLatin1Char(' ') + item};
    qsizetype right = cmd.indexOf(QLatin1Char(' '), dot);
    if (right < 0)
        right = cmd.size();
    // With no space before the dot, lastIndexOf gives -1 and the start becomes 0.
    const qsizetype left = std::max<qsizetype>(0, cmd.lastIndexOf(QLatin1Char(' '), dot));
    const QString token = TrimSpaces(cmd.mid(left, right - left));
    return {Action::SetCommand, QString(cmd).replace(token, item)};
}

}  // namespace sondrel
