// Message maps: static tables, one per class, chained to the base class's table. The
// first entry that matches in the most derived table wins; a handler that wants the
// base behaviour calls the base class's handler, which ends in Default().
//
// Each entry macro checks the handler's signature at compile time (the static_cast to
// the expected member-pointer type) and records how to crack wParam/lParam for it.
#pragma once

#include "mfc/object.h"
#include "mfc/winuser.h"

#include <bit>

// Builds, for each class, a static table that pairs message numbers, notification codes and id
// ranges with member functions. DECLARE_MESSAGE_MAP goes in the class body. BEGIN_MESSAGE_MAP then
// opens a function and an array, the ON_ macros add a row each, and END_MESSAGE_MAP closes both
// and links to the base class. A row stores its handler as a type-erased AFX_PMSG, so the Sig
// beside it is the only record of the real type, and the two must change together. Window messages
// take CWnd members, thread messages CWinThread members, commands and notifications CCmdTarget
// members.
class CWnd;
class CDC;
class CWinThread;

using AFX_PMSG = void (CCmdTarget::*)();

namespace vl::mfc {

// How an entry's handler takes its arguments.
enum class Sig : uint16_t {
    // Zero, so that the all-zero row written by END_MESSAGE_MAP ends a table that carries no
    // length.
    End = 0,
    // Same shape as cmd_v but not interchangeable with it: v_v rows are cast from a CWnd member
    // pointer, cmd_v rows from a CCmdTarget one, and the pointer has to go back to the type it
    // came from before it is called.
    v_v,        // void ()
    b_v,        // BOOL ()
    i_cs,       // int (LPCREATESTRUCT)
    b_cs,       // BOOL (LPCREATESTRUCT)
    b_D,        // BOOL (CDC*)
    v_u_i_i,    // void (UINT, int, int)
    v_i_i,      // void (int, int)
    v_u_p,      // void (UINT, CPoint)
    // The short keeps the sign of the wheel movement: a high word of 0xFF88 is -120, one notch
    // towards the user, where an unsigned type would give 65416.
    b_u_s_p,    // BOOL (UINT, short, CPoint)
    // Used by the key and character messages. By MFC convention these are the key or character,
    // the repeat count from the low word of lParam and the flags from its high word, so an lParam
    // of 0x001E0001 gives 1 and 0x1E.
    v_u_u_u,    // void (UINT, UINT, UINT)
    v_W,        // void (CWnd*)
    v_b,        // void (BOOL)
    v_b_u,      // void (BOOL, UINT)
    v_b_dw,     // void (BOOL, DWORD)
    v_u_W_b,    // void (UINT, CWnd*, BOOL)
    b_b,        // BOOL (BOOL)
    v_t,        // void (UINT_PTR)
    b_W_u_u,    // BOOL (CWnd*, UINT, UINT)
    i_W_u_u,    // int (CWnd*, UINT, UINT)
    l_p,        // LRESULT (CPoint)
    v_b_ncs,    // void (BOOL, NCCALCSIZE_PARAMS*)
    v_wp,       // void (WINDOWPOS*)
    v_mmi,      // void (MINMAXINFO*)
    v_W_p,      // void (CWnd*, CPoint)
    v_u_l,      // void (UINT, LPARAM)
    b_W_cds,    // BOOL (CWnd*, COPYDATASTRUCT*)
    u_v,        // UINT ()
    h_D_W_u,    // HBRUSH (CDC*, CWnd*, UINT)  WM_CTLCOLOR*
    // One argument fewer than h_D_W_u, because a reflected message is handled by the control
    // itself and there is no other window to name.
    h_D_u,      // HBRUSH (CDC*, UINT)         reflected WM_CTLCOLOR*
    v_u_r,      // void (UINT, LPRECT)
    // A CWnd member that gets both parameters uncracked and whose result goes back to the sender.
    l_w_l,      // LRESULT (WPARAM, LPARAM)    ON_MESSAGE, ON_REGISTERED_MESSAGE
    // A CWinThread member. It returns nothing because a message posted to a thread has no sender
    // waiting for an answer.
    v_w_l,      // void (WPARAM, LPARAM)       ON_THREAD_MESSAGE
    cmd_v,      // void ()                     ON_COMMAND, ON_CONTROL, reflected ON_CONTROL
    cmd_b,      // BOOL ()                     ON_CONTROL_REFLECT_EX
    // The id is passed because one handler serves many controls and could not otherwise tell which
    // one fired.
    cmd_range,  // void (UINT)                 ON_COMMAND_RANGE, ON_CONTROL_RANGE
    cmd_ex,     // BOOL (UINT)                 ON_COMMAND_EX
    ntf,        // void (NMHDR*, LRESULT*)     ON_NOTIFY, ON_NOTIFY_REFLECT
    ntf_b,      // BOOL (NMHDR*, LRESULT*)     ON_NOTIFY_REFLECT_EX
    ntf_range,  // void (UINT, NMHDR*, LRESULT*) ON_NOTIFY_RANGE
    // Serves both the single-id and the range macro, since a single id is stored as a range whose
    // two ends are equal.
    ntf_ex,     // BOOL (UINT, NMHDR*, LRESULT*) ON_NOTIFY_EX(_RANGE)
    // Menu messages (their entry macros are in mfc/menu.h).
    v_M,        // void (CMenu*)               WM_INITMENU
    v_M_u_b,    // void (CMenu*, UINT, BOOL)   WM_INITMENUPOPUP
    v_M_u,      // void (CMenu*, UINT)         WM_UNINITMENUPOPUP
    v_u_u_hm,   // void (UINT, UINT, HMENU)    WM_MENUSELECT
    l_u_u_M,    // LRESULT (UINT, UINT, CMenu*) WM_MENUCHAR
};

// One row of a table. The entry macros fill it by position, so reordering, adding or removing a
// field means changing VL_MSG_ENTRY, END_MESSAGE_MAP and the two ON_REGISTERED_ macros as well.
struct MsgMapEntry {
    UINT message;        // the window message; WM_COMMAND / WM_NOTIFY (+ reflection) for commands
    // Only 16 bits are kept, so a code must be cut to a WORD before it is compared with this
    // field.
    UINT code;           // notification code, as a WORD; 0 for plain window messages
    UINT id;             // first control id of the range
    // Inclusive. Macros for one id store that id here too, and plain window messages leave both
    // ends 0.
    UINT lastId;         // last control id of the range
    Sig sig;
    // Null in all other rows. It holds an address rather than a value, so the number can be
    // assigned at run time, and the variable has to live as long as the table.
    const UINT* registered;  // ON_REGISTERED_MESSAGE: where the registered number lives
    // Type-erased. It may only be called after conversion back to the exact member pointer type
    // that sig stands for; a mismatch compiles but is undefined behaviour.
    AFX_PMSG pfn;
};

} // namespace vl::mfc

// One link of the chain. The base is held as a function rather than a pointer to its table, so the
// base table is built when somebody asks for it and the order in which source files are
// initialised does not matter.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const vl::mfc::MsgMapEntry* lpEntries;
};

// Reflected messages come back to the child as WM_REFLECT_BASE + the original number.
#define WM_REFLECT_BASE 0xBC00
// Stored as the code of menu-style commands. BN_CLICKED is also 0 in Win32, so ON_COMMAND and
// ON_BN_CLICKED for the same id produce identical rows, and the earlier one hides the later.
#define CN_COMMAND 0

// What ON_NOTIFY handlers receive through OnCmdMsg's pExtra.
struct AFX_NOTIFY {
    // The handler writes its answer through this pointer, because its own return value is void or
    // a BOOL that only says whether it dealt with the notification.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// The static function names the table of exactly this class, which a derived class needs for its
// base link; the virtual one finds the table of the object's real class. The override requires a
// base class that already declares GetMessageMap. The macro ends in private:, so members declared
// after it are private unless a new access label follows.
#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override; \
                                                      \
private:

// Leaves a function body and an array initialiser open, so only entry macros may stand between
// this and END_MESSAGE_MAP. ThisClass is the alias through which the entries name their handlers,
// and an empty map never uses it, hence maybe_unused. Because the entries expand inside a member
// function, they can take the address of private and protected handlers. The array is a local
// static, built once on the first call.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const vl::mfc::MsgMapEntry _messageEntries[] = {

// Adds the end row, then closes the array and the function. Each entry macro already ends in a
// comma, so the end row follows directly and map lines are written without separators. baseClass
// must have a GetThisMessageMap of its own or inherit one; naming the wrong class there skips the
// handlers of the classes in between.
#define END_MESSAGE_MAP()                                                                      \
    {0, 0, 0, 0, vl::mfc::Sig::End, nullptr, nullptr}                                          \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                        \
    }

// The WORD cast matters for common control codes, which are negative numbers: NM_CLICK is -2, or
// 0xFFFFFFFE as a UINT, and is stored as 0xFFFE. The UINT casts let signed ids such as -1 into the
// braces without a narrowing error. The static_cast accepts a member of a derived class but
// rejects wrong arguments or a wrong return type, and bit_cast then keeps the pointer's bits
// unchanged, refusing to compile if the two pointer types differ in size.
#define VL_MSG_ENTRY(msg, code, id, lastId, sig, fnType, fn)                                           \
    {UINT(msg), UINT(WORD(code)), UINT(id), UINT(lastId), vl::mfc::Sig::sig, nullptr,                  \
     std::bit_cast<AFX_PMSG>(static_cast<fnType>(fn))},

// For messages with neither a notification code nor a control id. The ON_WM_ macros built on it
// fix the handler's name; if the class does not declare that name itself, lookup finds the
// inherited one and the row points at the base handler.
#define VL_WM(msg, sig, fnType, fn) VL_MSG_ENTRY(msg, 0, 0, 0, sig, fnType, fn)

// --- window messages ---------------------------------------------------------------------------------

#define ON_WM_CREATE() VL_WM(WM_CREATE, i_cs, int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)
// In Win32 a FALSE result makes the window's creation fail, so an override should normally pass on
// what the base handler returns.
#define ON_WM_NCCREATE() VL_WM(WM_NCCREATE, b_cs, BOOL (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnNcCreate)
#define ON_WM_DESTROY() VL_WM(WM_DESTROY, v_v, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() VL_WM(WM_NCDESTROY, v_v, void (CWnd::*)(), &ThisClass::OnNcDestroy)
#define ON_WM_CLOSE() VL_WM(WM_CLOSE, v_v, void (CWnd::*)(), &ThisClass::OnClose)
#define ON_WM_PAINT() VL_WM(WM_PAINT, v_v, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_NCPAINT() VL_WM(WM_NCPAINT, v_v, void (CWnd::*)(), &ThisClass::OnNcPaint)
#define ON_WM_ERASEBKGND() VL_WM(WM_ERASEBKGND, b_D, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
#define ON_WM_SIZE() VL_WM(WM_SIZE, v_u_i_i, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE() VL_WM(WM_MOVE, v_i_i, void (CWnd::*)(int, int), &ThisClass::OnMove)
#define ON_WM_SIZING() VL_WM(WM_SIZING, v_u_r, void (CWnd::*)(UINT, LPRECT), &ThisClass::OnSizing)
#define ON_WM_MOVING() VL_WM(WM_MOVING, v_u_r, void (CWnd::*)(UINT, LPRECT), &ThisClass::OnMoving)
// The handler receives a pointer and can adjust the proposed position in place before it takes
// effect; for ON_WM_WINDOWPOSCHANGED the move has already happened.
#define ON_WM_WINDOWPOSCHANGING() \
    VL_WM(WM_WINDOWPOSCHANGING, v_wp, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() \
    VL_WM(WM_WINDOWPOSCHANGED, v_wp, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanged)
#define ON_WM_GETMINMAXINFO() \
    VL_WM(WM_GETMINMAXINFO, v_mmi, void (CWnd::*)(MINMAXINFO*), &ThisClass::OnGetMinMaxInfo)
#define ON_WM_SHOWWINDOW() VL_WM(WM_SHOWWINDOW, v_b_u, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)
#define ON_WM_ENABLE() VL_WM(WM_ENABLE, v_b, void (CWnd::*)(BOOL), &ThisClass::OnEnable)
#define ON_WM_ACTIVATE() VL_WM(WM_ACTIVATE, v_u_W_b, void (CWnd::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)
#define ON_WM_ACTIVATEAPP() VL_WM(WM_ACTIVATEAPP, v_b_dw, void (CWnd::*)(BOOL, DWORD), &ThisClass::OnActivateApp)
#define ON_WM_NCACTIVATE() VL_WM(WM_NCACTIVATE, b_b, BOOL (CWnd::*)(BOOL), &ThisClass::OnNcActivate)
#define ON_WM_SETFOCUS() VL_WM(WM_SETFOCUS, v_W, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() VL_WM(WM_KILLFOCUS, v_W, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_CAPTURECHANGED() VL_WM(WM_CAPTURECHANGED, v_W, void (CWnd::*)(CWnd*), &ThisClass::OnCaptureChanged)
#define ON_WM_CANCELMODE() VL_WM(WM_CANCELMODE, v_v, void (CWnd::*)(), &ThisClass::OnCancelMode)
#define ON_WM_TIMER() VL_WM(WM_TIMER, v_t, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
#define ON_WM_MOUSEMOVE() VL_WM(WM_MOUSEMOVE, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() VL_WM(WM_LBUTTONDOWN, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() VL_WM(WM_LBUTTONUP, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() \
    VL_WM(WM_LBUTTONDBLCLK, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() VL_WM(WM_RBUTTONDOWN, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() VL_WM(WM_RBUTTONUP, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() \
    VL_WM(WM_RBUTTONDBLCLK, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() VL_WM(WM_MBUTTONDOWN, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() VL_WM(WM_MBUTTONUP, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonUp)
#define ON_WM_MOUSEWHEEL() \
    VL_WM(WM_MOUSEWHEEL, b_u_s_p, BOOL (CWnd::*)(UINT, short, CPoint), &ThisClass::OnMouseWheel)
#define ON_WM_MOUSELEAVE() VL_WM(WM_MOUSELEAVE, v_v, void (CWnd::*)(), &ThisClass::OnMouseLeave)
#define ON_WM_MOUSEHOVER() VL_WM(WM_MOUSEHOVER, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseHover)
#define ON_WM_MOUSEACTIVATE() \
    VL_WM(WM_MOUSEACTIVATE, i_W_u_u, int (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate)
// The UINT of the non-client mouse handlers is a hit-test code, not the key flags of the client
// versions, and the point is in screen coordinates, although both share v_u_p.
#define ON_WM_NCMOUSEMOVE() VL_WM(WM_NCMOUSEMOVE, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() \
    VL_WM(WM_NCLBUTTONDOWN, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() VL_WM(WM_NCLBUTTONUP, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() \
    VL_WM(WM_NCLBUTTONDBLCLK, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() \
    VL_WM(WM_NCRBUTTONDOWN, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() VL_WM(WM_NCRBUTTONUP, v_u_p, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcRButtonUp)
// The point is in screen coordinates, so it has to be converted before it is compared with client
// rectangles.
#define ON_WM_NCHITTEST() VL_WM(WM_NCHITTEST, l_p, LRESULT (CWnd::*)(CPoint), &ThisClass::OnNcHitTest)
#define ON_WM_NCCALCSIZE() \
    VL_WM(WM_NCCALCSIZE, v_b_ncs, void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), &ThisClass::OnNcCalcSize)
#define ON_WM_SETCURSOR() VL_WM(WM_SETCURSOR, b_W_u_u, BOOL (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)
#define ON_WM_KEYDOWN() VL_WM(WM_KEYDOWN, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() VL_WM(WM_KEYUP, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyUp)
#define ON_WM_SYSKEYDOWN() VL_WM(WM_SYSKEYDOWN, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() VL_WM(WM_SYSKEYUP, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysKeyUp)
#define ON_WM_CHAR() VL_WM(WM_CHAR, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnChar)
#define ON_WM_SYSCHAR() VL_WM(WM_SYSCHAR, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysChar)
#define ON_WM_CONTEXTMENU() VL_WM(WM_CONTEXTMENU, v_W_p, void (CWnd::*)(CWnd*, CPoint), &ThisClass::OnContextMenu)
#define ON_WM_SYSCOMMAND() VL_WM(WM_SYSCOMMAND, v_u_l, void (CWnd::*)(UINT, LPARAM), &ThisClass::OnSysCommand)
#define ON_WM_COPYDATA() \
    VL_WM(WM_COPYDATA, b_W_cds, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)
#define ON_WM_GETDLGCODE() VL_WM(WM_GETDLGCODE, u_v, UINT (CWnd::*)(), &ThisClass::OnGetDlgCode)
// One row stands for the whole WM_CTLCOLOR family; the handler's UINT tells which kind of control
// is asking.
#define ON_WM_CTLCOLOR() \
    VL_WM(WM_CTLCOLOR, h_D_W_u, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)
// The handler is called CtlColor, not OnCtlColor, so one class can colour its children and also
// itself without the names clashing. With the Win32 value 0x0019 the stored number is 0xBC19.
#define ON_WM_CTLCOLOR_REFLECT() \
    VL_WM(WM_REFLECT_BASE + WM_CTLCOLOR, h_D_u, HBRUSH (CWnd::*)(CDC*, UINT), &ThisClass::CtlColor)

// --- any message ----------------------------------------------------------------------------------------

#define ON_MESSAGE(message, memberFxn) VL_WM(message, l_w_l, LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::memberFxn)
// Written out in full because VL_MSG_ENTRY stores a null registered pointer. All such rows carry
// 0xC000, the bottom of the registered message range, as a marker, and the number to compare is
// read through the pointer. The argument must therefore be a UINT variable, not a constant
// expression.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                  \
    {0xC000u, 0, 0, 0, vl::mfc::Sig::l_w_l, &(nMessageVariable),                            \
     std::bit_cast<AFX_PMSG>(static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn))},
// The cast to a CWinThread member makes this fail to compile in a window class, and ON_MESSAGE
// likewise fails in a thread class.
#define ON_THREAD_MESSAGE(message, memberFxn) \
    VL_WM(message, v_w_l, void (CWinThread::*)(WPARAM, LPARAM), &ThisClass::memberFxn)
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn)                               \
    {0xC000u, 0, 0, 0, vl::mfc::Sig::v_w_l, &(nMessageVariable),                                \
     std::bit_cast<AFX_PMSG>(static_cast<void (CWinThread::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn))},

// --- commands and control notifications --------------------------------------------------------------

#define ON_COMMAND(id, memberFxn) \
    VL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, cmd_v, void (CCmdTarget::*)(), &ThisClass::memberFxn)
// Unlike ON_COMMAND, the handler learns the id and returns a BOOL; by MFC convention FALSE lets
// the command travel on to further handlers.
#define ON_COMMAND_EX(id, memberFxn) \
    VL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, cmd_ex, BOOL (CCmdTarget::*)(UINT), &ThisClass::memberFxn)
// Both ends belong to the range: with 100 and 109, id 105 matches and the handler is called with
// 105. A single-id row for 105 placed after it in the same table would be hidden.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    VL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, cmd_range, void (CCmdTarget::*)(UINT), &ThisClass::memberFxn)
// Uses the same signature as ON_COMMAND, so the handler is told neither the id nor the code. Use
// the range form when several controls share a function.
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    VL_MSG_ENTRY(WM_COMMAND, wNotifyCode, id, id, cmd_v, void (CCmdTarget::*)(), &ThisClass::memberFxn)
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    VL_MSG_ENTRY(WM_COMMAND, wNotifyCode, id, idLast, cmd_range, void (CCmdTarget::*)(UINT), &ThisClass::memberFxn)
// The void handler has no way to decline the notification; ON_NOTIFY_EX returns a BOOL for that.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                       \
    VL_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, id, ntf, void (CCmdTarget::*)(NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                          \
    VL_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, idLast, ntf_range, void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                 \
    VL_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, id, ntf_ex, BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                                       \
    VL_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, idLast, ntf_ex, BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)

// Reflection: the child handles its own notification before (and, _EX returning TRUE,
// instead of) its parent.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    VL_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, wNotifyCode, 0, 0, cmd_v, void (CCmdTarget::*)(), &ThisClass::memberFxn)
// Differs from ON_CONTROL_REFLECT in signature alone. Both ids are 0 because the control handles
// its own notification and has no need to be told apart by id. With the Win32 value 0x0111 for
// WM_COMMAND the stored message is 0xBD11.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    VL_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, wNotifyCode, 0, 0, cmd_b, BOOL (CCmdTarget::*)(), &ThisClass::memberFxn)
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                              \
    VL_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, wNotifyCode, 0, 0, ntf, void (CCmdTarget::*)(NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                            \
    VL_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, wNotifyCode, 0, 0, ntf_b, BOOL (CCmdTarget::*)(NMHDR*, LRESULT*), \
                 &ThisClass::memberFxn)

// From here on the macros only supply the notification code. They do not check what kind of
// control has the id, and code numbers overlap between control classes: 4 is both LBN_SETFOCUS and
// CBN_KILLFOCUS, so a list box macro used on a combo box compiles and reacts to the wrong event.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
// In Win32 this notification comes before the changed text is drawn and EN_CHANGE after it.
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
// STN_CLICKED is 0 like BN_CLICKED, so this row equals an ON_COMMAND row for the same id. In Win32
// a static control sends it only with the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
