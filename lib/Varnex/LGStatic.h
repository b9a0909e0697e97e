// Windowless statics: a text with optional pictures (background, text background, a tip
// picture at the left), each cut into frames that follow the mouse. They tell the parent
// when the mouse enters or leaves the control, the tip and the text (WM_LGSTATIC_MOUSEACTION)
// and report a click on the text as WM_COMMAND. CLGStatic can put off its repaint after a
// text change; CLGStaticSp draws a speech bubble: rounded corners and a pointer arrow.
#pragma once

#include "XLGCtrl.h"

#include <map>

#define WM_LGSTATIC_MOUSEACTION 0x8401

enum eLGStaticMouseMove {
    eLGStaticMouseEnter = 0,
    eLGStaticMouseEnterTip = 1,
    eLGStaticMouseLeaveTip = 2,
    eLGStaticMouseEnterText = 3,
    eLGStaticMouseLeaveText = 4,
    eLGStaticMouseLeave = 5,
};
using eLGStaticSpMouseMove = eLGStaticMouseMove;

enum eLGStaticSpArrowMode : int {
    eLGStaticSpArrowTop = 1,
    eLGStaticSpArrowLeft = 2,
    eLGStaticSpArrowBottom = 3,
    eLGStaticSpArrowRight = 4,
};

class VL_EXPORT CLGStatic : public CXLGCtrl {
public:
    CLGStatic();
    ~CLGStatic() override;
    CLGStatic(const CLGStatic&) = delete;
    CLGStatic& operator=(const CLGStatic&) = delete;

    virtual void SetCtrlText(CString text);
    void GetCtrlText(CString& text) const { text = m_strText; }
    void SetTextColor(COLORREF colour);
    void SetBkgndCorlor(COLORREF colour);
    void ModifyTextDisplyMode(UINT add, UINT remove);
    void EnableDrawText(BOOL on) { m_bDrawText = on; }
    void EnableHoverDraw(BOOL on) { m_bHoverDraw = on; }
    void EnableDelayShow(BOOL on) { m_bDelayShow = on; }
    void EnableTextBkgndAutoFitLength(BOOL on);
    void EnableDrawStretchBkgnd(BOOL on);
    void SetOwnerFont(LOGFONTW font);

    BOOL SetBkgndImage(LPCWSTR resourceType, UINT resourceId, int frameCount, int gap);
    BOOL SetBkgndImage(LPCWSTR resourceType, CString resourceName, int frameCount, int gap);
    BOOL SetTextBkgndImage(LPCWSTR resourceType, UINT resourceId, int frameCount, int gap);
    BOOL SetTextBkgndImage(LPCWSTR resourceType, CString resourceName, int frameCount, int gap);
    BOOL SetTipBkgndImage(LPCWSTR resourceType, UINT resourceId, int frameCount, int gap);
    BOOL SetTipBkgndImage(LPCWSTR resourceType, CString resourceName, int frameCount, int gap);
    void GetBkImageSize(CSize& size) const { size = m_szBkFrame; }
    void GetTextBkImageSize(CSize& size) const { size = m_szTextFrame; }
    void GetTipBkImageSize(CSize& size) const { size = m_szTipFrame; }
    void GetTextRect(CRect& rect) const { rect = m_rcText; }
    void GetTipRect(CRect& rect) const { rect = m_rcTip; }
    int GetMouseState() const { return m_nState; }
    UINT_PTR GetTimerId() const { return m_nTimerId; }

    void RelayEvent(MSG* msg) override;
    void DrawCtrl(CDC* dc) override;
    void Resized() override;

    static void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
    // Every pending delayed show, by timer id (the window thread's only).
    static std::map<UINT_PTR, CLGStatic*> m_timeMap;

protected:
    void Repaint() { Invalidate(FALSE); }
    void PostAction(int code, const CRect& at);
    void CancelDelayedShow();
    // Drawn between the head and the text (the bubble's arrow).
    virtual void DrawExtra(CDC*) {}
    virtual void DrawFrameShape(CDC*) {}

    int m_nState = eBtnNormal;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    BOOL m_bDrawText = TRUE;
    CString m_strText;
    CRect m_rcText;
    CFont m_font;
    COLORREF m_crText = RGB(0, 0, 0);
    UINT m_uFormat = 0x8825;
    BOOL m_bFitText = FALSE;
    CGdipImageCtrl* m_pTextImage = nullptr;
    CRect m_rcTextFrames[4];
    CSize m_szTextFrame;
    BOOL m_bInText = FALSE;
    CGdipImageCtrl* m_pBkImage = nullptr;
    CRect m_rcBkFrames[4];
    CSize m_szBkFrame;
    BOOL m_bStretch = FALSE;
    CRect m_rcTip;
    CGdipImageCtrl* m_pTipImage = nullptr;
    CRect m_rcTipFrames[4];
    CSize m_szTipFrame;
    BOOL m_bInTip = FALSE;
    BOOL m_bHoverDraw = TRUE;
    UINT_PTR m_nTimerId = 0;
    BOOL m_bDelayShow = FALSE;
};

class VL_EXPORT CLGStaticSp : public CLGStatic {
public:
    CLGStaticSp();
    // Always repaints at once.
    void SetCtrlText(CString text) override;
    void Resized() override;
    void SetArrow(BOOL show, eLGStaticSpArrowMode mode, int position, int size);
    void SetRound(BOOL on, int radius);
    void GetArrowRect(CRect& rect) const { rect = m_rcArrow; }

protected:
    void DrawExtra(CDC* dc) override;
    void DrawFrameShape(CDC* dc) override;

private:
    CRect m_rcArrow;
    int m_eArrowMode = eLGStaticSpArrowBottom;
    int m_nArrowPos = -1;
    BOOL m_bShowArrow = FALSE;
    CSize m_szArrow{5, 5};
    BOOL m_bRound = FALSE;
    CSize m_szRound{3, 3};
};
