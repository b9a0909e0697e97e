#include "SystemTipDlg.h"

#include "Painter.h"
#include "SkinResourceManager.h"
#include "WindowOPTHelper.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <mutex>

namespace {

// The box's resources, in the library's own script (Varnex.rc).
constexpr UINT IDD_SYSTEMTIP = 2100;
constexpr UINT IDI_TIP_WARNING = 1034;
constexpr UINT IDI_TIP_INFORMATION = 1035;
constexpr UINT IDB_TIP_SEPARATOR = 351;
constexpr UINT IDC_TIP_MESSAGE = 1362;
constexpr UINT IDC_TIP_SEPARATOR = 1367;

// Posted after the box's first layout, so the shown hook sees it as the user would.
constexpr UINT WM_SYSTEMTIP_SHOWN = WM_APP + 0x2100;

std::mutex g_hookLock;
SystemTipAnswerer g_answerer;
SystemTipShownHook g_shownHook;

} // namespace

SystemTipAnswerer SetSystemTipAnswerer(SystemTipAnswerer answerer)
{
    std::lock_guard lock(g_hookLock);
    std::swap(g_answerer, answerer);
    return answerer;
}

SystemTipShownHook SetSystemTipShownHook(SystemTipShownHook hook)
{
    std::lock_guard lock(g_hookLock);
    std::swap(g_shownHook, hook);
    return hook;
}

int ShowSystemTip(const std::wstring& text, UINT type, int width, int height, CWnd* parent)
{
    CSystemTipTemplateDlg box(text, type, width, height, parent);
    return int(box.DoModal());
}

// --- CVLSystemTipDlg ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVLSystemTipDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVLSystemTipDlg::CVLSystemTipDlg(UINT templateId, const std::wstring& text, UINT type, int width, int height,
                                 CWnd* parent)
    : CDialog(templateId, parent), m_strMessage(text), m_uType(type), m_nWidth(width), m_nHeight(height)
{
}

CVLSystemTipDlg::~CVLSystemTipDlg() = default;

BOOL CVLSystemTipDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_iconWarning.LoadIconEx(IDI_TIP_WARNING, 32, 32);
    m_iconInformation.LoadIconEx(IDI_TIP_INFORMATION, 32, 32);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow(GetDesktopWindow());
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return TRUE;
}

BOOL CVLSystemTipDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CVLSystemTipDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    CRect upper(client.left, client.top, client.right, client.bottom - client.Height() / 2);
    CPainter::PaintGradiantRect(&mem, upper, RGB(213, 252, 253), RGB(255, 255, 255), 0, 1);
    CIconEx& icon = ShowsWarningIcon() ? m_iconWarning : m_iconInformation;
    icon.DrawPosIcon(&mem, m_rcIcon.left, m_rcIcon.top);
}

// --- CSystemTipTemplateDlg ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSystemTipTemplateDlg, CVLSystemTipDlg)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDYES, OnYes)
    ON_BN_CLICKED(IDNO, OnNo)
    ON_MESSAGE(WM_SYSTEMTIP_SHOWN, OnShown)
END_MESSAGE_MAP()

CSystemTipTemplateDlg::CSystemTipTemplateDlg(const std::wstring& text, UINT type, int width, int height,
                                             CWnd* parent)
    : CVLSystemTipDlg(IDD_SYSTEMTIP, text, type, width, height, parent)
{
}

CSystemTipTemplateDlg::~CSystemTipTemplateDlg() = default;

INT_PTR CSystemTipTemplateDlg::DoModal()
{
    SystemTipAnswerer answerer;
    {
        std::lock_guard lock(g_hookLock);
        answerer = g_answerer;
    }
    if (answerer)
        return answerer({m_strMessage, m_uType, m_nWidth, m_nHeight});
    return CVLSystemTipDlg::DoModal();
}

BOOL CSystemTipTemplateDlg::OnInitDialog()
{
    CVLSystemTipDlg::OnInitDialog();
    InitControls();
    SetMessageText();
    UpdateData(TRUE);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    CWindowOPTHelper::MakeFitWindowSize(this, m_nWidth, m_nHeight);
    // Centred at its final size, not only at the template's.
    CenterWindow(GetDesktopWindow());
    PostMessage(WM_SYSTEMTIP_SHOWN);
    return TRUE;
}

void CSystemTipTemplateDlg::InitControls()
{
    m_stcMessage.SubclassDlgItem(IDC_TIP_MESSAGE, this);
    m_stcMessage.SetBkgndModeTrans(TRUE);
    m_stcMessage.SetFontHeight(12);
    m_stcMessage.AddTextMode(DT_WORDBREAK);
    m_stcMessage.RemoveTextMode(DT_SINGLELINE);
    CSkinResourceManager::SkinControl(eSRT_Static, &m_stcMessage);
    m_stcSeparator.SubclassDlgItem(IDC_TIP_SEPARATOR, this);
    // From the module that has it: the library's own, wherever the program's resources are.
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(IDB_TIP_SEPARATOR), RT_BITMAP);
    HBITMAP line = module ? ::LoadBitmap(module, MAKEINTRESOURCE(IDB_TIP_SEPARATOR)) : nullptr;
    if (line)
        m_stcSeparator.SetBitmap(line);
    struct {
        CButtonEx* button;
        int id;
    } buttons[] = {{&m_btnOK, IDOK}, {&m_btnCancel, IDCANCEL}, {&m_btnYes, IDYES}, {&m_btnNo, IDNO}};
    for (auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->SetBkgndColor(RGB(8, 132, 194));
        b.button->EnableTranspanrentBkgnd(TRUE);
        b.button->EnableToolTipEx(FALSE);
        CSkinResourceManager::SkinControl(eSRT_Button, b.button);
    }
}

void CSystemTipTemplateDlg::SetMessageText()
{
    CString current;
    m_stcMessage.GetWindowText(current);
    if (current.IsEmpty())
        m_stcMessage.SetWindowText(m_strMessage.c_str());
}

void CSystemTipTemplateDlg::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    m_rcIcon = CRect(CPoint(client.left + 25, client.top + 25), CSize(m_iconWarning.Width(), m_iconWarning.Height()));
    LayoutControls();
    Invalidate(FALSE);
}

void CSystemTipTemplateDlg::LayoutControls()
{
    CRect c;
    GetClientRect(&c);
    if (::IsWindow(m_stcMessage.GetSafeHwnd())) {
        CRect r;
        m_stcMessage.GetWindowRect(&r);
        ScreenToClient(&r);
        // Several lines of text would otherwise run under the icon drawn beside them.
        const int left = std::max<int>(r.left, m_rcIcon.right + 8), top = r.top;
        m_stcMessage.MoveWindow(left, top, c.right - left - 20, c.bottom - top - 40);
    }
    if (::IsWindow(m_stcSeparator.GetSafeHwnd())) {
        CRect r;
        m_stcSeparator.GetWindowRect(&r);
        m_stcSeparator.MoveWindow((c.Width() - r.Width()) / 2, c.bottom - 35, r.Width(), r.Height());
    }
    auto place = [](CButtonEx& b, int x, int y, bool show) {
        if (!::IsWindow(b.GetSafeHwnd()))
            return;
        b.MoveWindow(x, y, 70, 22);
        b.ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    const int y = c.bottom - 30;
    if (m_uType & 0x1) {
        place(m_btnYes, 0, y, false);
        place(m_btnNo, 0, y, false);
        place(m_btnOK, c.right - 156, y, true);
        place(m_btnCancel, c.right - 81, y, true);
    } else if (m_uType & 0x4) {
        place(m_btnOK, 0, y, false);
        place(m_btnCancel, 0, y, false);
        place(m_btnYes, c.right - 156, y, true);
        place(m_btnNo, c.right - 81, y, true);
    } else {
        place(m_btnCancel, 0, y, false);
        place(m_btnYes, 0, y, false);
        place(m_btnNo, 0, y, false);
        place(m_btnOK, c.right - 80, y, true);
    }
}

void CSystemTipTemplateDlg::OnYes()
{
    EndDialog(IDYES);
}

void CSystemTipTemplateDlg::OnNo()
{
    EndDialog(IDNO);
}

LRESULT CSystemTipTemplateDlg::OnShown(WPARAM, LPARAM)
{
    SystemTipShownHook hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_shownHook;
    }
    if (hook)
        hook(*this);
    return 0;
}
