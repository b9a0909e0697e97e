// The Edit class: single- and multi-line text entry. Keys reach the window procedure
// chain first (WM_KEYDOWN, then WM_CHAR); only this class procedure applies a character,
// so a subclass that drops WM_CHAR keeps it out of the text — the Ctrl+A/C/V/X codes 1,
// 3, 22 and 24 included, which select, copy, paste and cut here. Input-method text comes
// as WM_CHAR too. The text limit holds for pasted and replaced text as for typing.

#include <QClipboard>
#include <QGuiApplication>

#include "mfc/control_core.h"
#include "mfc/controls.h"

#include <algorithm>
#include <cwctype>

using namespace vl::mfc::core;

namespace {

constexpr UINT kDefaultLimit = 30000;
constexpr UINT kUnlimited = 0x7FFFFFFE;

struct EditState {
    int anchor = 0;  // the selection runs from anchor to caret
    int caret = 0;
    UINT limit = kDefaultLimit;
    wchar_t password = 0;
    bool modified = false;
    bool canUndo = false;
    std::wstring undoText;
    int undoCaret = 0;
    int leftMargin = 1;
    int rightMargin = 1;
    bool customRect = false;
    RECT format{};
    int firstLine = 0;  // multi-line: the top visible line
    int scrollX = 0;    // pixels scrolled off the left
    bool focus = false;
    bool dragging = false;
};

bool Multi(const WindowPtr& w)
{
    return (w->style & ES_MULTILINE) != 0;
}

std::shared_ptr<EditState> StateOf(HWND h)
{
    return ClassState<EditState>(h);
}

int SelMin(const EditState& s)
{
    return std::min(s.anchor, s.caret);
}

int SelMax(const EditState& s)
{
    return std::max(s.anchor, s.caret);
}

// Line starts of the text (lines end at "\r\n"; a lone '\n' ends one too).
std::vector<int> LineStarts(const std::wstring& t)
{
    std::vector<int> starts{0};
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == L'\r' && i + 1 < t.size() && t[i + 1] == L'\n') {
            starts.push_back(int(i + 2));
            ++i;
        } else if (t[i] == L'\n') {
            starts.push_back(int(i + 1));
        }
    }
    return starts;
}

int LineEnd(const std::wstring& t, const std::vector<int>& starts, int line)
{
    int end = line + 1 < int(starts.size()) ? starts[size_t(line) + 1] : int(t.size());
    if (line + 1 < int(starts.size())) {
        end -= 1;  // '\n'
        if (end > starts[size_t(line)] && t[size_t(end) - 1] == L'\r')
            end -= 1;
    }
    return end;
}

int LineOf(const std::vector<int>& starts, int pos)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return int(it - starts.begin()) - 1;
}

RECT FormatRect(const WindowPtr& w, const EditState& s)
{
    if (s.customRect)
        return s.format;
    RECT r{0, 0, w->ClientWidth(), w->ClientHeight()};
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    if (!Multi(w) && !(w->style & WS_BORDER) && !(w->exStyle & WS_EX_CLIENTEDGE))
        r.top += 0;
    else
        r.top += 1;
    return r;
}

// What is shown: the text, or the password character in its place.
std::wstring Shown(const std::wstring& t, const EditState& s)
{
    if (!s.password)
        return t;
    return std::wstring(t.size(), s.password);
}

struct Metrics {
    HDC dc;
    HGDIOBJ old;
    explicit Metrics(HWND h)
    {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, ControlFont(h));
    }
    ~Metrics()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    int Width(const std::wstring& s, int from, int to) const
    {
        if (to <= from)
            return 0;
        SIZE sz{};
        GetTextExtentPoint32W(dc, s.c_str() + from, to - from, &sz);
        return sz.cx;
    }
    int Height() const
    {
        SIZE sz{};
        GetTextExtentPoint32W(dc, L"Ag", 2, &sz);
        return std::max<int>(sz.cy, 1);
    }
};

void Redraw(HWND h)
{
    InvalidateRect(h, nullptr, FALSE);
}

// Keeps the caret in view (ES_AUTOHSCROLL and multi-line scrolling).
void ScrollToCaret(HWND h, const WindowPtr& w, EditState& s)
{
    Metrics m(h);
    RECT fr = FormatRect(w, s);
    std::wstring shown = Shown(w->text, s);
    auto starts = LineStarts(shown);
    int line = Multi(w) ? LineOf(starts, s.caret) : 0;
    int lineStart = Multi(w) ? starts[size_t(line)] : 0;
    int x = m.Width(shown, lineStart, s.caret);
    int width = fr.right - fr.left;
    if (x - s.scrollX > width - 1)
        s.scrollX = x - width + 1 + width / 4;
    if (x < s.scrollX)
        s.scrollX = std::max(0, x - width / 4);
    if (Multi(w)) {
        int visible = std::max(1, (fr.bottom - fr.top) / m.Height());
        if (line < s.firstLine)
            s.firstLine = line;
        else if (line >= s.firstLine + visible)
            s.firstLine = line - visible + 1;
    }
}

int CharFromPoint(HWND h, const WindowPtr& w, const EditState& s, POINT p)
{
    Metrics m(h);
    RECT fr = FormatRect(w, s);
    std::wstring shown = Shown(w->text, s);
    auto starts = LineStarts(shown);
    int line = 0;
    if (Multi(w))
        line = std::clamp(s.firstLine + (p.y - fr.top) / m.Height(), 0, int(starts.size()) - 1);
    int from = starts[size_t(line)];
    int to = Multi(w) ? LineEnd(shown, starts, line) : int(shown.size());
    int x = p.x - fr.left + s.scrollX;
    int best = from;
    for (int i = from; i <= to; ++i) {
        int wi = m.Width(shown, from, i);
        int next = i < to ? m.Width(shown, from, i + 1) : wi;
        best = i;
        if (x < (wi + next) / 2 || i == to)
            break;
    }
    return best;
}

void SetSel(HWND h, const WindowPtr& w, EditState& s, int anchor, int caret)
{
    int len = int(w->text.size());
    s.anchor = std::clamp(anchor, 0, len);
    s.caret = std::clamp(caret, 0, len);
    Redraw(h);
}

// Replaces the selection; false when nothing changed. The limit cuts what is inserted;
// the parent hears EN_MAXTEXT when it did, EN_UPDATE and EN_CHANGE when the text changed.
bool Replace(HWND h, std::wstring insert, bool canUndo, bool typed)
{
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return false;
    if (!Multi(w)) {
        // One line: what follows a line break does not go in.
        size_t brk = insert.find_first_of(L"\r\n");
        if (brk != std::wstring::npos)
            insert.resize(brk);
    }
    if (w->style & ES_UPPERCASE)
        for (auto& c : insert)
            c = wchar_t(std::towupper(wint_t(c)));
    else if (w->style & ES_LOWERCASE)
        for (auto& c : insert)
            c = wchar_t(std::towlower(wint_t(c)));
    int a = SelMin(*s), b = SelMax(*s);
    size_t keep = w->text.size() - size_t(b - a);
    bool maxed = false;
    if (keep + insert.size() > s->limit) {
        size_t room = s->limit > keep ? s->limit - keep : 0;
        insert.resize(room);
        maxed = true;
    }
    std::wstring next = w->text.substr(0, size_t(a)) + insert + w->text.substr(size_t(b));
    if (typed && !Multi(w) && !(w->style & ES_AUTOHSCROLL)) {
        // Without automatic scrolling one line takes no more than it can show.
        Metrics m(h);
        RECT fr = FormatRect(*&w, *s);
        std::wstring shown = s->password ? std::wstring(next.size(), s->password) : next;
        if (m.Width(shown, 0, int(shown.size())) > fr.right - fr.left) {
            NotifyParent(h, EN_MAXTEXT);
            return false;
        }
    }
    if (next == w->text) {
        if (maxed)
            NotifyParent(h, EN_MAXTEXT);
        return false;
    }
    if (canUndo) {
        s->undoText = w->text;
        s->undoCaret = s->caret;
        s->canUndo = true;
    }
    w->text = std::move(next);
    s->anchor = s->caret = a + int(insert.size());
    s->modified = true;
    ScrollToCaret(h, w, *s);
    Redraw(h);
    if (maxed && !NotifyParent(h, EN_MAXTEXT))
        return true;
    if (!NotifyParent(h, EN_UPDATE))
        return true;
    NotifyParent(h, EN_CHANGE);
    return true;
}

void Copy(const WindowPtr& w, const EditState& s)
{
    if (s.password || SelMin(s) == SelMax(s))
        return;
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(QString::fromStdWString(w->text.substr(size_t(SelMin(s)), size_t(SelMax(s) - SelMin(s)))));
}

std::wstring ClipboardText()
{
    auto* cb = QGuiApplication::clipboard();
    return cb ? cb->text().toStdWString() : std::wstring();
}

bool ReadOnly(const WindowPtr& w)
{
    return (w->style & ES_READONLY) != 0;
}

void TypeChar(HWND h, const WindowPtr& w, EditState& s, wchar_t c)
{
    switch (c) {
    case 1:  // Ctrl+A
        SetSel(h, w, s, 0, int(w->text.size()));
        return;
    case 3:  // Ctrl+C
        SendMessageW(h, WM_COPY, 0, 0);
        return;
    case 22:  // Ctrl+V
        SendMessageW(h, WM_PASTE, 0, 0);
        return;
    case 24:  // Ctrl+X
        SendMessageW(h, WM_CUT, 0, 0);
        return;
    case 26:  // Ctrl+Z
        SendMessageW(h, EM_UNDO, 0, 0);
        return;
    case L'\b':
        if (ReadOnly(w))
            return;
        if (SelMin(s) == SelMax(s)) {
            if (s.caret == 0)
                return;
            int from = s.caret - 1;
            if (from > 0 && w->text[size_t(from)] == L'\n' && w->text[size_t(from) - 1] == L'\r')
                --from;
            s.anchor = from;
        }
        Replace(h, L"", true, true);
        return;
    case L'\r':
    case L'\n':
        if (Multi(w) && !ReadOnly(w))
            Replace(h, L"\r\n", true, true);
        return;
    case L'\t':
        if (Multi(w) && !ReadOnly(w))
            Replace(h, L"\t", true, true);
        return;
    }
    if (c < 32 || c == 127 || ReadOnly(w))
        return;
    if ((w->style & ES_NUMBER) && (c < L'0' || c > L'9'))
        return;
    Replace(h, std::wstring(1, c), true, true);
}

void MoveCaret(HWND h, const WindowPtr& w, EditState& s, int to, bool extend)
{
    to = std::clamp(to, 0, int(w->text.size()));
    if (!extend && SelMin(s) != SelMax(s) && (to == s.caret - 1 || to == s.caret + 1)) {
        // An arrow collapses a selection to its side.
        to = to < s.caret ? SelMin(s) : SelMax(s);
    }
    s.caret = to;
    if (!extend)
        s.anchor = to;
    ScrollToCaret(h, w, s);
    Redraw(h);
}

void KeyDown(HWND h, const WindowPtr& w, EditState& s, WPARAM vk)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::wstring& t = w->text;
    auto starts = LineStarts(t);
    int line = LineOf(starts, s.caret);
    switch (vk) {
    case VK_LEFT: {
        int to = s.caret - 1;
        if (to > 0 && t[size_t(to)] == L'\n' && t[size_t(to) - 1] == L'\r')
            --to;
        if (ctrl)
            while (to > 0 && !(std::iswspace(wint_t(t[size_t(to) - 1])) && !std::iswspace(wint_t(t[size_t(to)]))))
                --to;
        MoveCaret(h, w, s, to, shift);
        return;
    }
    case VK_RIGHT: {
        int to = s.caret + 1;
        if (size_t(s.caret) + 1 < t.size() && t[size_t(s.caret)] == L'\r' && t[size_t(s.caret) + 1] == L'\n')
            ++to;
        if (ctrl)
            while (to < int(t.size()) && !(std::iswspace(wint_t(t[size_t(to) - 1])) && !std::iswspace(wint_t(t[size_t(to)]))))
                ++to;
        MoveCaret(h, w, s, to, shift);
        return;
    }
    case VK_HOME:
        MoveCaret(h, w, s, ctrl || !Multi(w) ? 0 : starts[size_t(line)], shift);
        return;
    case VK_END:
        MoveCaret(h, w, s, ctrl || !Multi(w) ? int(t.size()) : LineEnd(t, starts, line), shift);
        return;
    case VK_UP:
    case VK_DOWN: {
        if (!Multi(w))
            return;
        int target = line + (vk == VK_UP ? -1 : 1);
        if (target < 0 || target >= int(starts.size()))
            return;
        int column = s.caret - starts[size_t(line)];
        MoveCaret(h, w, s, std::min(starts[size_t(target)] + column, LineEnd(t, starts, target)), shift);
        return;
    }
    case VK_DELETE:
        if (ReadOnly(w))
            return;
        if (shift) {
            SendMessageW(h, WM_CUT, 0, 0);
            return;
        }
        if (SelMin(s) == SelMax(s)) {
            if (s.caret >= int(t.size()))
                return;
            int to = s.caret + 1;
            if (size_t(s.caret) + 1 < t.size() && t[size_t(s.caret)] == L'\r' && t[size_t(s.caret) + 1] == L'\n')
                ++to;
            s.anchor = to;
        }
        Replace(h, L"", true, true);
        return;
    case VK_INSERT:
        if (ctrl)
            SendMessageW(h, WM_COPY, 0, 0);
        else if (shift)
            SendMessageW(h, WM_PASTE, 0, 0);
        return;
    }
}

void Paint(HWND h)
{
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    if (!hdc)
        return;
    bool enabled = !(w->style & WS_DISABLED);
    // Read-only and disabled edits take the static colours, as on Windows.
    UINT colorMsg = (ReadOnly(w) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = CtlColor(h, hdc, colorMsg);
    w = Peek(h);
    if (!w) {
        EndPaint(h, &ps);
        return;
    }
    RECT client{0, 0, w->ClientWidth(), w->ClientHeight()};
    if (brush)
        FillRect(hdc, &client, brush);
    COLORREF text = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(h));
    Metrics m(h);
    int lineHeight = m.Height();
    RECT fr = FormatRect(w, *s);
    IntersectClipRect(hdc, fr.left, fr.top, fr.right, fr.bottom);
    std::wstring shown = Shown(w->text, *s);
    auto starts = LineStarts(shown);
    int selA = SelMin(*s), selB = SelMax(*s);
    bool showSel = (s->focus || (w->style & ES_NOHIDESEL)) && selA != selB;
    SetBkMode(hdc, TRANSPARENT);
    int first = Multi(w) ? s->firstLine : 0;
    for (int line = first; line < int(starts.size()); ++line) {
        int y = fr.top + (line - first) * lineHeight;
        if (y >= fr.bottom)
            break;
        int from = starts[size_t(line)];
        int to = Multi(w) ? LineEnd(shown, starts, line) : int(shown.size());
        int lineWidth = m.Width(shown, from, to);
        int x0 = fr.left - s->scrollX;
        DWORD align = w->style & (ES_CENTER | ES_RIGHT);
        if (align == ES_CENTER)
            x0 = fr.left + std::max(0, (fr.right - fr.left - lineWidth) / 2) - s->scrollX;
        else if (align == ES_RIGHT)
            x0 = fr.right - lineWidth - s->scrollX;
        SetTextColor(hdc, text);
        TextOutW(hdc, x0, y, shown.c_str() + from, to - from);
        if (showSel) {
            int a = std::clamp(selA, from, to), b = std::clamp(selB, from, to);
            if (a < b) {
                RECT hr{x0 + m.Width(shown, from, a), y, x0 + m.Width(shown, from, b), y + lineHeight};
                FillSolid(hdc, hr, GetSysColor(COLOR_HIGHLIGHT));
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                TextOutW(hdc, hr.left, y, shown.c_str() + a, b - a);
            }
        }
        if (s->focus && s->caret >= from && s->caret <= to && (line + 1 >= int(starts.size()) || s->caret < starts[size_t(line) + 1])) {
            int cx = x0 + m.Width(shown, from, s->caret);
            FillSolid(hdc, RECT{cx, y, cx + 1, y + lineHeight}, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(h, &ps);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(h);
    if (!w)
        return 0;
    auto s = StateOf(h);
    switch (msg) {
    case WM_CREATE:
        if (w->style & ES_PASSWORD)
            s->password = L'*';
        if (Multi(w))
            s->limit = kUnlimited;
        s->anchor = s->caret = 0;
        return 0;
    case WM_GETDLGCODE: {
        UINT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        if (Multi(w)) {
            auto* m = reinterpret_cast<MSG*>(lParam);
            bool navigation = m && m->message == WM_KEYDOWN &&
                              ((m->wParam == VK_RETURN && !(w->style & ES_WANTRETURN)) || m->wParam == VK_TAB ||
                               m->wParam == VK_ESCAPE);
            if (!navigation)
                code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_CHAR:
        TypeChar(h, w, *s, wchar_t(wParam));
        return 0;
    case WM_KEYDOWN:
        KeyDown(h, w, *s, wParam);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        if (auto live = Peek(h)) {
            s->anchor = s->caret = 0;
            s->scrollX = 0;
            s->firstLine = 0;
            s->canUndo = false;
            s->modified = false;
            Redraw(h);
            if (NotifyParent(h, EN_UPDATE))
                NotifyParent(h, EN_CHANGE);
        }
        return r;
    }
    case WM_SETFOCUS:
        s->focus = true;
        ScrollToCaret(h, w, *s);
        Redraw(h);
        NotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        s->dragging = false;
        Redraw(h);
        NotifyParent(h, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h)
            SetFocus(h);
        w = Peek(h);
        if (!w || GetFocus() != h)
            return 0;
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        SetSel(h, w, *s, (wParam & MK_SHIFT) ? s->anchor : at, at);
        s->dragging = true;
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dragging) {
            int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            SetSel(h, w, *s, s->anchor, at);
            ScrollToCaret(h, w, *s);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            s->dragging = false;
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The word under the pointer.
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        const std::wstring& t = w->text;
        int a = at, b = at;
        while (a > 0 && !std::iswspace(wint_t(t[size_t(a) - 1])))
            --a;
        while (b < int(t.size()) && !std::iswspace(wint_t(t[size_t(b)])))
            ++b;
        SetSel(h, w, *s, a, b);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h)
            s->dragging = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(h);
        return 0;
    case WM_ENABLE:
    case WM_SIZE:
        Redraw(h);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFONT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        Redraw(h);
        return r;
    }
    case WM_COPY:
        Copy(w, *s);
        return 0;
    case WM_CUT:
        if (ReadOnly(w) || s->password)
            return 0;
        Copy(w, *s);
        Replace(h, L"", true, false);
        return 0;
    case WM_CLEAR:
        if (!ReadOnly(w))
            Replace(h, L"", true, false);
        return 0;
    case WM_PASTE:
        if (!ReadOnly(w)) {
            std::wstring t = ClipboardText();
            if (w->style & ES_NUMBER)
                t.erase(std::remove_if(t.begin(), t.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }), t.end());
            Replace(h, t, true, false);
        }
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (!s->canUndo || ReadOnly(w))
            return FALSE;
        std::wstring back = s->undoText;
        s->undoText = w->text;
        s->undoCaret = s->caret;
        w->text = back;
        s->anchor = s->caret = std::min<int>(int(back.size()), s->undoCaret);
        s->modified = true;
        Redraw(h);
        if (NotifyParent(h, EN_UPDATE))
            NotifyParent(h, EN_CHANGE);
        return TRUE;
    }
    case EM_CANUNDO:
        return s->canUndo;
    case EM_EMPTYUNDOBUFFER:
        s->canUndo = false;
        s->undoText.clear();
        return 0;
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(SelMin(*s));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(SelMax(*s));
        return MAKELRESULT(std::min(SelMin(*s), 0xFFFF), std::min(SelMax(*s), 0xFFFF));
    case EM_SETSEL: {
        int a = int(wParam), b = int(lParam);
        int len = int(w->text.size());
        if (a == -1) {
            // (-1, x): no selection, the caret stays.
            SetSel(h, w, *s, s->caret, s->caret);
            return 0;
        }
        if (b == -1)
            b = len;
        if (a < 0)
            a = len;
        SetSel(h, w, *s, a, b);
        return 0;
    }
    case EM_SCROLLCARET:
        ScrollToCaret(h, w, *s);
        Redraw(h);
        return TRUE;
    case EM_REPLACESEL: {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        Replace(h, text ? text : L"", wParam != 0, false);
        return 0;
    }
    case EM_LIMITTEXT:
        s->limit = wParam ? UINT(wParam) : (Multi(w) ? kUnlimited : 0xFFFFu);
        return 0;
    case EM_GETLIMITTEXT:
        return s->limit;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = FormatRect(w, *s);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
            s->customRect = true;
            s->format = *r;
        } else {
            s->customRect = false;
        }
        if (msg == EM_SETRECT)
            Redraw(h);
        return 0;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            s->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            s->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        Redraw(h);
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(s->leftMargin, s->rightMargin);
    case EM_GETLINECOUNT:
        return Multi(w) ? LRESULT(LineStarts(w->text).size()) : 1;
    case EM_LINEINDEX: {
        auto starts = LineStarts(w->text);
        int line = int(wParam) == -1 ? LineOf(starts, s->caret) : int(wParam);
        if (!Multi(w))
            return line == 0 || int(wParam) == -1 ? 0 : -1;
        return line >= 0 && line < int(starts.size()) ? starts[size_t(line)] : -1;
    }
    case EM_LINEFROMCHAR: {
        if (!Multi(w))
            return 0;
        auto starts = LineStarts(w->text);
        int pos = int(wParam) == -1 ? SelMin(*s) : int(wParam);
        return LineOf(starts, std::clamp(pos, 0, int(w->text.size())));
    }
    case EM_LINELENGTH: {
        auto starts = LineStarts(w->text);
        int pos = int(wParam);
        if (pos == -1) {
            // The characters on the selection's lines that are not selected.
            int la = LineOf(starts, SelMin(*s)), lb = LineOf(starts, SelMax(*s));
            return (SelMin(*s) - starts[size_t(la)]) + (LineEnd(w->text, starts, lb) - SelMax(*s));
        }
        int line = LineOf(starts, std::clamp(pos, 0, int(w->text.size())));
        return LineEnd(w->text, starts, line) - starts[size_t(line)];
    }
    case EM_GETLINE: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf || s->password)
            return 0;
        WORD room = *reinterpret_cast<WORD*>(buf);
        auto starts = LineStarts(w->text);
        int line = Multi(w) ? int(wParam) : 0;
        if (line < 0 || line >= int(starts.size()))
            return 0;
        int from = starts[size_t(line)], to = LineEnd(w->text, starts, line);
        int n = std::min<int>(to - from, room);
        std::wmemcpy(buf, w->text.c_str() + from, size_t(n));
        if (n < room)
            buf[n] = 0;
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return Multi(w) ? s->firstLine : 0;
    case EM_LINESCROLL:
        if (Multi(w)) {
            int lines = int(LineStarts(w->text).size());
            s->firstLine = std::clamp(s->firstLine + int(lParam), 0, std::max(0, lines - 1));
            s->scrollX = std::max(0, s->scrollX + int(wParam) * 8);
            Redraw(h);
            return TRUE;
        }
        return FALSE;
    case EM_GETMODIFY:
        return s->modified;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        DWORD style = wParam ? (w->style | ES_READONLY) : (w->style & ~DWORD(ES_READONLY));
        SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR(style));
        Redraw(h);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        if (Multi(w))
            return 0;
        s->password = wchar_t(wParam);
        Redraw(h);
        return 0;
    case EM_GETPASSWORDCHAR:
        return s->password;
    case EM_POSFROMCHAR: {
        int pos = std::clamp(int(wParam), 0, int(w->text.size()));
        Metrics m(h);
        RECT fr = FormatRect(w, *s);
        std::wstring shown = Shown(w->text, *s);
        auto starts = LineStarts(shown);
        int line = Multi(w) ? LineOf(starts, pos) : 0;
        int from = Multi(w) ? starts[size_t(line)] : 0;
        int x = fr.left - s->scrollX + m.Width(shown, from, pos);
        int y = fr.top + (line - (Multi(w) ? s->firstLine : 0)) * m.Height();
        return MAKELRESULT(WORD(x), WORD(y));
    }
    case EM_CHARFROMPOS: {
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        int line = Multi(w) ? LineOf(LineStarts(w->text), at) : 0;
        return MAKELRESULT(WORD(at), WORD(line));
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

const bool g_registered =
    RegisterControlClass(L"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, -1, reinterpret_cast<LPCWSTR>(32513));

} // namespace

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}
