/*
 * Turns the command-line text of an alert rule into an AlertRule. One regular expression fixes the
 * shape. The checks that follow need the unit to match the kind, the window to be in range and the
 * threshold to fit the kind, and refused builds the message for each failure. ParseAlertRules is
 * all or nothing: the output list is written only when every text parses.
 */
#include "watch/alert_rules.h"

#include <QRegularExpression>

namespace sondrel {

namespace {

const char* const Forms = "give down:N, loss:P%/N or rtt:Tms/N";

std::optional<AlertRule> refused(const QString& text, const QString& reason, QString* error) {
    if (error)
        *error = QStringLiteral("alert rule \"%1\": %2").arg(text, reason);
    return std::nullopt;
}

// N: a whole number of probes within the window's limit.
bool readWindow(const QString& digits, qint32* window) {
    // For example "0" and "20000" convert but fall outside 1..MaxAlertWindow, and a number too
    // long for qint64 fails to convert; the value is written to window before these checks.
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    *window = qint32(n);
    return ok && n >= 1 && n <= MaxAlertWindow;
}

}  // namespace

std::optional<AlertRule> ParseAlertRule(const QString& text, QString* error) {
    // Group 1 is the kind, 2 the threshold, 3 its unit and 4 the window. The threshold and unit
    // are optional together, so "down:3" matches with groups 2 and 3 empty.
    static const QRegularExpression form(
        QStringLiteral("^(down|loss|rtt):(?:(\\d+(?:\\.\\d+)?)(%|ms)/)?(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return refused(text, QLatin1String(Forms), error);
    AlertRule rule;
    rule.text = text;
    const QString kind = match.captured(1);
    rule.kind = kind == QLatin1String("down")   ? AlertRule::Kind::Down
                : kind == QLatin1String("loss") ? AlertRule::Kind::Loss
                                                : AlertRule::Kind::Rtt;
    const QString unit = match.captured(3);
    const QString wanted = rule.kind == AlertRule::Kind::Down   ? QString()
                           : rule.kind == AlertRule::Kind::Loss ? QStringLiteral("%")
                                                                : QStringLiteral("ms");
    // For example "down:5%/3" brings "%" where nothing is wanted, and "loss:3" brings no unit
    // where "%" is wanted: both are refused.
    if (unit != wanted)
        return refused(text, QLatin1String(Forms), error);
    if (!readWindow(match.captured(4), &rule.window))
        return refused(text,
                       QStringLiteral("N must be a whole number from 1 to %1").arg(MaxAlertWindow),
                       error);
    // For down, group 2 is empty and the threshold becomes 0, which no check below reads.
    rule.threshold = match.captured(2).toDouble();
    if (rule.kind == AlertRule::Kind::Loss && (rule.threshold <= 0 || rule.threshold > 100))
        return refused(text, QStringLiteral("P must be above 0 and at most 100"), error);
    if (rule.kind == AlertRule::Kind::Rtt && rule.threshold <= 0)
        return refused(text, QStringLiteral("T must be above 0 ms"), error);
    return rule;
}

// On failure `rules` is left as it was, and `error` holds the reason of the first bad text.
bool ParseAlertRules(const QStringList& texts, QList<AlertRule>* rules, QString* error) {
    QList<AlertRule> read;
    for (const QString& text : texts) {
        const std::optional<AlertRule> rule = ParseAlertRule(text, error);
        if (!rule)
            return false;
        read << *rule;
    }
    *rules = read;
    return true;
}

}  // namespace sondrel
