// The contact search bar and the drop-down of its results, as every window with a contact
// search has them: a prompt edit in a rounded frame; 100 ms after the user stops typing the
// bar asks its host for the text (Ask), and the host fills the drop-down's list and tells the
// bar how many rows it found (ShowFound). While the drop-down shows, Up and Down move through
// its rows and Enter acts on the current one; Escape never leaves the bar. The windows differ
// only in their buttons, their layout and their look: each is a thin host over this bar.
#pragma once

#include "MenuBase.h"
#include "PromptEdit.h"
#include "SkinResourceManager.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

// Where a bar's wait before asking runs: the window's own timer unless a test gives its clock.
class VL_EXPORT ISearchDelay {
public:
    virtual ~ISearchDelay() = default;
    // (Re)starts the wait of `ms`; when it passes the bar gets WM_TIMER kSearchBarTimer.
    virtual void Start(CWnd* bar, UINT ms) = 0;
    virtual void Stop(CWnd* bar) = 0;
};

constexpr UINT kSearchBarEditId = 1121;
constexpr UINT_PTR kSearchBarTimer = 1;
constexpr UINT kSearchBarDelay = 100;
constexpr int kSearchRowHeight = 25;
// A popup elsewhere asks the bars to close their drop-downs.
constexpr UINT WM_SEARCHBAR_POPUP_CLOSE = 0x916;

// The topmost tool popup under a bar: the host's result list inside a rounded frame. Made
// hidden when its owner is made and never remade.
class VL_EXPORT CContactSearchDropDown : public CWnd {
public:
    ~CContactSearchDropDown() override;

    // Up to 12 rows: one row more than the rows; more: a fixed 200 pixels over a scrolling list.
    static int Height(int rows);
    // Topmost at (x, y), not activated, as high as its rows ask.
    void ShowDropDown(int x, int y, int width);
    void HideDropDown();
    bool Showing() const;
    // Hidden unless the pointer is in it (or the kept margin over it) or the list's menu is open.
    void HideIfMouseOutside();

    // The rows, whatever list holds them; null or empty when there is none.
    virtual CListBox* Rows() const = 0;
    virtual void NextRow() = 0;
    virtual void PreviousRow() = 0;
    virtual void EnterRow() = 0;
    virtual bool RowMenuOpen() const { return false; }
    int RowCount() const;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    explicit CContactSearchDropDown(UINT listId, bool plain = false);
    // The popup itself; its maker calls it once its list exists.
    void MakeWindow();
    // Creates Rows() as the popup's child; a list that is not there yet is made later.
    virtual void CreateRows();

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnKillFocus(CWnd* next);
    DECLARE_MESSAGE_MAP()

protected:
    UINT m_listId;
    // Pixels above the drop-down where the pointer still keeps it open.
    int m_nKeepAbove = 0;
    bool m_bPlain;  // the call windows' menus: the plain flavour's menu flag
    COLORREF m_crBkgnd = RGB(255, 255, 255);
};

// A drop-down over a list held by value.
template <class ListBox>
class CContactSearchDropDownOf : public CContactSearchDropDown {
public:
    explicit CContactSearchDropDownOf(UINT listId, bool plain = false) : CContactSearchDropDown(listId, plain)
    {
        MakeWindow();
    }
    ~CContactSearchDropDownOf() override
    {
        if (m_list.GetSafeHwnd())
            m_list.DestroyWindow();
    }
    ListBox& List() { return m_list; }
    CListBox* Rows() const override { return const_cast<CListBox*>(static_cast<const CListBox*>(&m_list)); }
    void NextRow() override { m_list.NextItem(); }
    void PreviousRow() override { m_list.PreItem(); }
    void EnterRow() override
    {
        if constexpr (requires(ListBox& l) { l.EnterKeySendMsg(); })
            m_list.EnterKeySendMsg();
        else
            m_list.EnterKeySendMsg(nullptr);
    }
    bool RowMenuOpen() const override
    {
        if constexpr (requires(const ListBox& l) { l.IsMenuPopup(); })
            return m_list.IsMenuPopup() != 0;
        else
            return false;
    }

protected:
    void CreateRows() override
    {
        CContactSearchDropDown::CreateRows();
        if constexpr (std::is_base_of_v<CSkinResourceBase, ListBox>)
            if (m_list.GetSafeHwnd())
                CSkinResourceManager::SkinControl(eSRT_SearchLMResultListBox, &m_list);
    }

private:
    ListBox m_list;
};

// What lay under a window when it was last erased, so that the parts it leaves unpainted show
// its parent's pixels (its rounded corners and the gaps between its frames) instead of a flat
// colour.
class VL_EXPORT CUnderSnapshot {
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

// How a window's bar differs from the others.
struct ContactSearchBarOptions {
    CString prompt = L"搜索联系人";
    // The call windows' own look: the edit in the plain flavour.
    bool plain = false;
    // The drop-down's left edge from the bar's.
    int dropLeft = 0;
    // The bar paints over what lay under it when last erased instead of its colour; once it
    // holds that, its painting rounds its corners and its window drops the rounded region.
    bool snapshot = false;
    // A second frame line just inside the outer one; CLR_NONE for none.
    COLORREF innerFrame = CLR_NONE;
};

class VL_EXPORT CContactSearchBar : public CWnd {
public:
    using Options = ContactSearchBarOptions;

    ~CContactSearchBar() override;

    BOOL CreateBar(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSearchDelay(ISearchDelay* delay) { m_pDelay = delay ? delay : m_ownDelay.get(); }
    void SetPromptText(const CString& text);
    const CString& Prompt() const { return m_options.prompt; }

    // The text as the bar searches it: blanks removed; empty for the prompt in any case.
    static std::wstring SearchText(const std::wstring& typed, const std::wstring& prompt = L"搜索联系人");
    std::wstring EditText() const;
    std::wstring CurrentSearchText() const { return SearchText(EditText(), Prompt().GetString()); }

    // The host's answer: how many rows it put in the drop-down's list. Some show it under the
    // bar with the first highlighted, none hide it.
    void ShowFound(int rows);
    // The wait's work, with the edit's text.
    void RunQuery();
    void ClearText();
    void HideDropDown();
    virtual void HideDropDownIfMouseOutside();

    CPromptEdit& Edit() { return m_edit; }
    // The host's drop-down; null before the host made it.
    virtual CContactSearchDropDown* SearchDropDown() = 0;
    bool HasText() const { return m_bHasText; }
    bool QueryPending() const { return m_bQueryPending; }
    bool DropDownVisible();
    const CUnderSnapshot& Snapshot() const { return m_snapshot; }
    // The pointer position; tests may answer for the desktop.
    static std::function<bool(POINT&)>& CursorHook();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    explicit CContactSearchBar(Options options = {});

    // What the hosts add: their buttons, their layout, the right edge of the box around the
    // edit, and their answer to the search.
    virtual void CreateParts() {}
    virtual void Layout(const CRect& client) = 0;
    virtual int BoxRight(const CRect& client) const { return client.right - 2; }
    virtual int DropWidth(const CRect& bar) const { return bar.Width() + 1; }
    // Asks the host for the text; the host answers with ShowFound.
    virtual void Ask(const CString& text) = 0;
    // The bar entered (true) or left (false) its mode with text; also told the text.
    virtual void TextMode(bool hasText) = 0;
    // The search button's face: searching (true) or at rest.
    virtual void SearchActive(bool active) = 0;
    // Enter in the bar: the current row while the drop-down shows; true when taken.
    virtual bool EnterKey();
    // Enter in the edit itself.
    virtual void EditEnter() {}
    // Besides the edit and the drop-down, where the pointer keeps the drop-down open, from the
    // bar's window rectangle (screen terms); none by default.
    virtual void KeepRect(CRect& rect) const { rect.SetRectEmpty(); }
    void StartWait();
    bool CursorIn(HWND hwnd) const;

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPopupClose(WPARAM, LPARAM);
    LRESULT OnEditNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    void OnEditUpdate();

    Options m_options;
    COLORREF m_crBkgnd = RGB(232, 247, 254);
    COLORREF m_crBorder = RGB(224, 229, 233);
    CPromptEdit m_edit;
    bool m_bHasText = false;
    bool m_bQueryPending = false;

private:
    std::unique_ptr<ISearchDelay> m_ownDelay;
    ISearchDelay* m_pDelay = nullptr;
    CUnderSnapshot m_snapshot;
    bool m_bRoundRegion = false;
};
