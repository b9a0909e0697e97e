// RGB <-> hue, lightness, saturation on the 0 to 240 scale the system's colour choosers
// use. An achromatic colour (grey) has saturation 0 and hue 160.
#pragma once

#include "win/types.h"

struct tagHLS {
    WORD hue = 0;
    WORD lightness = 0;
    WORD saturation = 0;
};

class CColor {
public:
    static constexpr int kHlsMax = 240;

    static void Rgb2Hls(COLORREF color, WORD& hue, WORD& lightness, WORD& saturation);
    static tagHLS Rgb2Hls(COLORREF color);
    // Components above 240 count as 240.
    static COLORREF Hls2Rgb(WORD hue, WORD lightness, WORD saturation);
};
