// The "tooltips_class32" class: tools (a window, or a rectangle of one) with their text
// or a TTN_GETDISPINFO callback; mouse messages relayed from the tools (TTM_RELAYEVENT,
// or TTF_SUBCLASS catching them) show the tip after the initial delay, next to the
// pointer, and hide it after the auto-pop delay, when the pointer leaves, or on a click.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/resource.h"
#include "mfc/wnd.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vl::mfc::ctl {

namespace {

// Both timers run on the tip window. Relay starts kShowTimer when the pointer enters a tool, its
// tick in ToolTipProc calls Show, and Show starts kPopTimer, whose tick calls Hide. Hide stops
// both, so a hidden tip leaves no pending tick of its own making.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// hwnd and id together are the key by which FindTool recognises a tool. With TTF_IDISHWND, id is
// itself a window handle and that whole window is the tool; otherwise rect is an area in hwnd's
// client coordinates.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{0, 0, 0, 0};
    // Kept to be reported back by FillInfo. SetText loads a string resource at once, so showing
    // the tip does not need the module again.
    HINSTANCE hinst = nullptr;
    std::wstring text;
    bool callback = false;
    LPARAM lParam = 0;
};

struct Tip : StateBase {
    std::vector<Tool> tools;
    bool active = true;
    int initial = -1, autopop = -1, reshow = -1;  // -1: from the double-click time
    int maxWidth = -1;
    COLORREF back = CLR_DEFAULT;
    COLORREF fore = CLR_DEFAULT;
    // An index into tools, or -1 for none. Code that erases from tools has to adjust it, as
    // TTM_DELTOOLW does.
    int current = -1;          // the tool under the pointer
    bool shown = false;
    bool suppressed = false;   // a click hid the tip: none until the pointer reaches another tool
    // The text captured by Show, so that Paint can redraw without asking the tool's owner again.
    std::wstring shownText;
    bool tracking = false;
    POINT trackAt{0, 0};
};

StateTable<Tip>& Tips()
{
    // Allocated once and never freed, so no static destructor can remove the table while a window
    // still receives messages at process exit.
    static auto* t = new StateTable<Tip>();
    return *t;
}

// Any negative stored delay means the default. With a double-click time of 500 ms the defaults are
// 500 ms before the first show, 5000 ms until auto-pop and 100 ms for a reshow.
int Delay(const Tip& t, int which)
{
    int base = int(GetDoubleClickTime());
    switch (which) {
    case TTDT_INITIAL: return t.initial >= 0 ? t.initial : base;
    case TTDT_AUTOPOP: return t.autopop >= 0 ? t.autopop : base * 10;
    case TTDT_RESHOW: return t.reshow >= 0 ? t.reshow : base / 5;
    }
    return base;
}

HWND ToolWindow(const Tool& tool)
{
    return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
}

int FindTool(const Tip& t, HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].hwnd == hwnd && t.tools[i].id == id)
            return int(i);
    return -1;
}

void SetText(Tool& tool, const TOOLINFOW& ti)
{
    // The callback marker is a special pointer value, not a string, so it is tested before
    // anything reads through lpszText. A null pointer leaves the text empty, and Show displays
    // nothing for an empty text.
    tool.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
    tool.text.clear();
    if (tool.callback || !ti.lpszText)
        return;
    if (IS_INTRESOURCE(ti.lpszText)) {
        // A string resource of the module given.
        const WCHAR* res = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource itself in res and
        // returns its length. That string need not be null-terminated, which is why the copy uses
        // n.
        int n = LoadStringW(ti.hinst, UINT(reinterpret_cast<uintptr_t>(ti.lpszText)), reinterpret_cast<LPWSTR>(&res), 0);
        if (n > 0 && res)
            tool.text.assign(res, size_t(n));
        return;
    }
    tool.text = ti.lpszText;
}

// withText says that lpszText points to a buffer to fill. Without it the field is overwritten
// rather than read, and tells the caller whether the tool is a callback tool.
void FillInfo(const Tool& tool, TOOLINFOW* ti, bool withText)
{
    ti->uFlags = tool.flags;
    ti->hwnd = tool.hwnd;
    ti->uId = tool.id;
    ti->rect = tool.rect;
    ti->hinst = tool.hinst;
    ti->lParam = tool.lParam;
    if (withText && ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(ti->lpszText)) {
        // The caller's buffer: assumed to hold 80 characters, as the message's convention.
        size_t n = std::min<size_t>(tool.text.size(), 79);
        std::copy_n(tool.text.begin(), n, ti->lpszText);
        ti->lpszText[n] = 0;
    } else if (!withText) {
        ti->lpszText = tool.callback ? LPSTR_TEXTCALLBACKW : nullptr;
    }
}

// The tool's text now, asking its window for callback text.
std::wstring TextOf(const std::shared_ptr<Tip>& t, int index)
{
    // A copy, because the WM_NOTIFY handler below may add or delete tools and so move or destroy
    // the element in the vector.
    Tool tool = t->tools[size_t(index)];
    if (!tool.callback)
        return tool.text;
    NMTTDISPINFOW info;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    info.hdr.hwndFrom = t->hwnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOW;
    if (tool.hwnd)
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The owner may have destroyed the tip while answering. The shared_ptr keeps the state
    // readable, but callers must check alive again before they use the window.
    if (!t->alive)
        return {};
    std::wstring text;
    // The owner may answer with a string pointer, a resource id in info.hinst, or by writing into
    // szText. A null or callback lpszText selects szText, whose last place is forced to a
    // terminator first.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) {
        if (IS_INTRESOURCE(info.lpszText)) {
            const WCHAR* res = nullptr;
            int n = LoadStringW(info.hinst, UINT(reinterpret_cast<uintptr_t>(info.lpszText)),
                                reinterpret_cast<LPWSTR>(&res), 0);
            if (n > 0 && res)
                text.assign(res, size_t(n));
        } else {
            text = info.lpszText;
        }
    } else {
        info.szText[79] = 0;
        text = info.szText;
    }
    // TTF_DI_SETITEM asks for the answer to be kept: the tool becomes a plain text tool and is not
    // asked again. The index is checked anew because the handler may have shortened the list.
    if ((info.uFlags & TTF_DI_SETITEM) && index < int(t->tools.size())) {
        t->tools[size_t(index)].text = text;
        t->tools[size_t(index)].callback = false;
    }
    return text;
}

// Sends to the owner of the current tool, so t.current must still name the tool concerned. Callers
// therefore hide first and change current afterwards.
void Notify(Tip& t, UINT code)
{
    if (t.current < 0 || t.current >= int(t.tools.size()))
        return;
    const Tool& tool = t.tools[size_t(t.current)];
    NMHDR hdr;
    hdr.hwndFrom = t.hwnd;
    hdr.idFrom = tool.id;
    hdr.code = code;
    if (tool.hwnd)
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
}

void Hide(const std::shared_ptr<Tip>& t)
{
    KillTimer(t->hwnd, kShowTimer);
    KillTimer(t->hwnd, kPopTimer);
    if (!t->shown)
        return;
    // Cleared before the notification goes out, so a TTN_POP handler that hides the tip again
    // returns early instead of causing a second TTN_POP.
    t->shown = false;
    ShowWindow(t->hwnd, SW_HIDE);
    Notify(*t, TTN_POP);
}

// Measure and Paint both take their flags from here, so the text is drawn with the same line
// breaks as it was measured. Without TTS_NOPREFIX, an ampersand marks the next character as
// underlined.
UINT TextFormat(HWND hwnd, const Tip& t)
{
    UINT f = DT_NOPREFIX | DT_EXPANDTABS;
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & TTS_NOPREFIX))
        f &= ~DT_NOPREFIX;
    if (t.maxWidth >= 0)
        f |= DT_WORDBREAK;
    return f;
}

SIZE Measure(const Tip& t, const std::wstring& text)
{
    HDC hdc = GetDC(t.hwnd);
    SIZE out{0, 0};
    if (!hdc)
        return out;
    HGDIOBJ old = SelectObject(hdc, ControlFont(t.hwnd));
    // Without a maximum width the text gets a 4000-pixel line and no word wrapping. A maximum of 0
    // is raised to 1 so that the rectangle is not empty.
    RECT r{0, 0, t.maxWidth >= 0 ? std::max(t.maxWidth, 1) : 4000, 0};
    DrawTextW(hdc, text.c_str(), int(text.size()), &r, TextFormat(t.hwnd, t) | DT_CALCRECT);
    SelectObject(hdc, old);
    ReleaseDC(t.hwnd, hdc);
    // Room for the margins: 4 pixels left and right, 2 above and below. Paint insets its text
    // rectangle by the same amounts, so the two must change together.
    out.cx = r.right - r.left + 8;
    out.cy = r.bottom - r.top + 4;
    return out;
}

// Also called while the tip is already visible, to refresh its text, size and place. That sends
// TTN_SHOW again and, for a tool without TTF_TRACK, restarts the auto-pop time.
void Show(const std::shared_ptr<Tip>& t)
{
    if (t->current < 0 || t->current >= int(t->tools.size()) || !t->active)
        return;
    std::wstring text = TextOf(t, t->current);
    if (!t->alive || text.empty())
        return;
    t->shownText = text;
    SIZE size = Measure(*t, text);
    POINT at;
    const Tool& tool = t->tools[size_t(t->current)];
    // The three placements are the tracked point, centred below the tool, and 20 pixels below the
    // pointer. A tracked point is used only if the tool itself has TTF_TRACK.
    if (t->tracking && (tool.flags & TTF_TRACK)) {
        at = t->trackAt;
    } else if (tool.flags & TTF_CENTERTIP) {
        RECT r = tool.rect;
        HWND w = ToolWindow(tool);
        if (tool.flags & TTF_IDISHWND)
            GetClientRect(w, &r);
        // Maps both corners from client to screen coordinates. If the tool then spans x 100 to 200
        // and the tip is 60 wide, its left edge is (100 + 200 - 60) / 2 = 120.
        MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
        at = POINT{(r.left + r.right - size.cx) / 2, r.bottom + 2};
    } else {
        GetCursorPos(&at);
        at.y += 20;
    }
    RECT wr{at.x, at.y, at.x + size.cx, at.y + size.cy};
    if (HMONITOR m = MonitorFromRect(&wr, MONITOR_DEFAULTTONEAREST)) {
        MONITORINFO mi;
        if (GetMonitorInfoW(m, &mi)) {
            if (wr.right > mi.rcWork.right)
                OffsetRect(&wr, mi.rcWork.right - wr.right, 0);
            // Moves the tip above the pointer instead of just up to the edge, where it could lie
            // under the pointer. With the pointer at y 1000 and a height of 20, the tip spans 1020
            // to 1040; moved up by 44 it spans 976 to 996.
            if (wr.bottom > mi.rcWork.bottom)
                OffsetRect(&wr, 0, -(size.cy + 24));
            // Tested after the right edge, so a tip wider than the work area keeps its beginning
            // visible and runs over on the right.
            if (wr.left < mi.rcWork.left)
                OffsetRect(&wr, mi.rcWork.left - wr.left, 0);
        }
    }
    SetWindowPos(t->hwnd, HWND_TOPMOST, wr.left, wr.top, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(t->hwnd, nullptr, TRUE);
    t->shown = true;
    Notify(*t, TTN_SHOW);
    if (t->alive && !(tool.flags & TTF_TRACK))
        SetTimer(t->hwnd, kPopTimer, UINT(Delay(*t, TTDT_AUTOPOP)), nullptr);
}

// The first match in the order of adding wins where tools overlap. A TTF_IDISHWND tool matches by
// window alone, whatever the point. TTF_TRACK tools are skipped because the program shows them
// through TTM_TRACKACTIVATE.
int ToolAt(const Tip& t, HWND hwnd, POINT client)
{
    for (size_t i = 0; i < t.tools.size(); ++i) {
        const Tool& tool = t.tools[i];
        if (tool.flags & TTF_TRACK)
            continue;
        if (tool.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.id) == hwnd)
                return int(i);
        } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, client)) {
            return int(i);
        }
    }
    return -1;
}

void Relay(const std::shared_ptr<Tip>& t, const MSG& m)
{
    if (!t->active)
        return;
    switch (m.message) {
    case WM_MOUSEMOVE: {
        int tool = ToolAt(*t, m.hwnd, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
        // Moves inside one tool neither restart the show timer nor bring back a tip that has
        // popped; the pointer has to reach another tool or none first.
        if (tool == t->current)
            return;
        // Read before Hide clears it. Going straight from a visible tip to another tool uses the
        // shorter reshow delay, by default 100 ms instead of 500 ms for a 500 ms double-click
        // time.
        bool wasShown = t->shown;
        Hide(t);
        if (!t->alive)
            return;
        t->current = tool;
        t->suppressed = false;
        if (tool >= 0)
            SetTimer(t->hwnd, kShowTimer, UINT(Delay(*t, wasShown ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_NCLBUTTONDOWN:
        // current stays as it is, so further moves over the clicked tool count as no change. The
        // suppressed flag also covers a show tick already queued, since KillTimer does not remove
        // posted WM_TIMER messages.
        Hide(t);
        t->suppressed = true;
        return;
    }
}

// --- TTF_SUBCLASS: the tool windows' mouse messages reach their tips by themselves ---

struct Relayed {
    WNDPROC next = nullptr;
    std::vector<HWND> tips;
};

std::map<HWND, Relayed>& RelayedWindows()
{
    static auto* m = new std::map<HWND, Relayed>();
    return *m;
}

LRESULT CALLBACK RelayHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = RelayedWindows().find(hwnd);
    if (it == RelayedWindows().end())
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Copied out of the map because the entry is erased on WM_NCDESTROY below, and that message
    // still has to reach the previous procedure.
    WNDPROC next = it->second.next;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE || msg == WM_MOUSELEAVE) {
        MSG m{};
        m.hwnd = hwnd;
        // A leave is relayed as a move to a point far outside, which still fits the signed 16-bit
        // coordinates. No ordinary tool rectangle contains it, so a rectangle tool loses the
        // pointer and Relay hides its tip.
        m.message = msg == WM_MOUSELEAVE ? WM_MOUSEMOVE : msg;
        m.wParam = wParam;
        m.lParam = msg == WM_MOUSELEAVE ? MAKELPARAM(-30000, -30000) : lParam;
        // The list is copied because a tip's notifications can run code that adds or destroys tips
        // while the loop is running.
        auto tips = it->second.tips;
        for (HWND tip : tips)
            if (IsWindow(tip))
                SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        // A TME_LEAVE request ends once WM_MOUSELEAVE has been delivered, so it is renewed on each
        // move.
        if (msg == WM_MOUSEMOVE) {
            TRACKMOUSEEVENT tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd;
            TrackMouseEvent(&tme);
        }
    }
    if (msg == WM_NCDESTROY)
        RelayedWindows().erase(hwnd);
    return next ? CallWindowProcW(next, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

void SubclassTool(HWND tip, const Tool& tool)
{
    HWND w = ToolWindow(tool);
    if (!w || !IsWindow(w))
        return;
    auto& r = RelayedWindows()[w];
    // Hooking a window twice would store RelayHook as its own next procedure and recurse without
    // end.
    if (!r.next)
        r.next = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RelayHook)));
    if (std::find(r.tips.begin(), r.tips.end(), tip) == r.tips.end())
        r.tips.push_back(tip);
}

void Paint(Tip& t)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(t.hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(t.hwnd, &c);
    Fill(hdc, c, t.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t.back);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    FrameRect(hdc, &c, frame);
    DeleteObject(frame);
    HGDIOBJ old = SelectObject(hdc, ControlFont(t.hwnd));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, t.fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t.fore);
    RECT tr = c;
    // The inset matches the 8 and 4 pixels that Measure added, and keeps the text off the frame
    // drawn above.
    InflateRect(&tr, -4, -2);
    DrawTextW(hdc, t.shownText.c_str(), int(t.shownText.size()), &tr, TextFormat(t.hwnd, t));
    SelectObject(hdc, old);
    EndPaint(t.hwnd, &ps);
}

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The state exists from here until WM_NCDESTROY. Messages outside that span find none and
        // go to DefWindowProcW.
        Tips().Create(hwnd);
        // A tip is a topmost pop-up whatever it was created as.
        SetWindowLongPtrW(hwnd, GWL_STYLE, (GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_CHILD | WS_BORDER)) | WS_POPUP);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto t = Tips().Find(hwnd);
    if (!t)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (LRESULT answer = 0; vl::mfc::core::PassThroughPopUpAnswer(msg, answer))
        return answer;
    switch (msg) {
    case WM_NCDESTROY:
        // Takes this tip out of every hooked window's list, so a later window that reuses the
        // handle is not sent relayed events. The hooks stay in place and pass messages on.
        for (auto& [w, r] : RelayedWindows())
            std::erase(r.tips, hwnd);
        Tips().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*t);
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Windows timers repeat, so the show timer is stopped at its first tick to act only
            // once.
            KillTimer(hwnd, kShowTimer);
            if (!t->suppressed)
                Show(t);
        } else if (wParam == kPopTimer) {
            Hide(t);
        }
        return 0;
    case TTM_ADDTOOLW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        if (!ti)
            return FALSE;
        Tool tool;
        tool.flags = ti->uFlags;
        tool.hwnd = ti->hwnd;
        tool.id = ti->uId;
        tool.rect = ti->rect;
        tool.hinst = ti->hinst;
        tool.lParam = ti->lParam;
        SetText(tool, *ti);
        // Adding a tool with the same window and id replaces it in place, so there are no
        // duplicates and the index in current keeps its meaning.
        int existing = FindTool(*t, tool.hwnd, tool.id);
        if (existing >= 0)
            t->tools[size_t(existing)] = tool;
        else
            t->tools.push_back(tool);
        if (tool.flags & TTF_SUBCLASS)
            SubclassTool(hwnd, tool);
        return TRUE;
    }
    case TTM_DELTOOLW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        // The tip is hidden while the tool still exists, because TTN_POP is sent to that tool's
        // owner. Deleting an earlier tool shifts the rest down: with current at 3, deleting tool 1
        // makes it 2.
        if (i == t->current) {
            Hide(t);
            t->current = -1;
        } else if (i < t->current) {
            --t->current;
        }
        t->tools.erase(t->tools.begin() + i);
        return 0;
    }
    case TTM_NEWTOOLRECTW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i >= 0)
            t->tools[size_t(i)].rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        t->tools[size_t(i)].hinst = ti->hinst;
        SetText(t->tools[size_t(i)], *ti);
        // A visible tip is measured and placed again at once, since the new text may need another
        // size.
        if (t->shown && i == t->current)
            Show(t);
        return 0;
    }
    case TTM_GETTOOLINFOW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return FALSE;
        FillInfo(t->tools[size_t(i)], ti, ti->lpszText != nullptr);
        return TRUE;
    }
    case TTM_SETTOOLINFOW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i < 0)
            return 0;
        Tool& tool = t->tools[size_t(i)];
        tool.flags = ti->uFlags;
        tool.rect = ti->rect;
        tool.hinst = ti->hinst;
        tool.lParam = ti->lParam;
        SetText(tool, *ti);
        return 0;
    }
    case TTM_GETTEXTW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (i < 0 || !ti->lpszText)
            return 0;
        // A callback tool's text is the owner's answer now, as when the tip shows.
        std::wstring s = TextOf(t, i);
        if (!t->alive)
            return 0;
        size_t room = wParam ? size_t(wParam) : 80;
        size_t n = std::min(s.size(), room - 1);
        std::copy_n(s.begin(), n, ti->lpszText);
        ti->lpszText[n] = 0;
        return LRESULT(n);
    }
    case TTM_ENUMTOOLSW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        if (!ti || wParam >= t->tools.size())
            return FALSE;
        FillInfo(t->tools[wParam], ti, ti->lpszText != nullptr);
        return TRUE;
    }
    // Succeeds only while a tip is visible. A null lParam turns the message into a plain yes-or-no
    // question.
    case TTM_GETCURRENTTOOLW: {
        if (!t->shown || t->current < 0)
            return FALSE;
        if (auto* ti = reinterpret_cast<TOOLINFOW*>(lParam))
            FillInfo(t->tools[size_t(t->current)], ti, ti->lpszText != nullptr);
        return TRUE;
    }
    case TTM_HITTESTW: {
        auto* hi = reinterpret_cast<TTHITTESTINFOW*>(lParam);
        if (!hi)
            return FALSE;
        int i = ToolAt(*t, hi->hwnd, hi->pt);
        if (i < 0)
            return FALSE;
        // Passing false keeps FillInfo from writing through the lpszText in the caller's
        // structure.
        FillInfo(t->tools[size_t(i)], &hi->ti, false);
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return LRESULT(t->tools.size());
    case TTM_ACTIVATE:
        t->active = wParam != 0;
        if (!t->active)
            Hide(t);
        return 0;
    case TTM_RELAYEVENT:
        if (auto* m = reinterpret_cast<MSG*>(lParam))
            Relay(t, *m);
        return 0;
    case TTM_SETDELAYTIME: {
        // The time is a signed 16-bit value, and a negative one restores the default.
        // TTDT_AUTOMATIC sets all three in the default proportions: 200 gives 200 ms initial, 2000
        // ms auto-pop and 40 ms reshow.
        int ms = SHORT(LOWORD(lParam));
        switch (wParam) {
        case TTDT_AUTOMATIC:
            t->initial = ms < 0 ? -1 : ms;
            t->autopop = ms < 0 ? -1 : ms * 10;
            t->reshow = ms < 0 ? -1 : ms / 5;
            break;
        case TTDT_INITIAL: t->initial = ms; break;
        case TTDT_AUTOPOP: t->autopop = ms; break;
        case TTDT_RESHOW: t->reshow = ms; break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        // TTDT_AUTOMATIC has no value of its own, so the initial delay is returned for it.
        return Delay(*t, int(wParam == TTDT_AUTOMATIC ? TTDT_INITIAL : wParam));
    case TTM_SETMAXTIPWIDTH: {
        // The previous width is the answer; -1 means no limit and no word wrapping.
        int old = t->maxWidth;
        t->maxWidth = int(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return t->maxWidth;
    case TTM_SETTIPBKCOLOR:
        t->back = COLORREF(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TTM_SETTIPTEXTCOLOR:
        t->fore = COLORREF(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TTM_GETTIPBKCOLOR:
        return LRESULT(t->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t->back);
    case TTM_GETTIPTEXTCOLOR:
        return LRESULT(t->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t->fore);
    case TTM_POP:
        Hide(t);
        return 0;
    case TTM_POPUP:
        // With no tool under the pointer, the first one is taken so that there is something to
        // show.
        if (t->current < 0 && !t->tools.empty())
            t->current = 0;
        Show(t);
        return 0;
    case TTM_UPDATE:
        if (t->shown)
            Show(t);
        return 0;
    case TTM_TRACKPOSITION:
        // The point is stored even when no tip is tracked, so a program can set it before
        // TTM_TRACKACTIVATE and Show will start there. A visible tracked tip moves at once and
        // keeps its size.
        t->trackAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (t->shown && t->tracking)
            SetWindowPos(hwnd, HWND_TOPMOST, t->trackAt.x, t->trackAt.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    case TTM_TRACKACTIVATE: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = ti ? FindTool(*t, ti->hwnd, ti->uId) : -1;
        if (wParam && i >= 0) {
            t->tracking = true;
            // Set before Show, which takes its tool from current and its place from tracking.
            t->current = i;
            Show(t);
        } else {
            t->tracking = false;
            Hide(t);
        }
        return 0;
    }
    case TTM_WINDOWFROMPOINT:
        return reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<POINT*>(lParam)));
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_tooltip(TOOLTIPS_CLASSW, ToolTipProc, CS_SAVEBITS);

} // namespace

} // namespace vl::mfc::ctl
