/*
 * Runs a popup tip from text to screen and back. ShowHelpTooltip stores the text, sizes the window
 * through Measure and starts a timer whose tick ends in HideTip. Measure and OnPaint both split
 * the text with Lines, so the window size and the drawn lines agree only while the two treat a
 * line the same way. Colours, sizes and delays sit in maps that can be filled before the window
 * exists, but nothing can be shown until Create has succeeded.
 */
#include "PPToolTip.h"

#include "Painter.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <cwctype>

IMPLEMENT_DYNAMIC(CPPToolTip, CWnd)

BEGIN_MESSAGE_MAP(CPPToolTip, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr DWORD kDefaultAutoPopMs = 5000;

// Mixes each channel by num/den: 0 gives a, num equal to den gives b. Going from 255 to 0 at 1/4
// gives 255 - 63 = 192, as the integer division drops the fraction. A zero den, which a
// one-pixel-high tip produces, returns a instead of dividing.
COLORREF Blend(COLORREF a, COLORREF b, int num, int den)
{
    if (den <= 0)
        return a;
    auto mix = [&](int x, int y) { return BYTE(x + (y - x) * num / den); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace

CPPToolTip::CPPToolTip()
    : m_hFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))),
      m_colors {{kColorBkTop, RGB(255, 255, 255)},
                {kColorBkMid, RGB(255, 255, 255)},
                {kColorBkBottom, RGB(255, 255, 255)},
                {kColorBorder, RGB(0, 0, 0)}}
{
}

// The window is destroyed while the object is still a CPPToolTip, before its members go.
CPPToolTip::~CPPToolTip()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// The parent is only tested for null and does not become the owner. The 10 by 10 size is
// provisional, since each ShowHelpTooltip call sets position and size again.
BOOL CPPToolTip::Create(CWnd* parent)
{
    if (!parent)
        return FALSE;
    static LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    if (!cls || !*cls)
        return FALSE;
    // Owned by nobody, so it shows over any window.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
}

void CPPToolTip::SetDefaultFont(BOOL redraw)
{
    m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    if (redraw && GetSafeHwnd() && IsWindowVisible())
        Invalidate(FALSE);
}

void CPPToolTip::SetColor(int index, COLORREF color)
{
    m_colors[index] = color;
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate(FALSE);
}

COLORREF CPPToolTip::GetColor(int index) const
{
    // Looked up with find, because operator[] would insert an entry and cannot be used in a const
    // method. An index that was never set reads as black.
    auto it = m_colors.find(index);
    return it == m_colors.end() ? RGB(0, 0, 0) : it->second;
}

void CPPToolTip::SetEffectBk(DWORD effect, BYTE granularity)
{
    m_dwEffectBk = effect;
    m_nGranularity = granularity;
}

DWORD CPPToolTip::GetSize(int index) const
{
    auto it = m_sizes.find(index);
    return it == m_sizes.end() ? 0 : it->second;
}

DWORD CPPToolTip::GetDelayTime(DWORD type) const
{
    // A stored value wins even when it is 0, so SetDelayTime(2, 0) means no timer, while a type 2
    // delay that was never set gives 5000 ms.
    auto it = m_delays.find(type);
    if (it != m_delays.end())
        return it->second;
    return type == kDelayAutoPop ? kDefaultAutoPopMs : 0;
}

void CPPToolTip::RelayEvent(const MSG* msg)
{
    if (!msg || !GetSafeHwnd() || !IsWindowVisible())
        return;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HideTip();
        break;
    default:
        break;
    }
}

// Breaks are found before the escapes are decoded, so "&lt;br&gt;" ends up as visible text and not
// as a new line. Decoded characters are not scanned again: "&amp;lt;" becomes "&lt;". An empty
// text still gives one empty line.
std::vector<CString> CPPToolTip::Lines(const CString& text)
{
    static const struct {
        const wchar_t* code;
        wchar_t ch;
    } kEntities[] = {{L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&#39;", L'\''}, {L"&amp;", L'&'}};
    std::vector<CString> lines;
    std::wstring rest(text.GetString());
    for (;;) {
        // <br> in any case, with or without the closing slash.
        size_t cut = std::wstring::npos, len = 0;
        for (size_t i = 0; i < rest.size() && cut == std::wstring::npos; ++i) {
            if (rest[i] != L'<')
                continue;
            for (const wchar_t* tag : {L"<br>", L"<br/>", L"<br />"}) {
                const size_t n = wcslen(tag);
                // The length test comes first so that the comparison cannot run past the end of
                // the text.
                bool same = rest.size() - i >= n;
                for (size_t k = 0; same && k < n; ++k)
                    same = wchar_t(std::towlower(rest[i + k])) == tag[k];
                if (same) {
                    cut = i;
                    len = n;
                    break;
                }
            }
        }
        std::wstring line = rest.substr(0, cut);
        std::wstring plain;
        for (size_t i = 0; i < line.size();) {
            bool replaced = false;
            if (line[i] == L'&') {
                for (const auto& e : kEntities) {
                    const size_t n = wcslen(e.code);
                    if (line.compare(i, n, e.code) == 0) {
                        plain += e.ch;
                        i += n;
                        replaced = true;
                        break;
                    }
                }
            }
            if (!replaced)
                plain += line[i++];
        }
        lines.emplace_back(plain.c_str());
        if (cut == std::wstring::npos)
            break;
        // A text ending in a break leaves an empty rest, and the next pass adds it as a last blank
        // line.
        rest.erase(0, cut + len);
    }
    return lines;
}

CSize CPPToolTip::Measure()
{
    CSize total(0, 0);
    for (const CString& line : Lines(m_strText)) {
        CSize size;
        // An empty line keeps the height of a space.
        CPainter::GetStringRect(this, nullptr, m_hFont, line.IsEmpty() ? L" " : line.GetString(), size);
        total.cx = std::max(total.cx, size.cx);
        total.cy += size.cy;
    }
    return CSize(total.cx + 2 * kMarginX, total.cy + 2 * kMarginY);
}

void CPPToolTip::ShowHelpTooltip(CPoint point, LPCWSTR text)
{
    if (!GetSafeHwnd())
        return;
    if (!text || !*text) {
        HideTip();
        return;
    }
    m_strText = text;
    // The text must be stored before this, as Measure reads m_strText. The width then centres the
    // tip: at x 500 with a width of 120 the left edge is 440.
    const CSize size = Measure();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, point.x - size.cx / 2, point.y, size.cx, size.cy,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate(FALSE);
    // Restarting the timer gives a tip that is shown again its full delay, not the remainder of
    // the previous one.
    KillTimer(kHideTimer);
    if (const DWORD delay = GetDelayTime(kDelayAutoPop))
        SetTimer(kHideTimer, delay, nullptr);
}

void CPPToolTip::RemoveAllTools()
{
    HideTip();
}

void CPPToolTip::HideTip()
{
    if (!GetSafeHwnd())
        return;
    // Without this a tick left over from this tip could hide the next one early.
    KillTimer(kHideTimer);
    ShowWindow(SW_HIDE);
}

void CPPToolTip::OnTimer(UINT_PTR id)
{
    if (id == kHideTimer)
        HideTip();
    else
        CWnd::OnTimer(id);
}

// OnPaint fills the whole client area, so erasing first would only cause flicker.
BOOL CPPToolTip::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CPPToolTip::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&paint, rc);

    // Top to middle, then middle to bottom.
    const COLORREF top = GetColor(kColorBkTop), mid = GetColor(kColorBkMid), bottom = GetColor(kColorBkBottom);
    // At a height of 20, rows 0 to 9 run from top to mid in tenths, and rows 10 to 19 run from mid
    // to bottom in ninths, so the last row has exactly the bottom colour.
    const int h = rc.Height(), half = h / 2;
    for (int y = 0; y < h; ++y) {
        const COLORREF c = y < half ? Blend(top, mid, y, half) : Blend(mid, bottom, y - half, h - 1 - half);
        mem.FillSolidRect(0, y, rc.Width(), 1, c);
    }
    CBrush frame(GetColor(kColorBorder));
    mem.FrameRect(&rc, &frame);

    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));
    CFont* oldFont = mem.SelectObject(CFont::FromHandle(m_hFont));
    int y = rc.top + kMarginY;
    for (const CString& line : Lines(m_strText)) {
        CSize size;
        CPainter::GetStringRect(this, &mem, nullptr, line.IsEmpty() ? L" " : line.GetString(), size);
        CRect r(rc.left + kMarginX, y, rc.right - kMarginX, y + size.cy);
        // DT_NOPREFIX keeps a decoded & as a character instead of an underline mark.
        mem.DrawText(line, &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
        y += size.cy;
    }
    mem.SelectObject(oldFont);
}
