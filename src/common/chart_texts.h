#pragma once

#include <QString>

namespace sondrel {

// The texts the charts share: axis titles and the mark of lost probes.
inline const QString ChartTimeAxisTitle = QStringLiteral("时间");
inline const QString ChartRttAxisTitle = QStringLiteral("往返时间 (毫秒)");
inline const QString ChartLossAxisTitle = QStringLiteral("丢失率 (%)");
inline const QString ChartLostSeriesName = QStringLiteral("丢失");

}  // namespace sondrel
