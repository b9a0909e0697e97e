// The two HTML views of a conversation: the live view, to which each message, report and
// timed notice is appended as it comes, and the history view, written anew for each page of
// stored records. Both run no script (the window layer's browser), cancel every navigation
// but a resend, offer their small context menus and swallow F5 and F12.
#pragma once

#include "SMessageList.h"
#include "SMessageResource.h"

#include "mfc/afx.h"

#include <mutex>
#include <string>
#include <vector>


#define WM_SMSDLG_SEND 0x6a2
#define WM_SMSDLG_RECORD_DELETED 0x6a5

#define ID_SMS_COPY 32700
#define ID_SMS_SELECTALL 32701
#define ID_SMS_DELETE_RECORD 1400

namespace shell {

// The report icon and the two day-group arrows in the skin folder.
struct SMessageSkinPictures {
    std::wstring report, up, down;
};
SMessageSkinPictures GetSMessageSkinPictures();

// The commands of a view's context menu, in order (0 a separator): `id` is the id of the
// nearest element with one under the pointer (history view only), `kind` the browser's
// context kind (text selection 4 and control 2 offer Copy).
std::vector<UINT> SMessageViewMenu(bool history, const std::wstring& id, DWORD kind);

// What both views share: the browser, the window that resends go to, and the link handling.
class CSMessageViewBase : public CDHtmlDialog {
public:
    CSMessageViewBase(UINT templateId, CWnd* parent);

    void SetSendWindow(HWND window) { m_hSendWnd = window; }
    // The number lookup of links that are not message ids.
    void SetLookup(LONG orgId, LONG contactId)
    {
        m_lOrgValue = orgId;
        m_lContactValue = contactId;
    }
    // The page's text as a reader sees it.
    std::wstring ShownText() const;

    BOOL OnInitDialog() override;
    HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
    void OnBeforeNavigate2(LPDISPATCH disp, LPCWSTR url, BOOL* cancel) override;
    HRESULT ShowContextMenu(DWORD kind, POINT* point, IUnknown* reserved, IDispatch* element) override;
    // Carries out a context-menu command for the element id under the pointer.
    virtual void RunMenuCommand(UINT command, const std::wstring& id);

protected:
    virtual bool IsHistory() const = 0;
    // Writes `html` into the page, first closing the stream when `restart` (the write then
    // replaces the page), and scrolls the body to its newest line.
    void WriteHtml(const std::wstring& html, bool restart);
    HWND m_hSendWnd = nullptr;
    LONG m_lOrgValue = 0;
    LONG m_lContactValue = 0;
    std::mutex m_lock;
};

// The live view of the conversation page.
class CSendShortMessagePage4 : public CSMessageViewBase {
public:
    explicit CSendShortMessagePage4(CWnd* parent = nullptr) : CSMessageViewBase(IDD_SMS_LIVEVIEW, parent) {}

    // Adds a fragment at the end and scrolls to it.
    void AppendHtml(const std::wstring& html);
    // A sent (direction 1) or received (0) message; a sent one empties the input box.
    void ShowSMessage(const tagSMessage& record, int direction);
    // The delivery report of a sent record whose status is not 0.
    void ShowSMessageReport(const tagSMessage& record);
    // Records the window had queued or stored unread, written in one go: the received ones not
    // yet answered and the reports of sent ones. True when any was shown.
    bool ShowQueuedSMessages(const CSMessageList& records);

    void SetContactName(const std::wstring& name) { m_strContactName = name; }
    // The input box the view empties once a sent message or report is shown.
    void SetInputWindow(HWND input) { m_hInput = input; }

protected:
    bool IsHistory() const override { return false; }

private:
    void ClearInput();
    std::wstring m_strContactName;
    HWND m_hInput = nullptr;
    bool m_bFirst = true;
};

// The history view of the history panel.
class CSendShortMessagePage8 : public CSMessageViewBase {
public:
    explicit CSendShortMessagePage8(CWnd* parent = nullptr) : CSMessageViewBase(IDD_SMS_HISTORYVIEW, parent) {}

    CSMessageList& Records() { return m_records; }
    void SetContactName(const std::wstring& name) { m_strContactName = name; }
    void ShowHistoryPage();
    void ShowEmptyHistory();
    void RunMenuCommand(UINT command, const std::wstring& id) override;

protected:
    bool IsHistory() const override { return true; }

private:
    void Write(const std::wstring& html);
    CSMessageList m_records;
    std::wstring m_strContactName;
};

} // namespace shell
