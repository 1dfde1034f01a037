#pragma once

#include <QString>

namespace sondrel {

// The texts the charts share: axis titles, the word before a target's loss in a legend
// ("loop1 127.0.0.1  丢失 12.5%") and the round-trip labels.
inline const QString ChartTimeAxisTitle = QStringLiteral("时间");
inline const QString ChartRttAxisTitle = QStringLiteral("往返时间 (毫秒)");
inline const QString ChartLossAxisTitle = QStringLiteral("丢失率 (%)");
inline const QString ChartLostSeriesName = QStringLiteral("丢失");

// The label format of a round-trip axis reaching `top` ms: three decimals below one millisecond
// ("0.034"), fewer as the times grow, none from 100 ms.
inline const char* RttLabelFormat(double top) {
    if (top < 1)
        return "%.3f";
    if (top < 10)
        return "%.2f";
    return top < 100 ? "%.1f" : "%.0f";
}

}  // namespace sondrel
