// What the list, combo and common controls share: class registration, notifications to
// the parent, colours, fonts and the classic drawing pieces.

#include "mfc/core/control_core.h"
#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/font.h"

#include <algorithm>

namespace vl::mfc::ctl {

ClassRegistration::ClassRegistration(LPCWSTR name, WNDPROC proc, UINT style)
{
    core::WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.style = style | CS_GLOBALCLASS;
    core::AddClass(cls);
}

bool NotifyCommand(HWND hwnd, UINT code)
{
    return core::NotifyParent(hwnd, WORD(code));
}

LRESULT NotifyParent(HWND hwnd, NMHDR* hdr, UINT code)
{
    // A bulk insert notifies once a row: the control's id and parent come from one look
    // at its record.
    HWND parent = nullptr;
    UINT_PTR id = 0;
    core::ReadFields(hwnd, [&](const core::Window& w) {
        id = w.id;
        parent = w.ParentOrOwner();
    });
    hdr->hwndFrom = hwnd;
    hdr->idFrom = id;
    hdr->code = code;
    if (!parent)
        return 0;
    return SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(hdr));
}

HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT msg, HWND parent)
{
    if (!parent)
        return core::CtlColor(hwnd, hdc, msg);
    // A combo box's pop-up list asks the combo box's parent, in the list's name.
    LRESULT r = SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
    if (!r && IsWindow(hwnd))  // a null brush means the parent left the colours to the default
        r = DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

HFONT ControlFont(HWND hwnd)
{
    return core::ControlFont(hwnd);
}

// A line's height is the font's cell, whatever the text. Measuring a sample for it shaped the
// sample and loaded a fallback face for its Chinese character, only for the height.
int TextHeight(HDC hdc)
{
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    return std::max<int>(tm.tmHeight, 8);
}

void SetVScroll(HWND hwnd, const VScroll& s, bool disableNoScroll)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (disableNoScroll ? SIF_DISABLENOSCROLL : 0);
    si.nMin = s.min;
    si.nMax = s.max;
    si.nPage = UINT(std::max(s.page, 0));
    si.nPos = s.pos;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// --- drawing ------------------------------------------------------------------------------------

int ScrollCodeTarget(HWND hwnd, int bar, int code, int pos, int line, int page, int last)
{
    switch (code) {
    case SB_LINEUP:
        return pos - line;
    case SB_LINEDOWN:
        return pos + line;
    case SB_PAGEUP:
        return pos - page;
    case SB_PAGEDOWN:
        return pos + page;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return last;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, bar, &si);
        return si.nTrackPos;
    }
    }
    return pos;
}

void Fill(HDC hdc, const RECT& r, COLORREF c)
{
    core::FillSolid(hdc, r, c);
}

void Edge(HDC hdc, RECT r, bool sunken)
{
    if (sunken)
        core::SunkenEdge(hdc, r);
    else
        core::RaisedEdge(hdc, r);
}

void RaisedBox(HDC hdc, RECT r, bool pressed)
{
    Fill(hdc, r, GetSysColor(COLOR_3DFACE));
    if (pressed)
        core::Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
    else
        core::RaisedEdge(hdc, r);
}

void DrawArrow(HDC hdc, const RECT& r, Arrow dir, bool enabled)
{
    int d = dir == Arrow::Up ? 0 : dir == Arrow::Down ? 1 : dir == Arrow::Left ? 2 : 3;
    core::DrawArrow(hdc, r, d, enabled);
}

void FocusRect(HDC hdc, const RECT& r)
{
    core::FocusRect(hdc, r);
}

namespace {

struct LabelEditor {
    WNDPROC next = nullptr;
    std::function<void(HWND, bool)> end;
};

std::unordered_map<HWND, LabelEditor>& LabelEditors()
{
    static std::unordered_map<HWND, LabelEditor> editors;
    return editors;
}

LRESULT CALLBACK LabelEditorProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = LabelEditors().find(edit);
    if (it == LabelEditors().end())
        return DefWindowProcW(edit, msg, wParam, lParam);
    // Copies: the owner destroys the edit (and so this entry) while `end` runs.
    WNDPROC next = it->second.next;
    auto end = it->second.end;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | CallWindowProcW(next, edit, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            end(edit, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        break;
    case WM_KILLFOCUS: {
        LRESULT r = CallWindowProcW(next, edit, msg, wParam, lParam);
        end(edit, true);
        return r;
    }
    case WM_NCDESTROY:
        LabelEditors().erase(edit);
        break;
    }
    return CallWindowProcW(next, edit, msg, wParam, lParam);
}

} // namespace

void SubclassLabelEditor(HWND edit, std::function<void(HWND edit, bool keep)> end)
{
    LabelEditor& e = LabelEditors()[edit];
    e.end = std::move(end);
    e.next = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelEditorProc)));
}

} // namespace vl::mfc::ctl
