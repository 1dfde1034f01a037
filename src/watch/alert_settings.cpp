/*
 * Reads, checks and writes the alert settings as one JSON object with the keys rules, entries,
 * onAlert, notify and metrics. Load is lenient: it resets the settings first, then a missing key
 * or a value of the wrong type gives an empty list, an empty string or false, non-string items are
 * skipped, and entries left with no strings are not kept. validate parses every rule set and the
 * metrics address only to check them. save writes the same keys back through an atomic file write.
 */
#include "watch/alert_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/text_file.h"
#include "watch/alert_rules.h"
#include "watch/metrics.h"

namespace sondrel {

namespace {

const QString FileName = QStringLiteral("alerts.json");

QJsonArray ToArray(const QStringList& texts) {
    return QJsonArray::fromStringList(texts);
}

// A value that is not an array gives an empty list.
QStringList FromArray(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        if (item.isString())
            texts.append(item.toString());
    return texts;
}

}  // namespace

QStringList AlertSettings::rulesFor(const QString& entryTitle) const {
    // The entry's own list when its title is a key, otherwise the default set.
    return entryRules.value(entryTitle, rules);
}

bool AlertSettings::any() const {
    if (!rules.isEmpty() || !onAlert.isEmpty() || !metrics.isEmpty())
        return true;
    return !entryRules.isEmpty();
}

bool AlertSettings::validate(QString* error) const {
    QList<AlertRule> parsed;
    if (!ParseAlertRules(rules, &parsed, error))
        return false;
    // parsed is overwritten for each set; only success matters. The entry's title leads the
    // reason, as in "Home: alert rule ...".
    for (auto it = entryRules.cbegin(); it != entryRules.cend(); ++it) {
        QString reason;
        if (!ParseAlertRules(it.value(), &parsed, &reason)) {
            *error = it.key() + QStringLiteral(": ") + reason;
            return false;
        }
    }
    // An empty address means nothing is served, so it is not parsed.
    return metrics.isEmpty() || ParseMetricsListen(metrics, error);
}

QString AlertSettings::PathBeside(const QString& settingsPath) {
    if (settingsPath.isEmpty())
        return {};
    // For example "/x/settings.ini" gives "/x/alerts.json".
    return QFileInfo(settingsPath).dir().filePath(FileName);
}

bool AlertSettings::Load(const QString& path, AlertSettings* settings, QString* error) {
    *settings = {};
    // A missing file or an empty path leaves the settings empty and is not an error.
    if (path.isEmpty() || !QFile::exists(path))
        return true;
    QByteArray bytes;
    if (!ReadFileBytes(path, &bytes, error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Both unparsable bytes and a document whose top level is not an object are refused.
    if (!document.isObject()) {
        if (error != nullptr)
            *error = path + QStringLiteral(": ") + parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    settings->rules = FromArray(root.value(QLatin1String("rules")));
    const QJsonObject entries = root.value(QLatin1String("entries")).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (const QStringList own = FromArray(it.value()); !own.isEmpty())
            settings->entryRules.insert(it.key(), own);
    settings->onAlert = root.value(QLatin1String("onAlert")).toString();
    settings->notify = root.value(QLatin1String("notify")).toBool();
    settings->metrics = root.value(QLatin1String("metrics")).toString();
    return true;
}

bool AlertSettings::save(const QString& path, QString* error) const {
    QJsonObject entries;
    for (auto it = entryRules.cbegin(); it != entryRules.cend(); ++it)
        entries.insert(it.key(), ToArray(it.value()));
    const QJsonObject root{{QStringLiteral("rules"), ToArray(rules)},
                           {QStringLiteral("entries"), entries},
                           {QStringLiteral("onAlert"), onAlert},
                           {QStringLiteral("notify"), notify},
                           {QStringLiteral("metrics"), metrics}};
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error != nullptr)
            *error = QFileInfo(path).path() + QStringLiteral(": cannot make the folder");
        return false;
    }
    return WriteFileAtomically(path, QJsonDocument(root).toJson(), error);
}

}  // namespace sondrel
