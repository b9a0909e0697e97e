// The prompt edit: a rule-filtered edit that shows a grey hint while it holds no user text
// and reads as empty to every caller meanwhile; a key or a mouse button in it clears the
// hint, leaving it empty brings the hint back. It tells its own owner about Enter and, when
// asked, about a left click. In the plain flavour it is a plain edit underneath: the
// messages it does not handle itself go to the edit's handlers, never to the rule-filtered
// edit's (no character rules, hover frame, skin background or focus notices, and the parent
// hears of focus changes).
#pragma once

#include "EditLimitText.h"

class VL_EXPORT CPromptEdit : public CEditLimitText {
    DECLARE_DYNAMIC(CPromptEdit)
public:
    CPromptEdit();
    ~CPromptEdit() override;

    // An empty prompt turns prompting off and leaves the window's text as it is.
    void SetPromptText(CString text);
    CString GetPromptText() const { return m_strPrompt; }
    void SetPromptColor(COLORREF color) { m_crPrompt = color; }
    COLORREF GetPromptColor() const { return m_crPrompt; }
    // Back to the prompt.
    void Reset();

    // While the prompt shows, the text reads as empty.
    int GetWindowTextW(LPWSTR buffer, int size) const;
    void GetWindowTextW(CString& text) const;
    // A null text changes nothing, nor does an empty one while the prompt shows; any text
    // other than the prompt ends the prompt.
    void SetWindowTextW(LPCWSTR text);
    // The same under the framework's names, so callers that use them get the prompt rules.
    int GetWindowText(LPWSTR buffer, int size) const { return GetWindowTextW(buffer, size); }
    void GetWindowText(CString& text) const { GetWindowTextW(text); }
    void SetWindowText(LPCWSTR text) { SetWindowTextW(text); }

    // This class's own owner: it gets Enter (and left clicks) and stays set.
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void EnableLBDNotify(BOOL on) { m_bLBDNotify = on; }

    bool IsPrompting() const { return m_bPrompt != FALSE; }

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT cs);
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnSize(UINT type, int cx, int cy);
    void OnNcPaint();
    DECLARE_MESSAGE_MAP()

private:
    void EndPrompt();
    void ResetEditFromatRect();

protected:
    HWND m_hNotifyWnd = nullptr;
    BOOL m_bPrompt = TRUE;
    CString m_strPrompt = L"<Enter text here>";
    COLORREF m_crPrompt = RGB(119, 121, 118);
    CFont m_fontEdit;
    CBrush m_brBkgnd;
    BOOL m_bLBDNotify = FALSE;
};
