// The Edit control's standard context menu, behind one replaceable function: the edit
// builds the items (enabled as its state allows) and sends the chosen one to itself as a
// message (WM_UNDO, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, EM_SETSEL) through its window
// procedure chain, so subclasses see what the menu does.
#pragma once

#include "mfc/winuser.h"

#include <functional>
#include <vector>

namespace vl::mfc {

struct EditMenuItem {
    UINT command;  // 0: a separator
    const wchar_t* text;
    bool enabled;
};

// Shows the menu at a screen point for the edit and answers the chosen command (0: none).
using EditMenuRunner = std::function<UINT(HWND edit, POINT screen, const std::vector<EditMenuItem>& items)>;

// Installs the function that shows the menu (null: the layer's pop-up menu, TrackPopupMenu);
// returns the one it replaces.
EditMenuRunner SetEditMenuRunner(EditMenuRunner runner);

} // namespace vl::mfc
