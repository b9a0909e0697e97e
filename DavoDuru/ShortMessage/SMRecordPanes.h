// The two HTML panes of the group short-message window: the send pane, to which each send
// of this window and its report are appended, and the record pane, which shows the stored
// sends of the session 20 to a page, grouped by day, filtered by text or date, and deletes a
// send from its context menu. Every value put into a page is escaped.
#pragma once

#include "GroupSend.h"
#include "MoreShortMessageResource.h"
#include "SMessageViews.h"

#include <functional>
#include <list>
#include <string>
#include <vector>



#define WM_GROUPSMS_RELOAD_RECORDS 0x700

namespace shell {

struct SMRecordPaths {
    std::wstring cancel, up, down;
};

// The panes' fragments by kind; the send pane has its own forms of the sent entry, the result
// and the timed notice, and no others.
enum eSMFragment : int {
    eSMFragment_Sent = 0,
    eSMFragment_Received = 1,
    eSMFragment_Nothing = 2,
    eSMFragment_DayHeader = 3,
    eSMFragment_Script = 4,
    eSMFragment_Result = 5,
    eSMFragment_OverLimit = 6,
    eSMFragment_ChargeFailed = 7,
    eSMFragment_Timed = 8,
    eSMFragment_Sensitive = 9,
    eSMFragment_Recipients = 10,
};

// The record pane's fragments. `fields` are raw values: the pane escapes them.
std::wstring MakeSMRecordFragment(int kind, const std::vector<std::wstring>& fields);
// The send pane's own sent entry, result and timed notice.
std::wstring MakeSMSendFragment(int kind, const std::vector<std::wstring>& fields);

// One stored send as the record pane lists it.
struct SMRecordEntry {
    tagMoreSMessage record;
    tagSMessage message;
    // Recipients' names and numbers of the send (kind 10).
    std::vector<std::pair<std::wstring, std::wstring>> recipients;
    // Names of the recipients for a timed notice.
    std::wstring recipientNames;
};

// Page `page` (from 1) of the entries, as the pane writes it.
std::wstring MakeSMRecordPage(const std::vector<SMRecordEntry>& entries, int page, const std::wstring& userName,
    const SMRecordPaths& paths);

// The send pane.
class CMoreShortMessageView : public CSMessageViewBase {
public:
    struct HTMLString {
        std::wstring html, talkingId;
    };
    explicit CMoreShortMessageView(CWnd* parent = nullptr) : CSMessageViewBase(IDD_MORESMS_SENDVIEW, parent) {}

    // Adds at the end (the first write replaces the blank page) and scrolls down.
    void AppendHtml(const std::wstring& html);
    // The whole page written anew.
    void Rewrite(const std::wstring& html);
    std::vector<HTMLString>& Shown() { return m_shown; }

protected:
    bool IsHistory() const override { return false; }

private:
    std::vector<HTMLString> m_shown;
    bool m_bFirst = true;
};

// The record pane.
class CMoreShortMessageReord : public CSMessageViewBase {
public:
    explicit CMoreShortMessageReord(CWnd* parent = nullptr) : CSMessageViewBase(IDD_MORESMS_RECORDVIEW, parent) {}

    void SetNotifyWindow(HWND window) { m_hNotify = window; }
    int LoadTalkings(const std::wstring& owner, const std::wstring& session);
    int LoadEntries(const std::wstring& owner, const std::wstring& session);
    int FilterByText(const std::wstring& owner, const std::wstring& text);
    int FilterByDate(const std::wstring& owner, const std::wstring& first, const std::wstring& last);
    void ShowPage(int page);
    LONG DeleteSend(const std::wstring& talkingId);
    int CurrentPage() const { return m_nPage; }
    const std::vector<SMRecordEntry>& Entries() const { return m_entries; }
    void RunMenuCommand(UINT command, const std::wstring& id) override;

protected:
    bool IsHistory() const override { return true; }

private:
    int Filter(const std::wstring& owner, const std::function<bool(const std::wstring&)>& keep);
    std::vector<std::wstring> m_talkings;
    std::vector<SMRecordEntry> m_entries;
    std::wstring m_owner;
    HWND m_hNotify = nullptr;
    int m_nPage = 0;
};

} // namespace shell
