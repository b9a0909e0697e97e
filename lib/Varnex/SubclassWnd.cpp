#include "SubclassWnd.h"

#include "SkinResourceManager.h"

#include <unordered_map>

namespace {

// Window -> head of its hook chain. Hooks are used on the thread that owns the window.
std::unordered_map<HWND, CSubclassWnd*>& Heads()
{
    static auto* heads = new std::unordered_map<HWND, CSubclassWnd*>();
    return *heads;
}

// The message the shared procedure is dispatching, for CallDefault.
thread_local MSG t_current{};

LRESULT CALLBACK HookedWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const MSG saved = t_current;
    t_current = MSG{};
    t_current.hwnd = hwnd;
    t_current.message = msg;
    t_current.wParam = wParam;
    t_current.lParam = lParam;
    LRESULT result = 0;
    CSubclassWnd* head = CSubclassWnd::HookOf(hwnd);
    if (!head) {
        // Reached through a procedure someone chained after ours once every hook had gone:
        // nothing is left to pass the message to.
        result = DefWindowProcW(hwnd, msg, wParam, lParam);
    } else {
        result = head->HandleMessage(msg, wParam, lParam);
        if (msg == WM_NCDESTROY) {
            head = CSubclassWnd::HookOf(hwnd);
            WNDPROC prev = head ? head->m_pfnPrevWndProc : nullptr;
            while (CSubclassWnd* h = CSubclassWnd::HookOf(hwnd))
                h->AttachWindow(static_cast<HWND>(nullptr));
            if (prev)
                result = CallWindowProcW(prev, hwnd, msg, wParam, lParam);
            CSkinResourceManager::UnSkinFrame(hwnd);
        }
    }
    t_current = saved;
    return result;
}

} // namespace

IMPLEMENT_DYNAMIC(CSubclassWnd, CObject)

CSubclassWnd::~CSubclassWnd()
{
    if (m_hHookedWnd)
        AttachWindow(static_cast<HWND>(nullptr));
}

CSubclassWnd* CSubclassWnd::HookOf(HWND hWnd)
{
    auto it = Heads().find(hWnd);
    return it == Heads().end() ? nullptr : it->second;
}

BOOL CSubclassWnd::AttachWindow(CWnd* pWnd)
{
    return AttachWindow(pWnd ? pWnd->GetSafeHwnd() : static_cast<HWND>(nullptr));
}

BOOL CSubclassWnd::AttachWindow(HWND hWnd)
{
    if (hWnd) {
        CSubclassWnd* head = HookOf(hWnd);
        m_pNextHook = head;
        Heads()[hWnd] = this;
        if (!head)
            m_pfnPrevWndProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedWndProc)));
        else
            m_pfnPrevWndProc = head->m_pfnPrevWndProc;
    } else if (m_hHookedWnd) {
        auto it = Heads().find(m_hHookedWnd);
        if (it != Heads().end()) {
            if (it->second == this) {
                if (m_pNextHook) {
                    it->second = m_pNextHook;
                } else {
                    Heads().erase(it);
                    if (m_pfnPrevWndProc && IsWindow(m_hHookedWnd))
                        SetWindowLongPtrW(m_hHookedWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnPrevWndProc));
                }
            } else {
                for (CSubclassWnd* h = it->second; h; h = h->m_pNextHook) {
                    if (h->m_pNextHook == this) {
                        h->m_pNextHook = m_pNextHook;
                        break;
                    }
                }
            }
        }
        m_pNextHook = nullptr;
        m_pfnPrevWndProc = nullptr;
    }
    m_hHookedWnd = hWnd;
    return TRUE;
}

BOOL CSubclassWnd::IsAttached() const
{
    return m_hHookedWnd != nullptr;
}

LRESULT CSubclassWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_hHookedWnd && IsWindow(m_hHookedWnd) && m_pfnPrevWndProc)
        return CallWindowProcW(m_pfnPrevWndProc, m_hHookedWnd, msg, wParam, lParam);
    return 0;
}

LRESULT CSubclassWnd::CallDefault()
{
    return CSubclassWnd::HandleMessage(t_current.message, t_current.wParam, t_current.lParam);
}
