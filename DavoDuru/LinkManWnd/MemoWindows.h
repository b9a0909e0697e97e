// The memo windows: a new-memo window where the user writes and saves one note about a
// contact or a call, and a memo browser that pages through the notes of a target with delete,
// new and view-all. Each runs on a UI thread of its own, started by the main window's memo
// registry, and tells the main window (its owner) what changed.
//
// Requests: a 0x91A request (tagAddMemoRequest) is a heap record that the main window's
// handler owns from the moment it is posted or sent, and frees whether or not it opens a
// window; the window it opens gets a copy of its own and frees that. The records sent with
// the other messages live on the sender's stack for the call.
#pragma once

#include "WindowRegistries.h"

#include "CallLogRows.h"
#include "BaseMsgBox.h"
#include "ButtonBase.h"
#include "ButtonDPObj.h"
#include "ButtonST.h"
#include "MemdumRichEdit.h"
#include "XStatic.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// Both windows are the call-window library's message box at 340 x 190: its title band with
// the caption and close button, its body and, on the browser without memos, its type icon.
class CMemoWindowBase : public CBaseMsgBox {
public:
    static constexpr int kWidth = 340, kHeight = 190;
    static constexpr int kMaxText = 500;
    static constexpr UINT kEditId = 212;
    static constexpr UINT kAddTemplateId = 118, kBrowserTemplateId = 119;

    CMemoWindowBase(UINT templateId, int index, HWND owner);

    // The window's place: cascaded by the index of memo windows already open, never past the
    // screen's edges.
    static CRect Placement(int index, int screenWidth, int screenHeight);
    // The confirmation box ("提示"); true for OK. Tests put an answer in its place.
    static std::function<bool(const std::wstring&)>& ConfirmHook();
    bool Confirm(const std::wstring& text);
    const CString& Caption() const { return GetCaption(); }
    enumMsgBoxType TypeIcon() const { return m_eTypeIcon; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}

    void SetCaptionText(const std::wstring& caption);
    void ShowTypeIcon(enumMsgBoxType type);
    LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam);
    CComPtr<IDataBase> m_pDb;
    int m_nIndex;
    HWND m_hOwner;
    enumMsgBoxType m_eTypeIcon = eMsgBoxNone;
};

class CAddMemorandumDlg : public CMemoWindowBase {
public:
    static constexpr UINT kCounterId = 1721, kSaveId = 1373, kHistoryId = 1719, kStatusId = 1001;
    static constexpr UINT_PTR kStatusTimer = 1002;

    CAddMemorandumDlg(std::unique_ptr<tagAddMemoRequest> request, int index, HWND owner);
    ~CAddMemorandumDlg() override;

    // Save is offered for 1 to 500 characters that are not all blanks.
    static bool CanSave(const std::wstring& text);
    // The caption for a kind, name and session.
    static std::wstring MakeCaption(int kind, const std::wstring& name, LONGLONG session);

    void Save();
    void OpenHistory();
    std::wstring Text() const;
    void SetText(const std::wstring& text);
    LONG Sequence() const { return m_nSequence; }
    CMemdumRichEdit& Edit() { return m_edit; }
    CButtonEx& SaveButton() { return m_btnSave; }
    CButtonST& HistoryButton() { return m_btnHistory; }
    CButtonSEx& StatusLabel() { return m_status; }
    CxStatic& Counter() { return m_counter; }
    CString StatusText() const;
    CString CounterText() const;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnRefresh(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void OnTextChanged();
    void RefreshHistoryButton();
    void ShowStatus(const wchar_t* text);
    std::wstring PhoneText() const;
    bool MemoExists();
    tagMemorandumInfo Target() const;

    int m_nKind = eMemoType_None;
    LONGLONG m_llSession = -1;
    LONG m_lPayOrgId = 0;
    LONG m_lOrgId = -1;
    INT m_nContactType = 0;
    LONG m_lContactId = -1;
    std::wstring m_strName;
    tagDialPhone m_phone {};
    LONGLONG m_tCreated = 0;
    LONG m_nSequence = -1;
    std::wstring m_strSavedTime;
    // The text of the last successful save, to tell an edited memo from a saved one.
    std::wstring m_strSavedText;
    CMemdumRichEdit m_edit;
    CFont m_fontEdit, m_fontButton;
    CxStatic m_counter;
    CButtonSEx m_status;
    CButtonEx m_btnSave;
    CButtonST m_btnHistory;
    bool m_bClosing = false;
};

class CQueryMemorandumDlg : public CMemoWindowBase {
public:
    static constexpr UINT kPageId = 1728, kNewId = 1727, kDeleteId = 1723, kAllId = 1722, kNextId = 1725,
                          kPrevId = 1726;

    struct Entry {
        LONG nSequence = 0;
        tagMemorandumInfo target;
        std::wstring text, time;
    };

    CQueryMemorandumDlg(std::unique_ptr<tagMemorandumInfo> info, int index, HWND owner);
    ~CQueryMemorandumDlg() override;

    void Load(const std::wstring& timeToSelect);
    void ShowNext(int step);
    void DeleteShown();
    void NewMemo();
    void ViewAll();

    const std::vector<Entry>& Entries() const { return m_entries; }
    int Shown() const { return m_nShown; }
    CString PageText() const;
    CString ViewText() const;
    bool PagingShown() const;
    CButtonEx& DeleteButton() { return m_btnDelete; }
    CButtonEx& NextButton() { return m_btnNext; }
    CButtonEx& PrevButton() { return m_btnPrev; }
    CxStatic& PageLabel() { return m_page; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMemoText(WPARAM wParam, LPARAM lParam);
    LRESULT OnRefresh(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void ShowEntry();
    void ShowPaging(bool shown);
    void UpdatePageText();
    std::wstring PhoneText() const;

    tagMemorandumInfo m_target;
    std::vector<Entry> m_entries;
    int m_nShown = 0;
    CMemdumRichEdit m_view;
    CFont m_fontView, m_fontButton;
    CxStatic m_page;
    CButtonEx m_btnNew, m_btnDelete, m_btnAll, m_btnNext, m_btnPrev;
};

class CAddMemorandumThread : public CWinThread {
    DECLARE_DYNCREATE(CAddMemorandumThread)
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    int m_nIndex = 0;
    HWND m_hOwner = nullptr;
    std::unique_ptr<tagAddMemoRequest> m_pRequest;
};

class CQueryMemorandumThread : public CWinThread {
    DECLARE_DYNCREATE(CQueryMemorandumThread)
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    int m_nIndex = 0;
    HWND m_hOwner = nullptr;
    std::unique_ptr<tagMemorandumInfo> m_pInfo;
};

// The memo registry's way to start the windows' threads.
class CMemoThreadStarter : public IMemoThreadStarter {
public:
    CWinThread* StartAddMemo(int cascade, HWND owner, std::unique_ptr<tagAddMemoRequest> request) override;
    CWinThread* StartMemoBrowser(int cascade, HWND owner, std::unique_ptr<tagMemorandumInfo> info) override;
};

} // namespace shell
