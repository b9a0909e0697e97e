/*
 * Hosts the two template editors as child dialogs under a band of two clickable labels and shows
 * one at a time. A click sets m_nCurTab and UpdateTabPage does the rest: it colours the labels,
 * hides both editors, then places and shows the chosen one. OnSize takes the same path, so the
 * shown editor follows the window's size.
 */
#include "DialogTemplateMainframe.h"

#include "QDPage.h"
#include "QDPagesResource.h"
#include "QuickDialLog.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace vlqd {

namespace {

constexpr COLORREF kCurrentTabText = RGB(55, 166, 243);
constexpr COLORREF kSeparator = RGB(175, 175, 175);
constexpr int kTabBand = 40;

// The main frame's template button runs the window modally on the frame's thread, with no
// parent.
void RunTemplateWindow()
{
    CDialogTemplateMainframe window;
    window.DoModal();
}

// Registers the runner during static initialisation; the comma expression drops the previous
// runner and yields true just to have a value to store.
const bool s_templateWindowRegistered = (QDRegisterTemplateWindow(&RunTemplateWindow), true);

} // namespace

BEGIN_MESSAGE_MAP(CDialogTemplateMainframe, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_STN_CLICKED(IDC_QDP_TAB_SM, OnStnClickedStaticTemplateSm)
    ON_STN_CLICKED(IDC_QDP_TAB_DESCRIPTION, OnStnClickedStaticTemplateDescription)
END_MESSAGE_MAP()

CDialogTemplateMainframe::CDialogTemplateMainframe(CWnd* parent) : CDialog(IDD_TEMPLATE_MAINFRAME, parent) {}

CDialogTemplateMainframe::~CDialogTemplateMainframe() = default;

BOOL CDialogTemplateMainframe::OnInitDialog()
{
    CDialog::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogTemplateMainframe::OnInitDialog");
    // Both editors must exist before the SetWindowPos below, whose size change leads to
    // UpdateTabPage; an editor without a window would not be shown there.
    m_dlgSm.Create(m_dlgSm.DialogId(), this);
    m_dlgDescription.Create(m_dlgDescription.DialogId(), this);

    // The first label covers x 0 to 79 and the second starts at 81, leaving column 80 free for the
    // separator drawn in OnPaint.
    struct {
        CStaticEx& label;
        UINT id;
        int x;
        int width;
    } labels[] = {{m_stcSm, IDC_QDP_TAB_SM, 0, 80}, {m_stcDescription, IDC_QDP_TAB_DESCRIPTION, 81, 100}};
    for (auto& l : labels) {
        l.label.SubclassDlgItem(l.id, this);
        l.label.SetBkgndColor(m_crBkgnd);
        l.label.AddTextMode(DT_CENTER);
        l.label.MoveWindow(l.x, 0, l.width, kTabBand);
    }

    CSkinResourceManager::SkinFrame(117, this);
    // The new size brings a WM_SIZE, and through OnSize the first tab is laid out and shown; there
    // is no direct call for it here.
    SetWindowPos(nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow(GetDesktopWindow());
    return TRUE;
}

void CDialogTemplateMainframe::UpdateTabPage()
{
    CDialogTemplateEditor* editors[] = {&m_dlgSm, &m_dlgDescription};
    for (CDialogTemplateEditor* e : editors)
        if (e->GetSafeHwnd())
            e->ShowWindow(SW_HIDE);
    m_stcSm.SetTextColor(RGB(0, 0, 0));
    m_stcDescription.SetTextColor(RGB(0, 0, 0));
    CDialogTemplateEditor* shown = nullptr;
    if (m_nCurTab == 1) {
        m_stcSm.SetTextColor(kCurrentTabText);
        shown = &m_dlgSm;
    } else if (m_nCurTab == 2) {
        m_stcDescription.SetTextColor(kCurrentTabText);
        shown = &m_dlgDescription;
    }
    // An unknown tab number leaves both editors hidden and both labels black.
    if (!shown || !shown->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    client.top += kTabBand;
    shown->MoveWindow(&client);
    shown->ShowWindow(SW_SHOW);
}

void CDialogTemplateMainframe::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before OnInitDialog has attached the labels, and UpdateTabPage sets their
    // colours.
    if (m_stcSm.GetSafeHwnd())
        UpdateTabPage();
}

void CDialogTemplateMainframe::OnStnClickedStaticTemplateSm()
{
    LogPrint(L"enter func %s", L"CDialogTemplateMainframe::OnStnClickedStaticTemplateSm");
    m_nCurTab = 1;
    UpdateTabPage();
}

void CDialogTemplateMainframe::OnStnClickedStaticTemplateDescription()
{
    LogPrint(L"enter func %s", L"CDialogTemplateMainframe::OnStnClickedStaticTemplateDescription");
    m_nCurTab = 2;
    UpdateTabPage();
}

BOOL CDialogTemplateMainframe::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CDialogTemplateMainframe::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    // 12 pixels above, 16 of line and 12 below centre the separator in the 40-pixel band.
    mem.FillSolidRect(80, 12, 1, 16, kSeparator);
}

} // namespace vlqd
