// The contact search bar above the contact trees and its drop-down of results. 100 ms after
// the last change of the edit the bar asks the address book for the text and shows the
// matches under itself; from a row the user calls, writes a short message, opens or edits
// the contact, deletes it or picks it in its tree.
#pragma once

#include "ButtonBase.h"
#include "ContactSearchBar.h"
#include "DisplyFindLMListBox.h"
#include "MenuEx.h"
#include "MessageRouter.h"
#include "ModeButton.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>

namespace shell {

// The drop-down: a topmost tool popup, made hidden at construction and never remade; a
// contact deleted elsewhere leaves its rows.
class CFindLMDropDownPanel : public CContactSearchDropDownOf<CDisplyFindLMListBox>, public CRouterObserver {
public:
    static constexpr UINT kListId = 1160;
    static constexpr int kRowHeight = kSearchRowHeight;

    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    static int DropDownHeight(int rows) { return Height(rows); }
    void OnRouterMsg(tagRouterMessage* msg) override;
    // Releases a contact-chosen record of the list.
    static void FreeSelLMNotifyData(tagSelLMData* record);
};

class CFindLMPanel : public CContactSearchBar {
public:
    static constexpr UINT kEditId = kSearchBarEditId, kSearchButtonId = 1122, kAddButtonId = 1123,
                          kEnterButtonId = 1124;
    // The Enter button's faces: normal, hover and pressed, one pixel apart.
    static constexpr UINT kEnterImageId = 365;
    static constexpr UINT_PTR kQueryTimer = kSearchBarTimer;
    static constexpr UINT kQueryDelay = kSearchBarDelay;
    static constexpr const wchar_t* kPrompt = L"搜索联系人";

    CFindLMPanel();
    ~CFindLMPanel() override;

    BOOL Create(CWnd* parent, UINT id);
    void SetMenuOwner(HWND owner) { m_hMenuOwner = owner; }

    // The query the wait runs; tests count it. By default the address book's search.
    using Query = std::function<LONG(const std::wstring& text, CDisplyFindLMListBox* list)>;
    static Query& QueryFunction();

    // Read-outs for owners and tests.
    CFindLMDropDownPanel& DropDown() { return m_dropDown; }
    CContactSearchDropDown* SearchDropDown() override { return &m_dropDown; }
    CManualModeButton& SearchButton() { return m_btnSearch; }
    CButtonEx& EnterButton() { return m_btnEnter; }
    CButtonEx& AddButton() { return m_btnAdd; }
    CMenuEx* AddMenu() const { return m_pAddMenu.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnFindListNotify(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    void CreateParts() override;
    void Layout(const CRect& client) override;
    int BoxRight(const CRect& client) const override { return client.right - 30; }
    void Ask(const CString& text) override;
    void TextMode(bool hasText) override;
    void SearchActive(bool active) override;
    void KeepRect(CRect& rect) const override;

private:
    void ShowAddMenu();

    HWND m_hMenuOwner = nullptr;
    CButtonEx m_btnAdd;
    CManualModeButton m_btnSearch;
    CButtonEx m_btnEnter;
    CFindLMDropDownPanel m_dropDown;
    std::unique_ptr<CMenuEx> m_pAddMenu;
};

} // namespace shell
