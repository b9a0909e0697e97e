// Self-drawn check box and radio button: the check state kept in the object, the mark drawn
// from a strip of six images (their own or a skin record's), the caption drawn by the
// control, the parent's pixels optionally shown behind, and BN_CLICKED to the parent.
#pragma once

#include "BitmapEx.h"
#include "Flavour.h"
#include "SavedBackground.h"
#include "SkinResourceManager.h"

// The six mark images, in strip order.
enum ECHECKMARK {
    eMarkUnchecked = 0,
    eMarkUncheckedHover = 1,
    eMarkChecked = 2,
    eMarkCheckedHover = 3,
    eMarkDisabledUnchecked = 4,
    eMarkDisabledChecked = 5,
};

// Shared by both controls: the captured background and the mark strip.
class VL_EXPORT CMarkButtonCore {
public:
    static constexpr int kMarks = 6;
    ~CMarkButtonCore();

    // The mark image for a state: -1 draws none.
    static int MarkIndex(int check, bool hover, bool disabled);

protected:
    void Capture(CDC* from, int x, int y, int w, int h);
    void LoadStrip(BOOL loaded, int count, int separator);
    // Draws the whole face into `target` at `r`.
    void DrawFace(CWnd* wnd, CDC* target, const CRect& r, UINT itemState, bool useCapture, COLORREF bkgnd,
                  COLORREF text, COLORREF shadow, CFont& font, int check, bool hover, const CRect& mark,
                  CBitmapEx* recordImage, const CRect* recordRects, bool focusRect);

    BOOL m_bCaptured = FALSE;
    CSavedBackground m_capture;
    CBitmapEx m_bmpStrip;
    CRect m_rcMark[kMarks];
};

class VL_EXPORT CCheckBoxEx : public CButton, public CSkinResourceBase, public CMarkButtonCore {
    DECLARE_DYNAMIC(CCheckBoxEx)
public:
    CCheckBoxEx();
    ~CCheckBoxEx() override;

    void SetCheck(int check);
    int GetCheck() const { return m_nCheck; }
    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetBkgndImage(UINT id, int count, int separator);
    void SetBkgndImage(CString path, int count, int separator);
    void SetCheckStyle(int style);
    int GetCheckStyle() const { return m_nCheckStyle; }
    void SetBold(int bold);
    int GetBold() const { return m_nBold; }
    void SetTransBkgndMode(int on) { m_bTransparent = on; }
    void SetTransBkgndModeMaunle(int on) { m_bManual = on; }
    int GetTransBkgndModeMaunle() const { return m_bManual; }
    void SetBkGnd(CDC* parentDC);

    // The mark rectangle within `client` for a window style.
    static CRect MarkRect(const CRect& client, DWORD style);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void PreSubclassWindow() override;

    bool IsPressed() const { return m_bPressed; }
    bool IsCaptured() const { return m_bCaptured; }

protected:
    void Toggle();
    void Notify();
    void RedrawMark();

    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnGetCheckMessage(WPARAM, LPARAM);
    LRESULT OnSetCheckMessage(WPARAM check, LPARAM);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nBold = 0;
    int m_nCheckStyle = 0;
    int m_nCheck = 0;
    COLORREF m_crShadow;
    COLORREF m_crBkgnd;
    COLORREF m_crText = RGB(0, 0, 0);
    CFont m_font;
    BOOL m_bPressed = FALSE;
    BOOL m_bHover = FALSE;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    BOOL m_bTransparent = TRUE;
    BOOL m_bManual = FALSE;
};

class VL_EXPORT CRadioBtnEx : public CButton, public CSkinResourceBase, public CMarkButtonCore, public varnex::Flavoured {
    DECLARE_DYNAMIC(CRadioBtnEx)
public:
    CRadioBtnEx();
    ~CRadioBtnEx() override;

    void SetCheck(int check);
    int GetCheck() const { return m_nCheck; }
    void SetBkgndColor(COLORREF color);
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetBkgndImage(UINT id, int count, int separator);
    void SetBkgndImage(CString path, int count, int separator);
    void SetTransBkgndMode(int on) { m_bTransparent = on; }
    // Unchecks every other member of its dialog group.
    void UncheckOtherRadios();

    static CRect MarkRect(const CRect& client, DWORD style);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void PreSubclassWindow() override;

    bool IsCaptured() const { return m_bCaptured; }
    // How many times the window region was set (once per size).
    int RegionSets() const { return m_nRegionSets; }

protected:
    void Notify();
    void RedrawNow();

    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSetFocus(CWnd* old);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nCheck = 0;
    BOOL m_bPressed = FALSE;
    BOOL m_bHover = FALSE;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crShadow;
    CFont m_font;
    BOOL m_bTransparent = FALSE;
    CSize m_szRegion{-1, -1};
    int m_nRegionSets = 0;
};
