/*
 * Supplies the page table and the behaviour the settings pages inherit. A page reports an edit
 * through MarkChanged, which sets the pending flag and then posts a notice to the owner window, so
 * the owner must be set first or the notice is dropped. Painting and control colouring share one
 * background colour, so labels blend into the page.
 */
#include "SetupPageBase.h"

#include "SetupResource.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace shell {

// Rows must stay in enum order, because SetupPageEntry uses the index as the array position. Sound
// (6) therefore precedes HotKey (7), although their bar items are 4 and 3.
const tagSetupPageEntry g_SetupPageTable[eSetupPage_Count] = {
    {eSetupPage_BaseInfo, 1, 1, L"个人设置", L"基本资料", IDD_SETUP_BASEINFO},
    {eSetupPage_PersonCard, 1, 2, L"个人设置", L"个人名片", IDD_SETUP_PERSONCARD},
    {eSetupPage_CorpCard, 1, 3, L"个人设置", L"企业名片", IDD_SETUP_CORPCARD},
    {eSetupPage_Password, 1, 4, L"个人设置", L"修改密码", IDD_SETUP_PASSWORD},
    {eSetupPage_Base, 2, 1, L"系统设置", L"基本设置", IDD_SETUP_BASE},
    {eSetupPage_Capture, 2, 2, L"系统设置", L"取号设置", IDD_SETUP_CAPTURE},
    {eSetupPage_Sound, 2, 4, L"系统设置", L"声音设置", 267},
    {eSetupPage_HotKey, 2, 3, L"系统设置", L"热键设置", IDD_SETUP_HOTKEY},
    {eSetupPage_AreaCode, 3, 1, L"通讯设置", L"本地区号设置", IDD_SETUP_AREACODE},
    {eSetupPage_Message, 4, 1, L"短信设置", L"接收方式", IDD_SETUP_MESSAGE},
};

const tagSetupPageEntry* SetupPageEntry(int index)
{
    if (index < 0 || index >= eSetupPage_Count)
        return nullptr;
    return &g_SetupPageTable[index];
}

int SetupPageIndexOf(int group, int item)
{
    // This mapping repeats the table's group and item columns, so change both together: (2, 3)
    // gives 7, matching the HotKey row.
    switch (group) {
    case 1:
        return item == 1 ? eSetupPage_BaseInfo
             : item == 2 ? eSetupPage_PersonCard
             : item == 3 ? eSetupPage_CorpCard
                         : eSetupPage_Password;
    case 2:
        return item == 1 ? eSetupPage_Base
             : item == 2 ? eSetupPage_Capture
             : item == 3 ? eSetupPage_HotKey
                         : eSetupPage_Sound;
    case 3: return eSetupPage_AreaCode;
    case 4: return eSetupPage_Message;
    default: return -1;
    }
}

BEGIN_MESSAGE_MAP(CSetupPageBase, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSetupPageBase::CSetupPageBase(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent)
{
    // The brush keeps the colour m_crBkgnd has now; a later change to that field would not reach
    // it.
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

CSetupPageBase::~CSetupPageBase() = default;

void CSetupPageBase::NotifyOwner(WPARAM wParam)
{
    if (m_hOwnerWnd)
        ::PostMessageW(m_hOwnerWnd, WM_SETUPPAGE_CHANGED, wParam, 0);
}

void CSetupPageBase::MarkChanged()
{
    m_bModified = 1;
    // The call is virtual, so a page's own NotifyOwner override also governs this notice.
    NotifyOwner(0);
}

BOOL CSetupPageBase::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CSetupPageBase::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    if (m_bDrawTopImage) {
        auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
        // Without a loaded band image the plain fill remains.
        if (frame && frame->TopBkImageInUse.GetSafeHandle()) {
            CBitmapEx& band = frame->TopBkImageInUse;
            band.DrawStrtchBkgnd(&mem, CRect(client.left, client.top, client.right, client.top + band.Height()));
        }
    }
}

BOOL CSetupPageBase::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    return TRUE;
}

HBRUSH CSetupPageBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    if (type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN || type == CTLCOLOR_DLG) {
        dc->SetBkColor(m_crBkgnd);
        dc->SetBkMode(TRANSPARENT);
        // The page keeps ownership of this brush, which must outlive the control's painting.
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, type);
}

} // namespace shell
