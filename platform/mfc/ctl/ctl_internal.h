// Inside the window layer: what the list, combo and common controls share. Not for
// callers outside platform/mfc.
#pragma once

#include "mfc/commctrl.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace vl::mfc::ctl {

// Registers a class of the layer's own when the library loads.
struct ClassRegistration {
    ClassRegistration(LPCWSTR name, WNDPROC proc, UINT style);
};

// Per-window state of one control class, created at WM_NCCREATE and dropped at
// WM_NCDESTROY. Holders keep a shared pointer across notifications and check `alive`
// (or IsWindow) before touching the control again: a parent may destroy it meanwhile.
template <class State>
class StateTable {
public:
    std::shared_ptr<State> Create(HWND hwnd)
    {
        auto s = std::make_shared<State>();
        s->hwnd = hwnd;
        m_map[hwnd] = s;
        return s;
    }
    std::shared_ptr<State> Find(HWND hwnd) const
    {
        auto it = m_map.find(hwnd);
        return it == m_map.end() ? nullptr : it->second;
    }
    void Drop(HWND hwnd)
    {
        auto it = m_map.find(hwnd);
        if (it == m_map.end())
            return;
        it->second->alive = false;
        m_map.erase(it);
    }

private:
    std::unordered_map<HWND, std::shared_ptr<State>> m_map;
};

struct StateBase {
    HWND hwnd = nullptr;
    bool alive = true;
};

// WM_COMMAND with the control's id and `code` to its parent; false when the control is
// gone afterwards.
bool NotifyCommand(HWND hwnd, UINT code);
// WM_NOTIFY to the parent with hdr filled from the control; the parent's answer.
LRESULT NotifyParent(HWND hwnd, NMHDR* hdr, UINT code);
// The one place controls ask their parent for colours (WM_CTLCOLOR*): the brush to fill
// with, the text and background colours left set on hdc.
// `parent` is who answers (the control's parent by default; a combo box's for its list).
HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT msg, HWND parent = nullptr);
// The font a control draws with: WM_SETFONT's, else the default GUI font.
HFONT ControlFont(HWND hwnd);
// Line height of the font on a DC with it selected.
int TextHeight(HDC hdc);

// The vertical bar of a control with WS_VSCROLL: a range of items, a page, a position.
// The layer's scroll bars draw and track it and send the control WM_VSCROLL.
struct VScroll {
    int min = 0, max = 0, page = 0, pos = 0;
};
void SetVScroll(HWND hwnd, const VScroll& s, bool disableNoScroll);
// Where a WM_VSCROLL/WM_HSCROLL code moves a control that scrolls by `line` and `page` from
// `pos`, `last` its largest position; the thumb codes read the bar's tracking position.
// Unknown codes leave `pos`. The caller clamps.
int ScrollCodeTarget(HWND hwnd, int bar, int code, int pos, int line, int page, int last);

// Classic drawing pieces.
void Fill(HDC hdc, const RECT& r, COLORREF c);
void Edge(HDC hdc, RECT r, bool sunken);  // two-pixel 3-D edge
void RaisedBox(HDC hdc, RECT r, bool pressed);  // a push-button face with its edge
enum class Arrow { Up, Down, Left, Right };
void DrawArrow(HDC hdc, const RECT& r, Arrow dir, bool enabled);
void FocusRect(HDC hdc, const RECT& r);

// In-place label editors (list view, tree view): subclasses `edit`, an Edit child of the
// control, so that it wants every key, Enter ends it keeping the text, Escape ends it
// dropping the text, and losing the focus ends it keeping the text. `end` gets the edit and
// whether to keep; the owner checks that the edit is still its own (an ending edit loses
// the focus once more while it hides). The subclass leaves with the window.
void SubclassLabelEditor(HWND edit, std::function<void(HWND edit, bool keep)> end);

// --- list boxes inside combo boxes (listbox.cpp, combobox.cpp) ---

// Makes `list` the list of `combo`: owner-draw, colour and measure requests go to the
// combo box's parent in its name, and choices are reported to it.
void ListAttachCombo(HWND list, HWND combo);
// The dropped list's highlight (what a click or Enter would choose).
int ListHot(HWND list);
void ListSetHot(HWND list, int index);
// Capture and pointer tracking while a combo box's list is dropped.
void ListBeginTracking(HWND list);
// Reports from a combo box's list to its combo box.
void ComboListChose(HWND combo, int index);  // a click on an item of the dropped list
void ComboListCancel(HWND combo);            // a click outside, or the capture lost
void ComboListSelChanged(HWND combo);        // the simple combo's list changed selection
void ComboListDblClk(HWND combo);

} // namespace vl::mfc::ctl
