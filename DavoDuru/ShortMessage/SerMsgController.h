// The main program's one receiver of short-message events: received messages, delivery
// statuses and reports, group-send statuses and their time-outs, and the one-to-one send.
#pragma once

#include "DataBase_i.h"
#include "GroupSend.h"
#include "MAssistant.h"
#include "MessageRecords.h"
#include "MessageRouter.h"
#include "Singleton.h"
#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tagVLMSG_SHORT_MSG;

namespace shell {

struct tagSMStatusInfo;

// The contact questions the controller asks; the default answers through the contact
// service the service layer holds.
class ISMessageContacts {
public:
    virtual ~ISMessageContacts() = default;
    // The contact id that owns the number in the organisation (0 when none).
    virtual LONG QueryLMServerIdByPhone(const std::wstring& userId, LONG orgId, const std::wstring& number);
    // The contact that owns the number; false when none.
    virtual bool FindContactForNumber(LONG orgId, LONG contactId, const std::wstring& number, tagLinkManInfo& contact);
    virtual LONG AddStranger(const std::wstring& number);
    // The name of a contact; empty when there is none.
    virtual std::wstring ContactName(LONG orgId, LONG contactId);
};

// The group short-message window as the controller needs it: the window that shows a
// send's result, none while it is closed.
using GroupWindowFinder = std::function<HWND()>;

#define WM_GROUPSMS_RESULT 0x702

class CSerMsgController : public CWnd, public CRouterObserver, public CSingleton<CSerMsgController> {
public:
    // Registers with the router (kind 0), makes the hidden window, starts the time-out list.
    int Initialize();
    HWND GetHiddenWindowHandle();

    void OnRouterMsg(tagRouterMessage* msg) override;

    // Received message, after its row was committed under its push key (or stored here when
    // it was not). Fills the missing time, logs the communication record, resolves the
    // contact, and hands the record to the open conversation or the assistant.
    void HandleReceivedSMessage(const tagVLMSG_SHORT_MSG& message);
    // 402/404 (final), 403 (temporary).
    void OnSMessageStatus(const tagSMStatusInfo& status, bool temporary);
    void OnGroupSMessageStatus(const tagSMStatusInfo& status);
    LRESULT OnTimeoutNotify(WPARAM id, LPARAM);

    // Sends a record the conversation window already stored; 0 only when the communication
    // record cannot be made.
    int SendSMessage(const tagSMessage& record, LONG orgId);
    int UpdateSMessageStatus(const std::wstring& messageId, int status);
    int OpenSMessageItem(const tagMAItemInfo& item);

    CGroupSendTimeoutMap& Pending() { return m_pending; }
    // Arms the first time-out of a group send (5 seconds).
    UINT WatchGroupSend(std::unique_ptr<tagGroupSendPending> record);

    void SetContacts(std::shared_ptr<ISMessageContacts> contacts);
    ISMessageContacts& Contacts();
    void SetGroupWindowFinder(GroupWindowFinder finder);

    // The time text of a received message: the one it carries, else the local time.
    static std::wstring ReceivedTimeText(const wchar_t* sendTime);
    // "86" in front unless the number begins with it.
    static std::wstring CalledPhoneText(const std::wstring& number);

    ~CSerMsgController() override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    friend class CSingleton<CSerMsgController>;
    CSerMsgController();
    void AddFailureItem(const tagComSMessage& row);

    CGroupSendTimeoutMap m_pending;
    std::mutex m_hooksLock;
    std::shared_ptr<ISMessageContacts> m_contacts;
    GroupWindowFinder m_groupWindow;
    bool m_registered = false;
};

// Commits a received message under its push key before the push is acknowledged; `fresh`
// false when the key was stored before. A failure when it could not be stored.
HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh);

} // namespace shell
