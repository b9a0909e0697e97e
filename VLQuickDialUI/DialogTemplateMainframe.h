// The template window ("模板管理"): two tab labels over the short-message template editor and
// the follow-up description template editor, run modally on the quick-dial window's thread
// from its template button.
#pragma once

#include "DialogTemplateEditor.h"

namespace vlqd {

class CDialogTemplateMainframe : public CDialog {
public:
    explicit CDialogTemplateMainframe(CWnd* parent = nullptr);
    ~CDialogTemplateMainframe() override;

    // 1 short-message templates, 2 follow-up description templates.
    int CurrentTab() const { return m_nCurTab; }
    CDialogTemplateMsg& SmEditor() { return m_dlgSm; }
    CDialogTemplateDescription& DescriptionEditor() { return m_dlgDescription; }
    CStaticEx& TabLabel(int tab) { return tab == 1 ? m_stcSm : m_stcDescription; }

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnStnClickedStaticTemplateSm();
    void OnStnClickedStaticTemplateDescription();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateTabPage();

    CDialogTemplateMsg m_dlgSm;
    CDialogTemplateDescription m_dlgDescription;
    CStaticEx m_stcSm;
    CStaticEx m_stcDescription;
    int m_nCurTab = 1;
    COLORREF m_crBkgnd = RGB(227, 227, 227);
};

} // namespace vlqd
