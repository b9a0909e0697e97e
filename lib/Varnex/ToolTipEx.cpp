#include "ToolTipEx.h"

IMPLEMENT_DYNAMIC(CToolTipCtrlEx, CToolTipCtrl)

BOOL CToolTipCtrlEx::AddTool(CWnd* wnd, LPCWSTR text)
{
    SetDelayTime(TTDT_INITIAL, kInitialDelayMs);
    return CToolTipCtrl::AddTool(wnd, text, nullptr, 0);
}
