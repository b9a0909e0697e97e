// The memo windows' question box: the call-window library's box base with a question and OK
// and Cancel, or OK alone in Cancel's place.
#pragma once

#include "BaseMsgBox.h"
#include "ButtonBase.h"
#include "XStatic.h"

#include "mfc/afx.h"

namespace shell {

// A skinned button that stays owner-drawn when the dialog makes it the default, as the
// call-window library's buttons do: the dialog's restyle would otherwise hand its painting to
// the plain push button, focus rectangle and all.
class CQuestionButton : public CButtonEx {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSCustomMsgBox : public CBaseMsgBox {
public:
    static constexpr UINT kTemplateId = 370, kTextId = 1033;
    static constexpr int kWidth = 260, kHeight = 170;

    explicit CSCustomMsgBox(CWnd* parent = nullptr, BOOL twoButtons = TRUE);

    void SetMessage(const CString& text) { m_strText = text; }
    BOOL OnInitDialog() override;

    // Read-outs for owners and tests.
    CxStatic& Text() { return m_text; }
    CButtonEx& OkButton() { return m_btnOk; }
    CButtonEx& CancelButton() { return m_btnCancel; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CxStatic m_text;
    CQuestionButton m_btnOk, m_btnCancel;
    BOOL m_bTwoButtons;
    CString m_strText;
};

} // namespace shell
