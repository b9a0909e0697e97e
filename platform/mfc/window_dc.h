// The DCs a window lends: CPaintDC for WM_PAINT (BeginPaint/EndPaint), CClientDC and CWindowDC
// (GetDC/GetWindowDC, ReleaseDC). They belong to the window side, above CDC, which draws on
// whatever pixels it is given and knows no window.
#pragma once

#include "mfc/dc.h"
#include "mfc/winuser.h"

class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};
