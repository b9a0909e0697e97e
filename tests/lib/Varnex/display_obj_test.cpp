// Display objects on a recording surface: placement by offset rectangles, state codes and
// images of bitmap strips, icon slots, offsets by style, the shaded colour face row by row
// and the colour object's transparent mode.
#include "DisplayObj.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// A surface that counts invalidations and answers with a caption and a client rectangle.
struct RecordingSurface : CAttachObj {
    int invalidated = 0;
    int redrawn = 0;
    CString caption;
    CRect client{0, 0, 100, 40};
    // Starts at a size no resize would give, so a test can tell an untouched surface from one
    // resized to 0 by 0.
    CSize resized{-1, -1};
    void Invalidate() override { ++invalidated; }
    void GetWindowText(CString& text) override { text = caption; }
    void SetWindowText(CString text) override { caption = text; }
    void GetClientRect(CRect* rect) override { *rect = client; }
    // Ignores the position and makes the new size the client rectangle, so a later GetClientRect
    // answers as a real window would after the resize.
    void SetWindowPos(int, int, int cx, int cy) override
    {
        resized = CSize(cx, cy);
        client = CRect(0, 0, cx, cy);
    }
    void RedrawWindow() override { ++redrawn; }
};

// The columns of row y drawn in `c` on a surface w wide: (first, last + 1), or (-1, -1).
std::pair<int, int> Span(Surface& s, int y, COLORREF c, int w)
{
    // Both ends stay -1 until a match is found. Gaps between the first and the last match go
    // unnoticed, so the pair gives the extent of the colour, not proof that the row is filled.
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
        if (s.At(x, y) == c) {
            if (first < 0)
                first = x;
            last = x;
        }
    // Turns the last column into an exclusive end, except when nothing matched, which would
    // otherwise give (-1, 0) instead of (-1, -1).
    return {first, last < 0 ? -1 : last + 1};
}

} // namespace

TEST(DisplayObj, OffsetRectanglesPlaceTheObject)
{
    // The expected values follow from the base 0, 0, 100, 30. A positive left counts back from the
    // right edge and the right is then a width: 100 - 20 = 80 and 80 + 16 = 96. A negative value
    // shifts its own edge: -2 as right gives 100 - 2 = 98. The vertical pair works alike: 30 - 10
    // = 20 and 20 + 4 = 24.
    const struct {
        CRect offset;
        CRect expect;
    } cases[] = {
        {CRect(0, 0, 0, 0), CRect(0, 0, 100, 30)},
        {CRect(20, 0, 16, 0), CRect(80, 0, 96, 30)},
        {CRect(-2, 0, -2, 0), CRect(-2, 0, 98, 30)},
        {CRect(0, 10, 0, 4), CRect(0, 20, 100, 24)},
        {CRect(0, -3, 0, -5), CRect(0, -3, 100, 25)},
    };
    RecordingSurface surface;
    for (const auto& c : cases) {
        CShapeObj obj;
        obj.SetOffsetRect(c.offset);
        obj.InitInfo(nullptr, &surface, CRect(0, 0, 100, 30));
        EXPECT_EQ(*obj.GetRect(), c.expect) << c.offset.left << "," << c.offset.top;
    }
}

TEST(DisplayObj, MouseAndStateFlags)
{
    RecordingSurface surface;
    CShapeObj obj;
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 50, 20));
    // The handlers report a change, not a position: the first move inside starts the hover, the
    // second finds it already on. The clicks below answer the same way for the pressed state.
    EXPECT_TRUE(obj.OnMouseMove(0, CPoint(5, 5)));
    EXPECT_FALSE(obj.OnMouseMove(0, CPoint(6, 6)));
    EXPECT_TRUE(obj.OnClicked(CPoint(5, 5), TRUE));
    EXPECT_FALSE(obj.OnClicked(CPoint(5, 5), TRUE));
    EXPECT_TRUE(obj.OnClicked(CPoint(60, 5), TRUE));  // pressed outside: let go
    EXPECT_FALSE(obj.OnClicked(CPoint(60, 5), FALSE));
    obj.OnMouseLeave(0, 0);
    EXPECT_FALSE(obj.IsHover());
    // The count runs over all the calls above, so the changes reported by return value must not
    // each invalidate as well.
    EXPECT_EQ(surface.invalidated, 1);
    obj.SetState(0x10, 1, 100);
    obj.SetState(100, 100, 1);
    EXPECT_TRUE(obj.IsCheckBox());
}

TEST(BitmapObj, StripCodesAndTheImageEachStateDraws)
{
    RecordingSurface surface;
    HBITMAP strip3 = MakeStrip({RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}, 10, 0, 8);
    CBitmapObj obj;
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 100, 40));
    ASSERT_EQ(obj.SetBMPImages(strip3, 3, kKey), DWORD(eDPDone));
    // The position in this list is the image number and the value is the state code it serves:
    // image 0 has code 1 for normal, image 1 code 0 for hover, image 2 code 3 for pressed.
    EXPECT_EQ(obj.GetCodes(), (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(obj.GetImageSize(), CSize(10, 8));
    const struct {
        const char* name;
        bool hover, pressed, disabled;
        int image;
    } states[] = {{"normal", false, false, false, 0},
                  {"hover", true, false, false, 1},
                  {"hover and pressed", true, true, false, 2},
                  {"disabled finds no code 4", false, false, true, 0}};
    for (const auto& s : states) {
        // Sent only on a difference, to bring the object from the previous row's hover state to
        // this one's. (500, 500) lies outside the 100 by 40 rectangle and ends the hover.
        if (s.hover != !!obj.IsHover())
            obj.OnMouseMove(0, s.hover ? CPoint(1, 1) : CPoint(500, 500));
        // Runs in every row so that a press from the row before is let go: the disabled row
        // follows the pressed one and has to start unpressed.
        obj.OnClicked(CPoint(1, 1), s.pressed);
        EXPECT_EQ(obj.ChosenImage(s.disabled), s.image) << s.name;
    }
    ::DeleteObject(strip3);

    HBITMAP strip7 = MakeStrip(std::vector<COLORREF>(7, RGB(9, 9, 9)), 4, 0, 4);
    EXPECT_EQ(obj.SetBMPImages(strip7, 7, kKey), DWORD(eDPDone));
    EXPECT_EQ(obj.GetImageCount(), 7);
    // Seven images are counted but five codes are listed. Code 4 now sits at image 3, where the
    // strip of three had to fall back to image 0.
    EXPECT_EQ(obj.GetCodes(), (std::vector<int>{1, 0, 3, 4, 2}));
    // A count of zero is refused and also drops the seven images loaded before.
    EXPECT_EQ(obj.SetBMPImages(strip7, 0, kKey), DWORD(eDPNoImage));
    EXPECT_EQ(obj.GetImageCount(), 0);
    ::DeleteObject(strip7);
    EXPECT_EQ(obj.AddBitmap(nullptr, kKey, 1), DWORD(eDPNoImage));
}

TEST(BitmapObj, DrawsTheChosenImageCentredWithTransparentKey)
{
    RecordingSurface surface;
    HBITMAP strip = MakeStrip({RGB(10, 0, 0), RGB(20, 0, 0)}, 6, 0, 4);
    CBitmapObj obj;
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 20, 10));
    obj.SetBMPImages(strip, 2, kKey);
    ::DeleteObject(strip);
    // The strip is already deleted here, so the drawing works only if the object kept pixels of
    // its own.
    Surface s(20, 10, RGB(200, 200, 200));
    // One image is 6 by 4 on a 20 by 10 object, so centring gives (20 - 6) / 2 = 7 and (10 - 4) /
    // 2 = 3.
    obj.Display(&s.dc, nullptr, nullptr);
    EXPECT_EQ(s.At(7, 3), RGB(10, 0, 0));  // no caption: centred at (7, 3)
    EXPECT_EQ(s.At(6, 3), RGB(200, 200, 200));
    surface.caption = L"text";
    obj.SetAlign(0, FALSE);
    // A new surface, so that pixels of the centred drawing cannot pass for this one. The caption
    // was changed on the recording surface alone; the object has to ask for it.
    Surface t(20, 10, RGB(200, 200, 200));
    obj.Display(&t.dc, nullptr, nullptr);
    EXPECT_EQ(t.At(2, 3), RGB(10, 0, 0));  // with a caption: at the margin
    EXPECT_EQ(obj.SetAlign(5, TRUE), DWORD(eDPOutOfRange));
}

TEST(BitmapObj, PressedAndHoverStyles)
{
    RecordingSurface surface;
    CBitmapObj obj;
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 10, 10));
    EXPECT_EQ(obj.GetPressedOffset(), CPoint(1, 1));
    EXPECT_EQ(obj.SetPressedStyle(2, TRUE), DWORD(eDPDone));
    EXPECT_EQ(obj.GetPressedOffset(), CPoint(0, 0));
    EXPECT_EQ(surface.invalidated, 1);
    // A refused style leaves everything as it was even with the redraw flag set: the offset stays
    // (0, 0) and the count stays at 1.
    EXPECT_EQ(obj.SetPressedStyle(3, TRUE), DWORD(eDPBadStyle));
    EXPECT_EQ(obj.GetPressedOffset(), CPoint(0, 0));
    EXPECT_EQ(surface.invalidated, 1);
    obj.SetPressedStyle(0, FALSE);
    // Setting hover style 0 twice must still leave the hover offset at (-1, -1), so that offset is
    // assigned, not added up. The pressed offset is read after both styles are in place, and comes
    // to (3, 3).
    obj.SetMouseOnStyle(0, FALSE);
    obj.SetMouseOnStyle(0, FALSE);
    EXPECT_EQ(obj.GetHoverOffset(), CPoint(-1, -1));
    EXPECT_EQ(obj.GetPressedOffset(), CPoint(3, 3));
    EXPECT_EQ(obj.SetMouseOnStyle(7, FALSE), DWORD(eDPBadStyle));
}

TEST(IconObj, SlotsFallBackAndDisabledLook)
{
    RecordingSurface surface;
    CIconObj only2;
    only2.InitInfo(nullptr, &surface, CRect(0, 0, 40, 40));
    EXPECT_EQ(only2.AddIcon(MakeIcon(16, 16, RGB(0, 0, 200)), 2), DWORD(eDPDone));
    EXPECT_EQ(only2.GetIconSize(2), CSize(16, 16));
    // Shared by the calls below, so ChosenSlot has to write it both ways: the true left by the
    // greyed fallback must be cleared when slot 4 itself is found.
    bool greyed = false;
    EXPECT_EQ(only2.ChosenSlot(FALSE, &greyed), 2);
    EXPECT_FALSE(greyed);
    EXPECT_EQ(only2.ChosenSlot(TRUE, &greyed), 2);
    EXPECT_TRUE(greyed);

    CIconObj withDisabled;
    withDisabled.AddIcon(MakeIcon(8, 8, RGB(1, 1, 1)), 1);
    withDisabled.AddIcon(MakeIcon(8, 8, RGB(4, 4, 4)), 4);
    EXPECT_EQ(withDisabled.ChosenSlot(TRUE, &greyed), 4);
    EXPECT_FALSE(greyed);  // slot 4 in full colour
    withDisabled.AddIcon(nullptr, 4);
    CIconObj noDisabled;
    noDisabled.AddIcon(MakeIcon(8, 8, RGB(1, 1, 1)), 1);
    EXPECT_EQ(noDisabled.ChosenSlot(TRUE, &greyed), 1);
    EXPECT_TRUE(greyed);
    CIconObj empty;
    EXPECT_EQ(empty.ChosenSlot(FALSE), -1);
    EXPECT_EQ(empty.AddIcon(nullptr, 0), DWORD(eDPNoImage));
    EXPECT_EQ(empty.AddIcon(MakeIcon(8, 8, 0), 5), DWORD(eDPOutOfRange));

    // Drawn centred without a caption.
    Surface s(40, 40, RGB(255, 255, 255));
    only2.Display(&s.dc, nullptr, nullptr);
    // The icon starts at (40 - 16) / 2 = 12, so (12, 12) is its first pixel and (11, 11) lies just
    // outside.
    EXPECT_EQ(s.At(12, 12), RGB(0, 0, 200));
    EXPECT_EQ(s.At(11, 11), RGB(255, 255, 255));
}

TEST(ColorObj, ShadedFaceRows)
{
    // Height 5: row 2 twice, then 3 and 1, 4 and 0, each darker below and lighter above.
    Surface five(20, 6, RGB(0, 0, 0));
    CColorObj::DrawShadedFace(&five.dc, CRect(0, 0, 20, 5), RGB(100, 100, 100), 0, 10, 0);
    // The step of 10 is multiplied by the distance from row 2: row 0 gets 100 + 2 * 10 = 120 and
    // row 4 gets 100 - 2 * 10 = 80. The surface is one row taller than the face, so row 5 shows
    // that nothing is painted below it.
    const struct {
        int row;
        COLORREF colour;
    } rows5[] = {{0, RGB(120, 120, 120)}, {1, RGB(110, 110, 110)}, {2, RGB(100, 100, 100)},
                 {3, RGB(90, 90, 90)},    {4, RGB(80, 80, 80)},    {5, RGB(0, 0, 0)}};
    for (const auto& r : rows5)
        EXPECT_EQ(five.At(10, r.row), r.colour) << r.row;
    EXPECT_EQ(Span(five, 0, RGB(120, 120, 120), 20), std::make_pair(0, 20));

    // Diameter 10 on a face 20 high: rounded ends inset 5, 2, 1, 1, 1 at the top and
    // 1, 1, 1, 2, 5 at the bottom; rows 15 to 17 get a lightened left pixel.
    const COLORREF face = RGB(50, 60, 70);
    Surface tall(40, 22, RGB(0, 0, 0));
    CColorObj::DrawShadedFace(&tall.dc, CRect(0, 0, 40, 20), face, 10, 0, 0);
    const int insets[20] = {5, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 5};
    for (int y = 0; y < 20; ++y) {
        const auto span = Span(tall, y, face, 40);
        // The lightened pixel is the face colour plus 180 in each channel: 50, 60, 70 become 230,
        // 240, 250. It sits at column 0, outside the inset of 1, and its different colour keeps
        // Span from counting it.
        const bool lightened = y >= 15 && y <= 17;
        EXPECT_EQ(span.first, insets[y]) << y;
        EXPECT_EQ(span.second, 40 - insets[y]) << y;
        EXPECT_EQ(tall.At(0, y) == RGB(230, 240, 250), lightened) << y;
    }
    // End modes: 1 keeps the right end square, 2 the left (and no lightened pixel).
    Surface ends(40, 22, RGB(0, 0, 0));
    CColorObj::DrawShadedFace(&ends.dc, CRect(0, 0, 40, 20), face, 10, 0, 1);
    EXPECT_EQ(Span(ends, 0, face, 40), std::make_pair(5, 40));
    Surface left(40, 22, RGB(0, 0, 0));
    CColorObj::DrawShadedFace(&left.dc, CRect(0, 0, 40, 20), face, 10, 0, 2);
    EXPECT_EQ(Span(left, 19, face, 40), std::make_pair(0, 35));
    EXPECT_EQ(left.At(0, 16), face);
}

TEST(ColorObj, TransparentModeAndBorders)
{
    RecordingSurface surface;
    CColorObj obj;
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 30, 12));
    // FALSE does not switch the mode off; the query right after must still answer true.
    obj.DrawTransparent(FALSE);
    EXPECT_TRUE(obj.IsTransparent());
    CRect whole(0, 0, 30, 12);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    {
        Surface s(30, 12, RGB(1, 2, 3));
        obj.Display(&s.dc, &whole, nullptr);
        EXPECT_EQ(s.At(15, 6), RGB(1, 2, 3));  // transparent: nothing filled, no frame at rest
        EXPECT_EQ(s.At(15, 10), RGB(1, 2, 3));
    }
    obj.OnMouseMove(0, CPoint(3, 3));
    {
        Surface s(30, 12, RGB(1, 2, 3));
        obj.Display(&s.dc, &whole, nullptr);
        EXPECT_EQ(s.At(15, 10), shadow);  // hovered: bottom and right line
        EXPECT_EQ(s.At(28, 5), shadow);
    }
    obj.OnClicked(CPoint(3, 3), TRUE);
    {
        Surface s(30, 12, RGB(1, 2, 3));
        obj.Display(&s.dc, &whole, nullptr);
        EXPECT_EQ(s.At(1, 5), shadow);  // pressed: left and top line
        EXPECT_EQ(s.At(15, 1), shadow);
    }
    // Giving slot 3 a colour ends the transparent mode. The object is still hovered and pressed at
    // this point, so the missing border below comes from the opaque mode and not from a state at
    // rest.
    EXPECT_EQ(obj.SetColor(3, RGB(9, 8, 7), FALSE), DWORD(eDPDone));
    EXPECT_FALSE(obj.IsTransparent());
    {
        Surface s(30, 12, RGB(1, 2, 3));
        obj.Display(&s.dc, &whole, nullptr);
        EXPECT_EQ(s.At(1, 5), RGB(9, 8, 7));  // opaque: a plain face, no border
        EXPECT_EQ(s.At(15, 1), RGB(9, 8, 7));
    }
    EXPECT_EQ(obj.SetColor(4, 0, FALSE), DWORD(eDPOutOfRange));
    COLORREF c = 0;
    EXPECT_EQ(obj.GetColor(3, &c), DWORD(eDPDone));
    EXPECT_EQ(c, RGB(9, 8, 7));
}

TEST(TextObj, CaptionDrawnCentredOrAtTheTopLeft)
{
    RecordingSurface surface;
    surface.caption = L"WWW";
    for (DWORD format : {DWORD(0), DWORD(DT_CENTER)}) {
        CTextObj obj;
        obj.InitInfo(nullptr, &surface, CRect(0, 0, 100, 40));
        obj.SetTextAlign(format);
        obj.SetFont(L"DejaVu Sans", -12, FW_BOLD, FALSE);
        obj.SetColor(1, RGB(200, 0, 0), FALSE);
        Surface s(100, 40, RGB(255, 255, 255));
        obj.Display(&s.dc, nullptr, nullptr);
        // Starts inside out, so the first coloured pixel sets all four edges. If no pixel is found
        // it stays inverted and counts as empty, which the assertion below catches before the
        // edges are used.
        CRect box(100, 40, 0, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                if (s.At(x, y) != RGB(255, 255, 255))
                    box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                                std::max<int>(box.bottom, y + 1));
        ASSERT_FALSE(box.IsRectEmpty()) << format;
        if (format == 0) {
            EXPECT_LT(box.left, 4);
            EXPECT_LT(box.top, 6);
        } else {
            // DT_CENTER centres in both directions here: the middle of 100 by 40 is (50, 20). The
            // tolerance leaves room for the uneven space around glyphs.
            EXPECT_NEAR((box.left + box.right) / 2, 50, 3);
            EXPECT_NEAR((box.top + box.bottom) / 2, 20, 4);
        }
    }
    CTextObj obj;
    EXPECT_EQ(obj.SetColor(4, 0, FALSE), DWORD(eDPOutOfRange));
    obj.InitInfo(nullptr, &surface, CRect(0, 0, 100, 40));
    // The cast picks the overload that takes a font description. A null description must not
    // redraw, although the flag asks for it.
    obj.SetFont(static_cast<LOGFONTW*>(nullptr), TRUE);
    EXPECT_EQ(surface.redrawn, 0);
    obj.SetFont(CString(std::wstring(40, L'x').c_str()), 12, 400, TRUE);  // a face name too long is cut
    EXPECT_EQ(surface.redrawn, 1);
}
