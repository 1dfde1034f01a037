#include "console/command_history.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/shared_text_file.h"
#include "common/text_file.h"
#include "common/text_order.h"
#include "common/user_prompts.h"
#include "console/console_presets.h"

namespace sondrel {

namespace {

const QString Terminator = QStringLiteral(" ");
const QString DeleteTitle = QStringLiteral("删除历史记录");
constexpr qsizetype SortKeyLength = 30;

// The commands of the file's lines: each trimmed, up to the first empty one.
QStringList HistoryOf(const QStringList& fileLines) {
    TrimmedLineReader reader(fileLines);
    QStringList commands;
    for (QString line = ReadTrimmedLine(reader); !line.isEmpty(); line = ReadTrimmedLine(reader))
        commands << line;
    return commands;
}

}  // namespace

CommandHistory::CommandHistory(QString dataFolder, UserPrompts& prompts)
    : path_(QDir(dataFolder).filePath(HistoryFileName)), prompts_(prompts) {}

void CommandHistory::LoadCommandHistory() {
    lines_.clear();
    display_.clear();
    const SharedTextFile file(path_);
    QString error = file.edit([](const SharedTextFile::Content& now) {
        return now.exists ? std::nullopt : std::optional(DefaultHistory() << Terminator);
    });
    const SharedTextFile::Content content = file.read();
    loadError_ = content.exists ? content.error : error;
    if (!loadError_.isEmpty()) {
        prompts_.message(QStringLiteral("无法读取 ") + path_ + QStringLiteral("：") + loadError_,
                         MessageIcon::Exclamation);
        return;
    }
    lines_ = HistoryOf(content.lines);
    display_ = lines_;
}

bool CommandHistory::AddCommandToHistory(const QString& command) {
    const QString c = TrimSpaces(command);
    if (c.isEmpty() || display_.contains(c))
        return false;
    return change(
        [&c](QStringList commands) {
            if (!commands.contains(c))
                commands << c;
            return commands << Terminator;
        },
        QStringLiteral("   Dos Add"));
}

bool CommandHistory::DeleteSelectedHistory(const QStringList& selected) {
    if (selected.isEmpty()) {
        prompts_.message(QStringLiteral("请选择您想删除的历史记录。"), MessageIcon::Exclamation);
        return false;
    }
    if (!prompts_.askYesNo(QStringLiteral("确实要删除") + QString::number(selected.size()) +
                               QStringLiteral("入围项目吗？"),
                           MessageIcon::Information, DeleteTitle))
        return false;
    return change(
        [&selected](QStringList commands) {
            commands.removeIf([&selected](const QString& c) { return selected.contains(c); });
            return commands << Terminator;
        },
        QString());
}

bool CommandHistory::KeepLastHistory(int count) {
    if (!prompts_.askYesNo(QStringLiteral("确实要删除所有除最后") + QString::number(count) +
                               QStringLiteral("记录吗？"),
                           MessageIcon::Information, DeleteTitle))
        return false;
    return change(
        [count](const QStringList& commands) {
            return commands.mid(std::max<qsizetype>(0, commands.size() - count)) << Terminator;
        },
        QString());
}

// The emptied file stays, so the default history does not come back.
bool CommandHistory::ClearHistory() {
    if (!prompts_.askYesNo(QStringLiteral("是否确实要删除所有的历史记录吗？"),
                           MessageIcon::Information, DeleteTitle))
        return false;
    return change([](const QStringList&) { return QStringList(); }, QString());
}

// A reload shows file order but keeps the flag, so the first click after a change shows file
// order again.
void CommandHistory::ToggleHistoryOrder() {
    if (sorted_) {
        LoadCommandHistory();
        sorted_ = false;
        return;
    }
    SortByLeadingCharacters(display_, SortKeyLength);
    sorted_ = true;
}

// The change applies to the commands on disk now, under the file's lock, so that no other
// instance's edit is lost; the lists then show the file. Refused while the file could not be
// read: what is in memory then is not the file, and writing it would replace the file.
bool CommandHistory::change(const std::function<QStringList(QStringList)>& edit,
                            const QString& label) {
    if (!loadError_.isEmpty()) {
        prompts_.message(QStringLiteral("历史记录文件 ") + path_ + QStringLiteral(" 无法读取（") +
                             loadError_ + QStringLiteral("），刷新列表成功之前不能修改。") + label,
                         MessageIcon::Critical);
        return false;
    }
    const QString error = SharedTextFile(path_).edit(
        [&edit](const SharedTextFile::Content& now) { return edit(HistoryOf(now.lines)); });
    if (!error.isEmpty()) {
        prompts_.message(error + label, MessageIcon::Critical);
        return false;
    }
    LoadCommandHistory();
    return true;
}

}  // namespace sondrel
