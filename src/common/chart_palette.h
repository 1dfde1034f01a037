#pragma once

#include <QtGlobal>
#include <array>

namespace sondrel {

// The line colours of the charts (0xRRGGBB), in the order lines take them: sixteen that stay
// apart from one another (at least 27 ΔE*ab between any two), so that no two targets of one
// chart look alike.
inline constexpr std::array<quint32, 16> ChartPalette{
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f,
    0xbcbd22, 0x17becf, 0xff00ff, 0x00008b, 0x000000, 0xffa07a, 0x637939, 0xff1493,
};

// The colour of the line at `index`, from the first again after the sixteenth.
constexpr quint32 ChartColour(qsizetype index) {
    return ChartPalette[size_t(index) % ChartPalette.size()];
}

}  // namespace sondrel
