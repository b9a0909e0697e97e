// Inside the skin library: re-colouring to the base colour's hue. A colour keeps its
// lightness and saturation and takes the base hue (on the 0 to 240 HLS scale), so greys stay
// grey and the calm parts of a skin stay calm.
#pragma once

#include "BitmapEx.h"

#include <unordered_map>

namespace varnex {

class HueCache {
public:
    explicit HueCache(BYTE hue) : m_hue(hue) {}
    COLORREF Apply(COLORREF colour);

private:
    BYTE m_hue;
    std::unordered_map<COLORREF, COLORREF> m_done;
    // Skin pictures are runs of one colour: the last answer saves most look-ups.
    bool m_hasLast = false;
    COLORREF m_lastIn = 0;
    COLORREF m_lastOut = 0;
};

// `target` becomes a re-coloured copy of `source` (nothing changes without a source);
// pixels of the key colour stay as they are and no other pixel becomes the key. `dc` is a
// memory DC the pixels are read through, one for a whole pass over a theme's pictures.
void TintedCopy(const CBitmapEx& source, CBitmapEx& target, HueCache& cache, COLORREF key, HDC dc);

} // namespace varnex
