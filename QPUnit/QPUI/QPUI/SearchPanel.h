// The contact search of the call windows: CFindLMPanel, the multi-party page's search bar
// (typing finds contacts, Enter or a click calls the highlighted one or a typed number);
// CSpFindLMPanel, the transfer chooser's bar (it only chooses a contact and, for a typed
// number, its phone, and tells the chooser with WM_FINDPANEL_NOTIFY); CFindLMDropDownPanel,
// the popup that holds the result list under a bar. The contact service does the matching;
// a search runs 100 ms after the last keystroke.
#pragma once

#include "ButtonSEx.h"
#include "ContactSearchBar.h"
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
// Acted on like kFindPanelAct by the chooser, though no bar posts it.
constexpr WPARAM kFindPanelActAlso = 4;
// A popup elsewhere asks the bars to close their drop-downs.
constexpr UINT WM_FINDPANEL_POPUP_CLOSE = WM_SEARCHBAR_POPUP_CLOSE;

constexpr UINT IDC_FINDPANEL_EDIT = kSearchBarEditId, IDC_FINDPANEL_SEARCH = 1122, IDC_FINDPANEL_ENTER = 1124,
               IDC_FINDPANEL_DELETE = 1125, IDC_FINDPANEL_LIST = 1024;
constexpr UINT_PTR kFindPanelSearchTimer = kSearchBarTimer;
constexpr UINT kFindPanelSearchDelay = kSearchBarDelay;
using ::ISearchDelay;

// The drop-down's height for a number of rows: one row without a list, rows + 1 rows up to 12,
// then a fixed 200 pixels over a scrolling list.
int FindDropDownHeight(bool hasList, int rows);

// The drop-down of the call windows' bars: the call windows' result list, which the chooser
// replaces with its own.
class CFindLMDropDownPanel : public CContactSearchDropDown {
public:
    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    plexon::CCallFindLMListBox* GetListBox() const { return m_pList.get(); }
    // Destroys the current list and adopts this one, created as the drop-down's child.
    void SetListBox(std::unique_ptr<plexon::CCallFindLMListBox> list);
    void ResetContent();
    void NextItem() { NextRow(); }
    void PreItem() { PreviousRow(); }
    void SetNotifyWnd(HWND hwnd);
    void EnterKeySendMsg(const tagPhoneInfoNode* phone);
    void SetEnableAllPic(BOOL on);

    CListBox* Rows() const override { return m_pList.get(); }
    void NextRow() override;
    void PreviousRow() override;
    void EnterRow() override { EnterKeySendMsg(nullptr); }
    bool RowMenuOpen() const override { return m_pList && m_pList->IsMenuPopup(); }

protected:
    void CreateRows() override;

private:
    std::unique_ptr<plexon::CCallFindLMListBox> m_pList;
};

// What both bars share beyond the one search bar: the search/delete button, the contact
// service and the list's notices.
class CFindLMPanelBase : public CContactSearchBar {
public:
    explicit CFindLMPanelBase(const CString& prompt);
    ~CFindLMPanelBase() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    // The service the search asks; created on first use when none is given.
    void SetContactService(IVLContactService* service) { m_service = service; }
    void SetButtonMode(BOOL deleteMode);

    // Read-outs for the owner's tests.
    plexon::CButtonSEx& Button() { return m_button; }
    CFindLMDropDownPanel& DropDown() { return *m_pDrop; }
    CContactSearchDropDown* SearchDropDown() override { return m_pDrop.get(); }
    BOOL GetLayoutFlag() const { return HasText() ? TRUE : FALSE; }

    // What the bars ask of the account: the identity the user works under and the default
    // area code (the account service unless a test gives its own).
    struct AccountFacts {
        std::function<LONGLONG()> identity;
        std::function<CString()> areaCode;
    };
    void SetAccountFacts(AccountFacts facts) { m_account = std::move(facts); }
    // Fills the list with the contacts the service finds for the text; the number found.
    static int FuzzyQueryContactsToListBox(CComPtr<IVLContactService>& service, const CString& text,
                                           plexon::CCallFindLMListBox* list, const AccountFacts& account);

protected:
    void OnSearchButton();
    void OnDeleteButton();
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    void CreateParts() override;
    void SearchActive(bool active) override { SetButtonMode(active ? TRUE : FALSE); }
    void TextMode(bool hasText) override;
    bool EnterKey() override;
    void EditEnter() override { OnEditEnter(); }
    void LoadRowPhones(int row, const plexon::tagFindLMPhonesWanted* wanted);
    // The text changed: whether the bar now holds a search.
    virtual void TextChanged(bool usable) = 0;
    virtual void OnDelete(bool usable) = 0;
    virtual void OnEnterKey() = 0;
    virtual void OnEditEnter() = 0;
    virtual LRESULT OnResult(WORD code, int row, LPARAM record) = 0;
    virtual std::unique_ptr<plexon::CCallFindLMListBox> MakeList() = 0;
    void PostTypedCall(const CString& text);

    HWND m_hNotify = nullptr;
    plexon::CButtonSEx m_button;
    std::unique_ptr<CFindLMDropDownPanel> m_pDrop;
    CComPtr<IVLContactService> m_service;
    AccountFacts m_account;
};

class CFindLMPanel : public CFindLMPanelBase {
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
    int BoxRight(const CRect& client) const override;
    void Ask(const CString& text) override;
    void TextChanged(bool usable) override;
    void OnDelete(bool usable) override;
    void OnEnterKey() override;
    void OnEditEnter() override;
    LRESULT OnResult(WORD code, int row, LPARAM record) override;
    void KeepRect(CRect& rect) const override;
    std::unique_ptr<plexon::CCallFindLMListBox> MakeList() override;

private:
    plexon::CButtonSEx m_enter;
    CComPtr<IQPSUI> m_server;
};

// The chooser's choice: the contact and, for a typed number, its phone.
enum : LONG { kSpChosenNone = 0, kSpChosenContact = 4 };
struct tagSpFindChosen {
    LONG nKind = kSpChosenNone;
    LONG lOrgId = -1;
    LONG lContactId = 0;
    CString strText;
    CString strSecondText;
    CComPtr<IContact> contact;
};

class CSpFindLMPanel : public CFindLMPanelBase {
public:
    CSpFindLMPanel();
    ~CSpFindLMPanel() override;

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
    int BoxRight(const CRect& client) const override;
    void Ask(const CString& text) override;
    void TextChanged(bool usable) override;
    void OnDelete(bool usable) override;
    void OnEnterKey() override;
    void OnEditEnter() override;
    LRESULT OnResult(WORD code, int row, LPARAM record) override;
    void KeepRect(CRect& rect) const override;
    std::unique_ptr<plexon::CCallFindLMListBox> MakeList() override;

private:
    void PostNotice(WPARAM code);

    tagSpFindChosen m_chosen;
    tagPhoneInfoNode m_phone;
};

} // namespace qpui
