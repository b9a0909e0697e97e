/*
 * Implements the base tab page and two registries, one of page makers by tab and one for the
 * template window's runner. Makers and runner are registered by other sources and looked up when a
 * page or the window is wanted; a tab without a maker gets a plain page.
 */
#include "QDPage.h"

#include "QuickDialLog.h"
#include "QuickDialResource.h"

#include <atomic>

namespace vlqd {

namespace {

// Null before any dynamic initialiser runs, so registrations from other files hold in whatever
// order those files start.
std::atomic<QDPageFactory> g_factories[QD_TAB_COUNT];
std::atomic<QDTemplateWindowRunner> g_templateRunner {nullptr};

} // namespace

BEGIN_MESSAGE_MAP(CQDPage, CDialog)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CQDPage::CQDPage(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent), m_nTemplateId(nIDTemplate) {}

CQDPage::~CQDPage() = default;

BOOL CQDPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

BOOL CQDPage::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, m_crBkgnd);
    return TRUE;
}

QDPageFactory QDRegisterPage(int tab, QDPageFactory factory)
{
    if (tab < 0 || tab >= QD_TAB_COUNT)
        return nullptr;
    return g_factories[tab].exchange(factory);
}

std::unique_ptr<CQDPage> QDMakePage(int tab)
{
    // Loaded once, so the pointer tested is the pointer called.
    QDPageFactory factory = (tab >= 0 && tab < QD_TAB_COUNT) ? g_factories[tab].load() : nullptr;
    if (factory)
        return std::unique_ptr<CQDPage>(factory());
    return std::make_unique<CQDPage>(IDD_QD_BLANK_PAGE);
}

QDTemplateWindowRunner QDRegisterTemplateWindow(QDTemplateWindowRunner runner)
{
    return g_templateRunner.exchange(runner);
}

void QDRunTemplateWindow()
{
    if (QDTemplateWindowRunner run = g_templateRunner.load())
        run();
    else
        LogPrint(L"func %s deal failed at %d", L"QDRunTemplateWindow", 1);
}

} // namespace vlqd
