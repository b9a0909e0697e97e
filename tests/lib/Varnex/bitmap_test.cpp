// CBitmapEx and CIconEx: key-colour and nine-grid drawing checked pixel by pixel on memory
// surfaces, tiling, grey, regions, loading and who deletes which bitmap.
#include "common/varnex_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vxtest;

namespace {

// Checks CBitmapEx and CIconEx by writing small generated pictures to a Folder, loading them and
// drawing them on a Surface filled with kGround. Source pixels get colours that tell their
// position or piece, so a wrong offset, size or stretch appears as a wrong colour, and a pixel
// still showing kGround proves that nothing was drawn there. The remaining tests read region
// rectangles, the holder's handle and size after failed loads, and the count of live GDI objects
// to see which holder deletes a bitmap.
constexpr COLORREF kGround = RGB(9, 9, 9);

// A holder loaded from a BMP written from `img`.
void Load(Folder& folder, CBitmapEx& bmp, const QImage& img, const wchar_t* name = L"pic.bmp")
{
    // A fatal failure leaves only this helper; the calling test goes on with whatever the holder
    // contains.
    ASSERT_TRUE(bmp.LoadBitmapEx(folder.Save(name, img).c_str()));
}

// Nine distinct colours, one per piece of a nine-grid (row-major: corners 0, 2, 6, 8).
constexpr std::array<COLORREF, 9> kPieces = {RGB(200, 0, 0), RGB(0, 200, 0),   RGB(0, 0, 200),
                                             RGB(200, 200, 0), RGB(0, 200, 200), RGB(200, 0, 200 - 1),
                                             RGB(90, 40, 10),  RGB(10, 90, 40),  RGB(40, 10, 90)};

// A (2b + 4) square picture whose border bands are b wide, each piece in its own colour.
QImage NinePiecePicture(int b)
{
    // The 4 extra pixels are the middle band: border 3 gives a 10 pixel side, border 4 gives 12.
    const int s = 2 * b + 4;
    return Picture(s, s, [&](int x, int y) {
        // With b 3 and s 10, x 0 to 2 is column 0, 3 to 6 is column 1 and 7 to 9 is column 2.
        const int cx = x < b ? 0 : x >= s - b ? 2 : 1;
        const int cy = y < b ? 0 : y >= s - b ? 2 : 1;
        return kPieces[size_t(cy * 3 + cx)];
    });
}

} // namespace

TEST(BitmapEx, KeyColourLeavesTheDestinationUnderMagentaAndCopiesTheRestExactly)
{
    Folder folder;
    // Row 0: key, red, key, blue; row 1: green, key, a near-key colour, key.
    const COLORREF nearKey = RGB(254, 0, 255);
    // nearKey is one unit of red away from the key and must still be copied, since the key match
    // is exact.
    const COLORREF rows[2][4] = {{kKey, RGB(255, 0, 0), kKey, RGB(0, 0, 255)},
                                 {RGB(0, 255, 0), kKey, nearKey, kKey}};
    CBitmapEx bmp;
    Load(folder, bmp, Picture(4, 2, [&](int x, int y) { return rows[y][x]; }));

    Surface s(8, 6, kGround);
    // Unusual colours, so that a DC left with changed colours after drawing would be noticed
    // below.
    s.dc.SetBkColor(RGB(1, 2, 3));
    s.dc.SetTextColor(RGB(4, 5, 6));
    bmp.DrawTransparent(&s.dc, 2, 3, kKey);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.At(2 + x, 3 + y), rows[y][x] == kKey ? kGround : rows[y][x]) << x << "," << y;
    // Nothing around the drawn part changes, and the DC keeps its colours.
    EXPECT_EQ(s.At(1, 3), kGround);
    EXPECT_EQ(s.At(6, 4), kGround);
    EXPECT_EQ(s.dc.GetBkColor(), RGB(1, 2, 3));
    EXPECT_EQ(s.dc.GetTextColor(), RGB(4, 5, 6));

    // A part of the bitmap, at a rectangle's corner.
    Surface part(8, 6, kGround);
    // The source part is 3 x 1 and is copied unstretched into the 5 x 5 rectangle: key, nearKey,
    // key land at x 0, 1, 2, and x 3 is not touched.
    RECT dst{0, 0, 5, 5}, src{1, 1, 4, 2};
    bmp.DrawTransparent(&part.dc, &dst, &src, kKey);
    EXPECT_EQ(part.At(0, 0), kGround);
    EXPECT_EQ(part.At(1, 0), nearKey);
    EXPECT_EQ(part.At(2, 0), kGround);
    EXPECT_EQ(part.At(3, 0), kGround);
}

TEST(BitmapEx, KeyColourFromAnotherDcLeavesThatDcsBackgroundAtTheKey)
{
    Surface source(2, 1, kKey);
    source.dc.SetPixel(1, 0, RGB(7, 8, 9));
    source.dc.SetBkColor(RGB(1, 1, 1));
    Surface target(4, 2, kGround);
    // The holder stays empty, because this overload takes its pixels from the source DC it is
    // given.
    CBitmapEx unused;
    RECT dst{1, 1, 3, 2}, src{0, 0, 2, 1};
    unused.DrawTransparent(&target.dc, &dst, &source.dc, &src, kKey);
    EXPECT_EQ(target.At(1, 1), kGround);
    EXPECT_EQ(target.At(2, 1), RGB(7, 8, 9));
    // The source DC does not get its RGB(1, 1, 1) back; a caller that goes on using that DC must
    // set the colour again.
    EXPECT_EQ(source.dc.GetBkColor(), kKey);
}

TEST(BitmapEx, EmptyHolderOrNullTargetDrawsNothing)
{
    CBitmapEx empty;
    Surface s(4, 4, kGround);
    CRect r(0, 0, 4, 4);
    empty.DrawPosImage(&s.dc, 0, 0);
    empty.DrawTransparent(&s.dc, 0, 0, kKey);
    empty.DrawStrtchBkgnd(&s.dc, r);
    empty.DrawRangeImage(&s.dc, &r, 0);
    EXPECT_EQ(s.At(0, 0), kGround);
    Folder folder;
    CBitmapEx bmp;
    Load(folder, bmp, Solid(2, 2, RGB(1, 2, 3)));
    // With no target there is no pixel to compare; these calls only have to return.
    bmp.DrawPosImage(nullptr, 0, 0);
    bmp.DrawTransparent(nullptr, &r, kKey);
    bmp.DrawStrtchTranparentBkgnd(&s.dc, nullptr, kKey);
    EXPECT_EQ(s.At(0, 0), kGround);
}

TEST(BitmapEx, PositionedCopiesTakeTheirSourceOriginAndSize)
{
    Folder folder;
    CBitmapEx bmp;
    // The colour holds the source position: (3, 2) becomes RGB(180, 120, 7). The largest value, 3
    // * 60 = 180, still fits a colour byte.
    Load(folder, bmp, Picture(4, 4, [](int x, int y) { return RGB(x * 60, y * 60, 7); }));
    struct Case {
        const char* name;
        std::function<void(CDC*)> draw;
        int x, y;        // destination pixel checked
        int sx, sy;      // the source pixel expected there
        int outX, outY;  // a pixel just outside what is drawn
    };
    // Expected source = checked pixel - destination origin + source origin. In the second case (1,
    // 1) - (0, 0) + (1, 2) gives (2, 3).
    const Case cases[] = {
        {"at a point", [&](CDC* dc) { bmp.DrawPosImage(dc, 2, 1); }, 5, 4, 3, 3, 6, 1},
        {"part at a point", [&](CDC* dc) { bmp.DrawPosImage(dc, 0, 0, 2, 2, 1, 2); }, 1, 1, 2, 3, 2, 0},
        {"rect from a source point", [&](CDC* dc) {
             CRect d(3, 3, 4, 5);
             bmp.DrawPosImage(dc, &d, 2, 0);
         }, 3, 4, 2, 1, 4, 3},
        {"raw DC", [&](CDC* dc) {
             // No source origin is passed, so copying starts at the bitmap's (0, 0) and the
             // rectangle limits it to 2 x 1 pixels.
             RECT d{1, 1, 3, 2};
             bmp.DrawPosImageEx(dc->GetSafeHdc(), &d);
         }, 2, 1, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        Surface s(8, 8, kGround);
        c.draw(&s.dc);
        EXPECT_EQ(s.At(c.x, c.y), RGB(c.sx * 60, c.sy * 60, 7)) << c.name;
        EXPECT_EQ(s.At(c.outX, c.outY), kGround) << c.name;
    }
}

TEST(BitmapEx, NineGridPiecesLandWhereTheTablesPutThem)
{
    Folder folder;
    struct Case {
        int border;
        bool keyed;
    };
    // The border belongs to the method: 3 pixels for the plain nine-grid, 4 for the transparent
    // one. Each picture is built to match, otherwise the pieces would be cut in the wrong place.
    for (Case c : {Case{3, false}, Case{4, true}}) {
        CBitmapEx bmp;
        QImage pic = NinePiecePicture(c.border);
        if (c.keyed)
            pic.setPixel(0, 0, ToQRgb(kKey));  // a transparent pixel in the top-left corner
        Load(folder, bmp, pic);
        Surface s(60, 50, kGround);
        // 30 x 20, so with border 3 the 4 pixel middle is stretched to 24 x 14, and with border 4
        // to 22 x 12.
        CRect dst(10, 10, 40, 30);
        if (c.keyed)
            bmp.DrawStrtchTranparentBkgnd(&s.dc, &dst, kKey);
        else
            bmp.DrawStrtchBkgnd(&s.dc, dst);
        const int b = c.border;
        // One point inside each destination piece, row-major.
        const int xs[3] = {dst.left + b / 2, (dst.left + dst.right) / 2, dst.right - 1 - b / 2};
        const int ys[3] = {dst.top + b / 2, (dst.top + dst.bottom) / 2, dst.bottom - 1 - b / 2};
        for (int py = 0; py < 3; ++py)
            for (int px = 0; px < 3; ++px)
                EXPECT_EQ(s.At(xs[px], ys[py]), kPieces[size_t(py * 3 + px)]) << "border " << b << " piece " << px
                                                                               << "," << py;
        // Exact piece edges: the border bands are b pixels, the rest stretched.
        EXPECT_EQ(s.At(dst.left + b - 1, dst.top), kPieces[0]);
        EXPECT_EQ(s.At(dst.left + b, dst.top), kPieces[1]);
        EXPECT_EQ(s.At(dst.right - b, dst.bottom - b), kPieces[8]);
        EXPECT_EQ(s.At(dst.right - b - 1, dst.bottom - b), kPieces[7]);
        EXPECT_EQ(s.At(dst.right, dst.top), kGround);
        EXPECT_EQ(s.At(dst.left, dst.bottom), kGround);
        // Only this one corner pixel carries the key; the rest of the corner piece is drawn as
        // usual.
        EXPECT_EQ(s.At(dst.left, dst.top), c.keyed ? kGround : kPieces[0]);
    }
}

TEST(BitmapEx, NineGridSmallerThanTwiceTheBorderStillDrawsTheCorners)
{
    Folder folder;
    CBitmapEx bmp;
    Load(folder, bmp, NinePiecePicture(3));
    Surface s(20, 20, kGround);
    // Two 3 pixel borders need 6 pixels, so the middle would be -1 wide and opposite corners
    // overlap. Only the outermost pixels are checked, where no overlap can hide a corner.
    bmp.DrawStrtchBkgnd(&s.dc, CRect(5, 5, 10, 10));  // 5 x 5: edges and middle have no room
    EXPECT_EQ(s.At(5, 5), kPieces[0]);
    EXPECT_EQ(s.At(9, 5), kPieces[2]);
    EXPECT_EQ(s.At(5, 9), kPieces[6]);
    EXPECT_EQ(s.At(9, 9), kPieces[8]);
    EXPECT_EQ(s.At(10, 10), kGround);
    EXPECT_EQ(s.At(4, 4), kGround);
}

TEST(BitmapEx, TransparentNineGridWithoutAKeyDrawsNothing)
{
    Folder folder;
    CBitmapEx bmp;
    Load(folder, bmp, NinePiecePicture(4));
    Surface s(30, 30, kGround);
    CRect dst(0, 0, 30, 30);
    // 0xFFFFFFFF means no key colour, and the call does not fall back to an opaque draw.
    bmp.DrawStrtchTranparentBkgnd(&s.dc, &dst, 0xFFFFFFFF);
    for (POINT p : {POINT{0, 0}, POINT{15, 15}, POINT{29, 29}})
        EXPECT_EQ(s.At(p.x, p.y), kGround);
}

TEST(BitmapEx, TilingReachesPastTheRangeAndOnlyModeOneGoesDown)
{
    Folder folder;
    CBitmapEx bmp;
    Load(folder, bmp, Solid(4, 2, RGB(200, 10, 10)));
    const COLORREF red = RGB(200, 10, 10);
    // Across from x 2 over 10 pixels: tiles at 2, 6, 10, 14 (the last ends at 17).
    for (int mode : {0, 2}) {
        Surface s(30, 12, kGround);
        // The range ends before x 12 and the tile at 10 already covers that, yet one more is drawn
        // at 14. Callers must expect paint beyond the length they pass.
        bmp.DrawRangeImage(&s.dc, 2, 1, 10, 2, mode);
        EXPECT_EQ(s.At(17, 1), red) << mode;
        EXPECT_EQ(s.At(18, 1), kGround) << mode;
        EXPECT_EQ(s.At(2, 3), kGround) << mode;
    }
    Surface down(30, 12, kGround);
    // Mode 1 repeats downwards only, so the width of 10 does not produce a second column at x 6.
    bmp.DrawRangeImage(&down.dc, 2, 1, 10, 3, 1);  // tiles at y 1, 3, 5 (the last ends at 6)
    EXPECT_EQ(down.At(2, 6), red);
    EXPECT_EQ(down.At(2, 7), kGround);
    EXPECT_EQ(down.At(6, 1), kGround);
}

TEST(BitmapEx, ThreePartStretchKeepsFourPixelEndsAndModeTwoDrawsNothing)
{
    Folder folder;
    CBitmapEx bmp;
    // 12 x 3: left end red, middle green, right end blue.
    Load(folder, bmp, Picture(12, 3, [](int x, int) {
             return x < 4 ? RGB(200, 0, 0) : x >= 8 ? RGB(0, 0, 200) : RGB(0, 200, 0);
         }));
    Surface s(40, 10, kGround);
    // 30 pixels wide: the left end takes x 1 to 4, the right end 27 to 30, and the 4 green pixels
    // stretch over the 22 between.
    CRect r(1, 1, 31, 9);
    bmp.DrawMiddleStrctchBkgnd(&s.dc, &r, 0);
    EXPECT_EQ(s.At(4, 2), RGB(200, 0, 0));
    EXPECT_EQ(s.At(5, 2), RGB(0, 200, 0));
    EXPECT_EQ(s.At(26, 2), RGB(0, 200, 0));
    EXPECT_EQ(s.At(27, 2), RGB(0, 0, 200));
    EXPECT_EQ(s.At(10, 4), kGround);  // the cross size is the bitmap's (3), not the rectangle's
    Surface none(40, 10, kGround);
    bmp.DrawMiddleStrctchBkgnd(&none.dc, &r, 2);
    EXPECT_EQ(none.At(1, 1), kGround);
    EXPECT_EQ(none.At(15, 2), kGround);
}

TEST(BitmapEx, GreyIsTheTruncatedWeightedSum)
{
    struct Case {
        COLORREF in;
        int grey;
    };
    // The weights are 0.299, 0.587 and 0.114. Pure green gives 149.685, which rounding would turn
    // into 150, so this row proves the fraction is cut off.
    const Case cases[] = {
        {RGB(255, 0, 0), 76},    // 76.245
        {RGB(0, 255, 0), 149},   // 149.685
        {RGB(0, 0, 255), 29},    // 29.07
        {RGB(10, 20, 30), 18},   // 18.15
        {RGB(200, 100, 50), 124}, // 124.2
        {RGB(0, 0, 0), 0},
    };
    // One pixel more than there are cases, to show that the conversion stops at the rectangle's
    // edge.
    Surface s(int(std::size(cases)) + 1, 1, kGround);
    for (size_t i = 0; i < std::size(cases); ++i)
        s.dc.SetPixel(int(i), 0, cases[i].in);
    CRect r(0, 0, int(std::size(cases)), 1);
    CBitmapEx::ColorBitmapToGray(s.dc.GetSafeHdc(), &r);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(s.At(int(i), 0), RGB(cases[i].grey, cases[i].grey, cases[i].grey)) << i;
    EXPECT_EQ(s.At(int(std::size(cases)), 0), kGround);  // outside the rectangle
}

TEST(BitmapEx, RegionHasOneRectanglePerRunOfNonKeyPixelsPerRow)
{
    Folder folder;
    // K marks the key colour. The rows cover separate runs, a row with no run, one full run, and a
    // run that starts at the left edge.
    const char* rows[] = {"K..K.K", "KKKKKK", "......", ".K.K.K"};
    CBitmapEx bmp;
    Load(folder, bmp, Picture(6, 4, [&](int x, int y) { return rows[y][x] == 'K' ? kKey : RGB(30, 60, 90); }));
    HRGN rgn = bmp.BitmapToRegion(kKey);
    ASSERT_NE(rgn, nullptr);
    // The first call, without a buffer, only returns the size needed for the second.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<BYTE> data(size);
    ASSERT_EQ(GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(data.data())), size);
    const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
    // The rectangles start behind the header, whose own dwSize gives the offset.
    const auto* rects = reinterpret_cast<const RECT*>(data.data() + header->dwSize);
    std::vector<std::array<LONG, 4>> got;
    for (DWORD i = 0; i < header->nCount; ++i)
        got.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    // Right and bottom are exclusive: pixels 1 and 2 of row 0 become {1, 0, 3, 1}. Row 1 is all
    // key and adds nothing, and equal runs in neighbouring rows are not merged.
    const std::vector<std::array<LONG, 4>> want = {
        {1, 0, 3, 1}, {4, 0, 5, 1}, {0, 2, 6, 3}, {0, 3, 1, 4}, {2, 3, 3, 4}, {4, 3, 5, 4}};
    EXPECT_EQ(got, want);
    // The region belongs to the caller, who has to delete it.
    DeleteObject(rgn);

    // With a tolerance, near-key pixels count as the key.
    CBitmapEx near;
    Load(folder, near, Picture(3, 1, [](int x, int) { return x == 1 ? RGB(250, 5, 250) : RGB(255, 0, 255); }),
         L"near.bmp");
    // Key 250, 0, 250 with tolerance 5 takes in red and blue up to 255 and green up to 5, so both
    // (250, 5, 250) and (255, 0, 255) match.
    HRGN none = near.BitmapToRegion(RGB(250, 0, 250), RGB(5, 5, 5));
    RECT box{};
    // A picture made up entirely of key pixels gives a valid but empty region, which must still be
    // deleted; only an empty holder gives a null handle.
    EXPECT_EQ(GetRgnBox(none, &box), NULLREGION);
    DeleteObject(none);
    CBitmapEx empty;
    EXPECT_EQ(empty.BitmapToRegion(kKey), nullptr);
}

TEST(BitmapEx, LoadingFailuresKeepOrEmptyTheHolder)
{
    // FALSE alone does not say whether the old picture survived, so a caller has to look at the
    // handle as well.
    Folder folder;
    CBitmapEx bmp;
    Load(folder, bmp, Solid(4, 3, RGB(1, 2, 3)));
    HGDIOBJ first = bmp.GetSafeHandle();

    // A file that is not there: the previous bitmap stays.
    EXPECT_FALSE(bmp.LoadBitmapEx(folder.Path(L"missing.bmp").c_str()));
    EXPECT_EQ(bmp.GetSafeHandle(), first);
    EXPECT_EQ(bmp.Width(), 4);
    // The cast picks the overload that takes a file name, since a bare nullptr does not name one.
    EXPECT_FALSE(bmp.LoadImage(static_cast<LPCWSTR>(nullptr), 0));
    EXPECT_EQ(bmp.GetSafeHandle(), first);

    // A file that is not a picture: the holder ends empty, its size with it.
    EXPECT_FALSE(bmp.LoadBitmapEx(folder.Write(L"text.bmp", "not a picture").c_str()));
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);

    // Bitmap resource 0: empty, 0.
    Load(folder, bmp, Solid(2, 2, RGB(1, 2, 3)));
    EXPECT_FALSE(bmp.LoadBitmapEx(0u));
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
}

TEST(BitmapEx, TransparentPartsComeOutInTheBackgroundColour)
{
    Folder folder;
    QImage pic(2, 1, QImage::Format_ARGB32);
    pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
    pic.setPixel(1, 0, qRgba(200, 20, 20, 255));
    // Saved as PNG so that the alpha values written above reach the loader.
    const std::wstring path = folder.Save(L"alpha.png", pic);
    struct Case {
        const char* name;
        std::function<BOOL(CBitmapEx&)> load;
        COLORREF transparentPart;
    };
    // The same file is loaded both ways: without a stated background the transparent pixel turns
    // black, otherwise it takes the given colour.
    const Case cases[] = {
        {"LoadBitmapEx", [&](CBitmapEx& b) { return b.LoadBitmapEx(path.c_str()); }, RGB(0, 0, 0)},
        {"white background", [&](CBitmapEx& b) { return b.LoadImage(path.c_str(), RGB(255, 255, 255)); },
         RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        CBitmapEx bmp;
        ASSERT_TRUE(c.load(bmp)) << c.name;
        EXPECT_EQ(bmp.Width(), 2);
        const auto px = Pixels(static_cast<HBITMAP>(bmp.GetSafeHandle()));
        ASSERT_EQ(px.size(), 2u);
        EXPECT_EQ(px[0], c.transparentPart) << c.name;
        // The opaque pixel must come out the same whichever background was used.
        EXPECT_EQ(px[1], RGB(200, 20, 20)) << c.name;
    }
}

TEST(BitmapEx, LoadedTintedAndInUseHoldersDeleteEachBitmapOnce)
{
    Folder folder;
    const std::wstring path = folder.Save(L"pic.bmp", Solid(5, 5, RGB(10, 20, 30)));
    const size_t start = LiveGdiObjects();
    {
        // Locals are destroyed in reverse order, so inUse goes last, after the bitmap it refers to
        // has been deleted by its owner. If it deleted too, that bitmap would be freed twice.
        CBitmapEx inUse, loaded, tinted;
        ASSERT_TRUE(loaded.LoadBitmapEx(path.c_str()));
        // The argument is the target: loaded keeps its bitmap and tinted receives a separate one
        // with equal pixels.
        loaded.CopyBitmap(tinted);
        EXPECT_NE(tinted.GetSafeHandle(), loaded.GetSafeHandle());
        EXPECT_EQ(tinted.Width(), 5);
        EXPECT_EQ(Pixels(static_cast<HBITMAP>(tinted.GetSafeHandle())),
                  Pixels(static_cast<HBITMAP>(loaded.GetSafeHandle())));
        EXPECT_TRUE(inUse.AttachWithoutDelete(static_cast<HBITMAP>(tinted.GetSafeHandle())));
        EXPECT_TRUE(inUse.IsAttachedWithoutDelete());
        // Switching to another bitmap must leave the tinted one alive, as the count of two below
        // shows. It also means inUse no longer refers to the bitmap that the next copy deletes.
        EXPECT_TRUE(inUse.AttachWithoutDelete(static_cast<HBITMAP>(loaded.GetSafeHandle())));
        EXPECT_EQ(LiveGdiObjects(), start + 2);
        // A second copy replaces the tinted bitmap and deletes the first.
        loaded.CopyBitmap(tinted);
        EXPECT_EQ(LiveGdiObjects(), start + 2);
        // A null bitmap is refused by both ways of attaching.
        EXPECT_FALSE(inUse.AttachWithoutDelete(nullptr));
        EXPECT_FALSE(inUse.Attach(nullptr));
    }
    EXPECT_EQ(LiveGdiObjects(), start);
}

TEST(IconEx, DrawsAtSixteenUntilALoaderSetsASize)
{
    CIconEx icon;
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Height(), 16);
    EXPECT_EQ(icon.GetSafeHandle(), nullptr);
    // The requested 32 is not taken over when loading fails, so the size stays 16.
    EXPECT_FALSE(icon.LoadIconEx(0, 32, 32));
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_FALSE(icon.LoadIconFromFile(nullptr, 32, 32));
    EXPECT_FALSE(icon.LoadIconFromFile(L"/nonexistent/x.ico", 32, 32));
    // Unlike CBitmapEx, attaching null counts as success here and leaves the holder without an
    // icon.
    EXPECT_TRUE(icon.AttachEx(nullptr));
    EXPECT_EQ(icon.GetSafeHandle(), nullptr);

    // An icon made here: its colour bitmap's size becomes the draw size.
    HDC dc = CreateCompatibleDC(nullptr);
    ICONINFO info;
    // Width and height differ, so swapping them would be noticed.
    info.hbmColor = ::CreateCompatibleBitmap(dc, 24, 20);
    info.hbmMask = CreateBitmap(24, 20, 1, 1, nullptr);
    DeleteDC(dc);
    HICON made = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of both bitmaps, so these can be deleted before the
    // icon is used.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(icon.AttachEx(made));
    EXPECT_EQ(icon.Width(), 24);
    EXPECT_EQ(icon.Height(), 20);
}
