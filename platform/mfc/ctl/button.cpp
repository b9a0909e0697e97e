// The Button and Static classes: push, default push, check, 3-state and radio buttons
// (automatic or not), group boxes and owner-drawn buttons; statics with text, frames,
// rectangles, etched lines, bitmaps and owner drawing. Drawn in the classic look, with
// the colours the parent answers to WM_CTLCOLOR*.

#include <QRegion>

#include "mfc/core/control_core.h"
#include "mfc/core/host_widget.h"
#include "mfc/controls.h"
#include "mfc/image.h"
#include "mfc/image/image_object.h"
#include "mfc/resource.h"

#include <algorithm>
#include <cmath>

using namespace vl::mfc::core;

namespace {

// --- shared drawing ---------------------------------------------------------------------------------------

std::wstring TextOf(const WindowPtr& w)
{
    // Returns a copy, so drawing with it does not depend on the window's text staying the same.
    return w ? w->text : std::wstring();
}

void DrawBitmapCentered(HDC hdc, HBITMAP bmp, const RECT& r, bool centre = true)
{
    BITMAP bm{};
    if (!bmp || !GetObjectW(bmp, sizeof bm, &bm))
        return;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, bmp);
    // For a rectangle from 0 to 100 and a bitmap 40 wide, x is 30. A bitmap wider than the
    // rectangle gets a negative offset and sticks out equally on both sides.
    int x = centre ? r.left + (r.right - r.left - bm.bmWidth) / 2 : r.left;
    int y = centre ? r.top + (r.bottom - r.top - bm.bmHeight) / 2 : r.top;
    BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap has to be selected out before the DC is deleted, so that it is free for the next
    // use.
    SelectObject(mem, old);
    DeleteDC(mem);
}

SIZE IconSize(HICON icon)
{
    auto i = vl::mfc::image::FindIcon(icon);
    // An unknown handle gives 0 x 0, which DrawIconCentered and FitToIcon take to mean that there
    // is no icon.
    return i ? SIZE{i->pixels.width(), i->pixels.height()} : SIZE{0, 0};
}

// An icon at its own size, centred in the rectangle (or at its top-left corner); a disabled
// control shows it embossed, as DrawState does.
void DrawIconCentered(HDC hdc, HICON icon, const RECT& r, bool centre, bool enabled = true)
{
    SIZE sz = IconSize(icon);
    if (!sz.cx || !sz.cy)
        return;
    int x = centre ? r.left + (r.right - r.left - sz.cx) / 2 : r.left;
    int y = centre ? r.top + (r.bottom - r.top - sz.cy) / 2 : r.top;
    // Zero width and height with DI_NORMAL draw the icon at its own size, which matches the size
    // the centring used.
    if (enabled)
        DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    else
        DrawStateW(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, 0, 0, DST_ICON | DSS_DISABLED);
}

// Offers an owner-drawn control's WM_DRAWITEM to the parent, then (not handled) to the
// control's own object, as reflection does.
void OwnerDraw(HWND hwnd, UINT ctlType, HDC hdc, UINT state)
{
    auto w = Peek(hwnd);
    if (!w)
        return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ctlType;
    dis.CtlID = UINT(w->id);
    // A button or static has no items, so the id is zero and the rectangle is the whole client
    // area.
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = RECT{0, 0, w->ClientWidth(), w->ClientHeight()};
    HWND parent = w->IsChild() ? w->parent : nullptr;
    LRESULT handled = parent ? SendMessageW(parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&dis)) : 0;
    // The parent's handler may have destroyed the control, so the handle is checked again before
    // it is used.
    if (handled || !IsWindow(hwnd))
        return;
    // Yields null when the handle has no lasting CWnd object; then nothing more is drawn.
    if (CWnd* self = CWnd::FromHandlePermanent(hwnd)) {
        LRESULT r = 0;
        self->OnChildNotify(WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis), &r);
    }
}

// --- Button ---------------------------------------------------------------------------------------------

struct ButtonState {
    // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; BM_SETCHECK reduces other values to
    // these.
    UINT check = BST_UNCHECKED;
    bool pushed = false;     // drawn pressed (BST_PUSHED)
    bool mouseDown = false;  // a left press is being tracked
    // Set on the first key-down of the space bar, so that a key-up whose press went elsewhere
    // causes no click.
    bool spaceDown = false;
    bool focus = false;
    // Handles given through BM_SETIMAGE. This code does not destroy them, and the sender gets the
    // previous one back.
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
};

DWORD TypeOf(const WindowPtr& w)
{
    return w->style & BS_TYPEMASK;
}

bool IsCheckType(DWORD t)
{
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

bool IsRadioType(DWORD t)
{
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

bool IsPushType(DWORD t)
{
    // BS_OWNERDRAW is left out because PaintButton deals with it before asking for the push types.
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON;
}

UINT TextFormat(DWORD style, DWORD defaultH)
{
    UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so the mask gives one of four values. Zero means
    // that no alignment was set, and the caller's default applies: left for a check box, centre
    // for a push button.
    DWORD h = style & BS_CENTER;
    if (!h)
        h = defaultH;
    f |= h == BS_LEFT ? DT_LEFT : h == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    DWORD v = style & BS_VCENTER;
    // DrawText aligns vertically only for a single line, so multi-line text gets no vertical flag
    // and starts at the top. BS_VCENTER is likewise BS_TOP and BS_BOTTOM together, and no bits at
    // all also means centred.
    if (!(style & BS_MULTILINE))
        f |= v == BS_TOP ? DT_TOP : v == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER;
    return f;
}

void PaintPushFace(HWND hwnd, const WindowPtr& w, const ButtonState& s, HDC hdc, bool looksPushed)
{
    RECT r{0, 0, w->ClientWidth(), w->ClientHeight()};
    bool isDefault = TypeOf(w) == BS_DEFPUSHBUTTON;
    if (isDefault) {
        Frame3D(hdc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        // The default button's dark frame takes one pixel on each side, and the rest of the face
        // is drawn inside it.
        InflateRect(&r, -1, -1);
    }
    if (looksPushed) {
        Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
        InflateRect(&r, -1, -1);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    } else if (!(w->style & BS_FLAT)) {
        RaisedEdge(hdc, r);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    } else {
        Frame3D(hdc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    }
    RECT content = r;
    InflateRect(&content, -2, -1);
    // Moving the content one pixel right and down makes the face look pressed in.
    if (looksPushed)
        OffsetRect(&content, 1, 1);
    bool enabled = !(w->style & WS_DISABLED);
    // An image needs both the style and a handle; if either is missing the button falls back to
    // its text.
    if ((w->style & BS_ICON) && s.icon) {
        DrawIconCentered(hdc, s.icon, content, true, enabled);
    } else if ((w->style & BS_BITMAP) && s.bitmap) {
        DrawBitmapCentered(hdc, s.bitmap, content);
    } else {
        HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawControlText(hdc, TextOf(w), content, TextFormat(w->style, BS_CENTER), enabled);
        SelectObject(hdc, old);
    }
    if (s.focus) {
        // Taken from the face rather than from content, so the focus rectangle stays put while the
        // button is pressed.
        RECT f = r;
        InflateRect(&f, -2, -2);
        // The image branches set no text colour, so it is set here before the focus rectangle is
        // drawn.
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        FocusRect(hdc, f);
    }
}

constexpr int kGlyph = 13;

void PaintCheckGlyph(HDC hdc, RECT box, UINT check, bool radio, bool enabled, bool pushed)
{
    // A disabled or pressed glyph is filled with the face colour instead of the window colour,
    // which shows a press before the check changes.
    COLORREF inside = (!enabled || pushed) ? GetSysColor(COLOR_3DFACE) : GetSysColor(COLOR_WINDOW);
    COLORREF mark = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    if (!radio) {
        SunkenEdge(hdc, box);
        FillSolid(hdc, box, check == BST_INDETERMINATE ? GetSysColor(COLOR_3DLIGHT) : inside);
        if (check == BST_UNCHECKED)
            return;
        // The third state still gets a tick, but in grey on a light fill.
        if (check == BST_INDETERMINATE)
            mark = GetSysColor(COLOR_3DSHADOW);
        // The tick: down from the left, then up to the right, three pixels thick.
        for (int i = 0; i < 7; ++i) {
            // The columns start 2, 3, 4, 3, 2, 1 and 0 pixels below box.top: the tick falls to its
            // lowest point at i = 2 and then rises. Each column is three pixels tall.
            int y = box.top + (i < 3 ? 2 + i : 6 - i);
            FillSolid(hdc, RECT{box.left + 1 + i, y, box.left + 2 + i, y + 3}, mark);
        }
        return;
    }
    // A disc with a sunken rim.
    auto disc = [&](double rad, double cx, double cy, COLORREF c) {
        // Draws the circle as one-pixel rows, measured at the middle of each row. With radius 2
        // and centre 6, row 4 has dy = -1.5 and half = 1.32 and covers x from 5 to 7; rows 4 to 7
        // come out 2, 4, 4 and 2 pixels wide.
        for (int y = int(cy - rad); y <= int(cy + rad); ++y) {
            double dy = y + 0.5 - cy;
            // The last row can lie just outside the circle, where the square root below would be
            // taken of a negative number.
            if (std::fabs(dy) > rad)
                continue;
            double half = std::sqrt(rad * rad - dy * dy);
            FillSolid(hdc, RECT{int(std::lround(cx - half)), y, int(std::lround(cx + half)), y + 1}, c);
        }
    };
    double cx = box.left + 6.0, cy = box.top + 6.0;
    // The order matters, since later discs cover earlier ones. The highlight disc is shifted half
    // a pixel right and down, so shadow remains at the upper left and highlight at the lower right
    // once the inner disc is laid on top.
    disc(6.0, cx, cy, GetSysColor(COLOR_3DSHADOW));
    disc(5.0, cx + 0.5, cy + 0.5, GetSysColor(COLOR_3DHIGHLIGHT));
    disc(4.5, cx, cy, inside);
    if (check == BST_CHECKED)
        disc(2.0, cx, cy, mark);
}

void PaintButton(HWND hwnd)
{
    auto w = Peek(hwnd);
    auto s = ClassState<ButtonState>(hwnd);
    if (!w || !s)
        return;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    DWORD type = TypeOf(w);
    bool enabled = !(w->style & WS_DISABLED);
    RECT client{0, 0, w->ClientWidth(), w->ClientHeight()};
    if (type == BS_OWNERDRAW) {
        UINT state = (s->pushed ? ODS_SELECTED : 0u) | (s->focus ? ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED);
        // Asked before OwnerDraw so that the parent can prepare the DC's colours; the brush it
        // returns is not used here.
        CtlColor(hwnd, hdc, WM_CTLCOLORBTN);
        OwnerDraw(hwnd, ODT_BUTTON, hdc, state);
        EndPaint(hwnd, &ps);
        return;
    }
    if (IsPushType(type) || ((w->style & BS_PUSHLIKE) && (IsCheckType(type) || IsRadioType(type)))) {
        CtlColor(hwnd, hdc, WM_CTLCOLORBTN);
        // The colour request ran code of the parent that may have destroyed the button, but
        // EndPaint is still needed. A push-like check box or radio button stays pressed while it
        // is checked.
        if (IsWindow(hwnd))
            PaintPushFace(hwnd, w, *s, hdc, s->pushed || (!IsPushType(type) && s->check == BST_CHECKED));
        EndPaint(hwnd, &ps);
        return;
    }
    // Check boxes, radio buttons and group boxes sit on the parent's background.
    HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
    if (!IsWindow(hwnd)) {
        EndPaint(hwnd, &ps);
        return;
    }
    // Read now, because the parent may have chosen this colour in its answer, and drawing the
    // glyph or label comes later.
    COLORREF textColor = GetTextColor(hdc);
    if (brush)
        FillRect(hdc, &client, brush);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    std::wstring text = TextOf(w);
    if (type == BS_GROUPBOX) {
        SIZE ext{};
        GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &ext);
        // The frame's top edge runs through the middle of the label: a label 16 pixels high puts
        // it at y = 8.
        int lineY = ext.cy / 2;
        // A group box shows only its frame and label: the controls inside it, created
        // after it and so below it, show through the rest.
        if (w->host) {
            // The region is a ring two pixels thick. For a 200 x 100 box with lineY 8, the outer
            // part is 200 x 92 at (0, 8) and the part cut out is 196 x 88 at (2, 10). The label's
            // rectangle is then added back.
            QRegion shape(0, lineY, client.right, client.bottom - lineY);
            // The lower bound of zero keeps very small boxes from producing negative sizes.
            shape -= QRegion(2, lineY + 2, std::max(0, int(client.right) - 4), std::max(0, int(client.bottom) - lineY - 4));
            if (!text.empty())
                shape += QRegion(8, 0, std::min<int>(client.right - 8, int(ext.cx) + 4), int(ext.cy));
            // The mask is set only when it differs, so repainting at the same size with the same
            // label leaves the widget alone.
            if (w->host->mask() != shape)
                w->host->setMask(shape);
        }
        RECT frame{0, lineY, client.right, client.bottom};
        Frame3D(hdc, frame, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        RECT inner{1, lineY + 1, client.right - 1, client.bottom - 1};
        // Two nested frames with their colours swapped give the etched line, and together they
        // fill the two-pixel ring of the mask.
        Frame3D(hdc, inner, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
        if (!text.empty()) {
            // Filling this area interrupts the frame line behind the label. The text starts two
            // pixels further in, leaving a small gap on the left.
            RECT label{8, 0, std::min<int>(client.right - 8, 8 + ext.cx + 4), ext.cy};
            if (brush)
                FillRect(hdc, &label, brush);
            label.left += 2;
            SetTextColor(hdc, textColor);
            DrawControlText(hdc, text, label, DT_SINGLELINE | DT_LEFT | DT_TOP, enabled);
        }
        SelectObject(hdc, oldFont);
        EndPaint(hwnd, &ps);
        return;
    }
    bool radio = IsRadioType(type);
    bool leftText = (w->style & BS_LEFTTEXT) != 0;
    // Centred unless BS_TOP or BS_BOTTOM is set alone: in a client area 21 high the glyph starts
    // at (21 - 13) / 2 = 4.
    int gy = (client.bottom - kGlyph) / 2;
    DWORD v = w->style & BS_VCENTER;
    if (v == BS_TOP)
        gy = 0;
    else if (v == BS_BOTTOM)
        gy = client.bottom - kGlyph;
    // BS_LEFTTEXT puts the glyph at the right edge and the text to its left; both layouts leave a
    // gap of four pixels between them.
    RECT glyph = leftText ? RECT{client.right - kGlyph, gy, client.right, gy + kGlyph}
                          : RECT{0, gy, kGlyph, gy + kGlyph};
    PaintCheckGlyph(hdc, glyph, s->check, radio, enabled, s->pushed);
    RECT textRect = leftText ? RECT{0, 0, client.right - kGlyph - 4, client.bottom}
                             : RECT{kGlyph + 4, 0, client.right, client.bottom};
    SetTextColor(hdc, textColor);
    if ((w->style & BS_ICON) && s->icon) {
        DrawIconCentered(hdc, s->icon, textRect, true, enabled);
    } else if ((w->style & BS_BITMAP) && s->bitmap) {
        DrawBitmapCentered(hdc, s->bitmap, textRect);
    } else {
        // With the text on the left the default alignment is right, so the text stays next to its
        // glyph.
        UINT fmt = TextFormat(w->style, leftText ? BS_RIGHT : BS_LEFT);
        DrawControlText(hdc, text, textRect, fmt, enabled);
        if (s->focus && !text.empty()) {
            RECT calc = textRect;
            // Measures with the same flags used for drawing. Only the size is taken from calc; the
            // position is worked out again below from the alignment flags.
            DrawTextW(hdc, text.c_str(), int(text.size()), &calc, fmt | DT_CALCRECT);
            int h = calc.bottom - calc.top;
            // For a client height of 20 and text 14 high, centring gives top = 3. DT_TOP has no
            // bit of its own, so top-aligned and multi-line text end up at 0.
            int top = (fmt & DT_VCENTER) ? (client.bottom - h) / 2 : (fmt & DT_BOTTOM) ? client.bottom - h : 0;
            int width = calc.right - calc.left;
            int left = (fmt & DT_RIGHT) ? textRect.right - width : (fmt & DT_CENTER) ? (textRect.left + textRect.right - width) / 2 : textRect.left;
            // One pixel of margin around the text, with the right edge held inside the text area.
            RECT f{left - 1, top - 1, std::min<int>(textRect.right, left + width + 1), top + h + 1};
            FocusRect(hdc, f);
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

void Redraw(HWND hwnd)
{
    // No erase is requested, since WM_ERASEBKGND does nothing here and WM_PAINT draws the
    // background itself.
    InvalidateRect(hwnd, nullptr, FALSE);
}

void SetPushed(HWND hwnd, ButtonState& s, bool pushed)
{
    // Mouse moves call this over and over during a press, so it repaints only when the state
    // changes.
    if (s.pushed == pushed)
        return;
    s.pushed = pushed;
    Redraw(hwnd);
}

// The other automatic radio buttons of the group lose their check.
void UncheckGroup(HWND hwnd)
{
    auto w = Peek(hwnd);
    if (!w || !w->IsChild())
        return;
    // The siblings are collected before messages are sent, because a handler could change the
    // window order during the walk.
    std::vector<HWND> sib;
    for (HWND c = GetWindow(w->parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        sib.push_back(c);
    auto pos = std::find(sib.begin(), sib.end(), hwnd);
    if (pos == sib.end())
        return;
    auto first = pos;
    // A group starts at a control with WS_GROUP and ends before the next one. For A, B, C, D with
    // WS_GROUP on A and D, a click on C gives first = A and last = D, so A and B are asked and D
    // is left alone.
    while (first != sib.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP))
        --first;
    auto last = pos + 1;
    while (last != sib.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP))
        ++last;
    for (auto it = first; it != last; ++it) {
        if (*it == hwnd)
            continue;
        // Asking through WM_GETDLGCODE also finds radio buttons of other window classes and skips
        // different controls in the group. ButtonProc answers this way for plain radio buttons as
        // well as automatic ones.
        if (SendMessageW(*it, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The button was clicked: automatic kinds change their check first, then the parent hears.
void Clicked(HWND hwnd)
{
    auto w = Peek(hwnd);
    auto s = ClassState<ButtonState>(hwnd);
    if (!w || !s)
        return;
    // The plain kinds have no case here: their check stays as it is, and the parent changes it in
    // answer to BN_CLICKED.
    switch (TypeOf(w)) {
    case BS_AUTOCHECKBOX:
        SendMessageW(hwnd, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Steps from unchecked (0) to checked (1) to indeterminate (2) and back to 0.
        SendMessageW(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        UncheckGroup(hwnd);
        // The messages sent to the siblings can run code that destroys this button.
        if (IsWindow(hwnd))
            SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        break;
    }
    if (IsWindow(hwnd))
        NotifyParent(hwnd, BN_CLICKED);
}

bool NotifiesAll(const WindowPtr& w)
{
    DWORD t = TypeOf(w);
    // These kinds report a double click as BN_DOUBLECLICKED. For the others ButtonProc treats the
    // second press as an ordinary one, so fast clicking counts each press.
    return (w->style & BS_NOTIFY) || t == BS_OWNERDRAW || IsRadioType(t) || t == BS_USERBUTTON;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(hwnd);
    if (!w)
        return 0;
    auto s = ClassState<ButtonState>(hwnd);
    // Read afresh for each message, so a type changed by BM_SETSTYLE applies from the next message
    // on.
    DWORD type = TypeOf(w);
    switch (msg) {
    case WM_CREATE:
        // A template's numeric title names the image resource: not text.
        if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam); cs && cs->lpszName && IS_INTRESOURCE(cs->lpszName))
            w->text.clear();
        return 0;
    // The dialog code uses these answers to find the default button and radio buttons;
    // UncheckGroup depends on the radio flag too.
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        if (IsRadioType(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW || type == BS_PUSHBOX || type == BS_USERBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    case WM_PAINT:
        PaintButton(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids a flash before WM_PAINT draws everything.
        return 1;
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        if (NotifiesAll(w)) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // Setting the focus runs handlers that may destroy the button or move the focus on; then
        // no press starts.
        if (!IsWindow(hwnd) || GetFocus() != hwnd)
            return 0;
        // With the capture, moves and the release outside the button still arrive here, which the
        // tracking below needs.
        SetCapture(hwnd);
        s->mouseDown = true;
        SetPushed(hwnd, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        if (s->mouseDown) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT r{0, 0, w->ClientWidth(), w->ClientHeight()};
            // Dragging out of the button lifts it and dragging back presses it again, so pushed
            // also records whether the pointer is inside.
            SetPushed(hwnd, *s, PtInRect(&r, p) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!s->mouseDown)
            return 0;
        // Cleared before ReleaseCapture, so that the WM_CAPTURECHANGED it causes is not taken for
        // a cancelled press.
        s->mouseDown = false;
        // Kept before SetPushed clears it: a release outside the button must not count as a click.
        bool inside = s->pushed;
        SetPushed(hwnd, *s, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (inside && IsWindow(hwnd))
            Clicked(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press is dropped without a click.
        if (s->mouseDown && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->mouseDown = false;
            SetPushed(hwnd, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 is set when the key was already down, so automatic repeats are ignored.
        if (wParam == VK_SPACE && !(lParam & (1 << 30)) && type != BS_GROUPBOX) {
            s->spaceDown = true;
            SetPushed(hwnd, *s, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            bool was = s->pushed;
            SetPushed(hwnd, *s, false);
            // The click comes on key-up, and not while the mouse also holds the button down.
            if (was && !s->mouseDown)
                Clicked(hwnd);
        }
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        return 0;
    case WM_SETFOCUS:
        s->focus = true;
        Redraw(hwnd);
        if (w->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        // Forgetting the space bar here keeps a key-up that arrives later from clicking the
        // button.
        s->spaceDown = false;
        if (s->mouseDown && GetCapture() == hwnd)
            ReleaseCapture();
        s->mouseDown = false;
        SetPushed(hwnd, *s, false);
        // Needed even after SetPushed, which repaints nothing if the button was not pressed; the
        // focus rectangle has to go.
        Redraw(hwnd);
        if (w->style & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_SETTEXT: {
        // The default handler stores the new text first, so the repaint shows it.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    case BM_GETCHECK:
        return (IsCheckType(type) || IsRadioType(type)) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: {
        if (!IsCheckType(type) && !IsRadioType(type))
            return 0;
        UINT c = UINT(wParam);
        // A two-state button cannot show the third state and takes it as checked; values above 2
        // become checked as well.
        if (c == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
            c = BST_CHECKED;
        if (c > BST_INDETERMINATE)
            c = BST_CHECKED;
        if (c != s->check) {
            s->check = c;
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The parts use separate bits, so a checked button with the focus and no press gives 1 | 8
        // = 9.
        return s->check | (s->pushed ? BST_PUSHED : 0u) | (s->focus ? BST_FOCUS : 0u);
    case BM_SETSTATE:
        // Changes only how the button is drawn; the parent is not notified and the check stays.
        SetPushed(hwnd, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // The low 16 bits hold the button styles and are replaced, while the window styles above
        // them are kept: 0x50010000 with wParam 1 becomes 0x50010001.
        DWORD style = (w->style & ~0xFFFFu) | (DWORD(wParam) & 0xFFFFu);
        if (style != w->style)
            SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(style));
        if (LOWORD(lParam))
            Redraw(hwnd);
        return 0;
    }
    case BM_CLICK:
        // Goes straight to Clicked, without focus, capture or a drawn press.
        if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX)
            Clicked(hwnd);
        return 0;
    case BM_SETIMAGE: {
        HANDLE old;
        // Bitmap and icon have separate slots, and any type other than IMAGE_BITMAP goes to the
        // icon. Which slot is drawn depends on BS_BITMAP and BS_ICON, not on the last one set.
        if (wParam == IMAGE_BITMAP) {
            old = s->bitmap;
            s->bitmap = reinterpret_cast<HBITMAP>(lParam);
        } else {
            old = s->icon;
            s->icon = reinterpret_cast<HICON>(lParam);
        }
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->bitmap) : reinterpret_cast<LRESULT>(s->icon);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// --- Static -----------------------------------------------------------------------------------------------

struct StaticState {
    // Handles only, as in ButtonState: replacing one returns the old handle to the sender and
    // destroys nothing.
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
};

UINT StaticTextFormat(DWORD style)
{
    DWORD type = style & SS_TYPEMASK;
    UINT f = DT_EXPANDTABS;
    if (type == SS_CENTER)
        f |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT)
        f |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT)
        f |= DT_LEFT | DT_WORDBREAK;
    else
        f |= DT_LEFT | DT_SINGLELINE;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
    if (style & SS_NOPREFIX)
        f |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE)
        f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // The ellipsis styles are values of one two-bit field, not separate flags, so they are
    // compared after masking. Each of them needs a single line.
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_WORD_ELLIPSIS; break;
    }
    return f;
}

void PaintStatic(HWND hwnd)
{
    auto w = Peek(hwnd);
    auto s = ClassState<StaticState>(hwnd);
    if (!w || !s)
        return;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT r{0, 0, w->ClientWidth(), w->ClientHeight()};
    DWORD type = w->style & SS_TYPEMASK;
    bool enabled = !(w->style & WS_DISABLED);
    switch (type) {
    case SS_BLACKRECT: FillSolid(hdc, r, GetSysColor(COLOR_3DDKSHADOW)); break;
    case SS_GRAYRECT: FillSolid(hdc, r, GetSysColor(COLOR_3DSHADOW)); break;
    case SS_WHITERECT: FillSolid(hdc, r, GetSysColor(COLOR_3DHIGHLIGHT)); break;
    case SS_BLACKFRAME: Frame3D(hdc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DDKSHADOW)); break;
    case SS_GRAYFRAME: Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW)); break;
    case SS_WHITEFRAME: Frame3D(hdc, r, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DHIGHLIGHT)); break;
    case SS_ETCHEDHORZ:
        // The etched line takes the first two pixel rows, whatever the height of the control.
        FillSolid(hdc, RECT{0, 0, r.right, 1}, GetSysColor(COLOR_3DSHADOW));
        FillSolid(hdc, RECT{0, 1, r.right, 2}, GetSysColor(COLOR_3DHIGHLIGHT));
        break;
    case SS_ETCHEDVERT:
        FillSolid(hdc, RECT{0, 0, 1, r.bottom}, GetSysColor(COLOR_3DSHADOW));
        FillSolid(hdc, RECT{1, 0, 2, r.bottom}, GetSysColor(COLOR_3DHIGHLIGHT));
        break;
    case SS_ETCHEDFRAME: {
        Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        RECT in = r;
        InflateRect(&in, -1, -1);
        // Opposite colours one pixel further in turn the two frames into a groove.
        Frame3D(hdc, in, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
        break;
    }
    case SS_OWNERDRAW:
        CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
        OwnerDraw(hwnd, ODT_STATIC, hdc, enabled ? 0u : ODS_DISABLED);
        break;
    case SS_BITMAP:
    case SS_ICON: {
        HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
        if (brush)
            FillRect(hdc, &r, brush);
        if (type == SS_BITMAP)
            DrawBitmapCentered(hdc, s->bitmap, r, (w->style & SS_CENTERIMAGE) != 0);
        else
            DrawIconCentered(hdc, s->icon, r, (w->style & SS_CENTERIMAGE) != 0, enabled);
        break;
    }
    default: {
        HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
        if (!IsWindow(hwnd))
            break;
        if (brush)
            FillRect(hdc, &r, brush);
        HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
        std::wstring text = w->text;
        UINT fmt = StaticTextFormat(w->style);
        if (!enabled)
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        // The DC keeps the colours and background mode the parent chose.
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, fmt);
        SelectObject(hdc, old);
        break;
    }
    }
    // Comes after the switch so that the sunken edge lies on top of whatever the type drew.
    if (w->style & SS_SUNKEN)
        Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
    EndPaint(hwnd, &ps);
}

// An icon static takes the icon's size, unless it centres the icon in its own rectangle.
void FitToIcon(HWND hwnd)
{
    auto w = Peek(hwnd);
    auto s = ClassState<StaticState>(hwnd);
    if (!w || !s || (w->style & SS_TYPEMASK) != SS_ICON || (w->style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)))
        return;
    SIZE sz = IconSize(s->icon);
    // The difference between window and client size is the border. With a 32 x 32 icon and a
    // border of one pixel on each side the window becomes 34 x 34; its position and order stay.
    if (sz.cx && sz.cy)
        SetWindowPos(hwnd, nullptr, 0, 0, sz.cx + (w->Width() - w->ClientWidth()), sz.cy + (w->Height() - w->ClientHeight()),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(hwnd);
    if (!w)
        return 0;
    auto s = ClassState<StaticState>(hwnd);
    DWORD type = w->style & SS_TYPEMASK;
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName && IS_INTRESOURCE(cs->lpszName))
            w->text.clear();
        // An icon static's title names its icon, of the module that made it.
        if (type == SS_ICON && cs && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || *cs->lpszName)) {
            // The creating module is tried first; if it has no such icon, the resource lookup
            // picks the module.
            s->icon = LoadIconW(cs->hInstance, cs->lpszName);
            if (!s->icon)
                s->icon = LoadIconW(AfxFindResourceHandle(cs->lpszName, RT_GROUP_ICON), cs->lpszName);
            FitToIcon(hwnd);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the mouse goes through to what is under the label.
        if (!(w->style & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY)
            NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_PAINT:
        PaintStatic(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        // The repaint is requested before the parent is told, and a label without SS_NOTIFY is
        // repainted too.
        Redraw(hwnd);
        if (w->style & SS_NOTIFY)
            NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    case WM_SETFONT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    case STM_SETIMAGE: {
        HANDLE old;
        if (wParam == IMAGE_BITMAP) {
            old = s->bitmap;
            s->bitmap = reinterpret_cast<HBITMAP>(lParam);
        } else {
            old = s->icon;
            s->icon = reinterpret_cast<HICON>(lParam);
            // Must come after the new handle is stored, because FitToIcon takes the size from the
            // state.
            FitToIcon(hwnd);
        }
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->bitmap) : reinterpret_cast<LRESULT>(s->icon);
    case STM_SETICON: {
        HICON old = s->icon;
        // This message carries the icon in wParam, unlike STM_SETIMAGE, which has it in lParam.
        s->icon = reinterpret_cast<HICON>(wParam);
        FitToIcon(hwnd);
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->icon);
    }
    (void)type;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs during static initialization, so both classes exist before windows are made. Static is
// registered only if Button succeeded. Button also asks for a repaint on size changes, as its
// layout depends on width and height.
const bool g_registered =
    RegisterControlClass(L"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, -1, nullptr) &&
    RegisterControlClass(L"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, -1, nullptr);

} // namespace

// --- the classes ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CButton::Create(LPCWSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

// Does nothing, so an owner-drawn button needs either a parent that handles WM_DRAWITEM or an
// override of this method.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // OwnerDraw reaches this when the parent leaves the request unhandled. Returning TRUE keeps it
    // from going on to CWnd.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CStatic::Create(LPCWSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The same route as for CButton, used for statics with SS_OWNERDRAW.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
