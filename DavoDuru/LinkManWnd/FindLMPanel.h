// The contact search bar above the contact trees and its drop-down of results. 100 ms after
// the last change of the edit the bar asks the address book for the text and shows the
// matches under itself; from a row the user calls, writes a short message, opens or edits
// the contact, deletes it or picks it in its tree.
#pragma once

#include "ButtonBase.h"
#include "DisplyFindLMListBox.h"
#include "MenuEx.h"
#include "MessageRouter.h"
#include "ModeButton.h"
#include "PromptEdit.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>

namespace shell {

// What lay under a window when it was last erased, so that the parts it leaves unpainted show
// its parent's pixels (its rounded corners and the gaps between its frames) instead of a flat
// colour.
class CUnderSnapshot {
public:
    ~CUnderSnapshot();
    // Replaces the copy with the erase DC's content over (cx, cy); false when it is switched off.
    bool Take(CDC* dc, int cx, int cy);
    // The copy at (0, 0), or `fill` where there is none.
    void Paint(CDC* dc, int cx, int cy, COLORREF fill) const;
    bool IsTaken() const { return m_bTaken; }
    void Enable(bool on) { m_bEnabled = on; }
    bool IsEnabled() const { return m_bEnabled; }

private:
    void Release();

    bool m_bEnabled = true;
    bool m_bTaken = false;
    CDC m_dc;
    CBitmap m_bitmap;
    CSize m_size {0, 0};
};

// The drop-down: a topmost tool popup, made hidden at construction and never remade.
class CFindLMDropDownPanel : public CWnd, public CRouterObserver {
public:
    static constexpr UINT kListId = 1160;
    static constexpr int kRowHeight = 25;

    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    // Up to 12 rows: (rows + 1) x 25 pixels high; more: 200. Topmost at (x, y), not activated.
    void ShowDropDown(int x, int y, int width);
    static int DropDownHeight(int rows) { return rows <= 12 ? (rows + 1) * kRowHeight : 200; }
    CDisplyFindLMListBox& List() { return m_list; }
    void OnRouterMsg(tagRouterMessage* msg) override;
    // Releases a contact-chosen record of the list.
    static void FreeSelLMNotifyData(tagSelLMData* record);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

private:
    CDisplyFindLMListBox m_list;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
};

class CFindLMPanel : public CWnd {
public:
    static constexpr UINT kEditId = 1121, kSearchButtonId = 1122, kAddButtonId = 1123, kEnterButtonId = 1124;
    // The Enter button's faces: normal, hover and pressed, one pixel apart.
    static constexpr UINT kEnterImageId = 365;
    static constexpr UINT_PTR kQueryTimer = 1;
    static constexpr UINT kQueryDelay = 100;
    static constexpr const wchar_t* kPrompt = L"搜索联系人";

    CFindLMPanel();
    ~CFindLMPanel() override;

    BOOL Create(CWnd* parent, UINT id);
    void SetMenuOwner(HWND owner) { m_hMenuOwner = owner; }
    void HideDropDownIfMouseOutside();

    // The query the timer runs; tests count it. By default the address book's search.
    using Query = std::function<LONG(const std::wstring& text, CDisplyFindLMListBox* list)>;
    static Query& QueryFunction();
    // The text as the bar searches it: spaces removed; empty for the prompt in any case.
    static std::wstring SearchText(const std::wstring& typed);

    // Read-outs for owners and tests.
    CFindLMDropDownPanel& DropDown() { return m_dropDown; }
    CPromptEdit& Edit() { return m_edit; }
    CManualModeButton& SearchButton() { return m_btnSearch; }
    CButtonEx& EnterButton() { return m_btnEnter; }
    CButtonEx& AddButton() { return m_btnAdd; }
    bool HasText() const { return m_bHasText; }
    bool QueryPending() const { return m_bQueryPending; }
    CMenuEx* AddMenu() const { return m_pAddMenu.get(); }
    const shell::CUnderSnapshot& Snapshot() const { return m_snapshot; }
    // The pointer position; tests may answer for the desktop.
    static std::function<bool(POINT&)>& CursorHook();

    BOOL PreTranslateMessage(MSG* msg) override;
    void RunQuery();
    void OnEditChanged();

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPopupClose(WPARAM, LPARAM);
    LRESULT OnEditNotify(WPARAM, LPARAM);
    LRESULT OnFindListNotify(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void LayOut();
    void StartQueryTimer();
    void HideDropDown();
    void ClearText();
    void ShowAddMenu();
    bool CursorIn(HWND hwnd) const;
    std::wstring EditText() const;

    HWND m_hMenuOwner = nullptr;
    COLORREF m_crBkgnd = RGB(232, 247, 254);
    COLORREF m_crBoxFrame = RGB(224, 229, 233);
    CPromptEdit m_edit;
    CButtonEx m_btnAdd;
    CManualModeButton m_btnSearch;
    CButtonEx m_btnEnter;
    CFindLMDropDownPanel m_dropDown;
    bool m_bHasText = false;
    bool m_bQueryPending = false;
    shell::CUnderSnapshot m_snapshot;
    bool m_bRoundRegion = false;
    std::unique_ptr<CMenuEx> m_pAddMenu;
};

} // namespace shell
