// The mode and arrow buttons: the arrow's pixels, the two-mode grid and its record, the
// press-and-release notices, the two-mode handle drawn from its record; and the library's
// own hand cursor the buttons show.
#include "ModeButton.h"
#include "hosted_button.h"

#include <gtest/gtest.h>

#include <array>

using namespace vxtest;

namespace {

// Hosted gives this colour to the button as its background, so a pixel that equals kBack shows
// that nothing was drawn over the face at that spot.
constexpr COLORREF kBack = RGB(250, 250, 250);
constexpr COLORREF kArrow = RGB(25, 85, 95);

// The six cells of a two-row, three-column grid, row by row.
constexpr COLORREF kCells[2][4] = {{RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 0)},
                                   {RGB(200, 200, 0), RGB(0, 200, 200), RGB(120, 0, 200), RGB(0, 90, 90)}};

// A grid picture of `rows` x `columns` cells of w x h, `sep` magenta pixels between them.
QImage GridPicture(int rows, int columns, int w, int h, int sep)
{
    // Separators lie between cells only, with none after the last: three columns of 20 with a
    // separator of 1 make 3 * 20 + 2 = 62 pixels, and two rows of 10 make 21.
    return Picture(columns * w + (columns - 1) * sep, rows * h + (rows - 1) * sep, [&](int x, int y) {
        const int c = x / (w + sep), r = y / (h + sep);
        // The remainder within one cell plus its separator tells the two apart: with w 20 and sep
        // 1, x 20 leaves 20 and is a separator, while x 21 leaves 0 and is the first pixel of
        // column 1.
        if (x % (w + sep) >= w || y % (h + sep) >= h)
            return kKey;
        // kCells has two rows of four, so a grid asked for here must not exceed 2 x 4, or the
        // index runs past the table.
        return kCells[r][c];
    });
}

// Copies the picture pixel by pixel into a GDI bitmap, the form LoadRecordImage is given for a
// skin record, so a record and a picture file can show the same cells.
HBITMAP GridBitmap(int rows, int columns, int w, int h, int sep)
{
    const QImage img = GridPicture(rows, columns, w, h, sep);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, img.width(), img.height());
    HGDIOBJ old = ::SelectObject(dc, bmp);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            ::SetPixel(dc, x, y, RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    ::SelectObject(dc, old);
    // The bitmap is deselected before its DC is deleted, and it stays alive because the caller
    // receives the handle.
    DeleteDC(dc);
    return bmp;
}

// Puts one button of the given class on a host that records WM_COMMAND and WM_MODEBUTTON_STATUS.
// The caption is empty by default, so no text covers the pixels the tests compare.
template <class Button>
struct Hosted : HostedButton<Button> {
    explicit Hosted(int w = 60, int h = 20, LPCWSTR caption = L"")
        : HostedButton<Button>(caption, w, h, {WM_COMMAND, WM_MODEBUTTON_STATUS})
    {
        this->button.EnableToolTipEx(FALSE);
        this->button.SetBkgndColor(kBack);
        // Lets the messages caused by creating and setting up the button run out before a test
        // sends its own.
        kit::PumpMessages(20);
    }
};

} // namespace

// Compares whole rows of pixels with the triangle worked out by hand, so an arrow that is shifted,
// too wide or too narrow fails as surely as a missing one.
TEST(ArrowButton, ArrowRowsNarrowDownwardInTheCentre)
{
    Hosted<CArrowButton> h(20, 20);
    h.Request(0);
    ASSERT_TRUE(h.Shows(0, 0, kBack));
    // x0 = (20 - 7) / 2 = 6, y0 = (20 - 4) / 2 = 8.
    struct Row {
        int y, first, last;
    };
    // Each row loses one pixel on either side: widths 7, 5, 3 and 1, with column 9 as the axis
    // that ends in the tip.
    const Row rows[] = {{8, 6, 12}, {9, 7, 11}, {10, 8, 10}, {11, 9, 9}};
    for (const Row& r : rows) {
        for (int x = 0; x < 20; ++x) {
            const bool on = x >= r.first && x <= r.last;
            EXPECT_EQ(h.At(x, r.y) == kArrow, on) << "x " << x << " y " << r.y;
        }
    }
    // The rows just above and just below the arrow, on its axis, must be free: it is exactly four
    // rows high, y 8 to 11.
    EXPECT_NE(h.At(9, 7), kArrow);
    EXPECT_NE(h.At(9, 12), kArrow);

    // Switched off: the face alone.
    h.button.EnableDrawArrow(FALSE);
    // The changed setting is looked at after a new draw request. The pixel (9, 8) lies in the
    // arrow's widest row, so it would show the arrow colour if the arrow were still drawn.
    h.Request(0);
    EXPECT_TRUE(h.Shows(9, 8, kBack));
}

TEST(ArrowButton, SkinRecordFaceUnderTheArrow)
{
    // The skin is declared before the button and so is destroyed after it; the record stays in
    // place for as long as the button can draw from it.
    FakeSkin skin;
    tagButtonResource* rec = skin.Button({RGB(10, 200, 10), RGB(200, 10, 10)}, 30, 1, 20);
    Hosted<CArrowButton> h(30, 20);
    EXPECT_EQ(h.button.m_hSkinWnd, h.hwnd());
    // The low four bits of a button's style hold its type, so the mask leaves out the other style
    // bits before the comparison.
    EXPECT_EQ(GetWindowLongW(h.hwnd(), GWL_STYLE) & 0xF, LONG(BS_OWNERDRAW));
    FakeSkin::Install(h.button, eSRT_Button, rec);
    h.Request(0);
    EXPECT_TRUE(h.Shows(2, 2, RGB(10, 200, 10)));
    // The arrow is centred on the wider button too: (30 - 7) / 2 = 11 is the left end of its first
    // row, and y stays 8 because the height is still 20.
    EXPECT_EQ(h.At((30 - 7) / 2, 8), kArrow);
}

TEST(ArrowButton, PointerMovingOffEndsTheHover)
{
    // The leave notice is asked for with a request the window layer accepts, so the pointer
    // moving on to the parent ends the hover by itself.
    Hosted<CArrowButton> h(20, 20);
    h.Request(0);
    kit::MouseMove(h.hwnd(), 10, 10);
    // The hover has to be seen to begin first; otherwise the check that it ends would pass on a
    // button that never noticed the mouse.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
    kit::MouseMove(h.spy.hwnd(), 200, 200);
    EXPECT_TRUE(kit::PumpUntil([&] { return !h.button.IsHovering(); }));
    // The leave must clear the tracking flag together with the hover flag and put the state back
    // to normal, so the three agree again.
    EXPECT_FALSE(h.button.IsTracking());
    EXPECT_EQ(h.button.GetState(), eBtnNormal);
}

TEST(ManualModeButton, GridCellFollowsModeAndState)
{
    Folder folder;
    const std::wstring path = folder.Save(L"grid.bmp", GridPicture(2, 3, 20, 10, 1));
    // The button has the size of one cell, so its pixel (10, 5) is the middle of the cell drawn,
    // well away from the magenta separators.
    Hosted<CManualModeButton> h(20, 10);
    h.button.SetBkgndImage(CString(path.c_str()), 2, 3, 1);
    EXPECT_EQ(h.button.GetRowCount(), 2);
    EXPECT_EQ(h.button.GetImageCount(), 3);
    CSize size;
    // The cell size is worked out from the picture without its separators: (62 - 2) / 3 = 20 wide
    // and (21 - 1) / 2 = 10 high.
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(20, 10));

    struct Case {
        eManualModeState mode;
        UINT itemState;
        int row, column;
    };
    // The mode picks the row and the button state the column. Focus together with selected gives
    // column 2, the pressed look, and no flags give column 0.
    const Case cases[] = {
        {eManualMode0, 0, 0, 0},
        {eManualMode0, ODS_FOCUS | ODS_SELECTED, 0, 2},
        {eManualMode1, 0, 1, 0},
        {eManualMode1, ODS_FOCUS | ODS_SELECTED, 1, 2},
        // Disabled is state 3, beyond the three columns: the row's first cell.
        {eManualMode1, ODS_DISABLED, 1, 0},
        {eManualMode0, ODS_DISABLED, 0, 0},
    };
    for (const Case& c : cases) {
        h.button.SetMaunalMode(c.mode);
        h.Request(c.itemState);
        // The step from cell to cell is the cell plus one separator, 21 across and 11 down: mode 1
        // pressed is row 1, column 2, the rectangle from (42, 11) to (62, 21).
        const CRect want(CPoint(c.column * 21, c.row * 11), CSize(20, 10));
        EXPECT_EQ(h.button.NeedDrawSurImageRect(h.button.GetState()), want) << c.mode << "/" << c.itemState;
        EXPECT_TRUE(h.Shows(10, 5, kCells[c.row][c.column])) << c.mode << "/" << c.itemState;
    }

    // ReverseMode flips and redraws at once.
    h.button.SetMaunalMode(eManualMode0);
    h.Request(0);
    // No draw request follows this call, so the change from the cell of row 0 to that of row 1 has
    // to come from ReverseMode itself.
    h.button.ReverseMode();
    EXPECT_EQ(h.button.GetCurAssignMaunalMode(), eManualMode1);
    EXPECT_TRUE(h.Shows(10, 5, kCells[1][0]));
}

TEST(ManualModeButton, GridCountsOutOfRangeNeverReadOutsideThePicture)
{
    Folder folder;
    // The picture counts say what the file really holds, and rows and columns what the button is
    // told about it; the cases set the two against each other.
    struct Case {
        const char* name;
        int pictureRows, pictureColumns;
        int rows, columns;
        bool drawn;
    };
    const Case cases[] = {
        {"one row serves both modes", 1, 3, 1, 3, true},
        {"no rows: nothing cut", 2, 3, 0, 3, false},
        {"negative rows", 2, 3, -1, 3, false},
        {"no columns", 2, 3, 2, 0, false},
        {"three rows: no row chosen", 2, 3, 3, 3, false},
        {"six columns: four kept", 2, 4, 2, 6, true},
    };
    for (const Case& c : cases) {
        const std::wstring path =
            folder.Save(L"g.bmp", GridPicture(c.pictureRows, c.pictureColumns, 20, 10, 1));
        Hosted<CManualModeButton> h(20, 10);
        // Mode 1 asks for the second row, which the one-row picture does not have. That case must
        // still draw, so its single row has to be used for both modes.
        h.button.SetMaunalMode(eManualMode1);
        h.button.SetBkgndImage(CString(path.c_str()), c.rows, c.columns, 1);
        h.Request(0);
        // Gives a drawing that should not happen the time to appear before the background is
        // checked.
        kit::PumpMessages(50);
        const CRect cell = h.button.NeedDrawSurImageRect(eBtnNormal);
        EXPECT_EQ(!cell.IsRectEmpty(), c.drawn) << c.name;
        if (!c.drawn) {
            EXPECT_EQ(h.At(10, 5), kBack) << c.name;
        }
        // Wherever a cell lies, it lies inside the picture.
        const QImage img = GridPicture(c.pictureRows, c.pictureColumns, 20, 10, 1);
        // Goes through the four state values, including 3, which a three-column grid has no cell
        // for. An empty rectangle is allowed; right and bottom are exclusive, so they may equal
        // the picture's size.
        for (int s = 0; s < 4; ++s) {
            const CRect r = h.button.NeedDrawSurImageRect(EBTNSTATUS(s));
            EXPECT_TRUE(r.IsRectEmpty() ||
                        (r.left >= 0 && r.top >= 0 && r.right <= img.width() && r.bottom <= img.height()))
                << c.name << " state " << s;
        }
    }
}

namespace {
// Gives the two icons of SetIcon without icon files.
struct IconModeButton : CManualModeButton {
    void Icons(HICON first, HICON second)
    {
        // The member names do not tell the use here: the icon in m_iconHover is the one shown in
        // mode 0 and the icon in m_iconNormal the one shown in mode 1, whatever the mouse does.
        m_iconHover.AttachEx(first);
        m_iconNormal.AttachEx(second);
    }
};
} // namespace

TEST(ManualModeButton, IconFollowsTheModeNotTheMouse)
{
    Hosted<IconModeButton> h(20, 20);
    // The first icon of SetIcon in mode 0, the second in any other.
    h.button.Icons(MakeIcon(8, 8, RGB(1, 250, 1)), MakeIcon(8, 8, RGB(250, 1, 250)));
    h.Request(0);
    EXPECT_TRUE(h.Shows(10, 10, RGB(1, 250, 1)));
    // The test sends no draw request after this, so setting the mode must be enough to bring the
    // other icon up.
    h.button.SetMaunalMode(eManualMode1);
    EXPECT_TRUE(h.Shows(10, 10, RGB(250, 1, 250)));
    // Under the mouse the mode still decides.
    kit::MouseMove(h.hwnd(), 3, 3);
    // Waits until the button is really in its hover state; without that the last check would only
    // repeat the one before it.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.GetState() == eBtnHover; }));
    EXPECT_TRUE(h.Shows(10, 10, RGB(250, 1, 250)));
}

TEST(ManualModeButton, RecordGridWinsAndAnEmptyRecordImageShowsNoState)
{
    Folder folder;
    // Declared before the button, so the record is destroyed after the button that draws from it.
    auto rec = std::make_unique<tagTModeButtonResource>();
    LoadRecordImage(rec->BkImage, rec->BkImageInUse, GridBitmap(2, 4, 20, 10, 1));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            rec->rcCell[r][c] = CRect(CPoint(c * 21, r * 11), CSize(20, 10));
    Hosted<CManualModeButton> h(20, 10);
    FakeSkin::Install(h.button, eSRT_SearchButton, rec.get());
    CSize size;
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(20, 10));
    // Row = mode, column = state, all four columns of the record.
    h.button.SetMaunalMode(eManualMode1);
    // With the record, the disabled state has a cell of its own, column 3 at x 63, whereas a grid
    // of three columns falls back to the row's first cell.
    h.Request(ODS_DISABLED);
    EXPECT_TRUE(h.Shows(10, 5, kCells[1][3]));
    h.button.SetMaunalMode(eManualMode0);
    h.Request(ODS_FOCUS | ODS_SELECTED);
    EXPECT_TRUE(h.Shows(10, 5, kCells[0][2]));

    // The record's image empty: no state image, and no fall-back to the own grid.
    h.button.SetBkgndImage(CString(folder.Save(L"own.bmp", GridPicture(2, 3, 20, 10, 1)).c_str()), 2, 3, 1);
    // The record and its cell table stay installed and only the image in use goes. A fall-back to
    // the own grid would show its first cell, RGB(200, 0, 0), instead of the background.
    rec->BkImageInUse.DeleteObject();
    h.Request(0);
    EXPECT_TRUE(h.Shows(10, 5, kBack));
}

// The press is followed by a release at a point outside the 60 x 20 button. The release notice
// must still come, the mouse capture must be given up and no click may be reported.
TEST(ModeNotifyButton, PressAndReleaseAreSentEvenWhenReleasedOutside)
{
    Hosted<CModeNotifyButton> h(60, 20);
    h.button.EnableStatusChangeNotify(TRUE, h.spy.hwnd());
    kit::MouseDown(h.hwnd(), 10, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return !h.spy.Of(WM_MODEBUTTON_STATUS).empty(); }));
    // Released well outside the button.
    kit::MouseUp(h.hwnd(), 200, 150);
    ASSERT_TRUE(kit::PumpUntil([&] { return h.spy.Of(WM_MODEBUTTON_STATUS).size() >= 2; }));
    const auto heard = h.spy.Of(WM_MODEBUTTON_STATUS);
    // The wait above ends at two or more notices; this exact count rules out an extra one.
    ASSERT_EQ(heard.size(), 2u);
    // wParam carries the state: 2 for the press and 0 for the release, with lParam 0 in both.
    EXPECT_EQ(heard[0].wParam, WPARAM(2));
    EXPECT_EQ(heard[0].lParam, LPARAM(0));
    EXPECT_EQ(heard[1].wParam, WPARAM(0));
    EXPECT_EQ(heard[1].lParam, LPARAM(0));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(h.spy.Clicks(101), 0);

    // Not notifying: a click is only a click.
    h.spy.heard.clear();
    h.button.EnableStatusChangeNotify(FALSE, h.spy.hwnd());
    kit::Click(h.hwnd(), 10, 10);
    // A notice could arrive with a delay, so messages are run for a while before the list is found
    // empty.
    kit::PumpMessages(50);
    EXPECT_TRUE(h.spy.Of(WM_MODEBUTTON_STATUS).empty());
}

namespace {

// A complete arrow record with its picture, cells and two line lists. The record holds plain
// pointers into this object's own arrays, so the object must stay where it is and outlive the
// button; a copy would point into the original's arrays.
struct ArrowRecord {
    tagTModeArrowButtonResource rec;
    std::array<tagLineItemColor, 2> enable{}, disable{};
    ArrowRecord()
    {
        LoadRecordImage(rec.ArrowBkImage, rec.ArrowBkImageInUse, GridBitmap(2, 4, 12, 12, 1));
        // The cells are 12 pixels with a separator of 1, hence the step of 13 in both directions.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                rec.rcCell[r][c] = CRect(CPoint(c * 13, r * 13), CSize(12, 12));
        rec.nCellWidth = rec.nCellHeight = 12;
        auto line = [](COLORREF b, COLORREF m, COLORREF e) {
            tagLineItemColor l;
            // Every colour is set in both its plain and its in-use form, so the expected pixels
            // are the same whichever of the two is drawn.
            l.crBegin = l.crBeginInUse = b;
            l.crMid = l.crMidInUse = m;
            l.crEnd = l.crEndInUse = e;
            return l;
        };
        enable = {line(RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)), line(RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0))};
        disable = {line(RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 255, 0)), line(RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9))};
        rec.nEnableLineCount = 2;
        rec.pEnableLines = enable.data();
        rec.nDisableLineCount = 2;
        rec.pDisableLines = disable.data();
    }
    ~ArrowRecord()
    {
        // The lines are the test's, not the record's.
        rec.pEnableLines = rec.pDisableLines = nullptr;
        // The counts go to 0 along with the pointers, so the record never claims lines it has no
        // pointer for.
        rec.nEnableLineCount = rec.nDisableLineCount = 0;
    }
};

} // namespace

TEST(TModeArrowButton, ArrowCellAndGradientLinesFromTheRecord)
{
    ArrowRecord a;
    Hosted<CTModeArrowButton> h(40, 24);
    FakeSkin::Install(h.button, eSRT_TModeArrowButton, &a.rec);
    CSize size;
    h.button.GetBitmapSize(size);
    EXPECT_EQ(size, CSize(12, 12));

    h.Request(0);
    // Arrow at x (40 - 12) / 2 = 14, y 0: mode 0, state 0.
    ASSERT_TRUE(h.Shows(20, 6, kCells[0][0]));
    // One pixel left of the arrow's first column, which proves that the cell is centred and not
    // stretched over the face.
    EXPECT_EQ(h.At(13, 6), kBack);
    // Line 0 at y 16: crBegin at the left edge, crMid at the middle, crEnd at the right edge.
    EXPECT_EQ(h.At(0, 16), RGB(255, 255, 255));
    EXPECT_EQ(h.At(20, 16), RGB(255, 0, 0));
    EXPECT_EQ(h.At(39, 16), RGB(0, 0, 255));
    EXPECT_EQ(h.At(10, 17), RGB(0, 0, 0));
    // The record has two lines, at y 16 and 17, so the next row must be background again.
    EXPECT_EQ(h.At(10, 18), kBack);

    // Under the mouse (state 1) the other list, the hover cell.
    kit::MouseMove(h.hwnd(), 5, 5);
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.GetState() == eBtnHover; }));
    EXPECT_TRUE(h.Shows(20, 6, kCells[0][1]));
    // In the hover state the colours come from the list called disable: green for its first line
    // and RGB(9, 9, 9) for its second.
    EXPECT_EQ(h.At(5, 16), RGB(0, 255, 0));
    EXPECT_EQ(h.At(5, 17), RGB(9, 9, 9));

    // ReverseMode: mode 1, state back to 0.
    h.button.ReverseMode();
    EXPECT_EQ(h.button.GetCurMode(), eTModeArrow1);
    EXPECT_EQ(h.button.GetState(), eBtnNormal);
    // The mouse has not moved away, yet the normal cell of row 1 is expected, and the line below
    // comes from the enable list again.
    EXPECT_TRUE(h.Shows(20, 6, kCells[1][0]));
    EXPECT_EQ(h.At(0, 16), RGB(255, 255, 255));
}

TEST(TModeArrowButton, OtherModesAndMissingPartsShowOnlyTheBackground)
{
    struct Case {
        const char* name;
        std::function<void(ArrowRecord&, CTModeArrowButton&)> setup;
    };
    const Case cases[] = {
        {"mode 5 kept by ReverseMode",
         [](ArrowRecord&, CTModeArrowButton& b) {
             // The value 5 is neither of the two modes. ReverseMode must leave it alone, and no
             // cell row belongs to it, so nothing but the background may be drawn.
             b.SetKeepMode(eTModeArrowState(5));
             b.ReverseMode();
             EXPECT_EQ(int(b.GetCurMode()), 5);
         }},
        {"no record", [](ArrowRecord&, CTModeArrowButton& b) { FakeSkin::Install(b, eSRT_TModeArrowButton, nullptr); }},
        {"grid cut with no rows: empty cells, no lines",
         [](ArrowRecord& a, CTModeArrowButton&) {
             for (auto& row : a.rec.rcCell)
                 for (CRect& r : row)
                     r.SetRectEmpty();
             // A negative count must be taken as no lines, although the pointer to the lines is
             // still valid.
             a.rec.nEnableLineCount = -3;
         }},
    };
    for (const Case& c : cases) {
        ArrowRecord a;
        Hosted<CTModeArrowButton> h(40, 24);
        // The full record goes in first and setup then spoils one thing, so each case differs from
        // a working button in that one point.
        FakeSkin::Install(h.button, eSRT_TModeArrowButton, &a.rec);
        c.setup(a, h.button);
        h.Request(0);
        ASSERT_TRUE(h.Shows(0, 0, kBack)) << c.name;
        // Every pixel of the button is looked at. ASSERT leaves the test at the first wrong one,
        // which avoids up to 960 messages for a single fault.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(h.At(x, y), kBack) << c.name << " at " << x << "," << y;
    }
}

TEST(TModeArrowButton, CellsBeyondThePictureAreClipped)
{
    ArrowRecord a;
    // A grid that claims more than the picture holds.
    a.rec.rcCell[0][0] = CRect(40, 20, 52, 32);
    Hosted<CTModeArrowButton> h(40, 24);
    FakeSkin::Install(h.button, eSRT_TModeArrowButton, &a.rec);
    h.Request(0);
    ASSERT_TRUE(h.Shows(0, 16, RGB(255, 255, 255)));
    // Button pixel (20, 6) is pixel (6, 6) of the arrow, which is (46, 26) in the picture and
    // below its last row, so the background has to stay. The gradient line checked before shows
    // that drawing went on past the arrow.
    EXPECT_EQ(h.At(20, 6), kBack);
}

TEST(HandCursor, TheLibraryDrawsItsOwnPointingHand)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDC_VARNEX_HAND), RT_GROUP_CURSOR);
    ASSERT_NE(module, nullptr);
    HCURSOR hand = ::LoadCursorW(module, MAKEINTRESOURCEW(IDC_VARNEX_HAND));
    ASSERT_NE(hand, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(hand, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 6u);
    EXPECT_EQ(info.yHotspot, 0u);
    BITMAP bm{};
    // A colour cursor has a separate colour bitmap; for a black and white one this handle would be
    // null and the call would fail.
    ASSERT_TRUE(::GetObject(info.hbmColor, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    // Both pixel lists run row by row over 32 columns, so pixel (x, y) is at y * 32 + x. In the
    // mask black means opaque and white means see-through.
    const std::vector<COLORREF> mask = Pixels(info.hbmMask);
    const std::vector<COLORREF> colour = Pixels(info.hbmColor);
    // The finger tip is opaque black at the hot spot, white inside, the corner see-through.
    EXPECT_EQ(mask[0 * 32 + 6], RGB(0, 0, 0));
    EXPECT_EQ(colour[0 * 32 + 6], RGB(0, 0, 0));
    EXPECT_EQ(colour[2 * 32 + 6], RGB(255, 255, 255));
    EXPECT_EQ(mask[0], RGB(255, 255, 255));
    EXPECT_EQ(mask[31 * 32 + 31], RGB(255, 255, 255));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);

    // The buttons show it.
    Hosted<CArrowButton> h;
    // The low word says the mouse is over the client area, the high word which mouse message led
    // to the request.
    h.button.SendMessage(WM_SETCURSOR, WPARAM(h.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // Handles can be compared because LoadCursorW gives back the same shared cursor when it is
    // loaded again from the same module.
    EXPECT_EQ(::GetCursor(), hand);
}
