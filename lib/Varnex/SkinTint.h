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
};

// Re-colours the bitmap in place; pixels of the key colour stay as they are and no other
// pixel becomes the key.
void ReplaceHue(CBitmapEx& bitmap, HueCache& cache, COLORREF key);

} // namespace varnex
