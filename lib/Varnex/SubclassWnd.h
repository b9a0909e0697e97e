// Hooks in front of a window's procedure. Every hooked window gets one shared procedure;
// the newest hook of a window (the head of its chain) handles its messages and reaches the
// procedure the window had before through CallDefault.
#pragma once

#include "SkinResource.h"

class VL_EXPORT CSubclassWnd : public CObject {
    DECLARE_DYNAMIC(CSubclassWnd)
public:
    CSubclassWnd() = default;
    ~CSubclassWnd() override;
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;

    // Hooks the window (in front of its chain); null unhooks. Always TRUE.
    virtual BOOL AttachWindow(CWnd* pWnd);
    virtual BOOL AttachWindow(HWND hWnd);
    virtual BOOL IsAttached() const;
    // The base passes the message to the previous procedure.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The message being dispatched, to the previous procedure.
    virtual LRESULT CallDefault();

    HWND m_hHookedWnd = nullptr;
    WNDPROC m_pfnPrevWndProc = nullptr;
    CSubclassWnd* m_pNextHook = nullptr;

    // The head of a window's chain, or null.
    static CSubclassWnd* HookOf(HWND hWnd);
};
