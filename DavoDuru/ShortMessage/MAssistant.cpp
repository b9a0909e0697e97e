/*
 * Keeps a popup beside the taskbar that collects incoming events as a list of entries and hands an
 * opened entry to a notify window. AddItem folds a record into the entry that reports the same
 * target, or makes a new entry of the class for its kind; opening an entry writes it back into a
 * fresh record, which is posted. Adding or removing an entry goes on to paging, placement and a
 * count notice. UpdateViewMode picks the detail or list view and shows the window. LayOut decides
 * which entries are on the page and where, and painting, hovering and clicking rely on those
 * rectangles, so it has to run after the list, page or view changes.
 */
#include "MAssistant.h"

#include "BitmapEx.h"
#include "ShellHooks.h"
#include "InstantMsgController.h"
#include "WindowRegistries.h"
#include "kxhelp/paint/WindowOPTHelper.h"
#include "mfc/memdc.h"

#include <algorithm>
#include <cstdio>

namespace shell {

namespace {

constexpr COLORREF kTitleTop = RGB(117, 213, 254);
constexpr COLORREF kTitleBottom = RGB(155, 236, 251);
constexpr COLORREF kTextColour = RGB(51, 51, 51);
constexpr COLORREF kFrameColour = RGB(104, 104, 104);
constexpr COLORREF kHoverTop = RGB(233, 247, 254);
constexpr COLORREF kHoverBottom = RGB(197, 233, 251);
// DrawTransparent gets this colour as the one to leave out of the picture strips, so the row
// background shows through there.
constexpr COLORREF kKey = RGB(255, 0, 255);
// Shared by the painted title band, its repaint rectangle and the centring in the detail layout;
// they have to agree.
constexpr int kTitleHeight = 26;
constexpr const wchar_t* kFirstText =
    L"当有新短信、短信回复、短信报告的到达客户端时，闪烁托盘中的Velmor图标...";

// The records carry 63 (or 31) characters at most.
std::wstring Cut(const std::wstring& text, size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

// The second text is passed even when the format has a single %ls, since swprintf ignores surplus
// arguments. A message title needs at most 63 + 31 characters and two brackets, 96 in all, well
// inside the buffer.
std::wstring Printed(const wchar_t* format, const std::wstring& a, const std::wstring& b = L"")
{
    wchar_t buffer[256];
    std::swprintf(buffer, 256, format, a.c_str(), b.c_str());
    return buffer;
}

// A stored time back in the one form the assistant shows; empty when unset or unreadable.
std::wstring TimeText(const std::wstring& stored)
{
    return CRecordDate::Parse(stored).Format();
}

// One value shared by all assistant windows. While it is empty, PlaceAndShow works with the
// system's own screen and work area; once set, the callback gets both rectangles before the popup
// is placed.
CMAssistant::ScreenGeometry& Geometry()
{
    static CMAssistant::ScreenGeometry geometry;
    return geometry;
}

// Draws one-pixel rows, the first exactly in the top colour and the last exactly in the bottom
// one. The 25 rows of the title band step t by 1/24, so row 12 has t = 0.5 and its red is 117 + 19
// = 136.
void VerticalGradient(CDC& dc, const CRect& r, COLORREF top, COLORREF bottom)
{
    const int h = r.Height();
    for (int y = 0; y < h; ++y) {
        // A single row would divide by zero, so it just takes the top colour.
        const double t = h > 1 ? double(y) / (h - 1) : 0.0;
        auto mix = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
        dc.FillSolidRect(r.left, r.top + y, r.Width(), 1,
            RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                mix(GetBValue(top), GetBValue(bottom))));
    }
}

// The link draws its own copy of the text; the window text is what readers of the window get.
void SetLinkText(CHyperLink& link, const std::wstring& text)
{
    link.SetWindowText(text.c_str());
    link.SetWindowTextEx(text.c_str());
}

} // namespace

// ---- entries --------------------------------------------------------------------------------

UINT CMASMessageData::GetImage() const { return IDB_MA_SMESSAGE; }

// Serves both the first load and the later refresh. The message texts are taken for two subkinds
// only; a refresh comes with the same subkind, because IsSameTarget compares it, so texts of
// different subkinds never mix in one entry.
void CMASMessageData::Copy(const tagMAItemInfo& info)
{
    m_info.nSubKind = info.nSubKind;
    if (info.nSubKind == eMASMessage_Received || info.nSubKind == eMASMessage_SendFailed) {
        m_info.strContent = Cut(info.strContent, 63);
        m_info.strMessageId = Cut(info.strMessageId, 63);
        m_info.strPhoneNumber = Cut(info.strPhoneNumber, 31);
        m_info.strDateTime = Cut(info.strDateTime, 31);
    }
    m_info.lBillOrgId = info.lBillOrgId;
    m_info.lOrgId = info.lOrgId;
    m_info.lLMServerId = info.lLMServerId;
    m_info.nMessageType = info.nMessageType;
    m_info.strName = Cut(info.strName, 63);
    m_info.nStatus = info.nStatus;
}

// The picture frame follows the status: 0 gives frame 1, 1 gives frame 2, anything else frame 0.
// Subkinds above eMASMessage_SendFailed stay at frame 0 whatever their status.
void CMASMessageData::LoadFromInfo(const tagMAItemInfo& info)
{
    Copy(info);
    m_nFrame = 0;
    if (info.nSubKind <= eMASMessage_SendFailed)
        m_nFrame = info.nStatus == 0 ? 1 : info.nStatus == 1 ? 2 : 0;
}

// Leaves m_nFrame alone, so the row keeps the picture chosen when the entry was made.
void CMASMessageData::RefreshFromInfo(const tagMAItemInfo& info) { Copy(info); }

void CMASMessageData::SaveToInfo(tagMAItemInfo& info) const
{
    info.nSubKind = m_info.nSubKind;
    // The same condition as in Copy; for other subkinds the record's text fields stay as the
    // caller made them. A field added to one side needs its counterpart on the other.
    if (m_info.nSubKind == eMASMessage_Received || m_info.nSubKind == eMASMessage_SendFailed) {
        info.strContent = m_info.strContent;
        info.strMessageId = m_info.strMessageId;
        info.strPhoneNumber = m_info.strPhoneNumber;
        info.strDateTime = m_info.strDateTime;
    }
    info.lBillOrgId = m_info.lBillOrgId;
    info.lOrgId = m_info.lOrgId;
    info.lLMServerId = m_info.lLMServerId;
    info.nMessageType = m_info.nMessageType;
    // The name and status travel too: the main window's tray notice and the opened
    // conversation read them.
    info.strName = m_info.strName;
    info.nStatus = m_info.nStatus;
}

// Name, text and status are not compared, so another message from the same sender raises the count
// of the existing entry instead of adding a row.
bool CMASMessageData::IsSameTarget(const tagMAItemInfo& info) const
{
    // The incoming number is cut like the stored one. Without that a 35-character number would
    // never equal its own 31-character copy, and each report would open a new entry.
    return info.nItemKind == m_nKind && info.nSubKind == m_info.nSubKind && info.lOrgId == m_info.lOrgId &&
        info.lLMServerId == m_info.lLMServerId && info.nMessageType == m_info.nMessageType &&
        Cut(info.strPhoneNumber, 31) == m_info.strPhoneNumber;
}

// Falls back step by step: name with number, name alone, number alone, then the plain word for a
// short message, so a row is never without a title.
std::wstring CMASMessageData::GetTitle() const
{
    const std::wstring& name = m_info.strName;
    const std::wstring& number = m_info.strPhoneNumber;
    if (!name.empty() && !number.empty())
        return Printed(L"%ls(%ls)", name, number);
    if (!name.empty())
        return name;
    if (!number.empty())
        return number;
    return L"短信";
}

// Without a message content of its own, the entry shows the general text that came with the event.
std::wstring CMASMessageData::GetDetailText() const
{
    return m_info.strContent.empty() ? m_strText : m_info.strContent;
}

std::wstring CMASMessageData::GetTimeText() const { return TimeText(m_info.strDateTime); }

// Succeeds whatever the ids hold, so a caller can't take true as proof that a contact is known.
bool CMASMessageData::GetContactIds(LONG& orgId, LONG& contactId) const
{
    orgId = m_info.lOrgId;
    contactId = m_info.lLMServerId;
    return true;
}

UINT CMACallData::GetImage() const { return IDB_MA_CALL; }

void CMACallData::LoadFromInfo(const tagMAItemInfo& info)
{
    m_info.nCallType = info.nCallType;
    if (info.nCallType <= eMACall_MultiParty) {
        m_info.lCallValue1 = info.lCallValue1;
        m_info.lCallValue2 = info.lCallValue2;
        // The clamp keeps the count within the array even if the record claims more; the readers
        // below test only for at least one member before they use Members[0].
        m_info.nMemberCount = std::clamp(info.nMemberCount, 0, int(kCallRequestMaxMembers));
        // Copies the whole fixed array, not just the counted members, so entries beyond
        // nMemberCount carry no meaning.
        std::copy(std::begin(info.Members), std::end(info.Members), std::begin(m_info.Members));
    }
    m_info.strCallTime = Cut(info.strCallTime, 31);
    m_info.lCallValue3 = info.lCallValue3;
    // For incoming to multi-party calls the call type itself is the frame index; other types use
    // frame 0.
    m_nFrame = info.nCallType >= eMACall_Incoming && info.nCallType <= eMACall_MultiParty ? info.nCallType : 0;
    // A call does not count its reports: it is one entry of one event.
    m_nCount = 1;
}

void CMACallData::SaveToInfo(tagMAItemInfo& info) const
{
    info.nCallType = m_info.nCallType;
    // Matches the condition in LoadFromInfo: members and the first two values are handed back only
    // for the types that took them in.
    if (m_info.nCallType <= eMACall_MultiParty) {
        info.lCallValue1 = m_info.lCallValue1;
        info.lCallValue2 = m_info.lCallValue2;
        info.nMemberCount = m_info.nMemberCount;
        std::copy(std::begin(m_info.Members), std::end(m_info.Members), std::begin(info.Members));
    }
}

// The call type is part of the match, so the same lCallValue1 seen first as outgoing and then as
// talking makes two entries. Removing one through RemoveMatchingItems needs the type it was added
// with.
bool CMACallData::IsSameTarget(const tagMAItemInfo& info) const
{
    return info.nItemKind == m_nKind && info.nCallType == m_info.nCallType && info.lCallValue1 == m_info.lCallValue1;
}

// Joins area code, number and extension without the country code; GetSourceNumber puts that in
// front itself.
std::wstring CMACallData::FirstNumber() const
{
    if (m_info.nMemberCount < 1)
        return L"";
    const tagCallMember& m = m_info.Members[0];
    return std::wstring(m.TAreaCode) + m.TPhoneNumber + m.TExtention;
}

// A title delivered with the event wins. Otherwise the wording is built from the call type and the
// first member.
std::wstring CMACallData::GetTitle() const
{
    if (!m_strTitle.empty())
        return m_strTitle;
    std::wstring name, number;
    bool named = false;
    if (m_info.nMemberCount >= 1) {
        name = m_info.Members[0].TName;
        number = FirstNumber();
        // A member's name counts as known only for these two contact types; for others the
        // outgoing and incoming titles use the number alone.
        named = m_info.Members[0].nContactType == eContactType_Register ||
                m_info.Members[0].nContactType == eContactType_Normal;
    }
    switch (m_info.nCallType) {
    case eMACall_Outgoing:
        if (named && !name.empty() && !number.empty())
            return Printed(L"呼叫 %ls(%ls) ...", name, number);
        if (named && !name.empty())
            return Printed(L"呼叫 %ls ...", name);
        if (!number.empty())
            return Printed(L"呼叫 %ls ...", number);
        return L"呼叫...";
    case eMACall_Incoming:
        if (named && !name.empty() && !number.empty())
            return Printed(L"%ls(%ls) 来电...", name, number);
        if (named && !name.empty())
            return Printed(L"%ls 来电...", name);
        if (!number.empty())
            return Printed(L"%ls 来电...", number);
        return L"来电...";
    case eMACall_Talking:
        if (named && !name.empty() && !number.empty())
            return Printed(L"与 %ls(%ls) 通话中...", name, number);
        if (!name.empty())
            return Printed(L"与 %ls 通话中...", name);
        if (!number.empty())
            return Printed(L"与 %ls 通话中...", number);
        return L"通话中...";
    case eMACall_MultiParty: return L"我发起的多方通话...";
    // m_strTitle is empty by the time the switch is reached, so an unknown call type gives an
    // empty title.
    default: return m_strTitle;
    }
}

// The member check comes first, so even a multi-party call without members is shown as unnamed.
std::wstring CMACallData::GetSourceName() const
{
    if (m_info.nMemberCount < 1)
        return L"未命名";
    if (m_info.nCallType == eMACall_MultiParty)
        return L"多方通话";
    const std::wstring name = m_info.Members[0].TName;
    return name.empty() ? L"未命名" : name;
}

// Empty means there is no single other party to give a number for; the unknown-number text means
// there is one, but without any digits.
std::wstring CMACallData::GetSourceNumber() const
{
    if (m_info.nMemberCount < 1 || m_info.nCallType == eMACall_MultiParty)
        return L"";
    const std::wstring number = std::wstring(m_info.Members[0].TCountryCode) + FirstNumber();
    return number.empty() ? L"未知号码" : number;
}

std::wstring CMACallData::GetTimeText() const { return TimeText(m_info.strCallTime); }

bool CMACallData::GetContactIds(LONG& orgId, LONG& contactId) const
{
    // Without a member there is no contact, and ShowContactOfFirst then posts nothing.
    if (m_info.nMemberCount < 1)
        return false;
    orgId = m_info.Members[0].nOrgId;
    contactId = m_info.Members[0].nContactId;
    return true;
}

// System notices share the picture strip of the short messages.
UINT CMASystemData::GetImage() const { return IDB_MA_SMESSAGE; }

UINT CMAGroupReportData::GetImage() const { return IDB_MA_GROUPREPORT; }

// Reports A and B and the time are taken for subkinds 1 and 2 only, the rest for all; SaveToInfo
// keeps the same split.
void CMAGroupReportData::Copy(const tagMAItemInfo& info)
{
    m_info.nSubKind = info.nSubKind;
    if (info.nSubKind == 1 || info.nSubKind == 2) {
        m_info.strReportA = Cut(info.strReportA, 63);
        m_info.strReportB = Cut(info.strReportB, 63);
        m_info.strReportTime = Cut(info.strReportTime, 31);
    }
    m_info.lReportValue = info.lReportValue;
    m_info.strReportC = Cut(info.strReportC, 63);
    m_info.strReportD = Cut(info.strReportD, 63);
}

void CMAGroupReportData::LoadFromInfo(const tagMAItemInfo& info)
{
    Copy(info);
    m_nFrame = 0;
}

void CMAGroupReportData::RefreshFromInfo(const tagMAItemInfo& info) { Copy(info); }

void CMAGroupReportData::SaveToInfo(tagMAItemInfo& info) const
{
    info.nSubKind = m_info.nSubKind;
    if (m_info.nSubKind == 1 || m_info.nSubKind == 2) {
        info.strReportA = m_info.strReportA;
        info.strReportB = m_info.strReportB;
        info.strReportTime = m_info.strReportTime;
    }
    info.lReportValue = m_info.lReportValue;
    info.strReportC = m_info.strReportC;
    info.strReportD = m_info.strReportD;
}

// Only kind and subkind are compared, so all group reports of one subkind gather in a single entry
// that shows the latest one.
bool CMAGroupReportData::IsSameTarget(const tagMAItemInfo& info) const
{
    return info.nItemKind == m_nKind && info.nSubKind == m_info.nSubKind;
}

std::wstring CMAGroupReportData::GetDetailText() const
{
    return m_info.strReportA.empty() ? m_strText : m_info.strReportA;
}

std::wstring CMAGroupReportData::GetTimeText() const { return TimeText(m_info.strReportTime); }

// ---- the assistant --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMAssistant, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

CMAssistant::~CMAssistant()
{
    m_items.clear();
    // The icon was loaded without LR_SHARED, so it belongs to this object and has to be destroyed
    // here.
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    // Destroying the window here lets the handlers run while the derived members still exist; in
    // CWnd's own destructor they would already be gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CMAssistant::SetScreenGeometry(ScreenGeometry geometry) { Geometry() = std::move(geometry); }

// May be called again at no cost while the window exists. The window starts hidden at the origin;
// PlaceAndShow gives it its real place and size. The tool-window style keeps it off the taskbar.
BOOL CMAssistant::Create()
{
    if (GetSafeHwnd())
        return TRUE;
    LPCWSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, L"消息助理", WS_POPUP, 0, 0, kDetailWidth, kDetailHeight,
            nullptr, nullptr))
        return FALSE;
    return GetSafeHwnd() != nullptr;
}

int CMAssistant::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // A new window has no place yet. An old rectangle left here could match the next one and make
    // PlaceAndShow skip the move.
    m_rcLast.SetRectEmpty();
    m_bTracking = false;
    // The fonts and the icon belong to the object, not the window, so a second creation finds them
    // already there; creating a font over a held handle would go wrong.
    if (!m_fontTitle.GetSafeHandle())
        m_fontTitle.CreateFont(13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    if (!m_fontBody.GetSafeHandle())
        m_fontBody.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    // An icon already held gives a null module, which skips the load below.
    HINSTANCE module = m_hIcon ? nullptr : AfxFindResourceHandle(MAKEINTRESOURCEW(IDI_MA_TITLE), RT_GROUP_ICON);
    if (module)
        m_hIcon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(IDI_MA_TITLE), IMAGE_ICON, 16, 16, 0));

    // The children start without a size, as LayOut moves them all. Apart from the close button
    // they also start hidden, and LayOut shows those of the current view.
    const CRect none(0, 0, 0, 0);
    m_btnClose.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, IDC_MA_CLOSE);
    m_btnClose.EnableDrawText(FALSE);
    m_btnClose.SetBkgndImage(IDB_MA_CLOSE, 3, 1);
    m_btnClose.EnableToolTipEx(TRUE);
    m_btnClose.SetToolTipText(L"关闭");

    m_picture.Create(L"", WS_CHILD | SS_NOTIFY, none, this, IDC_MA_PICTURE);
    // Its frame is the key colour, which only the unstretched drawing keeps out.
    m_picture.SetStretchDraw(FALSE);
    m_picture.SetBkgndColor(RGB(255, 255, 255));
    m_picture.SetBkgndBitmap(IDB_MA_PICTURE);

    for (CHyperLink* link : {&m_linkTitle, &m_linkText, &m_linkIgnoreAll, &m_linkOpenAll}) {
        const UINT id = link == &m_linkTitle ? IDC_MA_TITLE
            : link == &m_linkText            ? IDC_MA_TEXT
            : link == &m_linkIgnoreAll       ? IDC_MA_IGNOREALL
                                             : IDC_MA_OPENALL;
        // A static control sends click notifications only with SS_NOTIFY; without it OnCommand
        // would never hear of the links. The id passed here is what OnCommand switches on.
        link->Create(L"", WS_CHILD | SS_NOTIFY, none, this, id);
        link->SetColours(RGB(89, 89, 89), RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 0, 255));
        link->EnableBkgndModeTrans(TRUE);
        link->SetBkgndColor(RGB(255, 255, 255));
        link->SetAutoSize(FALSE);
    }
    m_linkTitle.SetNormalFontProperty(14, FALSE);
    m_linkTitle.SetUnderLineFontProperty(14, FALSE);
    m_linkTitle.SetUnderline(1);
    SetLinkText(m_linkText, kFirstText);
    SetLinkText(m_linkIgnoreAll, L"忽略全部");
    SetLinkText(m_linkOpenAll, L"查看全部");

    for (CButtonEx* b : {&m_btnPrev, &m_btnNext}) {
        const bool prev = b == &m_btnPrev;
        b->Create(L"", WS_CHILD | BS_PUSHBUTTON, none, this, prev ? IDC_MA_PREV : IDC_MA_NEXT);
        b->EnableDrawText(FALSE);
        b->EnableDrawStretchBkgnd(FALSE);
        b->EnableTranspanrentBkgnd(TRUE);
        b->SetBkgndImage(prev ? IDB_MA_PREV : IDB_MA_NEXT, 3, 1);
        b->EnableToolTipEx(TRUE);
        b->SetToolTipText(prev ? L"上一页" : L"下一页");
    }
    m_stPage.Create(L"0/0", WS_CHILD | SS_CENTER, none, this, IDC_MA_PAGE);
    m_stPage.SetBkgndColor(RGB(255, 255, 255));
    m_stPage.SetTextColor(kTextColour);
    AddPopupWindow(m_hWnd);
    return 0;
}

// Maps a kind to its entry class. A new kind needs a case here, or AddItem logs and drops its
// events.
std::unique_ptr<CMADataBase> CMAssistant::MakeEntry(int kind)
{
    switch (kind) {
    case eMAItem_SMessage: return std::make_unique<CMASMessageData>();
    case eMAItem_Call: return std::make_unique<CMACallData>();
    case eMAItem_System: return std::make_unique<CMASystemData>();
    case eMAItem_GroupReport: return std::make_unique<CMAGroupReportData>();
    default: return nullptr;
    }
}

bool CMAssistant::Visible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

// The first entry that accepts the record takes it, and the search ends there. That path posts no
// count notice, since the number of entries is unchanged; only the row and the title are
// repainted.
void CMAssistant::AddItem(const tagMAItemInfo& info)
{
    for (auto& entry : m_items) {
        if (!entry->IsSameTarget(info))
            continue;
        if (info.nItemKind == entry->m_nKind) {
            entry->m_strTitle = Cut(info.strTitle, 63);
            entry->m_strText = Cut(info.strText, 63);
            entry->RefreshFromInfo(info);
        }
        entry->IncreaseCount();
        if (Visible() && entry->m_bVisible)
            InvalidateRect(&entry->m_rcList, FALSE);
        if (Visible())
            RepaintTitle();
        return;
    }
    std::unique_ptr<CMADataBase> entry = MakeEntry(info.nItemKind);
    if (!entry) {
        AppLogWriteF(L"消息助理：忽略未知类型 %d 的事件", info.nItemKind);
        return;
    }
    // The kind has to be set before the entry joins the list, because the IsSameTarget checks
    // compare it.
    entry->m_nKind = info.nItemKind;
    entry->m_strTitle = Cut(info.strTitle, 63);
    entry->m_strText = Cut(info.strText, 63);
    entry->LoadFromInfo(info);
    entry->IncreaseCount();
    // The pointer stays good after the move: the list takes over ownership, but the entry itself
    // keeps its address.
    const CMADataBase* added = entry.get();
    m_items.push_back(std::move(entry));
    AfterAdd(added);
}

// Has to follow each change of the list. Pages count from 1, and page 0 occurs only with an empty
// list. The division rounds up: with five rows to a page, 11 entries give (11 + 4) / 5 = 3 pages.
// The clamp moves from 0 to 1 when the first entry arrives and steps back when the last page
// disappears.
void CMAssistant::UpdatePaging()
{
    const int count = int(m_items.size());
    m_nPageCount = (count + kPageSize - 1) / kPageSize;
    if (m_nPageCount == 0)
        m_nPage = 0;
    else
        m_nPage = std::clamp(m_nPage, 1, m_nPageCount);
    if (m_stPage.GetSafeHwnd())
        m_stPage.SetWindowTextEx(PageText().c_str());
    if (m_linkIgnoreAll.GetSafeHwnd())
        m_linkIgnoreAll.EnableWindow(IgnoreAllEnabled());
}

std::wstring CMAssistant::PageText() const
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%d/%d", m_nPage, m_nPageCount);
    return text;
}

// A single call in the list disables the link, so calls can't be dismissed along with the rest. An
// empty list gives true.
bool CMAssistant::IgnoreAllEnabled() const
{
    return std::none_of(m_items.begin(), m_items.end(), [](const auto& e) { return e->m_nKind == eMAItem_Call; });
}

// Does not switch the view: a popup showing the detail of one entry keeps doing so when a second
// arrives, until UpdateViewMode runs again.
void CMAssistant::AfterAdd(const CMADataBase* added)
{
    UpdatePaging();
    if (Visible() && m_nView == eView_List) {
        const int count = int(m_items.size());
        // b is the entry count at which the current page is full. New entries go to the end, so
        // the count is also the new entry's position. With five rows to a page, page 2 has b = 10,
        // and counts 6 to 10 mean the entry landed on the page being shown. Otherwise only the
        // page text and title change.
        const int b = m_nPage == 1 ? kPageSize : kPageSize * m_nPage;
        if (b - 4 <= count && count <= b) {
            PlaceAndShow();
            // Meaningful only after PlaceAndShow, whose layout sets the flag.
            if (added->m_bVisible)
                Invalidate(FALSE);
        }
    }
    if (Visible())
        RepaintTitle();
    PostCountNotice();
}

// Takes the visibility as a flag because the entry has already left the list. The last removal
// hides the popup; otherwise a list view is resized and its rows move up.
void CMAssistant::AfterRemove(bool removedVisible)
{
    UpdatePaging();
    if (Visible() && m_items.empty()) {
        ShowWindow(SW_HIDE);
    } else if (Visible() && m_nView == eView_List) {
        PlaceAndShow();
        if (removedVisible)
            Invalidate(FALSE);
        RepaintTitle();
    }
    PostCountNotice();
}

// Takes over the record. After a successful post it belongs to the receiver; without a window, or
// when the post fails, it is deleted here. Callers must not touch it afterwards. A null record is
// fine, as the count notice uses one.
void CMAssistant::Post(WPARAM wParam, tagMAItemInfo* record)
{
    if (!m_hNotify || !::PostMessage(m_hNotify, kMAssistantNotice, wParam, reinterpret_cast<LPARAM>(record)))
        delete record;
}

// The number of entries sits above the low 16 bits that hold the notice code: three entries add
// 0x30000.
void CMAssistant::PostCountNotice() { Post(WPARAM(eMANotice_Count + (m_items.size() << 16)), nullptr); }

// Invalidates the iterator it is given, so a caller that loops must stop or fetch a new one.
void CMAssistant::OpenEntry(Entries::iterator it)
{
    auto* record = new tagMAItemInfo;
    record->nItemKind = (*it)->m_nKind;
    record->strTitle = (*it)->m_strTitle;
    record->strText = (*it)->m_strText;
    (*it)->SaveToInfo(*record);
    Post(eMANotice_Open, record);
    // The entry is moved out before the erase so that its visibility can still be read for
    // AfterRemove.
    std::unique_ptr<CMADataBase> entry = std::move(*it);
    m_items.erase(it);
    AfterRemove(entry->m_bVisible);
}

// Removes all matches, not just the first, but lays out and posts the count once at the end.
// Nothing is posted when no entry matched.
void CMAssistant::RemoveMatchingItems(const tagMAItemInfo& info)
{
    bool any = false, visible = false;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if ((*it)->IsSameTarget(info)) {
            visible = visible || (*it)->m_bVisible;
            it = m_items.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any)
        AfterRemove(visible);
}

void CMAssistant::OpenFirstItem()
{
    if (!m_items.empty())
        OpenEntry(m_items.begin());
}

void CMAssistant::OpenAll()
{
    // Newest first, each on its own.
    while (!m_items.empty())
        OpenEntry(std::prev(m_items.end()));
}

// Dismisses the entries without posting them as opened; the notify window hears only of a count of
// zero.
void CMAssistant::IgnoreAll()
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    m_items.clear();
    UpdatePaging();
    PostCountNotice();
}

// Unlike IgnoreAll it posts no notice, and it forgets the last rectangle so that the next showing
// places the window afresh.
void CMAssistant::Clear()
{
    m_items.clear();
    m_nPage = 0;
    m_rcLast.SetRectEmpty();
    UpdatePaging();
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CMAssistant::OpenFromText()
{
    // The detail text stays on screen when further entries arrive. A click then does nothing, as
    // the text no longer stands for the whole list.
    if (m_items.size() == 1)
        OpenEntry(m_items.begin());
}

// Asks for the contact's window but leaves the entry in the list.
void CMAssistant::ShowContactOfFirst()
{
    if (m_items.empty() || !m_items.front()->CanShowContact())
        return;
    // Held by a unique_ptr so that the early return frees it; release() hands it to Post, which
    // then owns it.
    auto request = std::make_unique<tagMAItemInfo>();
    request->lOrgId = -1;
    LONG org = 0, contact = 0;
    if (!m_items.front()->GetContactIds(org, contact))
        return;
    request->lOrgId = org;
    request->lLMServerId = contact;
    Post(eMANotice_ShowContact, request.release());
}

// Returns right after opening, since the erase has invalidated the iterator. Rectangles are client
// coordinates set by LayOut.
void CMAssistant::OpenEntryAt(CPoint client)
{
    if (m_nView != eView_List)
        return;
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if ((*it)->m_bVisible && (*it)->m_rcList.PtInRect(client)) {
            OpenEntry(it);
            return;
        }
}

void CMAssistant::PreviousPage()
{
    if (m_nPage <= 1)
        return;
    --m_nPage;
    UpdatePaging();
    // The window keeps its size, as PopupSize depends on the total number of entries and not on
    // the page. The message only leads to LayOut, which reads the client area itself, so the zero
    // sizes do no harm.
    PostMessage(WM_SIZE, 0, 0);
    Invalidate(FALSE);
}

void CMAssistant::NextPage()
{
    // Also covers the empty list, where both numbers are 0.
    if (m_nPage >= m_nPageCount)
        return;
    ++m_nPage;
    UpdatePaging();
    PostMessage(WM_SIZE, 0, 0);
    Invalidate(FALSE);
}

int CMAssistant::GetSMessageCount() const
{
    return int(std::count_if(
        m_items.begin(), m_items.end(), [](const auto& e) { return e->m_nKind == eMAItem_SMessage; }));
}

// Fills the records in the same way as OpenEntry, but as copies; the entries stay in the list.
std::vector<tagMAItemInfo> CMAssistant::Items() const
{
    std::vector<tagMAItemInfo> out;
    for (const auto& e : m_items) {
        tagMAItemInfo info;
        info.nItemKind = e->m_nKind;
        info.strTitle = e->m_strTitle;
        info.strText = e->m_strText;
        e->SaveToInfo(info);
        out.push_back(std::move(info));
    }
    return out;
}

// Null for an index out of range. The list keeps ownership, so the pointer is good only until that
// entry is removed.
const CMADataBase* CMAssistant::Entry(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return std::next(m_items.begin(), index)->get();
}

// Reflects the last layout: empty in the detail view, otherwise the rows of the current page.
std::vector<const CMADataBase*> CMAssistant::VisibleEntries() const
{
    std::vector<const CMADataBase*> out;
    for (const auto& e : m_items)
        if (e->m_bVisible)
            out.push_back(e.get());
    return out;
}

// The detail view is only for a single short message or system notice; a lone call or group report
// still gets the list. With no entries nothing changes and nothing is shown.
void CMAssistant::UpdateViewMode()
{
    if (m_items.empty() || !GetSafeHwnd())
        return;
    const CMADataBase& first = *m_items.front();
    if (m_items.size() == 1 && (first.m_nKind == eMAItem_SMessage || first.m_nKind == eMAItem_System)) {
        m_nView = eView_Detail;
        SetLinkText(m_linkTitle, first.GetSourceName());
        SetLinkText(m_linkText, first.GetDetailText());
    } else {
        m_nView = eView_List;
    }
    UpdatePaging();
    PlaceAndShow();
}

CSize CMAssistant::PopupSize() const
{
    if (m_nView == eView_Detail)
        return CSize(kDetailWidth, kDetailHeight);
    const int rows = std::min(int(m_items.size()), kPageSize);
    // The 56 pixels are what LayOut needs around the rows: they start at 31, which leaves 25 below
    // for the links and page buttons.
    return CSize(kListWidth, rows * kRowHeight + 56);
}

// Puts the popup against the taskbar's inner side, 5 pixels from the screen edge. With a 1920 x
// 1080 screen, a bottom taskbar starting at 1040 and a 200 x 100 popup, the corner is (1715, 940).
// An unknown edge is treated as the bottom.
CRect CMAssistant::PopupRect(CSize screen, int edge, const CRect& t, CSize popup)
{
    const int sw = screen.cx, sh = screen.cy, w = popup.cx, h = popup.cy;
    CPoint at;
    switch (edge) {
    case eTaskbar_Top: at = CPoint(sw - w - 5, t.bottom); break;
    case eTaskbar_Left: at = CPoint(t.right, sh - h - 5); break;
    case eTaskbar_Right: at = CPoint(t.left - w, sh - h - 5); break;
    default: at = CPoint(sw - w - 5, t.top - h); break;
    }
    return CRect(at, popup);
}

void CMAssistant::PlaceAndShow()
{
    CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    RECT area {};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    CRect work(area);
    if (Geometry())
        Geometry()(screen, work);
    CRect taskbar;
    const int edge = CInstantMsgController::GetTaskbarPosition(screen, work, taskbar);
    const CRect rect = PopupRect(screen.Size(), edge, taskbar, PopupSize());
    // The window is already in place, so it is only shown and raised without taking the focus. The
    // layout still has to run, since the entries, page or view may differ behind the same
    // rectangle.
    if (rect == m_rcLast) {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        CWindowOPTHelper::SetTopWindow(this, TRUE);
        LayOut();
        Invalidate(FALSE);
        return;
    }
    m_rcLast = rect;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(),
        SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    // Called directly because a move without a change of size brings no WM_SIZE.
    LayOut();
    Invalidate(FALSE);
}

void CMAssistant::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayOut();
}

// The one place that sets the entries' visible flags and rectangles.
void CMAssistant::LayOut()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // The system owns the region after SetWindowRgn, so it must not be deleted here. The extra
    // pixel makes up for the region leaving out its right and bottom edges; the corner size
    // matches the frame drawn in Paint.
    if (w > 0 && h > 0)
        ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, w + 1, h + 1, 5, 5), TRUE);
    m_btnClose.MoveWindow(w - 21, 6, 11, 10);
    const bool detail = m_nView == eView_Detail;
    for (CWnd* c : std::initializer_list<CWnd*> {&m_picture, &m_linkTitle, &m_linkText})
        c->ShowWindow(detail ? SW_SHOW : SW_HIDE);
    for (CWnd* c : std::initializer_list<CWnd*> {&m_linkIgnoreAll, &m_linkOpenAll, &m_btnPrev, &m_btnNext, &m_stPage})
        c->ShowWindow(detail ? SW_HIDE : SW_SHOW);
    // Resetting all entries first leaves none clickable in the detail view and clears those of the
    // page just left.
    for (auto& e : m_items) {
        e->m_bVisible = false;
        e->m_rcList.SetRectEmpty();
    }
    if (detail) {
        // Centres the 60-pixel picture below the title band: a client height of 120 gives 26 + 34
        // / 2 = 43.
        const int top = kTitleHeight + (h - kTitleHeight - 60) / 2;
        m_picture.MoveWindow(10, top, 60, 60);
        m_linkTitle.MoveWindow(80, top, 55, 20);
        m_linkText.MoveWindow(80, top + 25, std::max(0, w - 10 - 80), std::max(0, h - 10 - (top + 25)));
        return;
    }
    m_linkIgnoreAll.MoveWindow(5, h - 20, 50, 15);
    m_linkOpenAll.MoveWindow(60, h - 20, 50, 15);
    m_btnPrev.MoveWindow(w - 65, h - 18, 5, 9);
    m_stPage.MoveWindow(w - 55, h - 21, 35, 15);
    m_btnNext.MoveWindow(w - 15, h - 18, 5, 9);
    int index = 0, row = 0;
    // Page 0 is treated as page 1 to keep the index from going negative. With five rows to a page,
    // page 2 starts at index 5, and that entry is drawn in row 0.
    const int first = (std::max(m_nPage, 1) - 1) * kPageSize;
    for (auto& e : m_items) {
        if (index >= first && index < first + kPageSize) {
            e->m_bVisible = true;
            e->m_rcList.SetRect(5, 31 + row * kRowHeight, w - 5, 31 + (row + 1) * kRowHeight);
            ++row;
        }
        ++index;
    }
}

std::wstring CMAssistant::TitleText() const
{
    wchar_t text[64];
    // In the detail view the number is how often the one entry was reported; in the list it is the
    // number of entries.
    const int n = m_nView == eView_Detail && !m_items.empty() ? m_items.front()->m_nCount : int(m_items.size());
    std::swprintf(text, 64, L"消息助理(%d)", n);
    return text;
}

std::wstring CMAssistant::CountText(const CMADataBase& entry)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"[%d]", entry.m_nCount);
    return text;
}

// Needs an existing window; the callers check Visible() first.
void CMAssistant::RepaintTitle()
{
    CRect client;
    GetClientRect(&client);
    CRect title(0, 0, client.Width(), kTitleHeight);
    InvalidateRect(&title, FALSE);
}

void CMAssistant::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after the paint DC so that it is destroyed first, while the DC it was built on
    // still exists.
    CMemDC mem(&paint, client);
    Paint(mem);
}

void CMAssistant::Paint(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    VerticalGradient(dc, CRect(1, 1, w - 1, kTitleHeight), kTitleTop, kTitleBottom);
    if (m_hIcon)
        ::DrawIconEx(dc.GetSafeHdc(), 6, 6, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kTextColour);
    CFont* oldFont = dc.SelectObject(&m_fontTitle);
    CRect title(26, 0, w - 26, kTitleHeight);
    const std::wstring titleText = TitleText();
    dc.DrawText(titleText.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    dc.SelectObject(&m_fontBody);
    if (m_nView == eView_Detail) {
        if (!m_items.empty()) {
            const CMADataBase& e = *m_items.front();
            CRect picture;
            // Despite its name the rectangle is that of the title link. Number and time are drawn
            // to its right: the link ends at x = 135, so the number takes 135 to 210 and the time
            // 210 to 350.
            if (m_linkTitle.GetSafeHwnd()) {
                m_linkTitle.GetWindowRect(&picture);
                ScreenToClient(&picture);
            }
            CRect number(picture.right, picture.top, picture.right + 75, picture.bottom);
            CRect time(number.right, picture.top, number.right + 140, picture.bottom);
            const std::wstring n = e.GetSourceNumber(), t = e.GetTimeText();
            dc.DrawText(n.c_str(), -1, &number, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
            dc.DrawText(t.c_str(), -1, &time, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        }
    } else {
        for (const auto& e : m_items) {
            if (!e->m_bVisible)
                continue;
            const CRect row = e->m_rcList;
            // Bit 2 of the state is the hover mark, set in OnMouseMove and cleared in
            // OnMouseLeave.
            if (e->m_nState & 2)
                VerticalGradient(dc, row, kHoverTop, kHoverBottom);
            int x = row.left;
            CBitmapEx strip;
            if (strip.LoadBitmapEx(e->GetImage())) {
                const int fw = e->GetImageWidth(strip.Width());
                const int fh = strip.Height();
                const RECT frame = vl::StripCell(strip.Width(), fh, e->GetImageCount(), 1, e->m_nFrame);
                strip.DrawTransparent(&dc, row.left, row.top + (row.Height() - fh) / 2, frame.left, 0, fw, fh, kKey);
                // Moves the text only past a picture that was loaded; without one the title starts
                // at the left of the row.
                x += fw;
            }
            // A count is shown from 2 upwards, and the title then gives up 30 pixels instead of 20
            // so that it ends where the count box begins.
            const bool counted = e->m_nCount >= 2;
            CRect text(x + 5, row.top, row.right - (counted ? 30 : 20), row.bottom);
            const std::wstring t = e->GetTitle();
            dc.DrawText(t.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (counted) {
                CRect count(row.right - 30, row.top, row.right, row.bottom);
                const std::wstring c = CountText(*e);
                dc.DrawText(c.c_str(), -1, &count, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
            }
        }
    }
    dc.SelectObject(oldFont);
    CPen frame(PS_SOLID, 1, kFrameColour);
    CPen* oldPen = dc.SelectObject(&frame);
    // With the null brush, RoundRect draws only the outline; any other brush would fill over what
    // was just painted.
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.RoundRect(0, 0, w, h, 5, 5);
    dc.SelectObject(oldBrush);
    // The old pen goes back before the local one is destroyed, as a GDI object must not be deleted
    // while it is selected.
    dc.SelectObject(oldPen);
}

bool CMAssistant::PointerInside() const
{
    POINT pt;
    ::GetCursorPos(&pt);
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    return rc.PtInRect(pt) != FALSE;
}

void CMAssistant::OnMouseMove(UINT flags, CPoint point)
{
    // TrackMouseEvent reports a single leave and then stops, so it is armed again on the first
    // move after each one.
    if (!m_bTracking) {
        TRACKMOUSEEVENT t {sizeof(t), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&t);
        m_bTracking = true;
    }
    if (m_nView == eView_List)
        for (auto& e : m_items) {
            if (!e->m_bVisible)
                continue;
            const UINT state = e->m_rcList.PtInRect(point) ? 2u : 0u;
            // Repaints a row only when its hover state really changes, not on each move; the other
            // state bits are kept.
            if ((e->m_nState & 2) != state) {
                e->m_nState = (e->m_nState & ~2u) | state;
                InvalidateRect(&e->m_rcList, FALSE);
            }
        }
    CWnd::OnMouseMove(flags, point);
}

void CMAssistant::OnMouseLeave()
{
    m_bTracking = false;
    for (auto& e : m_items)
        if (e->m_nState & 2) {
            e->m_nState &= ~2u;
            if (e->m_bVisible)
                InvalidateRect(&e->m_rcList, FALSE);
        }
    // Moving onto one of the child controls also counts as leaving this window, so the pointer's
    // place is checked before hiding.
    if (!PointerInside())
        ShowWindow(SW_HIDE);
}

void CMAssistant::OnLButtonUp(UINT flags, CPoint point)
{
    CWnd::OnLButtonUp(flags, point);
    OpenEntryAt(point);
}

BOOL CMAssistant::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Clicks only: the links also tell of being enabled and disabled.
    if (HIWORD(wParam) != BN_CLICKED)
        return CWnd::OnCommand(wParam, lParam);
    // The static links' STN_CLICKED has the same value, 0, as BN_CLICKED, so their clicks pass the
    // test above along with the buttons'.
    switch (LOWORD(wParam)) {
    // Only hides the popup; the entries stay and can be shown again.
    case IDC_MA_CLOSE: ShowWindow(SW_HIDE); return TRUE;
    case IDC_MA_TITLE: ShowContactOfFirst(); return TRUE;
    case IDC_MA_TEXT: OpenFromText(); return TRUE;
    case IDC_MA_IGNOREALL: IgnoreAll(); return TRUE;
    case IDC_MA_OPENALL: OpenAll(); return TRUE;
    case IDC_MA_PREV: PreviousPage(); return TRUE;
    case IDC_MA_NEXT: NextPage(); return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
    }
}

// A request to close is ignored while the pointer is over the popup.
LRESULT CMAssistant::OnPopupClose(WPARAM, LPARAM)
{
    if (Visible() && !PointerInside())
        ShowWindow(SW_HIDE);
    return 0;
}

} // namespace shell
