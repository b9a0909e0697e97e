// Message-map dispatch: window messages, commands and notifications (reflected to the
// child first), and the argument cracking for each handler signature.

#include "mfc/commctrl.h"
#include "mfc/dc.h"
#include "mfc/menu.h"
#include "mfc/ownerdraw.h"
#include "mfc/thread.h"

using vl::mfc::MsgMapEntry;
using vl::mfc::Sig;

// --- run-time classes --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::~CCmdTarget() = default;

// This map ends the chain: its base pointer is null and its table holds just the Sig::End
// terminator, so FindEntry's walk stops here and reports no match for a target that adds no
// entries.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const MsgMapEntry entries[] = {{0, 0, 0, 0, Sig::End, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// FindEntry reads a target's map through this accessor, and the walk starts from whatever map
// GetMessageMap returns for the object.
struct VlMsgMapAccess {
    static const AFX_MSGMAP* MapOf(const CCmdTarget* t) { return t->GetMessageMap(); }
};

namespace {

// Splits table entries into two kinds that must not be mixed up: those listed here are matched by
// OnCmdMsg on id and code, the rest by FindMessageEntry on the message number. A new command or
// notification signature needs a case here as well as in OnCmdMsg's switch, or the window-message
// lookup would pick it up.
bool IsCommandSig(Sig s)
{
    switch (s) {
    case Sig::cmd_v:
    case Sig::cmd_b:
    case Sig::cmd_range:
    case Sig::cmd_ex:
    case Sig::ntf:
    case Sig::ntf_b:
    case Sig::ntf_range:
    case Sig::ntf_ex:
        return true;
    default:
        return false;
    }
}

// Returns the first entry that satisfies the predicate, so the order within a table matters, and
// an entry in a derived class's map hides a matching one in its base maps.
template <typename Match>
const MsgMapEntry* FindEntry(const CCmdTarget* target, Match match)
{
    for (const AFX_MSGMAP* map = VlMsgMapAccess::MapOf(target); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Tables carry no length. The loop relies on the Sig::End entry and would run past the
        // array without it.
        for (const MsgMapEntry* e = map->lpEntries; e && e->sig != Sig::End; ++e)
            if (match(*e))
                return e;
    }
    return nullptr;
}

} // namespace

namespace vl::mfc {

// The first window-message entry (ON_WM_*, ON_MESSAGE, ON_REGISTERED_MESSAGE,
// ON_THREAD_MESSAGE) for the message, most derived class first.
const MsgMapEntry* FindMessageEntry(const CCmdTarget* target, UINT message)
{
    return FindEntry(target, [&](const MsgMapEntry& e) {
        if (IsCommandSig(e.sig))
            return false;
        // A registered message has no fixed number, so the entry points to a variable that is read
        // at lookup time. While that variable is still 0 the entry must not match, or it would
        // catch message 0.
        if (e.registered)
            return *e.registered != 0 && *e.registered == message;
        return e.message == message;
    });
}

} // namespace vl::mfc

// Finds and runs the handler for a command or notification on this object alone. TRUE means
// handled. A BOOL handler's FALSE goes straight back to the caller as "not handled", and the
// search does not resume at a later entry or base map.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // nCode packs two values: the code in the low word, the message in the high word. BN_CLICKED
    // (0) has a zero high word and becomes WM_COMMAND, while NM_CLICK (-2) arrives from OnNotify
    // as 0x004EFFFE and splits into WM_NOTIFY and 0xFFFE. A plain -1 splits into message 0xFFFF,
    // not WM_COMMAND.
    UINT msg = HIWORD(UINT(nCode));
    WORD code = LOWORD(UINT(nCode));
    if (msg == 0)
        msg = WM_COMMAND;
    const MsgMapEntry* e = FindEntry(this, [&](const MsgMapEntry& x) {
        // Both ends of the id range are inclusive, so an entry for a single id needs id and lastId
        // equal.
        return IsCommandSig(x.sig) && x.message == msg && x.code == code && nID >= x.id && nID <= x.lastId;
    });
    if (!e)
        return FALSE;
    // With pHandlerInfo set the call is only a question whether a handler exists. The handler does
    // not run and the structure is left unfilled.
    if (pHandlerInfo)
        return TRUE;
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    // The table stores handlers with their real type erased, and the signature is the sole record
    // of it. A signature that disagrees with the handler's declaration calls it with the wrong
    // arguments.
    switch (e->sig) {
    case Sig::cmd_v:
        (this->*std::bit_cast<void (CCmdTarget::*)()>(e->pfn))();
        return TRUE;
    case Sig::cmd_b:
        return (this->*std::bit_cast<BOOL (CCmdTarget::*)()>(e->pfn))();
    case Sig::cmd_range:
        (this->*std::bit_cast<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
        return TRUE;
    case Sig::cmd_ex:
        return (this->*std::bit_cast<BOOL (CCmdTarget::*)(UINT)>(e->pfn))(nID);
    case Sig::ntf:
        // Notification handlers take their arguments from pExtra, so without it the call reports
        // "not handled" instead of reading through null.
        if (!notify)
            return FALSE;
        (this->*std::bit_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(notify->pNMHDR, notify->pResult);
        return TRUE;
    case Sig::ntf_b:
        if (!notify)
            return FALSE;
        return (this->*std::bit_cast<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(notify->pNMHDR,
                                                                                       notify->pResult);
    case Sig::ntf_range:
        if (!notify)
            return FALSE;
        (this->*std::bit_cast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(nID, notify->pNMHDR,
                                                                                      notify->pResult);
        return TRUE;
    case Sig::ntf_ex:
        if (!notify)
            return FALSE;
        return (this->*std::bit_cast<BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(
            nID, notify->pNMHDR, notify->pResult);
    default:
        return FALSE;
    }
}

// --- CWnd's routing -----------------------------------------------------------------------------------

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

namespace {

// The control behind an owner-draw request to its parent, or null.
HWND OwnerDrawItem(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!lParam)
        return nullptr;
    switch (message) {
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem holds a menu handle, not a window, so there is no control to
        // send the request back to.
        return dis->CtlType == ODT_MENU ? nullptr : dis->hwndItem;
    }
    case WM_COMPAREITEM:
        return reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
    case WM_DELETEITEM:
        return reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // MEASUREITEMSTRUCT carries no window handle, so the control is looked up by id among the
        // parent's children. A zero CtlID falls back to wParam, which holds the same id.
        return mis->CtlType == ODT_MENU ? nullptr : GetDlgItem(parent, int(mis->CtlID ? mis->CtlID : wParam));
    }
    }
    return nullptr;
}

} // namespace

// Returns TRUE when something handled the message. Commands and notifications leave early through
// OnCommand and OnNotify, so a window-message entry for WM_COMMAND or WM_NOTIFY is not consulted.
// Everything else is looked up in the map and called with arguments unpacked by signature.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        // OnCommand answers just yes or no, so a handled command reports the fixed result 1.
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The handler writes to the local lResult, and the caller's result is touched only once
        // the notification counts as handled.
        if (!hdr || !hdr->hwndFrom || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
        if (pResult)
            *pResult = lResult;
        return TRUE;
    }
    UINT lookup = message;
    UINT ctlType = 0;
    // The seven colour messages share one map entry, and their distance from the first gives the
    // control type: WM_CTLCOLORSTATIC (0x0138) minus WM_CTLCOLORMSGBOX (0x0132) is 6,
    // CTLCOLOR_STATIC. The second branch does the same for the reflected numbers that
    // ReflectChildNotify sends.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        lookup = WM_CTLCOLOR;
        ctlType = message - WM_CTLCOLORMSGBOX;
    } else if (message >= WM_REFLECT_BASE + WM_CTLCOLORMSGBOX && message <= WM_REFLECT_BASE + WM_CTLCOLORSTATIC) {
        lookup = WM_REFLECT_BASE + WM_CTLCOLOR;
        ctlType = message - (WM_REFLECT_BASE + WM_CTLCOLORMSGBOX);
    }
    const MsgMapEntry* e = vl::mfc::FindMessageEntry(this, lookup);
    // Reflection here is a fallback for windows without an entry of their own. That is the reverse
    // of OnCommand and OnNotify, which ask the child before the parent's map.
    if (!e) {
        // Scroll bars tell their parent; the control gets its notification back first.
        if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam &&
            ReflectLastMsg(reinterpret_cast<HWND>(lParam), pResult))
            return TRUE;
        // Owner-draw requests go back to the control that asked (its DrawItem, MeasureItem,
        // CompareItem, DeleteItem), found by handle or, for measuring, by id.
        if (HWND item = OwnerDrawItem(m_hWnd, message, wParam, lParam); item && ReflectLastMsg(item, pResult))
            return TRUE;
        return FALSE;
    }
    // Coordinates are signed 16-bit halves. On a monitor left of the primary one x can be 0xFFFF,
    // which must be read as -1 and not as 65535.
    auto pt = [&] { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); };
    auto wnd = [](auto h) { return CWnd::FromHandle(reinterpret_cast<HWND>(h)); };
    AFX_PMSG pfn = e->pfn;
// bit_cast gives the stored pointer back its handler type without changing its bits, and it
// compiles only while both member-pointer types have the same size.
#define VL_CALL(type) (this->*std::bit_cast<type>(pfn))
    // Handlers returning void leave lResult at 0, apart from the v_u_r case, which sets it.
    switch (e->sig) {
    case Sig::v_v:
        VL_CALL(void (CWnd::*)())();
        break;
    case Sig::b_v:
        lResult = VL_CALL(BOOL (CWnd::*)())();
        break;
    case Sig::i_cs:
        lResult = VL_CALL(int (CWnd::*)(LPCREATESTRUCT))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case Sig::b_cs:
        lResult = VL_CALL(BOOL (CWnd::*)(LPCREATESTRUCT))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case Sig::b_D:
        lResult = VL_CALL(BOOL (CWnd::*)(CDC*))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    // The two halves are taken unsigned here, giving 0 to 65535, while v_i_i below sign-extends
    // them. A handler for positions needs the signed form.
    case Sig::v_u_i_i:
        VL_CALL(void (CWnd::*)(UINT, int, int))(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::v_i_i:
        VL_CALL(void (CWnd::*)(int, int))(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case Sig::v_u_p:
        VL_CALL(void (CWnd::*)(UINT, CPoint))(UINT(wParam), pt());
        break;
    case Sig::b_u_s_p:
        // The cast to short keeps the sign of the high word: 0xFF88 reaches the handler as -120.
        lResult = VL_CALL(BOOL (CWnd::*)(UINT, short, CPoint))(LOWORD(wParam), short(HIWORD(wParam)), pt());
        break;
    case Sig::v_u_u_u:
        VL_CALL(void (CWnd::*)(UINT, UINT, UINT))(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::v_W:
        // WM_CAPTURECHANGED names the other window in lParam; the other messages with this
        // signature are read from wParam.
        VL_CALL(void (CWnd::*)(CWnd*))(wnd(message == WM_CAPTURECHANGED ? WPARAM(lParam) : wParam));
        break;
    case Sig::v_b:
        VL_CALL(void (CWnd::*)(BOOL))(BOOL(wParam));
        break;
    case Sig::v_b_u:
        VL_CALL(void (CWnd::*)(BOOL, UINT))(BOOL(wParam), UINT(lParam));
        break;
    case Sig::v_b_dw:
        VL_CALL(void (CWnd::*)(BOOL, DWORD))(BOOL(wParam), DWORD(lParam));
        break;
    case Sig::v_u_W_b:
        VL_CALL(void (CWnd::*)(UINT, CWnd*, BOOL))(LOWORD(wParam), wnd(lParam), HIWORD(wParam));
        break;
    case Sig::b_b:
        lResult = VL_CALL(BOOL (CWnd::*)(BOOL))(BOOL(wParam));
        break;
    case Sig::v_t:
        VL_CALL(void (CWnd::*)(UINT_PTR))(UINT_PTR(wParam));
        break;
    case Sig::b_W_u_u:
        lResult = VL_CALL(BOOL (CWnd::*)(CWnd*, UINT, UINT))(wnd(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::i_W_u_u:
        lResult = VL_CALL(int (CWnd::*)(CWnd*, UINT, UINT))(wnd(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case Sig::l_p:
        lResult = VL_CALL(LRESULT (CWnd::*)(CPoint))(pt());
        break;
    case Sig::v_b_ncs:
        VL_CALL(void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*))(BOOL(wParam),
                                                          reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        break;
    case Sig::v_wp:
        VL_CALL(void (CWnd::*)(WINDOWPOS*))(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case Sig::v_mmi:
        VL_CALL(void (CWnd::*)(MINMAXINFO*))(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case Sig::v_W_p:
        VL_CALL(void (CWnd::*)(CWnd*, CPoint))(wnd(wParam), pt());
        break;
    case Sig::v_u_l:
        VL_CALL(void (CWnd::*)(UINT, LPARAM))(UINT(wParam), lParam);
        break;
    case Sig::b_W_cds:
        lResult = VL_CALL(BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*))(wnd(wParam),
                                                                 reinterpret_cast<COPYDATASTRUCT*>(lParam));
        break;
    case Sig::u_v:
        lResult = LRESULT(VL_CALL(UINT (CWnd::*)())());
        break;
    case Sig::h_D_W_u:
        lResult = reinterpret_cast<LRESULT>(VL_CALL(HBRUSH (CWnd::*)(CDC*, CWnd*, UINT))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), wnd(lParam), ctlType));
        break;
    case Sig::h_D_u: {
        HBRUSH b = VL_CALL(HBRUSH (CWnd::*)(CDC*, UINT))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), ctlType);
        if (!b)
            return FALSE;  // the reflected handler passed; the parent's answer stands
        lResult = reinterpret_cast<LRESULT>(b);
        break;
    }
    case Sig::v_u_r:
        VL_CALL(void (CWnd::*)(UINT, LPRECT))(UINT(wParam), reinterpret_cast<LPRECT>(lParam));
        // The handler returns nothing, yet the sender is told TRUE rather than the 0 other void
        // handlers give.
        lResult = TRUE;
        break;
    case Sig::l_w_l:
        lResult = VL_CALL(LRESULT (CWnd::*)(WPARAM, LPARAM))(wParam, lParam);
        break;
    case Sig::v_M:
        VL_CALL(void (CWnd::*)(CMenu*))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
        break;
    case Sig::v_M_u_b:
        VL_CALL(void (CWnd::*)(CMenu*, UINT, BOOL))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)),
                                                    UINT(LOWORD(lParam)), BOOL(HIWORD(lParam)));
        break;
    case Sig::v_M_u:
        VL_CALL(void (CWnd::*)(CMenu*, UINT))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), UINT(lParam));
        break;
    case Sig::v_u_u_hm:
        VL_CALL(void (CWnd::*)(UINT, UINT, HMENU))(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),
                                                   reinterpret_cast<HMENU>(lParam));
        break;
    case Sig::l_u_u_M:
        lResult = VL_CALL(LRESULT (CWnd::*)(UINT, UINT, CMenu*))(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),
                                                                 CMenu::FromHandle(reinterpret_cast<HMENU>(lParam)));
        break;
    // A signature without a case, such as the thread-message form v_w_l, counts as not handled,
    // and *pResult stays as it was.
    default:
        return FALSE;
    }
#undef VL_CALL
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hCtl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    // Without a control handle the command came from a menu or an accelerator, whose high words
    // differ (0 and 1). Replacing the code with CN_COMMAND lets one map entry serve both.
    if (!hCtl) {
        nCode = CN_COMMAND;
    } else if (ReflectLastMsg(hCtl)) {
        return TRUE;  // the control handled its own notification
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    if (ReflectLastMsg(hdr->hwndFrom, pResult))
        return TRUE;
    // This structure lives on the stack, so handlers may use it only during the call.
    AFX_NOTIFY notify{pResult, hdr};
    UINT id = UINT(hdr->idFrom);
    // A tip asking the text of a tool named by its window handle: the handlers see id 0.
    if (hdr->code == TTN_NEEDTEXTW && (reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags & TTF_IDISHWND))
        id = 0;
    // Notification codes are negative numbers held in an unsigned field. The low 16 bits kept here
    // are what the entry's code is compared with.
    return OnCmdMsg(id, int(MAKELONG(WORD(hdr->code), WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Runs on the control with a message its parent received. Adding WM_REFLECT_BASE keeps it apart
// from the control's own messages in the same map. The CWnd:: qualification bypasses overrides of
// OnWndMsg and OnCmdMsg, though the lookup still starts at the control's own map. Messages not
// listed are not reflected.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // Reflected entries are looked up with id 0, since the control is already known, so their
        // id range has to include 0.
        if (CWnd::OnCmdMsg(0, int(MAKELONG(WORD(nCode), WM_REFLECT_BASE + WM_COMMAND)), nullptr, nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr)
            return FALSE;
        AFX_NOTIFY notify{pResult, hdr};
        return CWnd::OnCmdMsg(0, int(MAKELONG(WORD(hdr->code), WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    }
    return FALSE;
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    // Only a control with a permanent CWnd object can answer for itself. For another handle the
    // result is FALSE and the parent goes on with the message.
    CWnd* child = FromHandlePermanent(hWndChild);
    return child ? child->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult)
{
    // The arguments come from the thread's current message, not from the caller. Reflection
    // therefore works only while the parent is still handling that message; values passed to
    // OnCommand or OnNotify by hand do not reach the child.
    const MSG* m = GetCurrentMessage();
    return OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

// --- thread messages ---------------------------------------------------------------------------------------

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    const MsgMapEntry* e = vl::mfc::FindMessageEntry(this, pMsg->message);
    // A thread has no window to crack arguments for, so v_w_l is the one signature accepted, and a
    // matching entry with another one is treated as unhandled.
    if (!e || e->sig != Sig::v_w_l)
        return FALSE;
    (this->*std::bit_cast<void (CWinThread::*)(WPARAM, LPARAM)>(e->pfn))(pMsg->wParam, pMsg->lParam);
    return TRUE;
}
