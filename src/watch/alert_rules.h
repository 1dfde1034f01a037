#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sondrel {

// The longest window a rule may look back over, in probes (down, loss) or replies (rtt).
inline constexpr qint32 MaxAlertWindow = 10000;

// One alert rule, as written on the command line:
//   down:N      raised when the last N probes of a target all failed, cleared when they all
//               succeeded;
//   loss:P%/N   raised when at least P % of its last N probes failed, cleared at or below P/2 %;
//   rtt:Tms/N   raised when the mean round trip of its last N replies is at least T ms, cleared
//               at or below 0.8 T.
struct AlertRule {
    enum class Kind { Down, Loss, Rtt };
    Kind kind = Kind::Down;
    qint32 window = 1;     // N
    double threshold = 0;  // P for loss, T for rtt
    QString text;          // the rule as written, which names it in events and metrics
};

// Reads one rule; nothing, with the reason in `error`, when it is malformed.
std::optional<AlertRule> ParseAlertRule(const QString& text, QString* error);
// Reads every rule, in order; false with the first rule's reason when one is malformed.
bool ParseAlertRules(const QStringList& texts, QList<AlertRule>* rules, QString* error);

}  // namespace sondrel
