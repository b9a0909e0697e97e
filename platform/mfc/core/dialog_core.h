// Inside the window layer: dialog templates as the dialog manager reads them, and the
// steps CDialog shares with CreateDialogIndirect / DialogBoxIndirect. Not for callers
// outside platform/mfc.
#pragma once

#include "mfc/core/core.h"

#include <string>
#include <vector>

class CWnd;

namespace vl::mfc::core {

// a * b / c rounded to the nearest, as dialog units are scaled.
inline int ScaleDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long n = (long long)a * b;
    return int(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

struct DialogItem {
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::wstring className;  // class atoms become their names
    std::wstring title;
    WORD titleId = 0;        // a resource id instead of a title
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu;
    WORD menuId = 0;
    std::wstring className;
    std::wstring title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring face;
    std::vector<DialogItem> items;
};

// Templates in memory come without a size: they are read up to this bound.
extern const size_t kUnboundedTemplate;

// Reads a DLGTEMPLATEEX or DLGTEMPLATE of at most `size` bytes; false with the reason.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string& error);
// Creates the dialog and its controls, sends WM_INITDIALOG and shows it when the
// template says WS_VISIBLE. `attach` (a CDialog) is attached before the controls exist.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND hWndParent, DLGPROC proc, LPARAM param, CWnd* attach,
                              std::string& error);
// Shows the dialog and runs it until EndDialog; enables `owner` again and destroys the dialog.
INT_PTR RunModalDialog(HWND hDlg, HWND owner);
// The top-level window a modal dialog disables.
HWND ModalOwner(HWND hWndParent);
void LogTemplateFailure(const std::string& what);
// Focus to a dialog control the way keyboard navigation gives it (an edit's text selected,
// the default button's look following).
void DialogSetFocus(HWND hDlg, HWND target);
bool DialogBaseUnits(HWND hDlg, int& baseX, int& baseY);
void BaseUnitsOfFont(HFONT font, int& baseX, int& baseY);

} // namespace vl::mfc::core
