// The recent-calls view of the middle panel: the user's calls and multi-party calls from the
// local database in a record list, reloaded whenever records or contacts change, with the
// list's row actions turned into calls, conference calls, messages, contact windows, memos
// and call history.
#pragma once

#include "CallLogRows.h"

#include "MessageRouter.h"
#include "TXRecordList.h"

#include "mfc/afx.h"

struct tagVLMSG_INTER_MCR_REQUEST;

namespace shell {

class CCallLogPanel : public CWnd, public CRouterObserver {
public:
    static constexpr UINT kListId = 1532;
    static constexpr int kMaxConferenceMembers = 5;

    CCallLogPanel();
    ~CCallLogPanel() override;

    BOOL Create(CWnd* parent, UINT id = 1530);
    void OnRouterMsg(tagRouterMessage* msg) override;
    // Clears the list and fills it again from the database.
    void Reload();

    CTXRecordList& List() { return m_list; }

    // Redials a call record: the member's contact is checked first.
    static void Redial(tagCallRequest& request);
    // A multi-party call notice: stores the call once per conference.
    static bool StoreConferenceCall(const tagVLMSG_INTER_MCR_REQUEST& notice);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnDestroy();
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    void ConferenceRedial(LONGLONG conferenceId);
    void DeleteRecord(const tagTXDeleteRecord& record);
    void OpenHistory(const tagTXCallHistory& packet, int row);
    void SendGroupMail(const tagTXSendMail& mail);
    void OpenMemos(const tagTXRecordLBIData& row);
    void EnableOperations(int on);

    CTXRecordList m_list;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
};

} // namespace shell
