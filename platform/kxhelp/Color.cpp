/*
 * Converts colours in both directions with integer arithmetic and keeps no state. Rgb2Hls takes
 * lightness from the sum of the largest and smallest channel, saturation from their difference,
 * and hue from which channel is largest. Hls2Rgb goes back by finding two blend levels and reading
 * red, green and blue at hues a third of the circle apart.
 */
#include "Color.h"

#include <algorithm>

namespace {

constexpr int kHlsMax = CColor::kHlsMax;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// One RGB channel from the two blend levels and a hue offset (all on the HLS scale), with
// the integer rounding kept symmetric so that a colour survives the round trip.
int HueToChannel(int low, int high, int hue)
{
    // Hls2Rgb shifts the hue by up to 80 either way, so a single turn is enough: hue 0 asks for
    // blue at -80, which becomes 160.
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    if (hue < kHlsMax / 6)
        return low + ((high - low) * hue + kHlsMax / 12) / (kHlsMax / 6);
    if (hue < kHlsMax / 2)
        return high;
    if (hue < kHlsMax * 2 / 3)
        return low + ((high - low) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    return low;
}

int ToRgb(int level)
{
    // Adding half the divisor rounds to the nearest value: level 120 gives 30720 / 240 = 128.
    return std::clamp((level * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
}

} // namespace

void CColor::Rgb2Hls(COLORREF color, WORD& hue, WORD& lightness, WORD& saturation)
{
    const tagHLS hls = Rgb2Hls(color);
    hue = hls.hue;
    lightness = hls.lightness;
    saturation = hls.saturation;
}

tagHLS CColor::Rgb2Hls(COLORREF color)
{
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int sum = high + low;
    const int span = high - low;

    tagHLS hls;
    hls.lightness = static_cast<WORD>((sum * kHlsMax + kRgbMax) / (2 * kRgbMax));
    // Must come before the saturation divisions: black would divide by sum = 0 and white by 510 -
    // sum = 0, and both have span 0.
    if (span == 0) {
        hls.hue = kUndefinedHue;
        return hls;
    }
    if (hls.lightness <= kHlsMax / 2)
        hls.saturation = static_cast<WORD>((span * kHlsMax + sum / 2) / sum);
    else
        hls.saturation = static_cast<WORD>((span * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum));

    auto distance = [&](int channel) { return ((high - channel) * (kHlsMax / 6) + span / 2) / span; };
    int hue;
    if (r == high)
        hue = distance(b) - distance(g);
    else if (g == high)
        hue = kHlsMax / 3 + distance(r) - distance(b);
    else
        hue = kHlsMax * 2 / 3 + distance(g) - distance(r);
    // Reds that lean to blue come out negative: (255, 0, 128) gives 20 - 40 = -20, stored as 220.
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    hls.hue = static_cast<WORD>(hue);
    return hls;
}

COLORREF CColor::Hls2Rgb(WORD hue, WORD lightness, WORD saturation)
{
    const int h = std::min<int>(hue, kHlsMax);
    const int l = std::min<int>(lightness, kHlsMax);
    const int s = std::min<int>(saturation, kHlsMax);
    if (s == 0) {
        const int grey = ToRgb(l);
        return RGB(grey, grey, grey);
    }
    const int high = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                      : l + s - (l * s + kHlsMax / 2) / kHlsMax;
    // Lightness is the midpoint of the two levels: pure red, with l 120 and s 240, has high 240
    // and low 0.
    const int low = 2 * l - high;
    return RGB(ToRgb(HueToChannel(low, high, h + kHlsMax / 3)), ToRgb(HueToChannel(low, high, h)),
               ToRgb(HueToChannel(low, high, h - kHlsMax / 3)));
}
