// CQDPage: a tab page of the quick-dial window. The main frame creates one page per tab as a
// child dialog and calls it directly on the window's thread: when the task list changed,
// when another task was chosen, when its tab was chosen, and before a tab change or a close,
// when a page with an ended, unsaved call must submit it (or refuse, having told the user).
//
// The pages are found by tab through a small registry, so each page's file brings its own
// page in: QD_REGISTER_PAGE(1, CDialogFollowup) in the page's source. A tab without a page
// shows a blank one.
#pragma once

#include "mfc/afx.h"

#include <memory>

namespace vlqd {

enum QDTab : int {
    QD_TAB_TASK = 0,
    QD_TAB_FOLLOWUP = 1,
    QD_TAB_RANK = 2,
    QD_TAB_STATISTICS = 3,
    QD_TAB_COUNT = 4,
};

class CQDPage : public CDialog {
public:
    explicit CQDPage(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CQDPage() override;

    UINT TemplateId() const { return m_nTemplateId; }

    // The task data's task list changed.
    virtual void UpdateTaskList() {}
    // Another task was chosen (also when it is the current one).
    virtual void SetTaskId(int taskid) { (void)taskid; }
    // The page's tab was chosen.
    virtual void RefreshPage() {}
    // Before a tab change or a close: submits what the page's dial pages hold; false keeps
    // the window as it is.
    virtual bool SavePendingResults() { return true; }

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape never end a page.
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

protected:
    COLORREF m_crBkgnd = RGB(255, 255, 255);

private:
    UINT m_nTemplateId;
};

using QDPageFactory = CQDPage* (*)();
// Makes `factory` the maker of the tab's page; the previous maker (null when none).
QDPageFactory QDRegisterPage(int tab, QDPageFactory factory);
// The tab's page, not yet created; a blank page for a tab without a maker.
std::unique_ptr<CQDPage> QDMakePage(int tab);

// The template window the frame's template button runs modally; the previous runner.
using QDTemplateWindowRunner = void (*)();
QDTemplateWindowRunner QDRegisterTemplateWindow(QDTemplateWindowRunner runner);
void QDRunTemplateWindow();

#define QD_CONCAT2(a, b) a##b
#define QD_CONCAT(a, b) QD_CONCAT2(a, b)
#define QD_REGISTER_PAGE(tab, cls)                                                                    \
    static const bool QD_CONCAT(s_qdPageRegistered_, __LINE__) =                                      \
        (QDRegisterPage((tab), []() -> CQDPage* { return new cls; }), true);

} // namespace vlqd
