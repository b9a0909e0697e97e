// The dial pad's number field: an existing rich-edit window subclassed with a procedure of
// this class, so that it takes only the characters of a telephone number, checks pasted text,
// remembers an insert position for the characters the keypad's buttons insert, keeps one
// fixed character format (the plain flavour gives it only to new text), and can lay a half-transparent white veil with its text over the
// parent's painting. The window reaches the object through its user data, so the object
// must outlive the window's messages.
#pragma once

#include "Flavour.h"
#include "mfc/afx.h"
#include "mfc/richedit.h"

class VL_EXPORT CTBkgndREdit : public CRichEditCtrl, public varnex::Flavoured {
    DECLARE_DYNCREATE(CTBkgndREdit)
public:
    CTBkgndREdit();
    ~CTBkgndREdit() override;

    bool AttachCtrl(HWND hwnd);
    HWND GetSafeHandel() const { return m_hCtrlWnd; }
    bool SetEditFont(HFONT) { return true; }
    // Inserts at the remembered position, which then moves one on: the keypad inserts one
    // character at a time.
    void SetRichEditTextAtCursor(LPCWSTR text);
    // Replaces the whole text; the insert position goes to its end.
    void SetRichEditText(LPCWSTR text);
    void SetEditFocuse();
    void SetTextLimite(int limit);
    // The white veil (half transparent) and the field's text over `dest`, at the field's place.
    void DrawBackGround(CDC* source, CDC* dest);

    int GetInsertPos() const { return m_nInsertPos; }
    CRect GetCtrlRect() const { return m_rcCtrl; }

    static LRESULT CALLBACK CtrlProc_(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT CtrlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // The characters a number may hold when typed; a paste takes the same but '-'.
    static bool IsTypedNumberChar(wchar_t ch);
    static bool IsPastedNumberChar(wchar_t ch);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

private:
    void GetRectPos(CRect& rect) const;
    void SetTextFormat();
    void PasteNumber();
    int SelectionStart() const;
    LRESULT CallOld(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hCtrlWnd = nullptr;
    WNDPROC m_pfnOldProc = nullptr;
    CRect m_rcCtrl;
    int m_nInsertPos = 0;
};
