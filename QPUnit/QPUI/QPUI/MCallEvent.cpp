/*
 * Moves event records from the posting thread to the window's thread: Post puts the record pointer
 * in a message's WPARAM, and OnEventRecord hands it on with the card index. Ownership travels with
 * the message.
 */
#include "MCallEvent.h"

#include "MCConference.h"

namespace qpui {

BEGIN_MESSAGE_MAP(CMCallEvent, CWnd)
ON_MESSAGE(WM_MCEVENT_STATE, OnEventRecord)
ON_MESSAGE(WM_MCEVENT_ACTION, OnEventRecord)
ON_MESSAGE(WM_MCEVENT_OTHER, OnEventRecord)
ON_MESSAGE(WM_MCEVENT_NOTHING, OnNothing)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMCallEvent::~CMCallEvent()
{
    m_hTarget = nullptr;
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CMCallEvent::CreateHidden(CWnd* owner)
{
    const CString cls = AfxRegisterWndClass(0);
    if (!CreateEx(0, cls, L"", WS_POPUP, CRect(0, 0, 0, 0), owner, 0))
        return FALSE;
    // Published only once the window exists; a Post before this finds no target and its record is
    // freed.
    m_hTarget = m_hWnd;
    return TRUE;
}

void CMCallEvent::Post(UINT message, std::unique_ptr<MCEventRecord> record)
{
    // The queue owns the record only after PostMessage succeeds; otherwise the unique_ptr frees it
    // on return.
    HWND target = m_hTarget.load();
    if (target && ::PostMessage(target, message, reinterpret_cast<WPARAM>(record.get()), 0))
        record.release();
}

LRESULT CMCallEvent::OnEventRecord(WPARAM wParam, LPARAM)
{
    // Owned again before the checks, so a record with no conference bound is freed.
    std::unique_ptr<MCEventRecord> record(reinterpret_cast<MCEventRecord*>(wParam));
    const MSG* msg = GetCurrentMessage();
    if (record && m_pConference && msg)
        m_pConference->OnEventMessage(m_nCard, msg->message, std::move(record));
    return 0;
}

void CMCallEvent::OnDestroy()
{
    // Records still queued for this window are freed with it.
    m_hTarget = nullptr;
    MSG msg;
    while (::PeekMessage(&msg, m_hWnd, WM_MCEVENT_STATE, WM_MCEVENT_OTHER, PM_REMOVE))
        delete reinterpret_cast<MCEventRecord*>(msg.wParam);
    CWnd::OnDestroy();
}

} // namespace qpui
