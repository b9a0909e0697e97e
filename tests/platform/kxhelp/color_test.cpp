#include "kxhelp/Color.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CColor, KnownColoursOnThe240Scale)
{
    const struct {
        COLORREF color;
        WORD hue, lightness, saturation;
    } cases[] = {
        {RGB(255, 0, 0), 0, 120, 240},     {RGB(0, 255, 0), 80, 120, 240},   {RGB(0, 0, 255), 160, 120, 240},
        {RGB(255, 255, 0), 40, 120, 240},  {RGB(0, 255, 255), 120, 120, 240}, {RGB(255, 0, 255), 200, 120, 240},
        {RGB(255, 255, 255), 160, 240, 0}, {RGB(0, 0, 0), 160, 0, 0},        {RGB(128, 128, 128), 160, 120, 0},
        {RGB(128, 0, 0), 0, 60, 240},
    };
    for (const auto& c : cases) {
        WORD h = 0, l = 0, s = 0;
        CColor::Rgb2Hls(c.color, h, l, s);
        EXPECT_EQ(h, c.hue) << std::hex << c.color;
        EXPECT_EQ(l, c.lightness) << std::hex << c.color;
        EXPECT_EQ(s, c.saturation) << std::hex << c.color;
        const tagHLS hls = CColor::Rgb2Hls(c.color);
        EXPECT_TRUE(hls.hue == h && hls.lightness == l && hls.saturation == s);
    }
    EXPECT_EQ(CColor::Hls2Rgb(0, 120, 240), RGB(255, 0, 0));
    EXPECT_EQ(CColor::Hls2Rgb(160, 120, 240), RGB(0, 0, 255));
    EXPECT_EQ(CColor::Hls2Rgb(0, 240, 0), RGB(255, 255, 255));
    EXPECT_EQ(CColor::Hls2Rgb(0, 500, 500), RGB(255, 255, 255)); // clamped to the scale
}

// The skin engine tints by keeping a colour's lightness and saturation under a new hue, so
// the two conversions must undo each other up to the scale's rounding.
TEST(CColor, ConversionsAreInverse)
{
    int worst = 0;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const tagHLS hls = CColor::Rgb2Hls(RGB(r, g, b));
                const COLORREF back = CColor::Hls2Rgb(hls.hue, hls.lightness, hls.saturation);
                worst = std::max({worst, std::abs(GetRValue(back) - r), std::abs(GetGValue(back) - g),
                                  std::abs(GetBValue(back) - b)});
            }
        }
    }
    EXPECT_LE(worst, 3);
    // The skin engine's default base colour comes back as the hue, lightness and saturation
    // it was made from.
    const COLORREF base = CColor::Hls2Rgb(217, 105, 200);
    const tagHLS again = CColor::Rgb2Hls(base);
    EXPECT_NEAR(again.hue, 217, 2);
    EXPECT_NEAR(again.lightness, 105, 2);
    EXPECT_NEAR(again.saturation, 200, 3);
}

} // namespace
