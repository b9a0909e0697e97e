#include "CorporationCardTab.h"

#include "SkinResourceManager.h"

IMPLEMENT_DYNAMIC(CCorporationCardTab, CTabCtrl)

BEGIN_MESSAGE_MAP(CCorporationCardTab, CTabCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCorporationCardTab::~CCorporationCardTab() = default;

BOOL CCorporationCardTab::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CCorporationCardTab::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&client, m_crBkgnd);
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->TopBkImageInUse.GetSafeHandle()) {
        CBitmapEx& band = frame->TopBkImageInUse;
        band.DrawStrtchBkgnd(&mem, CRect(client.left, client.top, client.right, client.top + band.Height()));
    }
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}
