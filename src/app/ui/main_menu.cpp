/*
 * Builds the window's menu bar from fixed tables of object names, captions and shortcut keys, and
 * records every menu and action by object name so other code can find them through action() and
 * menu(). The constructor fills the bar by calling addFileMenus and then addListMenus. Each table
 * goes through addItems, which turns an entry with an empty name into a separator and enables an
 * item only when Available lists its name. Submenus are stored both as menus and, through their
 * menu action, as actions, so they can be enabled and found by name like any other item.
 */
#include "app/ui/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace sondrel {

namespace {

// The commands that work in this version; every other item is present but disabled.
bool Available(const QString& name) {
    // Built once, on the first call; names must match exactly, case included, so a misspelt name
    // in a table leaves that item disabled.
    static const QStringList available{
        QStringLiteral("mnuStart"),         QStringLiteral("mnuStop"),
        QStringLiteral("mnuTracert"),       QStringLiteral("mnuSelectPing"),
        QStringLiteral("mnuSelectTracert"), QStringLiteral("mnuBuildCmdLine"),
        QStringLiteral("mnuExit"),          QStringLiteral("mnuSetupDB"),
        QStringLiteral("mnuExport"),        QStringLiteral("mnuOpen"),
        QStringLiteral("mnuReport"),        QStringLiteral("mnuIpscanner"),
        QStringLiteral("mnuAddG2"),         QStringLiteral("mnuAddG2Active"),
        QStringLiteral("mnuAddG2Inactive"), QStringLiteral("mnuAddG2All"),
        QStringLiteral("mnuChartView"),     QStringLiteral("mnuChartWindow"),
        QStringLiteral("mnuAlertRules")};
    return available.contains(name);
}

}  // namespace

// One row of a menu table. The name is both the object name and the lookup key, the caption is
// read as UTF-8, and the key is read as a shortcut; the default empty key gives an empty key
// sequence, so the item has no shortcut.
struct MainMenu::Item {
    const char* name;  // empty: a separator
    const char* caption;
    const char* key = "";
};

// The menus are added left to right in call order, so the file menus come before the list, tool,
// view and help menus on the bar.
MainMenu::MainMenu(QMenuBar* bar) : QObject(bar) {
    addFileMenus(bar);
    addListMenus(bar);
}

// 文件, 操作 and 功能: the commands of the files and of the runs.
void MainMenu::addFileMenus(QMenuBar* bar) {
    addItems(addMenu(bar, QStringLiteral("mnuFile"), QStringLiteral("文件")),
             {{"mnuExpImp_1", "导出 IP 列表"},
              {"mnuExpImp_2", "导入 IP 列表"},
              {"", ""},
              {"mnuExpImp_4", "导出 DOS 命令历史记录"},
              {"mnuExpImp_5", "导入 DOS 命令历史记录"},
              {"", ""},
              {"mnuSetupDB", "设置数据库连接(&S)"},
              {"", ""},
              {"mnuBuildCmdLine", "生成命令行(&G)"},
              {"", ""},
              {"mnuWebsite", "转到我们的网站", "Ctrl+W"},
              {"", ""},
              {"mnuExit", "退出", "Ctrl+Q"}});
    addItems(addMenu(bar, QStringLiteral("mnuOperate"), QStringLiteral("操作")),
             {{"mnuStart", "侦测", "F5"},
              {"mnuTracert", "跟踪", "F11"},
              {"mnuIpscanner", "扫描 IP", "F12"},
              {"mnuStop", "停止", "F4"},
              {"", ""},
              {"mnuExport", "导出", "F6"},
              {"mnuOpen", "打开", "F7"},
              {"", ""},
              {"mnuCopy", "复制屏幕", "F9"},
              {"", ""},
              {"mnuReport", "打开摘要报告", "Ctrl+R"}});
    addItems(addMenu(bar, QStringLiteral("mnuFunction"), QStringLiteral("功能")),
             {{"mnuSelectPing", "侦测功能"}, {"", ""}, {"mnuSelectTracert", "路由追踪功能"}});
}

// IP, 工具 and 帮助: the target list, the console and the help.
void MainMenu::addListMenus(QMenuBar* bar) {
    // Kept in a variable because the first table, the 添加新 IP 组 submenu and the last two rows are
    // added to it in three separate calls, and they appear in that order.
    QMenu* ipList = addMenu(bar, QStringLiteral("mnuIPList"), QStringLiteral("&IP"));
    addItems(ipList, {{"mnuAddS", "添加单个 IP 或 URL"},
                      {"mnuAddG", "添加一组 IP 地址"},
                      {"munAddR", "添加一个范围内的 IP 地址"},
                      {"mnuEdit", "编辑选择项目"},
                      {"mnuDelete", "删除入围项目"},
                      {"", ""},
                      {"mnuScanLocalIP", "扫描本地子网，并保存 ip 地址"},
                      {"", ""}});
    // The scan page looks this submenu up by the name mnuAddG2 and pops it up under the scan
    // results, so this name must stay as it is.
    addItems(
        addSubmenu(ipList, QStringLiteral("mnuAddG2"), QStringLiteral("添加新 IP 组並扫描 IP")),
        {{"mnuAddG2Active", "将活动 IP 添加到新 IP 组"},
         {"mnuAddG2Inactive", "将非活动 IP 添加到新 IP 组"},
         {"mnuAddG2All", "添加新 IP 组的所有 IP"}});
    addItems(ipList, {{"", ""}, {"mnuReset", "重置所有选中的复选框"}});
    QMenu* utility = addMenu(bar, QStringLiteral("mnuUtility"), QStringLiteral("工具"));
    addItems(utility,
             {{"mnuDos", "DOS 命令", "F8"}, {"", ""}, {"mnuCloseAllDOS", "关闭所有打开 DOS 表单"}});
    // mnuDeleteDos is not in Available, so the action that opens this submenu is disabled and its
    // rows can't be reached, although they are still built.
    addItems(addSubmenu(utility, QStringLiteral("mnuDeleteDos"),
                        QStringLiteral("删除 DOS 运行历史记录")),
             {{"", ""},
              {"mnuDel_1", "DOS 命令列表中使用记事本编辑"},
              {"mnuDel_2", "刷新 DOS 命令列表"},
              {"", ""},
              {"mnuDel_4", "删除所选历史记录"},
              {"", ""},
              {"mnuDel_6", "删除所有除最后 10 条记录"},
              {"mnuDel_7", "删除所有除最后 20 条记录"},
              {"mnuDel_8", "删除所有除最后 30 条记录"},
              {"mnuDel_9", "删除所有除最后 50 条记录"},
              {"mnuDel_10", "删除所有除最后 100 条记录"},
              {"", ""},
              {"mnuDel_12", "删除所有的历史记录"}});
    // The alerts a ping test watches for, with their notifications and metrics.
    addItems(utility, {{"", ""}, {"mnuAlertRules", "告警规则 …"}});
    // 视图: the results pane as reply rows or as a chart, and the chart in a window of its own.
    addItems(addMenu(bar, QStringLiteral("mnuView"), QStringLiteral("视图")),
             {{"mnuChartView", "图表视图", "Ctrl+T"}, {"mnuChartWindow", "图表窗口"}});
    addItems(addMenu(bar, QStringLiteral("mnuHelp"), QStringLiteral("帮助")),
             {{"mnuHowto", "如何使用？", "F1"}});
}

// Gives null for a name that was never added; separators are never added under any name.
QAction* MainMenu::action(const QString& name) const {
    return actions_.value(name);
}

QMenu* MainMenu::menu(const QString& name) const {
    return menus_.value(name);
}

// Top-level menus are not checked against Available, so they always open, even when all their
// items are disabled. The name is set on the menu and on its menu action, so either one can be
// found by object name.
QMenu* MainMenu::addMenu(QMenuBar* bar, const QString& name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    menus_.insert(name, menu);
    return menu;
}

// Unlike a top-level menu, the action that opens a submenu is enabled through Available and also
// stored with the actions, so action(name) returns the entry that opens it.
QMenu* MainMenu::addSubmenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    menu->menuAction()->setEnabled(Available(name));
    menus_.insert(name, menu);
    actions_.insert(name, menu->menuAction());
    return menu;
}

void MainMenu::addItems(QMenu* menu, std::initializer_list<Item> items) {
    for (const Item& item : items) {
        const QString name = QString::fromLatin1(item.name);
        if (name.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // Captions are Chinese text and are read as UTF-8; names and keys are plain ASCII and are
        // read as Latin-1.
        QAction* action = menu->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(name);
        action->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
        action->setEnabled(Available(name));
        actions_.insert(name, action);
    }
}

}  // namespace sondrel
