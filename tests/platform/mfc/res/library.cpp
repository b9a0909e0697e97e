// A library with a resource table of its own, and a dialog class whose templates it holds.
#include "mfc/afx.h"

#include "resource_ids.h"

VL_EXTERN_C int MfcResLibraryMarker()
{
    return 1;
}

namespace {

class LibraryDialog : public CDialog {
public:
    ~LibraryDialog() override;
};

// Out of line, so the class's table of virtual functions lives in this library.
LibraryDialog::~LibraryDialog() = default;

} // namespace

// Creates the library's dialog from template `id` and copies its caption to `caption`
// (empty when the dialog was not made).
VL_EXTERN_C void MfcResLibDialogCaption(UINT id, wchar_t* caption, int size)
{
    caption[0] = 0;
    LibraryDialog dialog;
    if (dialog.Create(id, nullptr))
        ::GetWindowTextW(dialog.GetSafeHwnd(), caption, size);
}
