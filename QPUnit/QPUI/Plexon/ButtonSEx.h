// CButtonSEx: the push button of most call windows. Its face is a display-object set it owns;
// around it the button keeps hover tracking, check-box and default-button modes, a drop-down
// menu (whole button, or the arrow part in split mode), a URL, hover and click sounds, a hover
// cursor and a delayed tip.
#pragma once

#include "ButtonDPObj.h"
#include "NorToolTip.h"
#include "Plain.h"
#include "mfc/afx.h"

namespace plexon {

// Look settings pass straight to m_dpObj and leave no copy here, so this class's own fields hold
// only behaviour: hover, check, menu, URL, sounds, cursor and tip. The forwarding setters and
// DisplayObjects work on the same object.
class VL_EXPORT CButtonSEx : public CButton {
    DECLARE_DYNAMIC(CButtonSEx)
public:
    // Sizes both the URL buffer and the sound file buffer. The closing zero takes one place, so
    // the longest text is 259 characters.
    static constexpr int kUrlChars = 260;

    CButtonSEx();
    ~CButtonSEx() override;

    static short GetVersionI() { return 39; }
    static LPCWSTR GetVersionC() { return L"3.9"; }

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // --- forwarded to the display-object set ---
    void SetIcon(int id, BYTE align, BYTE slot) { m_dpObj.SetObjIcon(id, align, slot); }
    // Ids are forwarded by position: the third parameter is id3 and the fourth id2, and SetObjIcon
    // gets them in that same order. Reordering the names at one end only would swap two pictures.
    void SetIcon(int id0, int id1, int id3, int id2, int id4, BYTE align)
    {
        m_dpObj.SetObjIcon(id0, id1, id3, id2, id4, align);
    }
    void SetBitmaps(int id, COLORREF mask, BYTE align, BYTE slot) { m_dpObj.SetBitmaps(id, mask, align, slot); }
    // Told apart from the single-picture overload by argument count. Here align comes before mask,
    // while the short form takes mask first.
    void SetBitmaps(UINT id0, UINT id1, UINT id3, UINT id2, UINT id4, BYTE align, COLORREF mask)
    {
        m_dpObj.SetBitmaps(int(id0), int(id1), int(id3), int(id2), int(id4), align, mask);
    }
    void SetBMPImages(UINT id, BYTE count, BYTE align, COLORREF mask) { m_dpObj.SetBMPImages(id, count, align, mask); }
    void SetSpecialMode(BYTE mode) { m_dpObj.SetSpecialMode(mode); }
    void ChangeTextRect(CRect delta, BYTE selector) { m_dpObj.ChangeTextRect(delta, selector); }
    void ChangeICONRect(CRect delta, BYTE selector) { m_dpObj.ChangeICONRect(delta, selector); }
    void ChangeBMPRect(CRect delta, BYTE selector) { m_dpObj.ChangeBMPRect(delta, selector); }
    void ChangeCOLORRect(CRect delta) { m_dpObj.ChangeCOLORRect(delta); }
    // Returns 0 whatever happens, as do the other DWORD setters that forward to the set, so the
    // result tells a caller nothing.
    DWORD SetFlat(BOOL flat, BOOL repaint)
    {
        m_dpObj.SetFlat(flat, repaint);
        return 0;
    }
    DWORD SetPressedStyle(BYTE style, BOOL repaint)
    {
        m_dpObj.SetPressedStyle(style, repaint);
        return 0;
    }
    DWORD SetMouseOnStyle(BYTE style, BOOL repaint)
    {
        m_dpObj.SetMouseOnStyle(style, repaint);
        return 0;
    }
    void SetBKColor(BYTE slot, COLORREF colour, BOOL repaint) { m_dpObj.SetBackColor(slot, colour, repaint); }
    void SetTXColor(BYTE slot, COLORREF colour, BOOL repaint) { m_dpObj.SetTextColor(slot, colour, repaint); }
    void SetRound(int value) { m_dpObj.SetRound(value); }
    void SetTransColor(COLORREF colour, int step) { m_dpObj.SetTransColor(colour, step); }
    void AddBKTransColor(COLORREF colour) { m_dpObj.AddBKTransColor(colour); }
    void DeleteAllBackObj() { m_dpObj.DeleteAllBackObj(); }
    void SetTransparentType(BYTE type) { m_dpObj.SetTransparentType(type); }
    DWORD DrawBorder(BOOL draw, BOOL repaint, BYTE style)
    {
        m_dpObj.DrawBorder(draw, repaint, style);
        return 0;
    }
    DWORD DrawFlatFocus(BOOL draw, BOOL repaint)
    {
        m_dpObj.DrawFlatFocus(draw, repaint);
        return 0;
    }
    void DrawTransparent(BOOL repaint) { m_dpObj.DrawTransparent(repaint); }
    // Hides the CWnd::SetFont that takes a CFont, so a call through a CWnd pointer reaches the
    // window's font and not the font of the display objects.
    void SetFont(const CString& face, int height, int weight, BOOL redraw)
    {
        m_dpObj.SetObjFont(face, height, weight, redraw);
    }
    void SetTextAlign(DWORD align) { m_dpObj.SetTextAlign(align); }
    void SetMulChange(BOOL step) { m_dpObj.SetMulChange(step); }
    void AddTextObj(BYTE align) { m_dpObj.AddTextObj(align); }
    void AddShapeRectangle(COLORREF a, COLORREF b) { m_dpObj.AddShapeRectangle(a, b); }
    void SetButtonMode(BYTE mode) { m_dpObj.SetButtonMode(mode); }
    void DeleteAllObj();
    CRect GetClickRect(CPoint point) const { return m_dpObj.GetClickRect(point); }
    CRect GetClickRectEx(CPoint point, int index) const { return m_dpObj.GetClickRectEx(point, index); }

    // --- own operations ---
    DWORD SetAlign(BYTE, BOOL) { return 4; }
    // The extra repaint argument makes this hide CButton::SetCheck instead of overriding it; a
    // call through a CButton pointer runs the base function.
    DWORD SetCheck(int check, BOOL repaint = TRUE);
    // Reads the button's own field, so it needs no window and sends no message.
    int GetCheck() const { return m_nCheck; }
    DWORD SetAlwaysTrack(BOOL on);
    DWORD SetBtnCursor(int cursorId, CRect area, BOOL repaint = TRUE);
    void SetTooltipText(LPCWSTR text, BOOL activate = TRUE);
    // A literal 0 picks this overload and nullptr picks the text one.
    void SetTooltipText(int stringId, BOOL activate = TRUE);
    void ActivateTooltip(BOOL activate = TRUE);
    DWORD EnableBalloonTooltip() { return 0; }
    BOOL GetDefault() const { return m_bIsDefault; }
    // Only http and https addresses are opened on a click.
    DWORD SetURL(LPCWSTR url);
    DWORD SetMenu(UINT menuId, HWND owner, BOOL xpDraw = TRUE, UINT toolbarId = 0, CSize iconSize = CSize(16, 15),
                  COLORREF toolbarBkgnd = RGB(255, 0, 255), BOOL repaint = TRUE);
    DWORD SetMenuCallback(HWND wnd, UINT message, LPARAM lParam = 0);
    DWORD SetSound(LPCWSTR sound, HINSTANCE module = nullptr, BOOL playOnClick = FALSE, BOOL async = TRUE);
    void ParentInvaldate(CRect) {}
    void FreeResources(BOOL = TRUE) {}

    // Read-outs for owners and tests.
    CButtonDPObj& DisplayObjects() { return m_dpObj; }
    BOOL IsHovering() const { return m_bIsHovering; }
    BOOL IsMenuShown() const { return m_bMenuDisplayed; }
    HCURSOR GetHoverCursor() const { return m_hCursor; }
    BYTE GetCursorMode() const { return m_byCursorMode; }
    // Points into the button's own buffer: never null, empty until a URL is set, and valid only
    // while the button lives.
    LPCWSTR GetURL() const { return m_szURL; }

protected:
    // name is a bare pointer that the struct does not own. Copying a Sound copies that pointer, so
    // a name aimed at the file buffer of one Sound still aims there in the copy.
    struct Sound {
        wchar_t file[kUrlChars] = {};
        LPCWSTR name = nullptr;
        HINSTANCE module = nullptr;
        DWORD flags = 0;
    };

    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnKillFocus(CWnd* newWnd);
    void OnMouseMove(UINT flags, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnClicked();
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnEnable(BOOL enable);
    void OnCancelMode();
    UINT OnGetDlgCode();
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void CancelHover();
    void CreateTooltip();
    void PlayOne(const Sound& sound);

    BOOL m_bIsHovering = FALSE;
    BOOL m_bIsDefault = FALSE;
    BOOL m_bIsCheckBox = FALSE;
    HWND m_hParentWndMenu = nullptr;
    BOOL m_bMenuDisplayed = FALSE;
    CMenu m_menuPopup;
    plexon::Plain<CNorToolTip> m_ToolTip;
    plexon::Plain<CButtonDPObj> m_dpObj;
    BOOL m_bAlwaysTrack = TRUE;
    int m_nCheck = 0;
    wchar_t m_szURL[kUrlChars] = {};
    // One number serves both axes: it is an x for the right and left modes and a y for below and
    // above. eCursorEverywhere has no need of it.
    int m_nCursorSplit = 0;
    // Where in the click area the hand cursor shows: right of, left of, below or above the split,
    // or everywhere.
    enum CursorMode : BYTE {
        eCursorRightOf = 0,
        eCursorLeftOf = 1,
        eCursorBelow = 2,
        eCursorAbove = 3,
        eCursorEverywhere = 4,
    };
    // Zero is a real mode, eCursorRightOf, so the start value has to be spelt out; a zeroed field
    // would confine the hand cursor to one side of the split.
    BYTE m_byCursorMode = eCursorEverywhere;
    HCURSOR m_hCursor = nullptr;
    HWND m_hMenuCallback = nullptr;
    UINT m_nMenuCallbackMsg = 0;
    LPARAM m_lMenuCallback = 0;
    // Hover and click each have an entry with its own file, module and flags.
    Sound m_sounds[2];
};

} // namespace plexon
