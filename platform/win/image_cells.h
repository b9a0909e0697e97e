// Cutting a picture into cells: a strip of frames side by side, or a grid of rows and
// columns, with a gap of separator pixels between neighbours. Skins and resources give the
// counts and gaps, so the arithmetic is done in 64 bits and every coordinate is clamped to
// the int range instead of wrapping.
#pragma once

#include "win/types.h"

#include <algorithm>
#include <climits>

namespace vl {

inline int ClampToInt(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The extent of one of `count` cells laid over `extent` pixels with `gap` pixels between
// neighbours; 0 for a count below 1. Not clamped: the cell rectangles are.
inline long long CellExtent(long long extent, long long count, long long gap)
{
    return count < 1 ? 0 : (extent - (count - 1) * gap) / count;
}

// The cell in `row` and `column` of cells `width` x `height` separated by `across` and
// `down` pixels.
inline RECT CellRect(long long width, long long height, long long across, long long down, long long row,
    long long column)
{
    const long long left = column * width + column * across;
    const long long top = row * height + row * down;
    return RECT {ClampToInt(left), ClampToInt(top), ClampToInt(left + width), ClampToInt(top + height)};
}

// Frame `index` of a strip of `count` frames across a picture `width` x `height`, with `gap`
// pixels between frames.
inline RECT StripCell(int width, int height, int count, int gap, int index)
{
    return CellRect(CellExtent(width, count, gap), height, gap, 0, 0, index);
}

} // namespace vl
