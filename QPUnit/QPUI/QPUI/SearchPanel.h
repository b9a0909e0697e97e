// The contact search of the call windows: CFindLMPanel, the multi-party page's search bar
// (typing finds contacts, Enter or a click calls the highlighted one or a typed number);
// CSpFindLMPanel, the transfer chooser's bar (it only chooses a contact and, for a typed
// number, its phone, and tells the chooser with WM_FINDPANEL_NOTIFY); CFindLMDropDownPanel,
// the popup that holds the result list under a bar. The contact service does the matching;
// a search runs 100 ms after the last keystroke.
#pragma once

#include "ButtonSEx.h"
#include "FindLMListBox.h"
#include "Plain.h"
#include "PromptEdit.h"
#include "QPUI_i.h"
#include "VLServiceM_i.h"
#include "com/atl.h"
#include "mfc/afx.h"

#include <functional>
#include <memory>

struct IContact;
struct tagTreeItemPMData;

namespace qpui {

// The chooser bar -> the chooser (posted, lParam 0).
constexpr UINT WM_FINDPANEL_NOTIFY = 0x601;
constexpr WPARAM kFindPanelDisable = 2, kFindPanelEnable = 0x10002, kFindPanelAct = 3;
// A popup elsewhere asks the bars to close their drop-downs.
constexpr UINT WM_FINDPANEL_POPUP_CLOSE = 0x916;

constexpr UINT IDC_FINDPANEL_EDIT = 1121, IDC_FINDPANEL_SEARCH = 1122, IDC_FINDPANEL_ENTER = 1124,
               IDC_FINDPANEL_DELETE = 1125, IDC_FINDPANEL_LIST = 1024;
constexpr UINT_PTR kFindPanelSearchTimer = 1;
constexpr UINT kFindPanelSearchDelay = 100;

// Where a bar's search delay runs: the layer's timer of the bar's window unless a test gives
// its own clock.
class ISearchDelay {
public:
    virtual ~ISearchDelay() = default;
    // (Re)starts the delay of `ms`; when it passes the bar gets WM_TIMER 1.
    virtual void Start(CWnd* bar, UINT ms) = 0;
    virtual void Stop(CWnd* bar) = 0;
};

// The drop-down's height for a number of rows: one row without a list, rows + 1 rows up to 12,
// then a fixed 200 pixels over a scrolling list.
int FindDropDownHeight(bool hasList, int rows);

class CFindLMDropDownPanel : public CWnd {
    DECLARE_DYNAMIC(CFindLMDropDownPanel)
public:
    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    plexon::CDisplyFindLMListBox* GetListBox() const { return m_pList.get(); }
    // Destroys the current list and adopts this one, created as the drop-down's child.
    void SetListBox(std::unique_ptr<plexon::CDisplyFindLMListBox> list);
    void ResetContent();
    void NextItem();
    void PreItem();
    void SetNotifyWnd(HWND hwnd);
    void EnterKeySendMsg(const tagPhoneInfoNode* phone);
    void SetEnableAllPic(BOOL on);
    void ShowDropDown(int x, int y, int width);
    void HideDropDown();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    void CreateList();

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    std::unique_ptr<plexon::CDisplyFindLMListBox> m_pList;
};

// What both bars share: the edit, the search/delete button, the drop-down, the delay and the
// contact service.
class CFindLMPanelBase : public CWnd {
    DECLARE_DYNAMIC(CFindLMPanelBase)
public:
    CFindLMPanelBase();
    ~CFindLMPanelBase() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    void SetSearchDelay(ISearchDelay* delay) { m_pDelay = delay; }
    // The service the search asks; created on first use when none is given.
    void SetContactService(IVLContactService* service) { m_service = service; }
    void SetButtonMode(BOOL deleteMode);
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for the owner's tests.
    CPromptEdit& Edit() { return m_edit; }
    plexon::CButtonSEx& Button() { return m_button; }
    CFindLMDropDownPanel& DropDown() { return *m_pDrop; }
    BOOL GetLayoutFlag() const { return m_bLayout; }
    bool DropDownVisible() const;

    // What the bars ask of the account: the identity the user works under and the default
    // area code (the account service unless a test gives its own).
    struct AccountFacts {
        std::function<LONGLONG()> identity;
        std::function<CString()> areaCode;
    };
    void SetAccountFacts(AccountFacts facts) { m_account = std::move(facts); }
    // Fills the list with the contacts the service finds for the text; the number found.
    static int FuzzyQueryContactsToListBox(CComPtr<IVLContactService>& service, const CString& text,
                                           plexon::CDisplyFindLMListBox* list, const AccountFacts& account);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnEditUpdate();
    void OnSearchButton();
    void OnDeleteButton();
    LRESULT OnPopupClose(WPARAM, LPARAM);
    LRESULT OnEditNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    // The edit's text, or empty while it shows its prompt or holds the prompt's words.
    CString UsableText();
    void StartSearch();
    void Search();
    void ShowUnderBar();
    void HideDropDownIfMouseOutside();
    void LoadRowPhones(int row, const plexon::tagFindLMPhonesWanted* wanted);
    virtual void Layout(const CRect& client) = 0;
    virtual int PaintRight(const CRect& client) const = 0;
    virtual void AfterQuery(const CString& text) = 0;
    virtual void TextChanged(bool usable) = 0;
    virtual void OnDelete(bool usable) = 0;
    virtual void OnEnterKey() = 0;
    virtual void OnEditEnter() = 0;
    virtual LRESULT OnResult(WORD code, int row, LPARAM record) = 0;
    virtual void KeepRect(CRect& rect) const = 0;
    virtual CString Prompt() const = 0;
    virtual std::unique_ptr<plexon::CDisplyFindLMListBox> MakeList() = 0;
    void PostTypedCall(const CString& text);

    HWND m_hNotify = nullptr;
    COLORREF m_crBkgnd = 0xFEF7E8;
    COLORREF m_crBorder = 0xE9E5E0;
    plexon::Plain<CPromptEdit> m_edit;
    plexon::CButtonSEx m_button;
    std::unique_ptr<CFindLMDropDownPanel> m_pDrop;
    BOOL m_bLayout = FALSE;
    CComPtr<IVLContactService> m_service;
    ISearchDelay* m_pDelay = nullptr;
    std::unique_ptr<ISearchDelay> m_ownDelay;
    AccountFacts m_account;
};

class CFindLMPanel : public CFindLMPanelBase {
    DECLARE_DYNAMIC(CFindLMPanel)
public:
    CFindLMPanel();
    ~CFindLMPanel() override;

    void SetQPSUI(IQPSUI* server) { m_server = server; }
    // The record's phones from its contact's content when it has none yet; a stranger keeps
    // only its first phone and the owner hears of it (code 9, sent).
    void LoadMemberPhones(tagTreeItemPMData* record);
    // The typed text as the call server reads it; the record's type stays 0.
    void TranslateTypedPhone(const CString& text, tagPhoneInfoNode& phone);
    plexon::CButtonSEx& EnterButton() { return m_enter; }

protected:
    void OnEnterCommand();
    DECLARE_MESSAGE_MAP()

    void Layout(const CRect& client) override;
    int PaintRight(const CRect& client) const override;
    void AfterQuery(const CString& text) override;
    void TextChanged(bool usable) override;
    void OnDelete(bool usable) override;
    void OnEnterKey() override;
    void OnEditEnter() override;
    LRESULT OnResult(WORD code, int row, LPARAM record) override;
    void KeepRect(CRect& rect) const override;
    CString Prompt() const override { return L"搜索联系人"; }
    std::unique_ptr<plexon::CDisplyFindLMListBox> MakeList() override;

private:
    plexon::CButtonSEx m_enter;
    CComPtr<IQPSUI> m_server;
};

// The chooser's choice: the contact and, for a typed number, its phone.
struct tagSpFindChosen {
    LONG nKind = 0; // 0 none, 4 chosen
    LONG lOrgId = -1;
    LONG lContactId = 0;
    CString strText;
    CString strSecondText;
    CComPtr<IContact> contact;
};

class CSpFindLMPanel : public CFindLMPanelBase {
    DECLARE_DYNAMIC(CSpFindLMPanel)
public:
    CSpFindLMPanel();
    ~CSpFindLMPanel() override;

    void SetPromptText(const CString& text);
    void SetChosenContact(const plexon::tagFindLMChosen* record);
    void ResetChosenContact();
    void ResetChosenPhone() { m_phone = tagPhoneInfoNode{}; }
    const tagSpFindChosen& GetChosenContact() const { return m_chosen; }
    const tagPhoneInfoNode& GetChosenPhone() const { return m_phone; }
    // Whether the typed number is the contact's extension (the phone then becomes type 6) or
    // one of its exclusive phones.
    static BOOL MatchTypedPhone(const plexon::tagDFLMLBItemData* row, tagPhoneInfoNode& phone);

protected:
    void Layout(const CRect& client) override;
    int PaintRight(const CRect& client) const override;
    void AfterQuery(const CString& text) override;
    void TextChanged(bool usable) override;
    void OnDelete(bool usable) override;
    void OnEnterKey() override;
    void OnEditEnter() override;
    LRESULT OnResult(WORD code, int row, LPARAM record) override;
    void KeepRect(CRect& rect) const override;
    CString Prompt() const override { return m_strPrompt; }
    std::unique_ptr<plexon::CDisplyFindLMListBox> MakeList() override;

private:
    void PostNotice(WPARAM code);

    CString m_strPrompt = L"输入分机号或姓名";
    tagSpFindChosen m_chosen;
    tagPhoneInfoNode m_phone;
};

} // namespace qpui
