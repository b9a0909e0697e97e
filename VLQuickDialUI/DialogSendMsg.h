// CDialogSendMsg: the short-message window "发送短信", run modally from a dial page. It lists
// the short-message templates; a click puts a template, with "{name}" replaced by the
// customer's name, into the message box; "发送" hands the number and the text to the dial
// flow and ends the window with IDOK.
#pragma once

#include "QuickDialRecords.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "ListCtrlEx.h"

#include "mfc/afx.h"

#include <string>
#include <vector>

namespace vlqd {

class CDialogSendMsg : public CDialog {
public:
    explicit CDialogSendMsg(CWnd* pParent = nullptr);
    ~CDialogSendMsg() override;

    void SetClientInfo(const std::wstring& name, const std::wstring& number);

    // Every "{name}" of the template replaced by the name.
    static std::wstring FillName(const std::wstring& text, const std::wstring& name);

    static constexpr int kMaxChars = 200;

    CListCtrlEx m_listTemplate;
    CEditEx m_editText;
    CButtonEx m_btnSend;

protected:
    BOOL OnInitDialog() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnNMClickListSmTemplate(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBnClickedButtonSendSm();
    DECLARE_MESSAGE_MAP()

protected:
    void InitControls();
    void InitTemplateData();

    std::wstring m_strName;
    std::wstring m_strNumber;
    std::vector<QDTemplateItem> m_templates;
};

} // namespace vlqd
