// A static that shows its text as a link: link, visited and hover colours, three underline
// modes, a hand cursor, an optional hover tip, an optional partial link, a display limit
// that cuts long texts with "...", and a plain, gradient or saved background. A click opens
// the target through the desktop: only web addresses (http, https) and mail addresses
// (mailto, the address percent-encoded) are opened, never a local file or program.
#pragma once

#include "NorToolTip.h"
#include "SavedBackground.h"

class VL_EXPORT CHyperLink : public CStatic {
public:
    CHyperLink();
    ~CHyperLink() override;

    void InitHyplink();
    void SetColours(COLORREF link, COLORREF unused, COLORREF visited, COLORREF hover = COLORREF(-1));
    COLORREF GetLinkColour() const { return m_crLinkColour; }
    COLORREF GetVisitedColour() const { return m_crVisitedColour; }
    COLORREF GetHoverColour() const { return m_crHoverColour; }
    void SetNormalFontProperty(int height, BOOL bold);
    void SetUnderLineFontProperty(int height, BOOL bold);
    void SetEmailLinkAddr(CString address);
    void SetURL(CString url);
    CString GetURL() const { return m_strURL; }
    void SetBkgndColor(COLORREF colour);
    void SetLinkCursor(HCURSOR cursor);
    void SetLinkCursor(UINT cursorId);
    HCURSOR GetLinkCursor() const { return m_hLinkCursor; }
    void SetUnderline(int mode);
    int GetUnderline() const { return m_nUnderline; }
    void SetAutoSize(BOOL on) { m_bAutoSize = on; }
    BOOL GetAutoSize() const { return m_bAutoSize; }
    void EnableBkgndModeTrans(BOOL on);
    void SetVisited(BOOL on);
    BOOL GetVisited() const { return m_bVisited; }
    void SetWindowTextEx(CString text, int linkStart = -1, int linkStop = -1);
    void SetLinkTextStartStop(int start, int stop);
    void EnableLimitedMaxDisplyTextCount(BOOL on) { m_bLimitTextCount = on; }
    void SetDisplayMaxTextCount(int count) { m_nMaxTextCount = count; }
    void EnableGradiantFillBkgnd(BOOL on) { m_bGradiantFill = on; }
    void SetGradiantFillColor(COLORREF top, COLORREF bottom);
    void EnableToolTipEx(BOOL on);
    void SetTipText(CString text);

    // Read-outs for owners and tests.
    const CString& GetDisplayText() const { return m_strText; }
    int GetLinkStart() const { return m_nLinkStart; }
    int GetLinkStop() const { return m_nLinkStop; }
    bool IsOverControl() const { return m_bOverControl != 0; }
    CXInfoTip& GetTip() { return m_tipWnd; }
    // What the last failed open composed for the user ("Unable to open hyperlink:...").
    const CString& GetLastErrorText() const { return m_strLastError; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void DrawTextExW(CDC* dc, CRect* rect);
    void GetStringRect(CDC* dc, LPCWSTR text, CSize* size);
    HINSTANCE GotoURL(LPCWSTR target, int showCmd);
    void ReportError(int code);
    void SetDefaultCursor();
    void PositionWindow();

    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void MakeFont(CFont& font, int height, BOOL bold, bool underline);
    void DrawPart(CDC* dc, const CString& text, CRect rect, COLORREF colour, CFont* font, UINT format);

    BOOL m_bInited = FALSE;
    BOOL m_bVisited = FALSE;
    BOOL m_bAutoSize = TRUE;
    int m_nUnderline = -1;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    HCURSOR m_hLinkCursor = nullptr;
    CFont m_fontNormal;
    CFont m_fontUnderline;
    COLORREF m_crLinkColour = RGB(0, 0, 255);
    COLORREF m_crVisitedColour = RGB(85, 26, 139);
    COLORREF m_crHoverColour = RGB(255, 0, 0);
    COLORREF m_crDisableColour = RGB(158, 158, 158);
    BOOL m_bToolTip = FALSE;
    CXInfoTip m_tipWnd;
    BOOL m_bTransBkgnd = FALSE;
    CSavedBackground m_bkgnd;
    BOOL m_bGradiantFill = FALSE;
    COLORREF m_crGradiantFrom = RGB(255, 255, 255);
    COLORREF m_crGradiantTo = RGB(0, 0, 0);
    CString m_strURL;
    int m_nLinkStart = -1;
    int m_nLinkStop = -1;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    BYTE m_bOverControl = 0;
    CString m_strText;
    BOOL m_bLimitTextCount = FALSE;
    int m_nMaxTextCount = 30;
    CString m_strLastError;
};
