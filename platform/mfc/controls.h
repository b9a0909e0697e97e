// The standard controls as C++ classes (CButton, CStatic, CEdit, CScrollBar), the handler
// a skin installs on a window's scroll bars, and the scripted answers of message boxes.
#pragma once

#include "mfc/wnd.h"

#include <functional>
#include <memory>
#include <string>

namespace vl::mfc {

// Takes over a window's scroll bars. The eight scroll calls (SetScrollInfo ... EnableScrollBar,
// through SetScrollPos/Range and their getters) and, for WS_HSCROLL / WS_VSCROLL bars, the
// non-client painting, hit test and the press that starts tracking ask it first; a method
// that returns false leaves the work to the layer.
class ScrollBarHandler {
public:
    virtual ~ScrollBarHandler() = default;
    virtual bool SetScrollInfo(HWND, int /*nBar*/, const SCROLLINFO&, BOOL /*bRedraw*/, int& /*newPos*/)
    {
        return false;
    }
    virtual bool GetScrollInfo(HWND, int /*nBar*/, SCROLLINFO&, BOOL& /*result*/) { return false; }
    virtual bool ShowScrollBar(HWND, int /*nBar*/, BOOL /*bShow*/, BOOL& /*result*/) { return false; }
    virtual bool EnableScrollBar(HWND, UINT /*wSBflags*/, UINT /*wArrows*/, BOOL& /*result*/) { return false; }
    // rcBar is in window coordinates of the DC.
    virtual bool PaintScrollBar(HWND, HDC /*hdcWindow*/, int /*nBar*/, const RECT& /*rcBar*/) { return false; }
    virtual bool HitTest(HWND, POINT /*ptScreen*/, LRESULT& /*ht*/) { return false; }
    // A left press on HTHSCROLL / HTVSCROLL; true when the handler tracks it itself.
    virtual bool TrackScrollBar(HWND, int /*nBar*/, POINT /*ptScreen*/) { return false; }
    // SetScrollPos and SetScrollRange are asked before they turn into SetScrollInfo: a skin may
    // store what they pass unchecked, as they do on a skinned window.
    virtual bool SetScrollPos(HWND, int /*nBar*/, int /*nPos*/, BOOL /*bRedraw*/, int& /*oldPos*/) { return false; }
    virtual bool SetScrollRange(HWND, int /*nBar*/, int /*nMin*/, int /*nMax*/, BOOL /*bRedraw*/, BOOL& /*result*/)
    {
        return false;
    }
};

// Installs (or, with null, removes) the window's handler; it lives as long as the window.
BOOL SetScrollBarHandler(HWND hWnd, std::shared_ptr<ScrollBarHandler> handler);
std::shared_ptr<ScrollBarHandler> GetScrollBarHandler(HWND hWnd);

// What the layer's message box shows, for the scripted answerer.
struct MessageBoxRequest {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
};
// With an answerer installed, message boxes are not shown: each asks it and returns its
// ID* answer (0 or an answer the box does not offer: the box is shown after all).
// Returns the previous answerer.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace vl::mfc

int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const
    {
        ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
    }
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE)
    {
        ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
    }
    void ShowScrollBar(BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH)
    {
        return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags);
    }
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE)
    {
        if (!lpScrollInfo || !::IsWindow(m_hWnd))
            return FALSE;
        ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
        return TRUE;
    }
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL)
    {
        if (!lpScrollInfo)
            return FALSE;
        lpScrollInfo->fMask = nMask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
    }
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCWSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    UINT GetState() const { return UINT(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetState(BOOL bHighlight) { ::SendMessageW(m_hWnd, BM_SETSTATE, bHighlight, 0); }
    int GetCheck() const { return int(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int nCheck) { ::SendMessageW(m_hWnd, BM_SETCHECK, WPARAM(nCheck), 0); }
    UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFFFF); }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE)
    {
        ::SendMessageW(m_hWnd, BM_SETSTYLE, nStyle, MAKELPARAM(bRedraw, 0));
    }
    HBITMAP SetBitmap(HBITMAP hBitmap)
    {
        return reinterpret_cast<HBITMAP>(
            ::SendMessageW(m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
    }
    HBITMAP GetBitmap() const
    {
        return reinterpret_cast<HBITMAP>(::SendMessageW(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    HICON SetIcon(HICON hIcon)
    {
        return reinterpret_cast<HICON>(
            ::SendMessageW(m_hWnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
    }
    // Owner-draw buttons: called through the reflected WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCWSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
    HBITMAP SetBitmap(HBITMAP hBitmap)
    {
        return reinterpret_cast<HBITMAP>(
            ::SendMessageW(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
    }
    HBITMAP GetBitmap() const
    {
        return reinterpret_cast<HBITMAP>(::SendMessageW(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    HICON SetIcon(HICON hIcon)
    {
        return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_GETICON, 0, 0)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE)
    {
        ::SendMessageW(m_hWnd, EM_SETSEL, WPARAM(nStartChar), LPARAM(nEndChar));
        if (!bNoScroll)
            ::SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
    }
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE)
    {
        SetSel(int(SHORT(LOWORD(dwSelection))), int(SHORT(HIWORD(dwSelection))), bNoScroll);
    }
    DWORD GetSel() const { return DWORD(::SendMessageW(m_hWnd, EM_GETSEL, 0, 0)); }
    void GetSel(int& nStartChar, int& nEndChar) const
    {
        DWORD s = 0, e = 0;
        ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        nStartChar = int(s);
        nEndChar = int(e);
    }
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE)
    {
        ::SendMessageW(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
    }
    void LimitText(int nChars = 0) { ::SendMessageW(m_hWnd, EM_LIMITTEXT, WPARAM(nChars), 0); }
    void SetLimitText(UINT nMax) { ::SendMessageW(m_hWnd, EM_LIMITTEXT, nMax, 0); }
    UINT GetLimitText() const { return UINT(::SendMessageW(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
    void GetRect(LPRECT lpRect) const { ::SendMessageW(m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(lpRect)); }
    void SetRect(LPCRECT lpRect) { ::SendMessageW(m_hWnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(lpRect)); }
    int GetLineCount() const { return int(::SendMessageW(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
    int LineIndex(int nLine = -1) const { return int(::SendMessageW(m_hWnd, EM_LINEINDEX, WPARAM(nLine), 0)); }
    int LineLength(int nLine = -1) const
    {
        return int(::SendMessageW(m_hWnd, EM_LINELENGTH, WPARAM(nLine), 0));
    }
    int LineFromChar(int nIndex = -1) const
    {
        return int(::SendMessageW(m_hWnd, EM_LINEFROMCHAR, WPARAM(nIndex), 0));
    }
    // The buffer's first WORD holds its size in characters, as EM_GETLINE expects.
    int GetLine(int nIndex, LPWSTR lpszBuffer) const
    {
        return int(::SendMessageW(m_hWnd, EM_GETLINE, WPARAM(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
    }
    int GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const
    {
        if (!lpszBuffer || nMaxLength <= 0)
            return 0;
        *reinterpret_cast<WORD*>(lpszBuffer) = WORD(nMaxLength);
        return GetLine(nIndex, lpszBuffer);
    }
    int GetFirstVisibleLine() const { return int(::SendMessageW(m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0)); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return BOOL(::SendMessageW(m_hWnd, EM_SETREADONLY, bReadOnly, 0)); }
    BOOL CanUndo() const { return BOOL(::SendMessageW(m_hWnd, EM_CANUNDO, 0, 0)); }
    BOOL Undo() { return BOOL(::SendMessageW(m_hWnd, EM_UNDO, 0, 0)); }
    void EmptyUndoBuffer() { ::SendMessageW(m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0); }
    BOOL GetModify() const { return BOOL(::SendMessageW(m_hWnd, EM_GETMODIFY, 0, 0)); }
    void SetModify(BOOL bModified = TRUE) { ::SendMessageW(m_hWnd, EM_SETMODIFY, bModified, 0); }
    void SetPasswordChar(wchar_t ch) { ::SendMessageW(m_hWnd, EM_SETPASSWORDCHAR, ch, 0); }
    wchar_t GetPasswordChar() const { return wchar_t(::SendMessageW(m_hWnd, EM_GETPASSWORDCHAR, 0, 0)); }
    void SetMargins(UINT nLeft, UINT nRight)
    {
        ::SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(nLeft, nRight));
    }
    DWORD GetMargins() const { return DWORD(::SendMessageW(m_hWnd, EM_GETMARGINS, 0, 0)); }
    void LineScroll(int nLines, int nChars = 0) { ::SendMessageW(m_hWnd, EM_LINESCROLL, WPARAM(nChars), nLines); }
    void Clear() { ::SendMessageW(m_hWnd, WM_CLEAR, 0, 0); }
    void Copy() { ::SendMessageW(m_hWnd, WM_COPY, 0, 0); }
    void Cut() { ::SendMessageW(m_hWnd, WM_CUT, 0, 0); }
    void Paste() { ::SendMessageW(m_hWnd, WM_PASTE, 0, 0); }
};
