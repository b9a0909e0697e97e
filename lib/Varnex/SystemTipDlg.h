// The message box: a small skinned modal dialog with a text, a warning or information icon
// and the OK, OK/Cancel or Yes/No buttons of a MessageBox-style type word. Every notice and
// question of the main program and of the servers with windows goes through it; its dialog,
// icons and separator are the library's own resources. Tests and scripts may answer in place
// of a person (SetSystemTipAnswerer), or look at the box while it shows (SetSystemTipShownHook).
#pragma once

#include "mfc/afx.h"

#include "BitmapEx.h"
#include "ButtonBase.h"
#include "StaticEx.h"

#include <functional>
#include <string>

class VL_EXPORT CVLSystemTipDlg : public CDialog {
public:
    CVLSystemTipDlg(UINT templateId, const std::wstring& text, UINT type, int width, int height,
                    CWnd* parent = nullptr);
    ~CVLSystemTipDlg() override;

    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void SetMessageText() = 0;

    UINT GetType() const { return m_uType; }
    const std::wstring& GetMessage() const { return m_strMessage; }
    bool ShowsWarningIcon() const { return (m_uType & 0x30) != 0; }
    const CRect& GetIconRect() const { return m_rcIcon; }

protected:
    BOOL OnInitDialog() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

protected:
    CIconEx m_iconWarning;
    CIconEx m_iconInformation;
    std::wstring m_strMessage;
    UINT m_uType = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CRect m_rcIcon;
};

class VL_EXPORT CSystemTipTemplateDlg : public CVLSystemTipDlg {
public:
    CSystemTipTemplateDlg(const std::wstring& text, UINT type, int width = 340, int height = 151,
                          CWnd* parent = nullptr);
    ~CSystemTipTemplateDlg() override;

    INT_PTR DoModal() override;

    void Reserved1() override {}
    void Reserved2() override {}
    void SetMessageText() override;

    CButtonEx m_btnOK, m_btnCancel, m_btnYes, m_btnNo;
    CStaticEx m_stcMessage;
    CStatic m_stcSeparator;

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy);
    void OnYes();
    void OnNo();
    LRESULT OnShown(WPARAM, LPARAM);
    void InitControls();
    void LayoutControls();
    DECLARE_MESSAGE_MAP()
};

// What a scripted answer sees of a box.
struct SystemTipRequest {
    std::wstring text;
    UINT type = 0;
    int width = 0;
    int height = 0;
};
// Answers every box with the returned button id instead of showing it. An empty function
// restores the dialog. Returns the previous answerer.
using SystemTipAnswerer = std::function<int(const SystemTipRequest&)>;
VL_EXPORT SystemTipAnswerer SetSystemTipAnswerer(SystemTipAnswerer answerer);
// Called once each box shows, laid out and painted, from inside its modal loop: a test looks
// at its pixels and presses a button. Returns the previous hook.
using SystemTipShownHook = std::function<void(CSystemTipTemplateDlg&)>;
VL_EXPORT SystemTipShownHook SetSystemTipShownHook(SystemTipShownHook hook);

// The usual call: a box of 340 x 151 (or the given size) run modally; the button pressed.
VL_EXPORT int ShowSystemTip(const std::wstring& text, UINT type, int width = 340, int height = 151, CWnd* parent = nullptr);
