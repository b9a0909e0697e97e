/*
 * Paints the tab control as a plain surface: a fill in m_crBkgnd, then the skin's band stretched
 * across the full width at its own height, or the fill alone when no band is loaded.
 */
#include "CorporationCardTab.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CCorporationCardTab, CTabCtrl)

BEGIN_MESSAGE_MAP(CCorporationCardTab, CTabCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCorporationCardTab::~CCorporationCardTab() = default;

BOOL CCorporationCardTab::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area itself, so erasing first would only add flicker.
    return TRUE;
}

void CCorporationCardTab::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->TopBkImageInUse.GetSafeHandle()) {
        CBitmapEx& band = frame->TopBkImageInUse;
        band.DrawStrtchBkgnd(&mem, CRect(client.left, client.top, client.right, client.top + band.Height()));
    }
}
