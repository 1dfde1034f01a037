#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "common/user_prompts.h"
#include "db/db_setup.h"

class QAction;
class QCheckBox;
class QWidget;

namespace sondrel {

class DialogDBSetup;
class PingTest;

// Database logging in the main window: the logging box `CheckDB`, whose ticking opens the
// set-up dialog, the menu item `mnuSetupDB`, and the choice of where a run's replies go (the
// database while the box is ticked, else the result logs).
class DatabaseCommands : public QObject {
    Q_OBJECT
  public:
    struct Services {
        QCheckBox& checkDB;
        QAction& setupAction;
        PingTest& test;
        UserPrompts& prompts;
        QString dataFolder;           // ends in "/"
        DbSetup& setup;               // the program's set-up
        const bool& loadingSettings;  // raised while the stored box state is applied
        QWidget* window;
    };
    explicit DatabaseCommands(Services services, QObject* parent = nullptr);

    void CheckDB_Click(bool checked);
    void mnuSetupDB_Click();

    // The status line while a stop waits for the database to take the last rows.
    static inline const QString StopWaitText =
        QStringLiteral("正在等待数据库写入剩余的记录，请稍候 … …");
    // The status line while the connection of a run is lost and opened anew.
    static inline const QString ReconnectText = QStringLiteral("数据库连接中断，正在重新连接 …");

  private:
    DialogDBSetup* dialog();
    void showStopWait(bool waiting);
    // Puts `text` on the status line, or takes it off again, giving back what it replaced.
    void showStatus(const QString& text, bool shown);

    Services services_;
    QPointer<DialogDBSetup> dialog_;
    QString statusBeforeWait_;
};

}  // namespace sondrel
