#include "FindLMListBox.h"

#include "CallRequest.h"
#include "ContactTrees.h" // lmtree::CmpPhone
#include "FindListRows.h"
#include "MenuEx.h"
#include "Plain.h"
#include "SCallSessionList.h" // PlexonLoadBitmap
#include "ToolTipEx.h"
#include "com/unknown.h"
#include "kxhelp/paint/Painter.h"
#include "win/module.h"

#include <algorithm>
#include <new>

namespace plexon {

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr UINT kRowTextFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX;
constexpr size_t kMaxMessageItems = ID_FINDLM_SM_LAST - ID_FINDLM_SM_FIRST + 1;
constexpr size_t kMaxCallItems = ID_FINDLM_CALL_LAST - ID_FINDLM_CALL_FIRST + 1;

HMODULE OwnModule()
{
    return vl::ModuleOfAddress(reinterpret_cast<const void*>(&PlexonLoadBitmap));
}

BOOL LoadStrip(CImageList& list, UINT id, int cx, int cy)
{
    list.DeleteImageList();
    CBitmapEx bitmap;
    if (!PlexonLoadBitmap(bitmap, id) || !list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 2))
        return FALSE;
    list.Add(&bitmap, kMask);
    return TRUE;
}

bool IsMobile(const tagPhoneInfoNode& phone)
{
    int mobile = 0;
    return CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile;
}

bool MenuForm(const tagPhoneInfoNode& phone, std::wstring& text)
{
    return CPhoneHelper::ShowPhoneNumber(&phone, text, eToRightButtonMenu) && !text.empty();
}

void Release(IDispatch*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

void MarkMobile(tagDFLMLBItemData& record)
{
    for (const tagPhoneInfoNode& phone : record.Phones)
        if (IsMobile(phone))
            record.bHasMobile = TRUE;
}

} // namespace

tagDFLMLBItemData::~tagDFLMLBItemData()
{
    Release(pContact);
}

void tagDFLMLBItemData::SetContact(IDispatch* contact)
{
    if (contact)
        contact->AddRef();
    Release(pContact);
    pContact = contact;
}

tagFindLMChosen::~tagFindLMChosen()
{
    Release(pContact);
}

std::vector<FindLMMenuEntry> BuildRowMenu(tagDFLMLBItemData& row, int kind, LONG curOrgId)
{
    std::vector<FindLMMenuEntry> menu;
    std::vector<const tagPhoneInfoNode*> seen;
    for (tagPhoneInfoNode& phone : row.Phones) {
        if (kind == 0)
            phone.dwSMMenuId = 0;
        else
            phone.dwMenuItemId = 0;
    }
    size_t offered = 0;
    for (tagPhoneInfoNode& phone : row.Phones) {
        std::wstring number;
        if (kind == 0) {
            if (offered == kMaxMessageItems || !IsMobile(phone) || !MenuForm(phone, number))
                continue;
            phone.dwSMMenuId = ID_FINDLM_SM_FIRST + DWORD(offered++);
            menu.push_back({L"短信 " + number, UINT(phone.dwSMMenuId)});
            continue;
        }
        const bool repeated = std::any_of(seen.begin(), seen.end(), [&](const tagPhoneInfoNode* earlier) {
            return CDisplyFindLMListBox::CmpListPhone(*earlier, phone) != FALSE;
        });
        seen.push_back(&phone);
        if (repeated || offered == kMaxCallItems)
            continue;
        if (kind == 2 && phone.nPhoneType == eSYSTEM_PType_SubPhone && curOrgId == 0)
            continue;
        if (!MenuForm(phone, number))
            continue;
        phone.dwMenuItemId = ID_FINDLM_CALL_FIRST + DWORD(offered++);
        menu.push_back({L"加入会议" + number, UINT(phone.dwMenuItemId)});
    }
    if (kind == 2) {
        if (!row.Phones.empty())
            menu.push_back({});
        menu.push_back({L"查看资料", ID_FINDLM_DETAIL});
    }
    return menu;
}

// ---- CDisplyFindLMListBox ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDisplyFindLMListBox, CListBox)

BEGIN_MESSAGE_MAP(CDisplyFindLMListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnMenuExNotify)
    ON_COMMAND_RANGE(ID_FINDLM_SM_FIRST, ID_FINDLM_SM_LAST, OnSMCommand)
    ON_COMMAND_RANGE(ID_FINDLM_CALL_FIRST, ID_FINDLM_CALL_LAST, OnCallCommand)
    ON_COMMAND(ID_FINDLM_DETAIL, OnDetailCommand)
END_MESSAGE_MAP()

CDisplyFindLMListBox::CDisplyFindLMListBox() : m_pTip(std::make_unique<plexon::Plain<CToolTipCtrolEx>>())
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    LoadStrip(m_heads, 1077, 14, 18);
    LoadStrip(m_callImages, 1079, 15, 16);
    LoadStrip(m_smImages, 1078, 15, 16);
}

CDisplyFindLMListBox::~CDisplyFindLMListBox()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    if (GetSafeHwnd())
        DestroyWindow();
}

int CDisplyFindLMListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    if (!m_pTip->GetSafeHwnd())
        m_pTip->Create();
    SetItemHeight(0, kRowHeight);
    return 0;
}

void CDisplyFindLMListBox::OnDestroy()
{
    m_pMenu.reset();
    ResetContentEx();
    if (m_pTip->GetSafeHwnd())
        m_pTip->DestroyWindow();
    CListBox::OnDestroy();
}

void CDisplyFindLMListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    m_nRowHeight = kRowHeight;
    if (mis)
        mis->itemHeight = kRowHeight;
}

CSize CDisplyFindLMListBox::GetImageSize(const CImageList& list)
{
    int cx = 0, cy = 0;
    if (!list.GetSafeHandle() || ImageList_GetImageCount(list) <= 0 || !ImageList_GetIconSize(list, &cx, &cy))
        return CSize(0, 0);
    return CSize(cx, cy);
}

BOOL CDisplyFindLMListBox::CmpListPhone(const tagPhoneInfoNode& a, const tagPhoneInfoNode& b)
{
    tagPhoneInfo pa, pb;
    pa.strCountryCode = a.strCountryCode;
    pa.strAreaCode = a.strAreaCode;
    pa.strPhoneNumber = a.strPhoneNumber;
    pa.strExtention = a.strExtention;
    pb.strCountryCode = b.strCountryCode;
    pb.strAreaCode = b.strAreaCode;
    pb.strPhoneNumber = b.strPhoneNumber;
    pb.strExtention = b.strExtention;
    return lmtree::CmpPhone(pa, pb) ? TRUE : FALSE;
}

tagDFLMLBItemData* CDisplyFindLMListBox::GetRow(int row) const
{
    return findlist::RowAt<tagDFLMLBItemData>(*this, row);
}

int CDisplyFindLMListBox::AddRecord(int index, tagDFLMLBItemData* record)
{
    const int row = findlist::AddRow(*this, index, record, record ? record->strText : CString());
    if (row >= 0)
        Invalidate(FALSE);
    return row;
}

int CDisplyFindLMListBox::AddItem(long orgId, long groupId, long contactId, int sex, const CString& text,
                                  const CString& secondText, IDispatch* contact, const CPhoneInfoList& phones,
                                  DWORD flags)
{
    auto* record = new (std::nothrow) tagDFLMLBItemData;
    if (!record)
        return GetSafeHwnd() ? AddString(text) : LB_ERR;
    record->dwFlags = flags;
    record->lOrgId = orgId;
    record->lGroupId = groupId;
    record->lContactId = contactId;
    record->nSex = sex >= 0 && sex <= 2 ? sex : 2;
    record->strText = text;
    record->strSecondText = secondText;
    record->SetContact(contact);
    if (!phones.empty()) {
        record->bPhonesPresent = TRUE;
        record->bPhonesLoaded = TRUE;
        record->Phones = phones;
        MarkMobile(*record);
    }
    return AddRecord(-1, record);
}

int CDisplyFindLMListBox::InsertItem(int index, long orgId, long groupId, long contactId, int sex,
                                     const CString& text, const CPhoneInfoList& phones, DWORD flags)
{
    auto* record = new (std::nothrow) tagDFLMLBItemData;
    if (!record)
        return GetSafeHwnd() ? InsertString(index, text) : LB_ERR;
    record->dwFlags = flags;
    record->lOrgId = orgId;
    record->lGroupId = groupId;
    record->lContactId = contactId;
    record->nSex = sex >= 0 && sex <= 2 ? sex : 2;
    record->strText = text;
    if (!phones.empty()) {
        // The row still asks for its phones when it is highlighted.
        record->bPhonesPresent = TRUE;
        record->Phones = phones;
        MarkMobile(*record);
    }
    return AddRecord(index, record);
}

int CDisplyFindLMListBox::AddItem(tagDFLMLBItemData* record)
{
    return record ? AddRecord(-1, record) : LB_ERR;
}

int CDisplyFindLMListBox::InsertItem(int index, tagDFLMLBItemData* record)
{
    return record ? AddRecord(index, record) : LB_ERR;
}

void CDisplyFindLMListBox::ResetContentEx()
{
    findlist::FreeRows<tagDFLMLBItemData>(*this);
    m_nButtonRow = m_nMenuRow = -1;
}

void CDisplyFindLMListBox::DelItem(long orgId, long groupId, long contactId)
{
    const int row = findlist::DeleteRowWhere<tagDFLMLBItemData>(*this, [&](const tagDFLMLBItemData& record) {
        return record.lOrgId == orgId && record.lGroupId == groupId && record.lContactId == contactId;
    });
    if (row >= 0)
        m_nButtonRow = m_nMenuRow = -1;
}

void CDisplyFindLMListBox::SetItemPhoneList(int row, const CPhoneInfoList& phones)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return;
    record->bPhonesLoaded = TRUE;
    if (phones.empty())
        return;
    record->bPhonesPresent = TRUE;
    record->Phones.insert(record->Phones.end(), phones.begin(), phones.end());
    MarkMobile(*record);
    RepaintRow(row);
}

void CDisplyFindLMListBox::ClearButtons(tagDFLMLBItemData* record)
{
    if (!record)
        return;
    record->nSMState = record->nCallState = 0;
    record->rcSMButton.SetRectEmpty();
    record->rcCallButton.SetRectEmpty();
}

void CDisplyFindLMListBox::RepaintRow(int row)
{
    CRect r;
    if (GetSafeHwnd() && row >= 0 && GetItemRect(row, &r) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

void CDisplyFindLMListBox::MoveHighlight(int row)
{
    const int old = GetCurSel();
    if (tagDFLMLBItemData* before = GetRow(old)) {
        before->dwFlags &= ~kRowHighlight;
        RepaintRow(old);
    }
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return;
    record->dwFlags |= kRowHighlight;
    SetCurSel(row);
    RepaintRow(row);
    if (!record->bPhonesLoaded)
        AskPhones(row);
}

void CDisplyFindLMListBox::NextItem()
{
    const int count = GetCount();
    const int cur = GetCurSel();
    const int next = cur < 0 ? 0 : cur + 1;
    if (count > 0 && next < count)
        MoveHighlight(next);
}

void CDisplyFindLMListBox::PreItem()
{
    const int count = GetCount();
    const int cur = GetCurSel();
    const int prev = cur < 0 ? count - 1 : cur - 1;
    if (count > 0 && prev >= 0)
        MoveHighlight(prev);
}

tagDFLMLBItemData* CDisplyFindLMListBox::GetItemDataWhereEnterKey() const
{
    return GetSafeHwnd() ? GetRow(GetCurSel()) : nullptr;
}

int CDisplyFindLMListBox::IsMenuPopup() const
{
    return m_hMenuWnd && ::IsWindow(m_hMenuWnd) ? 1 : 0;
}

void CDisplyFindLMListBox::EnterKeySendMsg(const tagPhoneInfoNode* phone)
{
    const int row = GetCurSel();
    if (!GetRow(row))
        return;
    m_bEnter = TRUE;
    PostChosen(row);
    PostCall(row, phone);
}

void CDisplyFindLMListBox::AskPhones(int row)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !::IsWindow(m_hNotify) || GetCount() == 0)
        return;
    m_wanted = tagFindLMPhonesWanted{record->lOrgId, record->lGroupId, record->lContactId, record->nContactType,
                                     record->pContact};
    ::SendMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((row << 16) | eFindLMPhones),
                   reinterpret_cast<LPARAM>(&m_wanted));
}

void CDisplyFindLMListBox::PostChosen(int row)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !::IsWindow(m_hNotify))
        return;
    auto* chosen = new (std::nothrow) tagFindLMChosen;
    if (chosen) {
        chosen->lOrgId = record->lOrgId;
        chosen->lContactId = record->lContactId;
        chosen->strText = record->strSecondText;
        chosen->strSecondText = record->strText;
        chosen->pContact = record->pContact;
        if (chosen->pContact)
            chosen->pContact->AddRef();
    }
    if (!::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((row << 16) | eFindLMChosen),
                        reinterpret_cast<LPARAM>(chosen)))
        delete chosen;
}

void CDisplyFindLMListBox::PostCall(int row, const tagPhoneInfoNode* phone)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !::IsWindow(m_hNotify))
        return;
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    ClearCallRequest(*request);
    request->nRequestType = kCallRequestSingle;
    request->nMemberCount = 1;
    const std::wstring name(record->strText.GetString());
    tagCallContact contact;
    contact.nOrgId = record->lOrgId;
    contact.nDepartmentId = record->lGroupId;
    contact.nContactId = record->lContactId;
    contact.nContactType = record->nContactType;
    contact.nSex = record->nSex;
    contact.name = name;
    const tagPhoneInfoNode none;
    FillCallMember(request->Members[0], contact, phone ? *phone : none, phone ? phone->nPhoneType : 0);
    if (!::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((row << 16) | eFindLMCall),
                        reinterpret_cast<LPARAM>(request)))
        delete request;
}

void CDisplyFindLMListBox::PostMessageRequest(int row, const tagPhoneInfoNode& phone)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !::IsWindow(m_hNotify))
        return;
    auto* request = new (std::nothrow) tagFindLMMessageRequest;
    if (!request)
        return;
    request->lOrgId = record->lOrgId;
    request->lContactId = record->lContactId;
    request->nContactType = record->nContactType;
    request->Phone = phone;
    if (!::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((row << 16) | eFindLMMessage),
                        reinterpret_cast<LPARAM>(request)))
        delete request;
}

void CDisplyFindLMListBox::OnSMessageButtonClicked(int row, bool fromEnter)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !record->bHasMobile || !record->bPhonesPresent)
        return;
    const tagPhoneInfoNode* first = nullptr;
    int mobiles = 0;
    for (const tagPhoneInfoNode& phone : record->Phones)
        if (IsMobile(phone)) {
            first = first ? first : &phone;
            ++mobiles;
        }
    if (!first)
        return;
    if (mobiles >= 2 && !fromEnter && !m_bEnter) {
        CPoint at;
        ::GetCursorPos(&at);
        OpenMenu(row, 0, at);
        return;
    }
    m_bEnter = FALSE;
    PostMessageRequest(row, *first);
}

void CDisplyFindLMListBox::OnMakePhoneButtonClicked(int row)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record || !m_hNotify || !record->bPhonesPresent || record->Phones.empty())
        return;
    const tagPhoneInfoNode& first = record->Phones.front();
    if ((m_lCurOrgId > 0 && first.nPhoneType == eSYSTEM_PType_SubPhone) || record->Phones.size() == 1) {
        PostCall(row, &first);
        return;
    }
    CPoint at;
    ::GetCursorPos(&at);
    OpenMenu(row, 1, at);
}

void CDisplyFindLMListBox::OpenMenu(int row, int kind, CPoint screen)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return;
    m_pMenu.reset();
    m_hMenuWnd = nullptr;
    m_menuEntries = BuildRowMenu(*record, kind, m_lCurOrgId);
    if (m_menuEntries.empty())
        return;
    m_pMenu = std::make_unique<plexon::Plain<CMenuEx>>();
    for (const auto& entry : m_menuEntries) {
        if (entry.id == 0)
            m_pMenu->AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        else
            m_pMenu->AppendMenuItem(entry.text.c_str(), entry.id, eMenuItemType_Item, 0, 0, 0, L"", -1);
    }
    if (!m_pMenu->CreateMeun(GetSafeHwnd(), GetSafeHwnd()))
        return;
    m_pMenu->MoveToFitPosition1(screen);
    if (kind != 2)
        m_hMenuWnd = m_pMenu->GetSafeHwnd();
}

LRESULT CDisplyFindLMListBox::OnMenuExNotify(WPARAM, LPARAM)
{
    if (CWnd* parent = GetParent())
        parent->SetFocus();
    return 0;
}

void CDisplyFindLMListBox::OnSMCommand(UINT id)
{
    const int row = GetRow(m_nButtonRow) ? m_nButtonRow : m_nMenuRow;
    if (tagDFLMLBItemData* record = GetRow(row))
        if (const auto* phone = findlist::PhoneOfMenuItem(record->Phones, &tagPhoneInfoNode::dwSMMenuId, id))
            PostMessageRequest(row, *phone);
}

void CDisplyFindLMListBox::OnCallCommand(UINT id)
{
    const int row = GetRow(m_nButtonRow) ? m_nButtonRow : m_nMenuRow;
    if (tagDFLMLBItemData* record = GetRow(row))
        if (const auto* phone = findlist::PhoneOfMenuItem(record->Phones, &tagPhoneInfoNode::dwMenuItemId, id))
            PostCall(row, phone);
}

void CDisplyFindLMListBox::OnDetailCommand()
{
    tagDFLMLBItemData* record = GetRow(m_nMenuRow);
    if (!record || !m_hNotify || !::IsWindow(m_hNotify))
        return;
    m_detail = tagFindLMDetail{0, record->lOrgId, record->lGroupId, record->lContactId, record->pContact};
    ::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((m_nMenuRow << 16) | eFindLMDetail),
                   reinterpret_cast<LPARAM>(&m_detail));
}

int CDisplyFindLMListBox::HitRow(CPoint point)
{
    return findlist::HitRow(*this, point);
}

void CDisplyFindLMListBox::OnPaint()
{
    CPaintDC dc(this);
    findlist::PaintRows(*this, dc, m_crBkgnd, m_font,
                        [this](CDC* mem, int row, const CRect& client) { return DrawRow(mem, row, client); });
    // Only a change of state touches the bar: showing it resizes the client area.
    CRect client;
    GetClientRect(&client);
    const bool bar = GetCount() * kRowHeight > client.Height();
    if (bar != ((GetStyle() & WS_VSCROLL) != 0))
        ::ShowScrollBar(GetSafeHwnd(), SB_VERT, bar);
}

int CDisplyFindLMListBox::DrawRow(CDC* dc, int row, const CRect& client)
{
    CRect r;
    if (GetItemRect(row, &r) == LB_ERR)
        return 0;
    const bool current = GetCurSel() == row;
    if (current) {
        CPen pen(PS_SOLID, 1, 0xFEDF9A);
        CBrush white(RGB(255, 255, 255));
        CPen* op = dc->SelectObject(&pen);
        CBrush* ob = dc->SelectObject(&white);
        dc->RoundRect(&r, CPoint(2, 2));
        dc->SelectObject(op);
        dc->SelectObject(ob);
        CRect inside(r);
        inside.DeflateRect(1, 1);
        if (inside.Width() > 0 && inside.Height() > 0)
            CPainter::PaintGradiantRect(dc, inside, 0xFEF7E9, 0xFBE9C5, 0, 1);
    } else {
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return r.Height();
    const CSize head = GetImageSize(m_heads);
    const int px = r.left + head.cx, py = r.top + (r.Height() - head.cy) / 2;
    record->rcPicture.SetRect(px, py, px + head.cx, py + head.cy);
    if (m_heads.GetSafeHandle())
        ImageList_Draw(m_heads, std::clamp(record->nSex, 0, 2), dc->GetSafeHdc(), px, py, ILD_TRANSPARENT);
    findlist::DrawRowText(*this, dc, m_font, record->strText, record->rcPicture.right + 5, r, client, kRowTextFormat);
    if (current && m_bPictures) {
        using namespace findlist;
        const CSize button(kRowButtonSize, kRowButtonSize);
        if (record->bHasMobile) {
            record->rcSMButton = CRect(CPoint(r.right - kMessageButtonFromRight, r.top + kRowButtonTop), button);
            ImageList_Draw(m_smImages, 0, dc->GetSafeHdc(), record->rcSMButton.left, record->rcSMButton.top,
                           ILD_TRANSPARENT);
        }
        if (record->bPhonesPresent) {
            record->rcCallButton = CRect(CPoint(r.right - kCallButtonFromRight, r.top + kRowButtonTop), button);
            ImageList_Draw(m_callImages, 0, dc->GetSafeHdc(), record->rcCallButton.left, record->rcCallButton.top,
                           ILD_TRANSPARENT);
        }
    }
    return r.Height();
}

void CDisplyFindLMListBox::OnNcPaint()
{
    Default();
    const DWORD style = GetStyle(), exStyle = GetExStyle();
    const bool edge = (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) != 0;
    if (!(style & WS_BORDER) && !edge)
        return;
    CWindowDC dc(this);
    CRect r;
    GetWindowRect(&r);
    r.OffsetRect(-r.left, -r.top);
    CBrush frame(COLORREF(0x0000FF));
    dc.FrameRect(&r, &frame);
    if (edge) {
        CBrush inner(::GetSysColor(COLOR_WINDOW));
        r.DeflateRect(1, 1);
        dc.FrameRect(&r, &inner);
    }
}

void CDisplyFindLMListBox::OnMouseMove(UINT flags, CPoint point)
{
    if (CMenuBase::s_m_bPlainMenuEnable)
        return;
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(m_pTrack);
    }
    const int row = HitRow(point);
    const int cur = GetCurSel();
    if (row < 0) {
        if (tagDFLMLBItemData* record = GetRow(cur)) {
            record->dwFlags &= ~kRowHover;
            ClearButtons(record);
            RepaintRow(cur);
        }
        m_bHand = FALSE;
        m_pTip->ShowWindow(SW_HIDE);
        CListBox::OnMouseMove(flags, point);
        return;
    }
    tagDFLMLBItemData* record = GetRow(row);
    if (!record) {
        CListBox::OnMouseMove(flags, point);
        return;
    }
    if (row != cur) {
        if (tagDFLMLBItemData* before = GetRow(cur)) {
            before->dwFlags &= ~kRowHighlight;
            ClearButtons(before);
            RepaintRow(cur);
        }
        record->dwFlags |= (record->dwFlags & kRowHover) ? kRowHighlight : kRowHover;
        SetCurSel(row);
        RepaintRow(row);
        UpdateWindow(); // the buttons' places come from the painting of the current row
    }
    const bool overSM = record->bHasMobile && record->rcSMButton.PtInRect(point);
    const bool overCall = record->bPhonesPresent && record->rcCallButton.PtInRect(point);
    record->nSMState = overSM ? 1 : 0;
    record->nCallState = overCall ? 1 : 0;
    m_bHand = overSM || overCall;
    if (m_bHand) {
        const CRect& b = overSM ? record->rcSMButton : record->rcCallButton;
        CPoint corner(b.right, b.bottom);
        ClientToScreen(&corner);
        if (!m_pTip->IsWindowVisible())
            m_pTip->ShowTipText(overSM ? L"发送短信" : L"加入会议", corner.x, corner.y);
    } else {
        m_pTip->ShowWindow(SW_HIDE);
        if (m_hNotify && ::IsWindow(m_hNotify) && GetCount() > 0) {
            CPoint topLeft;
            CRect r;
            GetItemRect(row, &r);
            topLeft = r.TopLeft();
            ClientToScreen(&topLeft);
            m_hover = tagFindLMHover{record->lOrgId, record->lGroupId, record->lContactId, 3, topLeft.x, topLeft.y};
            ::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, WPARAM((1 << 16) | eFindLMHover),
                           reinterpret_cast<LPARAM>(&m_hover));
        }
    }
    if (!record->bPhonesLoaded)
        AskPhones(row);
    CListBox::OnMouseMove(flags, point);
}

void CDisplyFindLMListBox::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    m_bHand = FALSE;
    m_pTip->ShowWindow(SW_HIDE);
    if (!CMenuBase::s_m_bPlainMenuEnable)
        if (CWnd* parent = GetParent())
            parent->SetFocus();
}

BOOL CDisplyFindLMListBox::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_bHand) {
        HMODULE own = OwnModule();
        if (HCURSOR hand = own ? ::LoadCursorW(own, MAKEINTRESOURCEW(1037)) : nullptr) {
            ::SetCursor(hand);
            return TRUE;
        }
    }
    return CListBox::OnSetCursor(wnd, hitTest, message);
}

void CDisplyFindLMListBox::OnLButtonDown(UINT flags, CPoint point)
{
    CMenuBase::s_m_bPlainMenuEnable = 0;
    const int row = HitRow(point);
    bool smPressed = false, callPressed = false;
    if (tagDFLMLBItemData* record = GetRow(row)) {
        smPressed = record->bHasMobile && record->rcSMButton.PtInRect(point);
        callPressed = record->bPhonesPresent && record->rcCallButton.PtInRect(point);
        if (smPressed)
            record->nSMState = 2;
        if (callPressed)
            record->nCallState = 2;
        m_nButtonRow = row;
        if (!smPressed && !callPressed)
            PostChosen(row);
    } else if (row < 0) {
        if (tagDFLMLBItemData* current = GetRow(GetCurSel())) {
            current->dwFlags = kRowAdded;
            ClearButtons(current);
        }
    }
    CListBox::OnLButtonDown(flags, point);
    m_pTip->ShowWindow(SW_HIDE);
    if (callPressed)
        OnMakePhoneButtonClicked(row);
    else if (smPressed)
        OnSMessageButtonClicked(row, false);
}

int CDisplyFindLMListBox::ChooseAt(int row)
{
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return -1;
    record->nSMState = record->bHasMobile ? 2 : 0;
    if (record->nSMState == 0)
        PostChosen(row);
    return record->nSMState;
}

void CDisplyFindLMListBox::OnLButtonDblClk(UINT, CPoint point)
{
    const int row = HitRow(point);
    if (row < 0) {
        if (tagDFLMLBItemData* current = GetRow(GetCurSel())) {
            current->dwFlags = kRowAdded;
            ClearButtons(current);
        }
        return;
    }
    if (ChooseAt(row) < 0)
        return;
    PostCall(row, nullptr);
}

BOOL CDisplyFindLMListBox::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        CPoint at;
        ::GetCursorPos(&at);
        ScreenToClient(&at);
        const int row = HitRow(at);
        if (ChooseAt(row) == 2)
            OnSMessageButtonClicked(row, true);
        return TRUE;
    }
    return CListBox::PreTranslateMessage(msg);
}

void CDisplyFindLMListBox::OnRButtonDown(UINT, CPoint point)
{
    if (m_bMenuOff)
        return;
    const int row = HitRow(point);
    tagDFLMLBItemData* record = GetRow(row);
    if (!record)
        return;
    if (record->rcSMButton.PtInRect(point) || record->rcCallButton.PtInRect(point))
        return;
    const int cur = GetCurSel();
    if (cur != row)
        if (tagDFLMLBItemData* before = GetRow(cur)) {
            before->dwFlags &= ~(kRowHover | kRowHighlight);
            ClearButtons(before);
            RepaintRow(cur);
        }
    record->dwFlags |= kRowHover | kRowHighlight;
    SetCurSel(row);
    RepaintRow(row);
    m_nMenuRow = row;
    m_nButtonRow = -1;
    if (!record->bPhonesLoaded)
        AskPhones(row);
    CPoint at(point);
    ClientToScreen(&at);
    OpenMenu(row, 2, at);
}

// ---- CSpDisplyFindLMListBox -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSpDisplyFindLMListBox, CDisplyFindLMListBox)

BEGIN_MESSAGE_MAP(CSpDisplyFindLMListBox, CDisplyFindLMListBox)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

int CSpDisplyFindLMListBox::AddItem(long orgId, long groupId, long contactId, int sex, const CString& text,
                                    const CString& secondText, IDispatch* contact, const CPhoneInfoList& phones,
                                    DWORD flags)
{
    if (m_lCurOrgId <= 0 || orgId != m_lCurOrgId)
        return -1;
    return CDisplyFindLMListBox::AddItem(orgId, groupId, contactId, sex, text, secondText, contact, phones, flags);
}

void CSpDisplyFindLMListBox::EnterKeySendMsg(const tagPhoneInfoNode*)
{
    const int row = GetCurSel();
    if (!GetRow(row))
        return;
    m_bEnter = TRUE;
    PostChosen(row);
}

void CSpDisplyFindLMListBox::OnRButtonDown(UINT flags, CPoint point)
{
    CListBox::OnRButtonDown(flags, point);
}

} // namespace plexon
