// The call windows' three message boxes on the control library's box base: a message with OK
// and optionally Cancel, a message with OK and Cancel at fixed places, and a prompt with two
// exclusive choices. Each is built on the caller's stack, given its texts and run modally on
// the caller's UI thread, so a box of one call window never holds up another.
#pragma once

#include "BaseMsgBox.h"
#include "ImageStateButton.h"
#include "XStatic.h"
#include "CheckBoxEx.h"
#include "Plain.h"

namespace qpui {

class CCustomMsgBox : public CBaseMsgBox {
public:
    CCustomMsgBox(enumMsgBoxType type, BOOL showCancel, CWnd* parent = nullptr);
    void SetMessage(const CString& text) { m_strMessage = text; }
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    CxStatic m_stMessage;
    plexon::CButtonBase m_btnOk, m_btnCancel;
    BOOL m_bShowCancel;
    CString m_strMessage;
};

class CNormalMsgBox : public CBaseMsgBox {
public:
    explicit CNormalMsgBox(enumMsgBoxType type, CWnd* parent = nullptr);
    void SetMessage(const CString& text) { m_strMessage = text; }
    const CString& GetMessageText() const { return m_strMessage; }
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    CxStatic m_stMessage;
    plexon::CButtonBase m_btnOk, m_btnCancel;
    CString m_strMessage;
};

class CSelMsgBox : public CBaseMsgBox {
public:
    explicit CSelMsgBox(enumMsgBoxType type, CWnd* parent = nullptr);
    void SetPrompt(const CString& text) { m_strPrompt = text; }
    void SetChoices(const CString& first, const CString& second)
    {
        m_strChoice1 = first;
        m_strChoice2 = second;
    }
    // 1 or 2 once the box has run (0 before); the caller decides by the box's result.
    int GetChoice() const { return m_nChoice; }
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnChoice1();
    void OnChoice2();
    DECLARE_MESSAGE_MAP()

    CxStatic m_stPrompt;
    plexon::Plain<CRadioBtnEx> m_rdChoice1, m_rdChoice2;
    plexon::CButtonBase m_btnOk, m_btnCancel;
    CString m_strPrompt, m_strChoice1, m_strChoice2;
    int m_nChoice = 0;
};

} // namespace qpui
