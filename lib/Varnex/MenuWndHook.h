// A flat look for the system's own pop-up menus (windows of class "#32768") of a thread: a
// thread hook catches each menu window as it is created and subclasses it, and the frame
// becomes a one-pixel outline with rounded corners. The client's own menus are
// window-drawn, so nothing in it installs this hook; it is offered to the library's users.
#pragma once

#include "SkinResource.h"

#include <unordered_map>

class VL_EXPORT CMenuWndHook {
public:
    explicit CMenuWndHook(HWND hWnd);
    // Gives the window its previous procedure back and leaves the map.
    ~CMenuWndHook();
    CMenuWndHook(const CMenuWndHook&) = delete;
    CMenuWndHook& operator=(const CMenuWndHook&) = delete;

    static void InstallHook();
    static void UnInstallHook();
    static CMenuWndHook* GetWndHook(HWND hWnd);
    static CMenuWndHook* AddWndHook(HWND hWnd);
    static LRESULT CALLBACK WindowHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CoolMenuProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    void OnNcPaint();
    void OnPrint(CDC* pDC);
    void OnSize();
    void OnShowWindow(BOOL bShow);
    void OnNcDestroy();
    void OnWindowPosChanging(WINDOWPOS* pWndPos);
    void OnNcCalcsize(NCCALCSIZE_PARAMS* lpncsp);

    HWND m_hWnd = nullptr;

    static HHOOK m_hMenuHook;
    // The subclassed menu windows of the process.
    static std::unordered_map<HWND, CMenuWndHook*>& WndMenuMap();
};
