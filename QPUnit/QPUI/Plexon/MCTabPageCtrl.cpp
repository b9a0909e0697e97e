#include "MCTabPageCtrl.h"

namespace mcpage {

int ComparePersonal(const tagTreeItemPMData&, const tagTreeItemPMData&)
{
    return 0;
}

int CompareEnterprise(const tagTreeItemPMData&, const tagTreeItemPMData&)
{
    return 0;
}

} // namespace mcpage

IMPLEMENT_DYNAMIC(CMCTabPageCtrl, CDialog)

BEGIN_MESSAGE_MAP(CMCTabPageCtrl, CDialog)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CMCTabPageCtrl::CMCTabPageCtrl(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
CMCTabPageCtrl::~CMCTabPageCtrl() = default;

BOOL CMCTabPageCtrl::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

BOOL CMCTabPageCtrl::PreTranslateMessage(MSG* msg)
{
    return CDialog::PreTranslateMessage(msg);
}

CVLMultiCallItemCtrl* CMCTabPageCtrl::GetCallItemByWndHandle(HWND hwnd)
{
    for (auto& card : m_MCItem)
        if (hwnd && card.GetSafeHwnd() == hwnd)
            return &card;
    return nullptr;
}

void CMCTabPageCtrl::EnableMemorandumBtn(int) {}
void CMCTabPageCtrl::MakePersonalSort(HTREEITEM) {}
void CMCTabPageCtrl::MakeEnterpriseSort(HTREEITEM) {}

int CALLBACK CMCTabPageCtrl::PersonalSortCompareFunc(LPARAM, LPARAM, LPARAM)
{
    return 0;
}

int CALLBACK CMCTabPageCtrl::EnterpriseSortCompareFunc(LPARAM, LPARAM, LPARAM)
{
    return 0;
}

BOOL CMCTabPageCtrl::LoadHeadList(UINT, int, COLORREF)
{
    return FALSE;
}

void CMCTabPageCtrl::GetListImage(CImageList&, CBitmap&, int) {}
void CMCTabPageCtrl::OnStHideInfoPage() {}
void CMCTabPageCtrl::OnBnClickedBtnTreeHint() {}
void CMCTabPageCtrl::OnSetArrowPosByPage() {}
void CMCTabPageCtrl::Relayout() {}

void CMCTabPageCtrl::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
}

void CMCTabPageCtrl::OnTimer(UINT_PTR id)
{
    CDialog::OnTimer(id);
}

void CMCTabPageCtrl::OnDestroy()
{
    CDialog::OnDestroy();
}

void CMCTabPageCtrl::OnPaint()
{
    CPaintDC dc(this);
}

BOOL CMCTabPageCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CMCTabPageCtrl::SortChildren(HTREEITEM, CPMTree&, PFNTVCOMPARE) {}
