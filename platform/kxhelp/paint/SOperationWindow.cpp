// The utility library's one window call of CSOperation.
#include "../SOperation.h"

#include "mfc/afx.h"

void CSOperation::ShowAndSetForgroudWindow(HWND hwnd)
{
    if (!::IsWindow(hwnd))
        return;
    ::ShowWindow(hwnd, ::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(hwnd);
}
