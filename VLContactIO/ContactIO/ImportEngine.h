// The import engine: turns the rows of a contact file or of other mail programs' address
// books into contacts of the personal address book (organisation 0) through the contact
// service, one request at a time, and keeps the import context that the wizard, its pages
// and the engine share.
//
// The wizard (CEduceLMDlg) is an import engine: it derives from CImportEngine, runs the
// steps on its worker thread, hands the contact service's answers to
// ContactOperatResponse / DepartmentOperatResponse on its UI thread and does the window
// side of a run in the On... hooks. The hooks may be called from the worker thread; a
// window reaches its widgets from there only through posted messages.
#pragma once

#include "ContactIO_i.h"
#include "ContactServiceLink.h"
#include "Profile.h"
#include "kxhelp/PhoneHelper.h"
#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace contactio {

// ---- The process-wide import context (one import wizard per process) ----------------------
// Head of the rows read for the import; freed through CProfile::ClearListIsFull.
extern Node* g_pImportList;
// 1 when page 1's "从文件导入" is chosen, 0 for the mail programs.
extern int g_bImportFromFile;
// 1 when the file's first line is not a contact (the standard header, or page 2's choice).
extern int g_bSkipFirstRow;
// Group server id of the group chosen on page 1: the target of a file import.
extern LONG g_nImportGroupID;

// True when an answer of that operation type reports success. The contact service hands
// the contacts application's result code on in the success argument (6 contact added, 8
// contact changed, 0 group added); a plain VARIANT_TRUE is taken as success too.
bool IsSuccessfulAnswer(ULONG nOperatType, VARIANT_BOOL bSuccess);

// The totals of a summary.
struct ImportResultCounts {
    int nTotal = 0;
    int nDuplicates = 0;
    int nAdded = 0;
    int nUpdated = 0;
    int nSynchronised = 0;
};

// The names imported contacts never go into, and the group of rows that name none.
inline constexpr const wchar_t* kReservedGroupNames[] = {L"我的好友", L"黑名单", L"陌生人"};
inline constexpr const wchar_t* kUnknownGroupName = L"未知组";
// Industry code of an empty industry.
inline constexpr LONG kDefaultTradeCode = 20;
// Rows checked per call of CheckRows.
inline constexpr int kCheckSliceRows = 999;

class CImportEngine : public IContactAnswerTarget {
public:
    CImportEngine();
    virtual ~CImportEngine();
    CImportEngine(const CImportEngine&) = delete;
    CImportEngine& operator=(const CImportEngine&) = delete;

    // ---- Groups and contacts of the personal address book ----
    // 1 when a group creation request went out (the run waits for its answer), 0 when every
    // row's group from pFrom on is settled.
    int CreateMissingGroups(Node* pFrom);
    // The cookie of the add request; 0 when nothing was sent; -1 for a null record.
    LONG AddContactToGroup(_structVLLM_CONTACTINFO* pInfo, const wchar_t* pszGroupName);
    LONG TradeNameToCode(const std::wstring& name);
    // Commas removed, "︱" made "|", and the pieces listed last first; 0 when stopped.
    int SplitPhoneList(std::wstring& text, std::vector<std::wstring>& list);
    // 1 when every mailbox of a "|"-separated text is valid, or the text is empty.
    int CheckEmailList(const std::wstring& text);
    // The accepted numbers of a "|"-separated text, with their display forms.
    void ParsePhoneList(const std::wstring& text, std::vector<tagPhoneInfoNode>& list);

    // ---- Row checks and records ----
    // Checks up to 999 rows from pFrom on; the row after the last one checked, null at the
    // end or once stopped.
    Node* CheckRows(Node* pFrom);
    // CheckRows until it returns null.
    void CheckAllRows(Node* pHead);
    // 1 when the phone text (changed in place) is valid for the field's detail type.
    int CheckPhoneField(std::wstring& text, LONG nType);
    // Fills a zeroed record from the row. pUpdated is the stored contact the
    // record will update, if any: it is no namesake of itself.
    void BuildContactInfo(const email_info& info, _structVLLM_CONTACTINFO* pRecord, IContact* pUpdated = nullptr);
    int SplitPhoneField(const std::wstring& field, LONG nType, std::vector<tagPhoneInfoNode>& list);
    int SplitIMField(const std::wstring& field, LONG nType, std::vector<tagIMInfoNode>& list);
    int SplitEmailField(const std::wstring& field, LONG nType, std::vector<tagEmailInfoNode>& list);

    // ---- The upload run ----
    // 1 when one request was sent, 0 when no further row can be sent.
    int UploadNext(Node* pFrom);
    // The start of a run after an address-book read: groups first, then the contacts.
    int StartAddressBookUpload(Node* pHead);
    // After an upload attempt: a request out (OnUploadRequestSent), rows to correct
    // (OnRowsToCorrect) or the end of the run (OnUploadFinished).
    void ContinueRun(int nSent);
    // The contact service's answers (DISPIDs 1 and 2 of its events), on the UI thread.
    void ContactOperatResponse(VARIANT* pContact, ULONG nOperatType, VARIANT_BOOL bSuccess,
        ULONG ulCookies) override;
    void DepartmentOperatResponse(VARIANT* pDepartment, ULONG nOperatType, VARIANT_BOOL bSuccess,
        ULONG ulCookies) override;

    // ---- Counts over a row list ----
    int CountRowsToCorrect(Node* pHead) const;
    ImportResultCounts CountResults(Node* pHead) const;
    // The summary text for the list (the header line left out when it is skipped).
    std::wstring FormatImportSummary(Node* pHead) const;

    // Requests still waiting for their answers.
    size_t PendingRequestCount() const;
    // The personal organisation (organisation 0), one reference for the caller; null when
    // the contact service or the address book is not there.
    CComPtr<IOrg> GetPersonalOrg();

public:
    CComPtr<IVLContactService> m_pContactService;
    // Request cookie -> row, guarded by m_requestLock together with the sending of the
    // request, so that no answer is looked up before its cookie is in.
    std::map<ULONG, Node*> m_mapPendingRequests;
    mutable std::recursive_mutex m_requestLock;
    std::vector<std::wstring> m_arrRequestedGroups;
    int m_bSkipDuplicates = 0;
    std::atomic<int> m_bUploading {0};
    std::atomic<int> m_bStop {0};

protected:
    // The window side of a run. Each may be called from the worker thread or the UI thread.
    // A request went out: the watchdog (timer 1) starts again at 30 s; page 4 shows.
    virtual void OnUploadRequestSent() {}
    // An answer to a contact request arrived: the watchdog stops.
    virtual void OnContactAnswered() {}
    // Rows need correction: page 3 is filled from the list (m_bUploading is already 0).
    virtual void OnRowsToCorrect() {}
    // Nothing is left to send: the run ends (timer 2, 500 ms).
    virtual void OnUploadFinished() {}

private:
    // The stored contact holding one of the row's mobile numbers; null when none.
    CComPtr<IContact> FindContactByMobile(const email_info& info);
    // Sends the request for one row; false when the row could not be sent.
    bool SendRow(Node* row, IContact* pFound);
    void FailRow(Node* row);
    // The numbers of a "|"-separated text; the display forms only when asked for.
    void ParsePhoneNumbers(const std::wstring& text, std::vector<tagPhoneInfoNode>& list, bool withDisplayForms);
    // CPhoneHelper::AnalyzePhone for one number text; while a row is being sent, its numbers
    // are analysed once for the look-up by mobile and the record together.
    bool AnalyzePhone(const std::wstring& text, tagPhoneInfoNode& phone);
    struct RowPhones;
    std::vector<std::pair<std::wstring, std::optional<tagPhoneInfoNode>>> m_rowPhones;
    bool m_bRowPhones = false;

    // A contact-service call failed with an error during the run: the run ends.
    bool m_bRunBroken = false;
};

} // namespace contactio
