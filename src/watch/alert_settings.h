#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace sondrel {

// What the window watches in a ping test, kept in a file of its own beside the window's
// settings: one rule set for every target, an optional set per list entry (by its title), the
// on-alert program, whether events become desktop notifications, and where the metrics are
// served.
struct AlertSettings {
    QStringList rules;                      // the default set
    QMap<QString, QStringList> entryRules;  // entry title -> its own set, never empty
    QString onAlert;                        // the program, empty for none
    bool notify = false;
    QString metrics;  // ADDRESS:PORT, empty for none

    // The rules of a target of the entry with this title: its own set, else the default.
    QStringList rulesFor(const QString& entryTitle) const;
    // Whether a ping test has anything to watch.
    bool any() const;
    // Every set read as rules and the metrics address; false with the first reason when one is
    // malformed, the entry named.
    bool validate(QString* error) const;

    // The file beside the settings file `settingsPath`; empty when the settings live in memory.
    static QString PathBeside(const QString& settingsPath);
    // Reads the file; a missing file is nothing to watch. False with the reason when it cannot
    // be read; `settings` is then nothing to watch.
    static bool Load(const QString& path, AlertSettings* settings, QString* error);
    // Replaces the file in one step, its folder made when missing.
    bool save(const QString& path, QString* error) const;

    bool operator==(const AlertSettings&) const = default;
};

}  // namespace sondrel
