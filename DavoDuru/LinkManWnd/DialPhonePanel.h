// The dial pad under the contact views: collapsed a 25-pixel bar with its mode button,
// expanded a number field with twelve keys and the message, call and backspace buttons. It
// checks the typed number, looks it up among the contacts and hands a call request to the
// service layer, or opens a conversation for a mobile number.
#pragma once

#include "ButtonBase.h"
#include "ModeButton.h"
#include "TBkgndREdit.h"

#include "mfc/afx.h"

#include <string>

namespace shell {

constexpr UINT WM_DIALPAD_TOGGLED = 0xA0B;

class CDialPhonePanel : public CDialog {
public:
    static constexpr UINT kTemplateId = 1499;
    enum : UINT {
        IDC_KEY0 = 1500, IDC_KEYSTAR = 1510, IDC_KEYHASH = 1511, IDC_NUMBER = 1512, IDC_CALL = 1513,
        IDC_HANGUP = 1514, IDC_BACKSPACE = 1515, IDC_MESSAGE = 1516, IDC_MODE = 1518,
    };
    static constexpr int kMaxNumberLength = 256;
    // The band behind the number field where the skin's field picture is drawn.
    static constexpr int kBandWidth = 202, kBandHeight = 69;
    static CRect NumberBand(int cx, int cy);

    CDialPhonePanel() : CDialog(kTemplateId) {}
    ~CDialPhonePanel() override;

    BOOL Create(CWnd* parent);
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    int IsExpanded() const { return m_bExpanded; }
    // Expands or collapses; `notify` sends WM_DIALPAD_TOGGLED to the notify window.
    void Toggle(bool notify);
    // The call and message actions of the buttons.
    void Call();
    void SendMessageToNumber();
    // A key of the pad: its character at the caret (the hash key likewise).
    void PressKey(UINT id);
    void Backspace();

    CTBkgndREdit& NumberField() { return m_edNumber; }
    CButtonEx& MessageButton() { return m_btnMessage; }
    CTModeArrowButton& ModeButton() { return m_btnMode; }
    std::wstring Number() const;
    void SetNumber(const std::wstring& text);
    // Whether the user has call records; by default the database of the service layer says.
    static std::function<bool()>& HasCallRecordsHook();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape never end the panel.
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSetFocus(CWnd* old);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void OnNumberChanged();
    bool HasCallRecords();
    void PlaceModeCaption(int cx);

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    int m_bExpanded = 0;
    HWND m_hNotifyWnd = nullptr;
    CTBkgndREdit m_edNumber;
    CButtonEx m_btnKeys[12];
    CButtonEx m_btnCall, m_btnHangup, m_btnMessage;
    CButtonEx m_btnBackspace;
    CTModeArrowButton m_btnMode;
};

} // namespace shell
