#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>

namespace sondrel {

// The fourteen remembered values, in the order they are written and read.
enum class Setting {
    Interval,       // Default_Interval: text of the interval box
    Buffer,         // Default_Buffer: text of the size box
    TimeOut,        // Default_TimeOut
    Number,         // Default_Number: number of tests
    Path,           // Default_Path: folder of the last file dialog, ending in "/"
    IPtoName,       // Default_IPtoName: "0" or "1"
    HopNumber,      // Default_Hop_Number
    HostList,       // Default_Host_List
    TimeOut2,       // Default_TimeOut2
    CmdType,        // Default_CmdType: "侦测" or "跟踪"
    TraceFileName,  // Default_TraceFileName
    IPQty,          // Default_IPQty
    RepeatIP,       // Default_RepeatIP
    IfDB,           // Default_IfDB: "0" or "1"
};
constexpr int SettingCount = 14;

QString SettingName(Setting setting);

// Values kept beside the fourteen, each under a key of its own; a file holds such a key only
// once it was given a value.
inline const QString ChartViewKey = QStringLiteral("Chart_View");  // "1": the live chart shown
// The chart window's size and place (QWidget::saveGeometry in base64).
inline const QString ChartWindowGeometryKey = QStringLiteral("Chart_Window_Geometry");

// The settings as texts, empty meaning absent, kept in a key/value file
// ($XDG_CONFIG_HOME/Sondrel/Sondrel.conf, else ~/.config/...), one key per setting name.
// An empty path keeps them in memory only.
class Settings {
  public:
    static QString DefaultPath();
    explicit Settings(QString path = DefaultPath());

    // Reads all fourteen; a missing value reads as empty, NUL characters are removed.
    void ReadSettings();
    // Writes all fourteen in one pass; returns an empty text or the error.
    QString WriteSettings();

    QString value(Setting setting) const { return values_[size_t(setting)]; }
    void setValue(Setting setting, const QString& text) { values_[size_t(setting)] = text; }
    QString path() const { return path_; }
    // A value beside the fourteen (ChartViewKey, ChartWindowGeometryKey); empty when absent.
    QString extraValue(const QString& key) const { return extras_.value(key); }
    void setExtraValue(const QString& key, const QString& text) { extras_.insert(key, text); }

  private:
    QString path_;
    std::array<QString, SettingCount> values_;
    QMap<QString, QString> extras_;
};

}  // namespace sondrel
