// The skin gallery: a sample dialler window framed and drawn from the project's own skin,
// once in the look as loaded and once tinted to another base colour, side by side. It saves
// a PNG of its window and closes.
//
//   vlskin_gallery [out.png] [theme.xml]   (examples/skin_gallery/run-xvfb.sh runs it under Xvfb)

#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"

#include "kxhelp/SOperation.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;
// Pixels of this colour in the skin images are left out when a piece is drawn, which gives the
// pieces their shaped edges.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kTint = RGB(13, 148, 136);  // a calm teal
constexpr int kSampleW = 470, kSampleH = 430, kMargin = 24, kHeader = 40;
constexpr COLORREF kBackdrop = RGB(226, 232, 240);

// The cast is unchecked, so T must be the structure that belongs to the given type. A null result
// passes through, and callers test for it before drawing.
template <typename T>
T* Record(int type)
{
    return static_cast<T*>(CSkinResourceManager::GetAssignResourceByType(type));
}

// The rectangle is a copy, so callers can pass temporaries. DT_SINGLELINE is added for all texts
// because DT_VCENTER works only with it. A null font keeps the one already selected; otherwise the
// previous font is put back, so the caller's font can be destroyed later.
void Text(CDC& dc, const wchar_t* text, CRect r, COLORREF colour, CFont* font, UINT format)
{
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.DrawText(CString(text), &r, format | DT_NOPREFIX | DT_SINGLELINE);
    if (old)
        dc.SelectObject(old);
}

// One state of a button strip at (x, y), keyed.
void Face(CDC& dc, tagButtonResource* b, int state, int x, int y)
{
    if (!b)
        return;
    // The state is used directly as an index into rcState, and the rectangle found there is the
    // part of the strip to copy. Its size is also the size on screen, as nothing is scaled.
    const CRect& s = b->rcState[state];
    b->BkImageInUse.DrawTransparent(&dc, x, y, s.left, s.top, s.Width(), s.Height(), kKey);
}

// A horizontal piece stretched from a skin image across [x0, x1).
void Stretch(CDC& dc, CBitmapEx& image, int x0, int x1, int y)
{
    // Nothing is drawn for an image that is not loaded, or when the end pieces on both sides
    // already meet or overlap and leave no width between them.
    if (!image.GetSafeHandle() || x1 <= x0)
        return;
    // The target has the image's own height, so the piece is stretched in width only.
    RECT dst{x0, y, x1, y + image.Height()};
    RECT src{0, 0, image.Width(), image.Height()};
    image.StretchDraw(&dc, &dst, &src);
}

// The window frame: caption, caption buttons, side borders and bottom, from the frame record.
CRect DrawFrame(CDC& dc, const CRect& w, const wchar_t* title)
{
    // Returns the area left for the contents. Without a frame record that is the whole of w, so
    // the rest of the sample can still be drawn.
    auto* f = Record<tagFrameResource>(eSRT_NorFrame);
    if (!f)
        return w;
    // The left piece sets the caption height for everything below: the icon's centring, the title
    // text and the start of the side borders.
    const int cap = f->TitleLeftInUse.Height();
    f->TitleLeftInUse.DrawTransparent(&dc, w.left, w.top, kKey);
    Stretch(dc, f->TitleMidInUse, w.left + f->TitleLeftInUse.Width(), w.right - f->TitleRightInUse.Width(), w.top);
    f->TitleRightInUse.DrawTransparent(&dc, w.right - f->TitleRightInUse.Width(), w.top, kKey);
    // Centres a 16 pixel icon: in a caption 30 high it would start 7 pixels down.
    f->Icon.DrawPosIcon(&dc, w.left + 8, w.top + (cap - 16) / 2);
    // The title stops 120 pixels before the right edge to stay clear of the caption buttons.
    Text(dc, title, CRect(w.left + f->LPadding, w.top + f->TPadding, w.right - 120, w.top + cap), f->TColor,
         &f->TitleFont, DT_VCENTER | DT_LEFT);
    // Minimise and close (a dialog has no maximise), close as the pointer is over it.
    const int y = w.top + f->nTopOff;
    // The buttons are laid out from the right: close ends nRightOff inside the window edge, and
    // minimise stands directly to its left.
    const int closeX = w.right - f->nRightOff - f->rcCloseButton.Width();
    const int minX = closeX - f->rcMinButton.Width();
    // The button rectangles have two uses: their position says where the face lies in the button
    // image, and their size gives the space the button takes in the caption.
    CRect r = f->rcMinButton;
    f->SysBtnNormalInUse.DrawTransparent(&dc, minX, y, r.left, r.top, r.Width(), r.Height(), kKey);
    r = f->rcCloseButton;
    f->SysBtnHoverInUse.DrawTransparent(&dc, closeX, y, r.left, r.top, r.Width(), r.Height(), kKey);

    const int bottom = f->BottomLeftInUse.Height();
    CRect border(w.left, w.top + cap, w.right, w.bottom - bottom);
    f->LRBorderLeftInUse.DrawRangeImage(&dc, border.left, border.top, 0, border.Height() - f->LRBorderLeftInUse.Height(), 1);
    f->LRBorderRightInUse.DrawRangeImage(&dc, border.right - f->LRBorderRightInUse.Width(), border.top, 0,
                                         border.Height() - f->LRBorderRightInUse.Height(), 1);
    f->BottomLeftInUse.DrawTransparent(&dc, w.left, w.bottom - bottom, kKey);
    Stretch(dc, f->BottomMidInUse, w.left + f->BottomLeftInUse.Width(), w.right - f->BottomRightInUse.Width(),
            w.bottom - bottom);
    f->BottomRightInUse.DrawTransparent(&dc, w.right - f->BottomRightInUse.Width(), w.bottom - bottom, kKey);
    // The contents begin inside the side borders and end above the bottom pieces. The area is
    // filled here, so whatever is drawn inside must come after this function.
    CRect client(w.left + f->LRBorderLeftInUse.Width(), w.top + cap, w.right - f->LRBorderRightInUse.Width(),
                 w.bottom - bottom);
    dc.FillSolidRect(&client, f->crFrameBkgndInUse);
    return client;
}

// The contact list: rows with the list box's colours, gender images and a skinned scroll bar.
void DrawContacts(CDC& dc, const CRect& area, CFont& font, CFont& small)
{
    // Without the list box record nothing is drawn at all. Without the scroll bar record only the
    // bar is missing, and its 16 pixels at the right stay reserved.
    auto* lb = Record<tagListBoxResource>(eSRT_SearchLMResultListBox);
    auto* sb = Record<tagImageResource>(eSRT_ScrollBarControl);
    if (!lb)
        return;
    dc.FillSolidRect(&area, lb->crBkgndInUse);
    CBrush frame(lb->crFrameInUse);
    dc.FrameRect(&area, &frame);
    struct Row {
        const wchar_t* name;
        const wchar_t* number;
        int sex;
    };
    const Row rows[] = {{L"张伟", L"138 0013 8000", 1}, {L"李娜", L"139 1234 5678", 2}, {L"王芳", L"010 8888 6666", 2},
                        {L"刘洋", L"186 2020 3030", 1}, {L"陈静", L"021 5555 0101", 0}, {L"杨帆", L"135 7000 1234", 1}};
    const int rowH = 40;
    const int barW = 16;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        // Rows lie inside the one-pixel frame and touch each other: with area.top at 100, row 0
        // covers 101 to 141 and row 1 covers 141 to 181.
        CRect r(area.left + 1, area.top + 1 + i * rowH, area.right - 1 - barW, area.top + 1 + (i + 1) * rowH);
        // A row that would run over the lower frame line is left out completely, along with those
        // after it.
        if (r.bottom > area.bottom - 1)
            break;
        COLORREF text = lb->crTextSelInUse;
        // Row 1 stands for the selected row and row 3 for the one under the pointer, and only the
        // latter changes the text colour.
        if (i == 1) {
            dc.FillSolidRect(&r, lb->crItemSelBkgndInUse);
        } else if (i == 3) {
            dc.FillSolidRect(&r, lb->crItemHoverBkgndInUse);
            text = lb->crTextHoverInUse;
        }
        // The image strip consists of square cells as wide as the strip is high, so sex picks the
        // column: with a height of 16, the value 2 reads from x = 32.
        const int cell = lb->SexImageListInUse.Height();
        lb->SexImageListInUse.DrawTransparent(&dc, r.left + 10, r.top + (rowH - cell) / 2, rows[i].sex * cell, 0, cell,
                                              cell, kKey);
        Text(dc, rows[i].name, CRect(r.left + 36, r.top + 4, r.right, r.top + 21), text, &font, DT_LEFT | DT_VCENTER);
        Text(dc, rows[i].number, CRect(r.left + 36, r.top + 20, r.right, r.bottom - 3), RGB(107, 114, 128), &small,
             DT_LEFT | DT_VCENTER);
        // Square cells again; the hovered row takes the second one.
        const int icon = lb->DPhoneImageListInUse.Height();
        lb->DPhoneImageListInUse.DrawTransparent(&dc, r.right - 26, r.top + (rowH - icon) / 2, (i == 3 ? 1 : 0) * icon,
                                                 0, icon, icon, kKey);
    }
    if (!sb)
        return;
    // The vertical bar from the 6 x 6 grid: up arrow, track, thumb, down arrow.
    CBitmapEx& img = sb->ImageInUse;
    const int x = area.right - 1 - barW, top = area.top + 1, bottom = area.bottom - 1;
    img.DrawPosImage(&dc, x, top, 16, 16, 0, 0);
    RECT track{x, top + 16, x + 16, bottom - 16};
    // Cells are 16 pixels wide and begin every 19 pixels, so column 4 starts at x = 76. The down
    // arrow comes from column 1, at x = 19.
    RECT trackSrc{4 * 19, 0, 4 * 19 + 16, 16};
    // The track runs from arrow to arrow and is painted before the thumb, which lies on top of it.
    img.StretchDraw(&dc, &track, &trackSrc);
    img.DrawPosImage(&dc, x, bottom - 16, 16, 16, 19, 0);
    // A fixed sample position: the thumb begins 6 pixels below the up arrow and is 90 high,
    // whatever the length of the list.
    const int thumbTop = top + 22, thumbH = 90;
    CRect thumbSrc(2 * 19, 19, 2 * 19 + 16, 19 + 16);  // the hot thumb
    CRect thumb(x, thumbTop, x + 16, thumbTop + thumbH);
    img.DrawStrtchTranparentBkgnd(&dc, &thumb, &thumbSrc, kKey);
}

// The dial pad: number field, keys and the action row.
void DrawDialPad(CDC& dc, const CRect& area, CFont& big, CFont& font)
{
    // From here y is the top of the next group and grows as groups are drawn. If the number field
    // is missing, the keys move up into its place.
    auto* field = Record<tagImageResource>(eSRT_NumberEditBkImage);
    int y = area.top;
    if (field) {
        field->ImageInUse.DrawTransparent(&dc, area.left, y, kKey);
        // The number ends 36 pixels before the field's right edge, which keeps the text off that
        // part of the image.
        Text(dc, L"138 0013 8000", CRect(area.left + 12, y, area.left + field->ImageInUse.Width() - 36,
                                         y + field->ImageInUse.Height()),
             RGB(17, 24, 39), &big, DT_LEFT | DT_VCENTER);
        y += field->ImageInUse.Height() + 10;
    }
    // The keys' faces carry their digits and symbols.
    const int ids[] = {252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 251, 262};
    // The ids are in reading order, three to a row, so i = 10 lands in column 1 of the fourth row,
    // which holds 261, 251 and 262.
    for (int i = 0; i < 12; ++i) {
        auto* key = Record<tagButtonResource>(ids[i]);
        // A key's place follows from i, so a missing key leaves a gap and the others stay where
        // they are.
        if (!key)
            continue;
        const int w = key->rcState[0].Width(), h = key->rcState[0].Height();
        const int kx = area.left + (i % 3) * (w + 20), ky = y + (i / 3) * (h + 8);
        // The fifth and ninth keys show states 1 and 2, the others state 0, so one picture covers
        // three faces.
        Face(dc, key, i == 4 ? 1 : i == 8 ? 2 : 0, kx, ky);
    }
    // Moves past four rows of keys, each with its gap of 8, and 6 more: keys 30 high would give 4
    // * 38 + 6 = 158. The height of this one key stands for all of them.
    if (auto* key = Record<tagButtonResource>(eSRT_NumButton0))
        y += 4 * (key->rcState[0].Height() + 8) + 6;
    // The pad's action row: message, call and backspace (its hang-up button is never shown).
    int x = area.left;
    // Unlike the keys, a missing button here takes no room, because x moves on only after a button
    // has been drawn.
    for (int id : {eSRT_SMessageButton, eSRT_BeginPhoneButton, eSRT_CleanNumButton})
        if (auto* button = Record<tagButtonResource>(id)) {
            Face(dc, button, 0, x, y);
            x += button->rcState[0].Width() + 20;
        }
    // A fixed step to the options line, whatever the height of the buttons above it.
    y += 48;
    auto* check = Record<tagCheckBoxResource>(eSRT_CheckBox);
    auto* radio = Record<tagRadioBoxResource>(eSRT_RadioBox);
    // The two options are drawn together or not at all. Each takes the fourth state rectangle of
    // its strip, with the source row fixed at 0.
    if (check && radio) {
        const CRect& on = check->rcState[3];
        check->BkImageInUse.DrawTransparent(&dc, area.left, y + 2, on.left, 0, on.Width(), on.Height(), kKey);
        Text(dc, L"显示号码", CRect(area.left + 20, y, area.left + 110, y + 17), RGB(17, 24, 39), &font,
             DT_LEFT | DT_VCENTER);
        const CRect& dot = radio->rcState[3];
        radio->BkImageInUse.DrawTransparent(&dc, area.left + 110, y + 2, dot.left, 0, dot.Width(), dot.Height(), kKey);
        Text(dc, L"回拨", CRect(area.left + 130, y, area.right, y + 17), RGB(17, 24, 39), &font,
             DT_LEFT | DT_VCENTER);
    }
}

// One sample window: frame, top band with the application buttons, contacts and dial pad.
void DrawSample(CDC& dc, const CRect& w, CFont& font, CFont& small, CFont& big)
{
    // The frame goes first because it fills the client area that the bands, the list and the pad
    // are then drawn on.
    CRect client = DrawFrame(dc, w, L"Velmor 拨号 — 联系人");
    auto* f = Record<tagFrameResource>(eSRT_NorFrame);
    int y = client.top;
    // With no top band image y stays at the top of the client area, and the application buttons
    // are left out with the band.
    if (f && f->TopBkImageInUse.GetSafeHandle()) {
        Stretch(dc, f->TopBkImageInUse, client.left, client.right, y);
        int x = client.left + 8;
        // Relies on the six button ids having consecutive values, starting at eSRT_MFAppButton1.
        for (int id = eSRT_MFAppButton1; id <= eSRT_MFAppButton1 + 5; ++id) {
            auto* b = Record<tagButtonResource>(id);
            if (!b)
                continue;
            // The second button is shown as hovered, which needs both the hover face and the hover
            // icon.
            const bool hot = id == eSRT_MFAppButton1 + 1;
            // The face is centred in the band, and the icon is then centred in the face by the
            // same halving of the difference.
            const int by = y + (f->TopBkImageInUse.Height() - b->rcState[0].Height()) / 2;
            Face(dc, b, hot ? 1 : 0, x, by);
            CIconEx& icon = hot ? b->IconHover : b->IconNormal;
            icon.DrawPosIcon(&dc, x + (b->rcState[0].Width() - icon.Width()) / 2,
                             by + (b->rcState[0].Height() - icon.Height()) / 2);
            x += b->rcState[0].Width() + 4;
        }
        y += f->TopBkImageInUse.Height();
    }
    // The height is worked out before the list and the pad are placed, so that both end 10 pixels
    // above the status band.
    const int bottomBand = f ? f->BottomBkImageInUse.Height() : 0;
    // The list is always 200 pixels wide; the pad starts 16 pixels to its right and takes the
    // remaining width.
    CRect list(client.left + 10, y + 10, client.left + 10 + 200, client.bottom - bottomBand - 10);
    DrawContacts(dc, list, font, small);
    DrawDialPad(dc, CRect(list.right + 16, y + 10, client.right - 10, client.bottom - bottomBand - 10), big, font);
    if (f && f->BottomBkImageInUse.GetSafeHandle()) {
        Stretch(dc, f->BottomBkImageInUse, client.left, client.right, client.bottom - bottomBand);
        Text(dc, L"● 在线 · 已连接到服务器", CRect(client.left + 10, client.bottom - bottomBand, client.right - 10,
                                                  client.bottom),
             RGB(22, 163, 74), &small, DT_LEFT | DT_VCENTER);
    }
}

// Shows two finished pictures. Render must have filled m_samples before a paint can show the
// samples; after that, painting only copies them and no longer asks the skin manager.
class CSkinGallery : public CWnd {
public:
    std::string m_png;
    int m_script = 0;
    CBitmap m_samples[2];
    CString m_theme;

    // Both looks are drawn once, into bitmaps: the manager holds one look at a time.
    void Render()
    {
        // Needs the created window, as its device context gives the bitmaps their colour format.
        CClientDC screen(this);
        CFont font, small, big;
        font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        small.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        big.CreateFont(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Tahoma");
        for (int i = 0; i < 2; ++i) {
            // The loaded look has to be drawn first, since this call changes the manager's colours
            // for everything drawn after it.
            if (i == 1)
                CSkinResourceManager::SetSystemBaseColor(kTint);
            CDC dc;
            dc.CreateCompatibleDC(&screen);
            // Made to match the window's context, not the new memory one: a fresh memory context
            // holds a one-colour bitmap, and a match to it would lose the colours.
            m_samples[i].CreateCompatibleBitmap(&screen, kSampleW, kSampleH);
            CBitmap* old = dc.SelectObject(&m_samples[i]);
            dc.FillSolidRect(0, 0, kSampleW, kSampleH, kBackdrop);
            DrawSample(dc, CRect(0, 0, kSampleW, kSampleH), font, small, big);
            // A bitmap can be selected into only one device context at a time, so it is released
            // here for OnPaint to use.
            dc.SelectObject(old);
        }
        // Ends the tint once both pictures exist, so the manager is not left in the second look.
        CSkinResourceManager::CancelSystemColorChanged();
    }

protected:
    void OnPaint()
    {
        CPaintDC paint(this);
        CRect client;
        GetClientRect(&client);
        paint.FillSolidRect(&client, kBackdrop);
        CFont head;
        head.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        const wchar_t* captions[] = {L"原始配色 (the look as loaded)", L"基色 RGB(13,148,136) (tinted)"};
        for (int i = 0; i < 2; ++i) {
            // The first sample starts at x = 24 and the second at 24 + 494 = 518, with the same
            // margin between them as at the edges.
            const int x = kMargin + i * (kSampleW + kMargin);
            Text(paint, captions[i], CRect(x, 8, x + kSampleW, kHeader), RGB(30, 41, 59), &head, DT_LEFT | DT_VCENTER);
            CDC mem;
            mem.CreateCompatibleDC(&paint);
            CBitmap* old = mem.SelectObject(&m_samples[i]);
            paint.BitBlt(x, kHeader, kSampleW, kSampleH, &mem, 0, 0, SRCCOPY);
            mem.SelectObject(old);
        }
    }
    void OnTimer(UINT_PTR)
    {
        // The third tick comes about 0.9 s after the start, which gives the window time to paint.
        // The timer is then stopped, so the picture is saved once.
        if (++m_script < 3)
            return;
        KillTimer(kScriptTimer);
        bool saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
        PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSkinGallery, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CSkinGalleryApp : public CWinApp {
public:
    std::string m_png = "vlskin-gallery.png";
    std::wstring m_theme;
    CSkinGallery m_window;

    // The steps depend on each other: the theme is loaded before Render draws from it, and the
    // window is created before Render and SetTimer use its handle. When a step fails, the run ends
    // before the timer starts.
    BOOL InitInstance() override
    {
        CSkinResourceManager::InitaliseVarnex();
        if (m_theme.empty())
            m_theme = CSOperation::GetModuleExeFolderPath() + L"/skin/Default/theme.xml";
        CString path(m_theme.c_str());
        if (!CSkinResourceManager::SetApplicationTheme(path, 0)) {
            std::printf("the skin %ls cannot be read\n", m_theme.c_str());
            return FALSE;
        }
        m_window.m_png = m_png;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // Three margins and two samples make the width 72 + 940 = 1012; the heading strip, the
        // sample and one margin make the height 40 + 430 + 24 = 494.
        if (!m_window.CreateEx(0, cls, L"Velmor skin", WS_POPUP | WS_VISIBLE, 20, 20, 3 * kMargin + 2 * kSampleW,
                               kHeader + kSampleH + kMargin, nullptr, nullptr))
            return FALSE;
        m_window.Render();
        // The window is visible from its creation and may have painted before the bitmaps existed,
        // so it is asked to paint again. No erase is needed, as OnPaint fills the whole area.
        m_window.Invalidate(FALSE);
        m_window.SetTimer(kScriptTimer, 300, nullptr);
        // Closing the main window ends the message loop, so the WM_CLOSE posted after saving also
        // ends the program.
        m_pMainWnd = &m_window;
        return TRUE;
    }
    int ExitInstance() override
    {
        CSkinResourceManager::UnInitaliseVarnex();
        return CWinApp::ExitInstance();
    }
};

} // namespace

int main(int argc, char** argv)
{
    CSkinGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    // The theme path is converted from the local 8-bit encoding to wide characters, while the
    // picture's name stays a byte string. An argument that is not given leaves the default to
    // InitInstance.
    if (argc > 2)
        app.m_theme = QString::fromLocal8Bit(argv[2]).toStdWString();
    return AfxWinMain(argc, argv);
}
