#pragma once

#include <QtGlobal>
#include <array>

namespace sondrel {

// The line colours of the charts (0xRRGGBB), in the order lines take them: sixteen that stay
// apart from one another (at least 27 ΔE*ab between any two), so that no two targets of one
// chart look alike, each at least 3:1 against the white ground of a light chart.
inline constexpr std::array<quint32, 16> ChartPalette{
    0x1f77b4, 0xf06900, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xd269a5, 0x7f7f7f,
    0x969600, 0x0096a5, 0xff00ff, 0x00008b, 0x000000, 0xd2784b, 0x637939, 0xff1493,
};

// The same sixteen for the dark ground of a dark chart: the colours too dark to read there are
// lighter (white for black, slate blue for navy), the grey keeps away from the grid's. As far
// apart and at least 3:1 against the lightest part of that ground.
inline constexpr std::array<quint32, 16> ChartDarkPalette{
    0x2d87c3, 0xff7f0e, 0x2ca02c, 0xf03c3c, 0x9678c3, 0xa57869, 0xe377c2, 0x5a8778,
    0xbcbd22, 0x17becf, 0xff00ff, 0x7b68ee, 0xf0f0f0, 0xffa07a, 0x69873c, 0xff1493,
};

// The colour of the line at `index`, from the first again after the sixteenth.
constexpr quint32 ChartColour(qsizetype index, bool dark = false) {
    const auto& palette = dark ? ChartDarkPalette : ChartPalette;
    return palette[size_t(index) % palette.size()];
}

}  // namespace sondrel
