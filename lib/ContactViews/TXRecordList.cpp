/*
 * Shows call and message records as rows of a list box that paints itself, and turns clicks and
 * menu choices into messages for a notify window. A row's text lives in the list box and the rest
 * in a heap record stored as the item's data pointer, which this class allocates and deletes.
 * Painting stores the places of the icon, text and buttons in that record, and the mouse handlers
 * test against them, so a button answers only where the last paint put it. The selected, hovered
 * and menu rows are kept as indexes that must be corrected when a row goes. User actions end in a
 * heap packet posted to the notify window; the receiver then owns it, and FreeTXRecordNotice knows
 * which type to delete for which code.
 */
#include "TXRecordList.h"

#include "CallRequest.h"
#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "MenuEx.h"
#include "Painter.h"
#include "VLContactAppCom_i.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <new>

IMPLEMENT_DYNAMIC(CTXRecordList, CListBox)

BEGIN_MESSAGE_MAP(CTXRecordList, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_WM_KILLFOCUS()
    ON_COMMAND_RANGE(ID_TXLIST_CALL, ID_TXLIST_GROUPCALL, OnMenuCommand)
    ON_COMMAND_RANGE(ID_TXLIST_MEMO, ID_TXLIST_MEMO, OnMenuCommand)
END_MESSAGE_MAP()

namespace {

// Bits of a record's dwState, which can be set together: a row that is both hovered and selected
// holds 1 | 2 | 4 = 7.
constexpr DWORD kRowNormal = 1, kRowHovered = 2, kRowSelected = 4;
constexpr COLORREF kLineFallback = RGB(154, 223, 254);
constexpr COLORREF kSecondaryFallback = RGB(93, 93, 93);
constexpr COLORREF kBorderFallback = RGB(255, 0, 0);
// Magenta is handed to DrawTransparent as the colour to leave out of the icon strip.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kIconCellWidth = 23, kIconHeight = 19;
// A number of this type is kept and shown as stored: InsertItem does not have it analysed and
// CallItemText does not have it reformatted.
constexpr LONG kPhoneTypedAsIs = 6;

// Cells of the kind icon strip: call out, call in, missed, message sent, message received,
// multi-party call.
int IconIndexOf(LONG kind)
{
    // The result is a cell number, not a pixel offset; DrawRow multiplies it by the cell width. An
    // unknown kind falls back to the call-out cell.
    switch (kind) {
    case eCommType_CallOut: return 0;
    case eCommType_CallIn: return 1;
    case eCommType_SendSM: return 3;
    case eCommType_ReceiveSM: return 4;
    case eCommType_UnknowCall: return 2;
    case eCommType_MultipCall: return 5;
    default: return 0;
    }
}

// The helper reports success and the answer separately, so a number it cannot judge counts as not
// mobile.
bool IsMobile(const tagPhoneInfoNode& phone)
{
    int mobile = 0;
    return CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile;
}

// The helper's return value is not looked at; when it yields no text the result is empty, and
// MakeItemText has a fallback for that.
CString ShowForm(const tagPhoneInfoNode& phone)
{
    std::wstring shown;
    CPhoneHelper::ShowPhoneNumber(&phone, shown, eToTelrecords);
    return CString(shown.c_str());
}

void CreateRowFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0x20, L"宋体");
}

} // namespace

// The record holds one reference to its contact object and gives it back here. Code that fills
// pContact in a record must therefore supply a reference for this Release to use up.
tagTXRecordLBIData::~tagTXRecordLBIData()
{
    if (pContact)
        pContact->Release();
}

// Pairs with the AddRef that PostCode makes for the mail packet, so deleting the packet is all a
// receiver has to do.
tagTXSendMail::~tagTXSendMail()
{
    if (pContact)
        pContact->Release();
}

CTXRecordList::CTXRecordList()
{
    CreateRowFont(m_fontName);
    CreateRowFont(m_fontTime);
    CreateRowFont(m_fontDuration);
}

// Row records are not freed here: they can be reached only through the window, so OnDestroy
// deletes them while it still exists. The tracker and the menu may be null, which delete accepts.
CTXRecordList::~CTXRecordList()
{
    delete m_pTrackMouse;
    delete m_pMenu;
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.DestroyWindow();
}

// --- rows ------------------------------------------------------------------------------------------

CString CTXRecordList::FormatDuration(ULONG seconds)
{
    // Hours are not wrapped into days. For example 3725 seconds give 3725 / 3600 = 1, 3725 / 60 %
    // 60 = 62 % 60 = 2 and 3725 % 60 = 5, shown as 01:02:05; 360000 seconds show as 100:00:00.
    CString text;
    text.Format(L"%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

CString CTXRecordList::MakeItemText(const tagTXLogDetail& record, const tagPhoneInfoNode& phone)
{
    CString text;
    // Both range tests depend on the order of the enumerators: a value added between the two ends
    // is taken in without any change here. Calls of a known, named contact read "name(number)" and
    // multi-party calls use their title; other records, messages among them, leave the text empty
    // and fall through to the number.
    if (record.nCommType >= eCommType_CallOut && record.nCommType <= eCommType_UnknowCall) {
        if (!record.strName.IsEmpty() && record.lContactId > 0 && record.nContactType >= eLinkmanType_Register &&
            record.nContactType <= eLinkmanType_Other)
            text.Format(L"%s(%s)", record.strName.GetString(), record.strPhone.GetString());
    } else if (record.nCommType == eCommType_MultipCall) {
        text = record.strMultiTitle;
    }
    if (text.IsEmpty())
        text = ShowForm(phone);
    // A number the helper cannot show still names the row.
    if (text.IsEmpty())
        text = record.strPhone;
    return text;
}

// Appends one row for a log entry and returns 1 for success or 0 for failure, not the row's index.
// The string goes in first because the record can only be attached to an existing item; for that
// short time the row has no record, one reason why users of GetRow check for null.
int CTXRecordList::InsertItem(const tagTXLogDetail* record)
{
    if (!record || !m_hWnd)
        return 0;
    tagPhoneInfoNode phone;
    if (!record->strPhone.IsEmpty()) {
        const std::wstring text(record->strPhone.GetString());
        if (record->nPhoneType == kPhoneTypedAsIs) {
            // All three forms of the number get the same text, so later readers of any of them
            // find it although no analysis took place.
            phone.strPhoneNumber = phone.strShowNumber = phone.strPhoneFullDescription = text;
            phone.nPhoneType = kPhoneTypedAsIs;
        } else {
            CPhoneHelper::AnalyzePhone(text, &phone, eFromXrcCallPhone);
        }
    }
    // Position -1 appends without sorting, so rows stay in the order in which they are inserted.
    // Failure comes back as a negative value, which the test below catches.
    const int row = InsertString(-1, MakeItemText(*record, phone));
    if (row < 0)
        return 0;

    auto* data = new (std::nothrow) tagTXRecordLBIData;
    if (!data) {
        // Takes the string out again so that no row stays behind without a record.
        DeleteString(UINT(row));
        return 0;
    }
    data->nLocalSequence = record->nLocalSequence;
    data->llGroupId = record->llGroupId;
    data->nCommType = record->nCommType;
    data->nIconIndex = IconIndexOf(record->nCommType);
    data->lOrgId = record->lOrgId;
    data->lContactId = record->lContactId;
    data->nContactType = record->nContactType;
    std::copy(std::begin(record->lExtra), std::end(record->lExtra), data->lExtra);
    data->pContact = record->pContact;
    data->strName = record->strName;
    data->stTime = record->stTime;
    data->ulDuration = record->ulDuration;
    // Adding a contact and sending a message are offered only in the full view; the call button
    // depends on nothing but the presence of a number.
    if (m_eFromShow == eTXFromShow_All) {
        data->AddLinkMan.bShow = record->nContactType == eLinkmanType_Stranger;
        // An analysed number carries its kind already; asking the format server again would
        // analyse it a second time.
        const bool mobile =
            phone.nPhoneType == kPhoneTypedAsIs ? IsMobile(phone) : phone.nPhoneType == eChineMobile;
        data->SendSM.bShow = mobile && record->nContactType != eLinkmanType_Self;
    }
    data->Call.bShow = !phone.strPhoneNumber.empty();
    // The record's own type replaces the analysed one only now, because the mobile test above
    // needs the analysed value. Moving this line up would change which rows offer the message
    // button.
    phone.nPhoneType = record->nPhoneType;
    // The number is moved out, so phone must not be read after this line.
    data->Phone = std::move(phone);
    SetItemDataPtr(row, data);
    return 1;
}

// The single way to a row's record. Callers pass -1 or an outdated mark on purpose and rely on
// null coming back; the range check also keeps the list box's error value from being taken for a
// pointer.
tagTXRecordLBIData* CTXRecordList::GetRow(int row) const
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return nullptr;
    return static_cast<tagTXRecordLBIData*>(GetItemDataPtr(row));
}

// Returns the first matching row or -1. Ids of zero or below never match, so rows without a
// contact are not mistaken for one another.
int CTXRecordList::FindItemByLMLocalId(LONG contactId) const
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const tagTXRecordLBIData* data = GetRow(i);
        if (data && data->lContactId > 0 && data->lContactId == contactId)
            return i;
    }
    return -1;
}

void CTXRecordList::UpdateItemLMNameByLMLocalId(LONG contactId, const CString& name)
{
    const int row = FindItemByLMLocalId(contactId);
    if (tagTXRecordLBIData* data = GetRow(row)) {
        data->strName = name;
        InvalidateRow(row);
    }
}

// The record pointer is fetched first because the index names a different row once the string is
// gone. The item's pointer is cleared before DeleteString so that nothing reached during that call
// can find a record about to be deleted. As an example of the marks, removing row 3 turns a
// selection at 5 into 4 and leaves one at 2 alone.
void CTXRecordList::RemoveRow(int row)
{
    tagTXRecordLBIData* data = GetRow(row);
    // The marks follow their rows: the removed one's are cleared, later ones move up.
    for (int* mark : {&m_nSelItem, &m_nHoverItem, &m_nMenuItem}) {
        if (*mark == row)
            *mark = -1;
        else if (*mark > row)
            --*mark;
    }
    SetItemDataPtr(row, nullptr);
    DeleteString(UINT(row));
    delete data;
}

void CTXRecordList::DelItemByTXSeralise(const CString& serial)
{
    // An empty serial would compare equal to the first row that has none, and remove it.
    if (serial.IsEmpty())
        return;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const tagTXRecordLBIData* data = GetRow(i);
        if (data && data->strSerial.CompareNoCase(serial) == 0) {
            RemoveRow(i);
            return;
        }
    }
}

void CTXRecordList::DelItemByTXLocalSequence(LONG localSequence)
{
    if (localSequence <= 0)
        return;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const tagTXRecordLBIData* data = GetRow(i);
        if (data && data->nLocalSequence == localSequence) {
            // The loop must end after a removal: n and the indexes behind this row no longer fit
            // the list.
            RemoveRow(i);
            return;
        }
    }
}

// Empties the list but keeps the window usable. The tracker and menu pointers are set to null
// after deletion because the destructor deletes them again; the next mouse move creates a new
// tracker. Records go before ResetContent, after which their pointers could no longer be read.
void CTXRecordList::ResetList()
{
    m_nSelItem = m_nHoverItem = m_nMenuItem = -1;
    m_bOverButton = FALSE;
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    delete m_pMenu;
    m_pMenu = nullptr;
    if (!m_hWnd)
        return;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        delete GetRow(i);
        SetItemDataPtr(i, nullptr);
    }
    ResetContent();
}

void CTXRecordList::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = UINT(m_nItemHeight);
}

// --- the window ------------------------------------------------------------------------------------

void CTXRecordList::Prepare()
{
    // The list shows its own bar, and only while the rows overflow.
    ModifyStyle(WS_VSCROLL, 0);
    m_hSkinWnd = m_hWnd;
    if (!m_ToolTip.GetSafeHwnd())
        m_ToolTip.Create(this);
}

// Runs when the object is attached to an existing control and also while a new window is being
// created. In the second case OnCreate calls Prepare once more, so Prepare has to stand
// repetition: removing a style twice changes nothing, and the tooltip is created only while it has
// no window.
void CTXRecordList::PreSubclassWindow()
{
    Prepare();
    CListBox::PreSubclassWindow();
}

int CTXRecordList::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    Prepare();
    return 0;
}

// The object is not deleted together with its window; whoever created it still has to do that.
void CTXRecordList::PostNcDestroy()
{
    CListBox::PostNcDestroy();
}

// WM_DESTROY is the last good moment to read the item pointers, since the list box still exists.
// It does not free what they point to. Clearing each pointer and mark makes late calls to GetRow
// return null.
void CTXRecordList::OnDestroy()
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        delete GetRow(i);
        SetItemDataPtr(i, nullptr);
    }
    m_nSelItem = m_nHoverItem = m_nMenuItem = -1;
    CListBox::OnDestroy();
}

void CTXRecordList::InvalidateRow(int row)
{
    CRect r;
    if (m_hWnd && row >= 0 && GetItemRect(row, &r) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

// Walks down from the first visible row and adds up heights until the client area is covered, so a
// partly visible last row is still tested. With a client height of 100 and rows of 45 the sums are
// 45, 90 and 135, and the walk ends after the third row. A point below the last row gives -1.
int CTXRecordList::HitTest(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    const int n = GetCount();
    int sum = 0;
    for (int i = std::max(GetTopIndex(), 0); i < n && sum <= client.Height(); ++i) {
        CRect r;
        if (GetItemRect(i, &r) == LB_ERR)
            break;
        sum += r.Height();
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

// --- painting --------------------------------------------------------------------------------------

BOOL CTXRecordList::OnEraseBkgnd(CDC*)
{
    // Claims the erasing as done to avoid flicker; OnPaint fills the whole client area itself.
    return TRUE;
}

void CTXRecordList::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, m_pListBoxResource ? m_pListBoxResource->crBkgndInUse : RGB(255, 255, 255));

    const int n = GetCount();
    int drawn = 0;
    // Uses the same start and stopping rule as HitTest, so the rows that are painted are those
    // that can be hit.
    for (int i = std::max(GetTopIndex(), 0); i < n && drawn <= client.Height(); ++i)
        drawn += DrawRow(&mem, i, client);
    ShowBarWhenRowsOverflow(this, client.Height());
}

// Paints one row and returns its height, which OnPaint adds up to know when to stop. On the way it
// writes the rectangles of icon, text and visible buttons, in client coordinates, into the record
// for OnMouseMove and OnLButtonDown. A change of layout here therefore moves the clickable areas
// as well.
int CTXRecordList::DrawRow(CDC* dc, int row, const CRect& client)
{
    CRect r;
    if (GetItemRect(row, &r) == LB_ERR)
        return 0;
    tagTXRecordLBIData* data = GetRow(row);
    // A row without a record is left unpainted but still counts with its height, so that the sum
    // stays right.
    if (!data)
        return r.Height();
    tagListBoxResource* skin = m_pListBoxResource;

    const bool hovered = data->dwState & kRowHovered;
    if (hovered || (data->dwState & kRowSelected)) {
        // Hovering wins over selection when a row is both; without a skin the two look alike.
        COLORREF line = kLineFallback;
        if (skin)
            line = hovered ? skin->crItemHoverFrameInUse : skin->crItemSelFrameInUse;
        PaintHighlightedRow(dc, CRect(r.left + 3, r.top, r.right - 3, r.bottom),
                            CRect(r.left + 4, r.top + 2, r.right - 4, r.bottom - 1), line);
    } else {
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }

    data->rcIcon = CRect(CPoint(r.left + m_nIconMargin, r.top + m_nIconMargin), CSize(kIconCellWidth, kIconHeight));
    // The source offset is the cell number times 23, so a missed call, cell 2, starts at x = 46.
    // Taking the smaller height keeps a strip lower than 19 pixels from being read past its edge.
    if (skin && skin->IoTypeImageListInUse.GetSafeHandle())
        skin->IoTypeImageListInUse.DrawTransparent(dc, data->rcIcon.left, data->rcIcon.top,
                                                   data->nIconIndex * kIconCellWidth, 0, kIconCellWidth,
                                                   std::min(kIconHeight, skin->IoTypeImageListInUse.Height()), kKey);

    dc->SetBkMode(TRANSPARENT);
    CString text;
    GetText(row, text);
    CFont* oldFont = dc->SelectObject(&m_fontName);
    CSize ext;
    CPainter::GetStringRect(this, dc, static_cast<HFONT>(m_fontName.GetSafeHandle()), text, ext);
    data->rcText = CRect(CPoint(data->rcIcon.right + 6, r.top + 5), ext);
    // Limits long text so that the add button, placed 6 pixels to its right and 15 wide, still
    // fits. In a client area 200 wide the text ends at 170 at the latest and the button takes 176
    // to 191.
    data->rcText.right = std::min<LONG>(data->rcText.right, client.Width() - 30);
    COLORREF oldColour = dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(text, &data->rcText, kRowTextFormat);

    dc->SelectObject(&m_fontTime);
    dc->SetTextColor(skin ? skin->crTextHoverInUse : kSecondaryFallback);
    const SYSTEMTIME& t = data->stTime;
    CString when;
    when.Format(L"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    CSize whenExt;
    CPainter::GetStringRect(this, dc, static_cast<HFONT>(m_fontTime.GetSafeHandle()), when, whenExt);
    CRect second(CPoint(data->rcText.left, data->rcText.bottom + 5), whenExt);
    dc->DrawText(when, &second, kRowTextFormat);
    // Missed calls, messages and multi-party calls show the time alone.
    if (data->nCommType == eCommType_CallOut || data->nCommType == eCommType_CallIn) {
        dc->SelectObject(&m_fontDuration);
        const CString duration = FormatDuration(data->ulDuration);
        CSize durationExt;
        CPainter::GetStringRect(this, dc, static_cast<HFONT>(m_fontDuration.GetSafeHandle()), duration, durationExt);
        CRect place(CPoint(second.right + 15, second.top), durationExt);
        dc->DrawText(duration, &place, kRowTextFormat);
    }
    // The fonts belong to the list, so the device context must not keep one selected when the row
    // is done.
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);

    if (data->AddLinkMan.bShow) {
        data->AddLinkMan.rc = CRect(CPoint(data->rcText.right + 6, r.top + 5), CSize(15, 15));
        if (skin)
            DrawButtonCell(dc, skin->AddLMImageListInUse, data->AddLinkMan.rc, data->AddLinkMan.nState);
    }
    // Unlike the add button, these two appear only on the hovered row. Their places count from the
    // right edge: for a row ending at 200 the message button covers 147 to 163 and the call button
    // 167 to 183.
    if (hovered) {
        if (data->SendSM.bShow) {
            data->SendSM.rc = CRect(CPoint(r.right - 53, r.top + 5), CSize(16, 16));
            if (skin)
                DrawButtonCell(dc, skin->SMImageListInUse, data->SendSM.rc, data->SendSM.nState);
        }
        if (data->Call.bShow) {
            data->Call.rc = CRect(CPoint(r.right - 33, r.top + 5), CSize(16, 16));
            if (skin)
                DrawButtonCell(dc, skin->DPhoneImageListInUse, data->Call.rc, data->Call.nState);
        }
    }
    return r.Height();
}

void CTXRecordList::OnNcPaint()
{
    // The system draws its own non-client parts first; the frame has to come after them or it
    // would be painted over.
    Default();
    DrawEdgeFrame(m_hWnd, m_pListBoxResource ? m_pListBoxResource->crFrameInUse : kBorderFallback);
}

// --- the mouse -------------------------------------------------------------------------------------

void CTXRecordList::HideTip()
{
    if (m_ToolTip.GetSafeHwnd() && m_ToolTip.IsWindowVisible())
        m_ToolTip.ShowWindow(SW_HIDE);
}

// Moves the hover mark; -1 just clears it. Leaving a row also resets its buttons, since no further
// mouse move will do so for that row. The mark is set to -1 before the new row is looked up, so an
// invalid index leaves no hover at all.
void CTXRecordList::SetHover(int row)
{
    if (row == m_nHoverItem)
        return;
    if (tagTXRecordLBIData* old = GetRow(m_nHoverItem)) {
        old->dwState &= ~kRowHovered;
        old->AddLinkMan.nState = old->SendSM.nState = old->Call.nState = eBtnNormal;
        InvalidateRow(m_nHoverItem);
    }
    m_nHoverItem = -1;
    if (tagTXRecordLBIData* data = GetRow(row)) {
        data->dwState |= kRowHovered;
        m_nHoverItem = row;
        InvalidateRow(row);
    }
}

void CTXRecordList::Select(int row)
{
    tagTXRecordLBIData* data = GetRow(row);
    // The flag is checked along with the mark, so a row that has the mark but lost its highlight
    // can still be selected again.
    if (!data || (row == m_nSelItem && (data->dwState & kRowSelected)))
        return;
    if (tagTXRecordLBIData* old = GetRow(m_nSelItem)) {
        // Drops everything but the hover bit: a selected and hovered row goes from 7 to 3, a
        // merely selected one from 5 to 1.
        old->dwState = kRowNormal | (old->dwState & kRowHovered);
        old->AddLinkMan.nState = old->SendSM.nState = old->Call.nState = eBtnNormal;
        InvalidateRow(m_nSelItem);
    }
    data->dwState |= kRowSelected;
    m_nSelItem = row;
    InvalidateRow(row);
}

void CTXRecordList::ClearSelectionAndHover()
{
    if (tagTXRecordLBIData* old = GetRow(m_nSelItem)) {
        old->dwState &= ~kRowSelected;
        InvalidateRow(m_nSelItem);
    }
    m_nSelItem = -1;
    SetHover(-1);
}

void CTXRecordList::OnMouseMove(UINT flags, CPoint point)
{
    // Leave tracking ends once the leave message has arrived. OnMouseLeave deletes the tracker,
    // and the null pointer makes the next move start a new one.
    if (!m_pTrackMouse)
        m_pTrackMouse = TrackMouseLeave(m_hWnd);
    const bool full = m_eFromShow == eTXFromShow_All;
    const int row = HitTest(point);
    if (tagTXRecordLBIData* data = GetRow(row)) {
        SetHover(row);
        // Sent on each mouse move in the full view, not just on a change, so the receiver gets the
        // same hover notice repeatedly while the mouse travels over one row.
        if (full) {
            if (data->rcText.PtInRect(point) || data->rcIcon.PtInRect(point))
                PostHover(kTXHoverOnRow, row);
            else
                PostHover(kTXHoverOff, -1);
        }
        bool hot = false;
        // Sets one button's state and, when the mouse is on it, shows its tip at the button's
        // lower right corner in screen coordinates. A tip already visible is not moved or shown
        // again; it is hidden once no button is under the mouse.
        auto follow = [&](tagTXRecordLBIData::Button& button, const wchar_t* tip) {
            button.nState = button.bShow && button.rc.PtInRect(point) ? eBtnHover : eBtnNormal;
            if (button.nState != eBtnHover)
                return;
            hot = true;
            if (m_ToolTip.GetSafeHwnd() && !m_ToolTip.IsWindowVisible()) {
                CPoint at(button.rc.right, button.rc.bottom);
                ClientToScreen(&at);
                m_ToolTip.ShowTipText(tip, at.x, at.y);
            }
        };
        if (full) {
            follow(data->AddLinkMan, L"加为好友");
            follow(data->SendSM, L"发送短信");
        }
        follow(data->Call, L"拨打电话");
        m_bOverButton = hot;
        if (!hot)
            HideTip();
    } else {
        SetHover(-1);
        HideTip();
        m_bOverButton = FALSE;
        if (full)
            PostHover(kTXHoverOff, -1);
    }
    CListBox::OnMouseMove(flags, point);
}

void CTXRecordList::OnMouseLeave()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    SetHover(-1);
    if (m_eFromShow == eTXFromShow_All && GetCount() > 0)
        PostHover(kTXHoverOff, -1);
    m_bOverButton = FALSE;
    HideTip();
}

BOOL CTXRecordList::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Uses what the last OnMouseMove or button press left in the flag. Returning TRUE ends the
    // handling, otherwise the default processing would put its own cursor back.
    if (m_bOverButton) {
        ::SetCursor(ContactViewHandCursor());
        return TRUE;
    }
    return CListBox::OnSetCursor(wnd, hitTest, message);
}

void CTXRecordList::OnLButtonDown(UINT flags, CPoint point)
{
    const int row = HitTest(point);
    if (tagTXRecordLBIData* data = GetRow(row)) {
        Select(row);
        auto press = [&](tagTXRecordLBIData::Button& button, WORD code) {
            if (!button.bShow || !button.rc.PtInRect(point))
                return false;
            button.nState = eBtnPressed;
            PostCode(row, code);
            return true;
        };
        // The chain stops at the first button that takes the click, so one press posts at most one
        // notice.
        press(data->AddLinkMan, eTXNotify_AddLinkMan) || press(data->SendSM, eTXNotify_SendSM) ||
            press(data->Call, eTXNotify_Call);
    } else {
        ClearSelectionAndHover();
    }
    CListBox::OnLButtonDown(flags, point);
    m_bOverButton = FALSE;
}

void CTXRecordList::OnLButtonDblClk(UINT flags, CPoint point)
{
    const int row = HitTest(point);
    if (tagTXRecordLBIData* data = GetRow(row)) {
        Select(row);
        // A double click answers in kind: message rows start a message, the others a call.
        // PostCode sends nothing when the row has no number to use.
        const bool message = data->nCommType == eCommType_SendSM || data->nCommType == eCommType_ReceiveSM;
        PostCode(row, message ? eTXNotify_SendSM : eTXNotify_Call);
    }
    CListBox::OnLButtonDblClk(flags, point);
}

void CTXRecordList::OnRButtonDown(UINT flags, CPoint point)
{
    const int row = HitTest(point);
    if (GetRow(row)) {
        Select(row);
        // The command arrives later as a separate message, so the row is remembered here.
        // RemoveRow keeps this mark in step, so a removal in between does not direct the command
        // to a neighbouring row.
        m_nMenuItem = row;
        CPoint screen = point;
        ClientToScreen(&screen);
        if (m_eFromShow == eTXFromShow_OnlyCall)
            OnRButtonDownMenuOnlyCall(row, screen);
        else
            OnRButtonDownMenuAll(row, screen);
    } else {
        ClearSelectionAndHover();
    }
    CListBox::OnRButtonDown(flags, point);
}

void CTXRecordList::OnKillFocus(CWnd* newWnd)
{
    CListBox::OnKillFocus(newWnd);
    // Looks at the flags of all rows rather than at the two marks, so that no row stays
    // highlighted after the marks are reset below.
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        tagTXRecordLBIData* data = GetRow(i);
        if (!data)
            continue;
        if (data->dwState & kRowHovered) {
            data->dwState &= ~kRowHovered;
            InvalidateRow(i);
        }
        if (data->dwState & kRowSelected) {
            data->dwState &= ~kRowSelected;
            SetItemHeight(i, UINT(m_nItemHeight));
            SetCurSel(-1);
            InvalidateRow(i);
        }
    }
    m_nHoverItem = m_nSelItem = -1;
}

// --- menus -----------------------------------------------------------------------------------------

bool CTXRecordList::IsHaveMail(tagTXRecordLBIData* data) const
{
    // A multi-party record qualifies by its group id alone. For others the contact object is
    // asked, and one address that is not empty is enough; no contact object or a failed query
    // counts as no mail.
    if (data->nCommType == eCommType_MultipCall)
        return data->llGroupId > 0;
    if (!data->pContact)
        return false;
    _structVLLM_CONTACTINFO info{};
    if (FAILED(data->pContact->GetContactContent(&info)))
        return false;
    bool mail = false;
    if (const _structVLLM_EMAILINFO_ARRAY* mails = info.pEmailArray)
        for (INT i = 0; mails->pEmail && i < mails->nEmailCount && !mail; ++i)
            mail = mails->pEmail[i].MailAddress && mails->pEmail[i].MailAddress[0];
    // Must come after the search, which reads strings inside info, and is reached only when the
    // query succeeded.
    FreeVLLMContactInfo(&info);
    return mail;
}

CString CTXRecordList::CallItemText(const tagTXRecordLBIData* data) const
{
    const CString number = data->Phone.nPhoneType == kPhoneTypedAsIs ? CString(data->Phone.strPhoneNumber.c_str())
                                                                     : ShowForm(data->Phone);
    return CString(L"呼叫 (") + number + L")";
}

// At most one menu object exists at a time: a new right click deletes the previous one. The
// pointer is null when memory runs out, which both builders check.
void CTXRecordList::NewMenu()
{
    delete m_pMenu;
    m_pMenu = new (std::nothrow) CMenuEx;
}

void CTXRecordList::ShowMenu(CPoint screen)
{
    if (!m_pMenu)
        return;
    // Happens in the calls-only view when the row is not a call or has no number: an empty menu is
    // dropped instead of shown.
    if (m_pMenu->Items().empty()) {
        delete m_pMenu;
        m_pMenu = nullptr;
        return;
    }
    m_pMenu->CreateMeun(m_hWnd, m_hWnd);
    CSkinResourceManager::SkinControl(eSRT_Menu, m_pMenu);
    m_pMenu->MoveToFitPosition1(screen.x, screen.y);
    m_pMenu->SetFocus();
}

// Chooses the entries by record kind. What the row cannot do, such as calling without a number, is
// left out, while what the list's m_bDialPhone and m_bDealWithLM switches forbid is shown
// disabled.
void CTXRecordList::OnRButtonDownMenuAll(int row, CPoint screen)
{
    tagTXRecordLBIData* data = GetRow(row);
    if (!data)
        return;
    NewMenu();
    CMenuEx* menu = m_pMenu;
    if (!menu)
        return;
    const DWORD dial = m_bDialPhone ? 0 : kMenuItemDisabled;
    const DWORD deal = m_bDealWithLM ? 0 : kMenuItemDisabled;
    auto item = [&](const CString& text, UINT id, DWORD state = 0) {
        menu->AppendMenuItem(text, id, eMenuItemType_Item, state, 0, 0, CString(), -1);
    };
    auto separator = [&] { menu->AppendMenuItem(CString(), 0, eMenuItemType_Separator, 0, 0, 0, CString(), -1); };
    CString sms;
    sms.Format(L"短信 (%s)", data->Phone.strPhoneNumber.c_str());
    auto contactItems = [&] {
        // A known contact can be viewed, and modified only when its organisation id is 0.
        // Strangers, contacts of the "other" type and rows without a contact id get the add entry
        // instead.
        if (data->lContactId > 0 && data->nContactType != eLinkmanType_Stranger && data->nContactType != eLinkmanType_Other) {
            item(L"查看资料", ID_TXLIST_DETAILS);
            if (data->lOrgId == 0)
                item(L"修改资料", ID_TXLIST_MODIFY, deal);
        } else {
            item(L"添加为联系人", ID_TXLIST_ADDLINKMAN, deal);
        }
    };
    const bool mail = IsHaveMail(data);
    switch (data->nCommType) {
    case eCommType_SendSM:
    case eCommType_ReceiveSM:
        if (data->SendSM.bShow)
            item(sms, ID_TXLIST_SENDSM);
        if (data->Call.bShow)
            item(CallItemText(data), ID_TXLIST_CALL, dial);
        separator();
        if (mail)
            item(L"发送邮件", ID_TXLIST_SENDMAIL);
        item(L"从历史记录列表删除", ID_TXLIST_DELETE);
        separator();
        contactItems();
        break;
    case eCommType_MultipCall:
        item(L"发送多人短信", ID_TXLIST_GROUPSM);
        item(L"发起多方通话", ID_TXLIST_GROUPCALL);
        separator();
        if (mail)
            item(L"群发邮件", ID_TXLIST_SENDMAIL);
        item(L"从历史记录列表删除", ID_TXLIST_DELETE);
        item(L"查看通话记录", ID_TXLIST_HISTORY);
        item(L"查看备忘录", ID_TXLIST_MEMO);
        break;
    default:
        if (data->Call.bShow)
            item(CallItemText(data), ID_TXLIST_CALL, dial);
        if (data->SendSM.bShow)
            item(sms, ID_TXLIST_SENDSM);
        separator();
        if (mail)
            item(L"发送邮件", ID_TXLIST_SENDMAIL);
        item(L"从历史记录列表删除", ID_TXLIST_DELETE);
        item(L"查看通话记录", ID_TXLIST_HISTORY);
        item(L"查看备忘录", ID_TXLIST_MEMO);
        contactItems();
        break;
    }
    ShowMenu(screen);
}

void CTXRecordList::OnRButtonDownMenuOnlyCall(int row, CPoint screen)
{
    tagTXRecordLBIData* data = GetRow(row);
    if (!data)
        return;
    NewMenu();
    if (!m_pMenu)
        return;
    const bool call = data->nCommType == eCommType_CallOut || data->nCommType == eCommType_CallIn ||
                      data->nCommType == eCommType_UnknowCall;
    if (call && data->Call.bShow)
        m_pMenu->AppendMenuItem(CallItemText(data), ID_TXLIST_CALL, eMenuItemType_Item,
                                m_bDialPhone ? 0 : kMenuItemDisabled, 0, 0, CString(), -1);
    ShowMenu(screen);
}

// Translates a menu id into a notification code for the remembered row. The message map sends
// whole id ranges here, and an id missing from the table ends the loop without effect. A new menu
// entry therefore needs a line in the table and a case in PostCode.
void CTXRecordList::OnMenuCommand(UINT id)
{
    const int row = m_nMenuItem;
    if (row < 0)
        return;
    // The mark is used up before anything else, so one menu yields one command at most.
    m_nMenuItem = -1;
    tagTXRecordLBIData* data = GetRow(row);
    if (!data)
        return;
    // The commands about the contact itself only for a row of a known contact.
    struct Action {
        UINT id;
        WORD code;
        bool contactOnly;
    };
    static constexpr Action kActions[] = {
        {ID_TXLIST_CALL, eTXNotify_Call, false},          {ID_TXLIST_SENDSM, eTXNotify_SendSM, false},
        {ID_TXLIST_DELETE, eTXNotify_Delete, false},      {ID_TXLIST_MEMO, eTXNotify_Memo, false},
        {ID_TXLIST_ADDLINKMAN, eTXNotify_AddLinkMan, false}, {ID_TXLIST_DETAILS, eTXNotify_Details, true},
        {ID_TXLIST_MODIFY, eTXNotify_Modify, true},       {ID_TXLIST_SENDMAIL, eTXNotify_SendMail, true},
        {ID_TXLIST_HISTORY, eTXNotify_CallHistory, false}, {ID_TXLIST_GROUPSM, eTXNotify_GroupSM, true},
        {ID_TXLIST_GROUPCALL, eTXNotify_GroupCall, true},
    };
    const bool known = data->lOrgId >= 0 && data->lContactId > 0;
    for (const Action& a : kActions) {
        if (a.id != id)
            continue;
        if (a.contactOnly && !known)
            return;
        // Nothing is carried out here, not even a deletion: the row stays until one of the DelItem
        // methods or ResetList is called.
        PostCode(row, a.code);
        if (id == ID_TXLIST_DELETE)
            m_nSelItem = -1;
        return;
    }
}

// --- notifications ---------------------------------------------------------------------------------

void CTXRecordList::PostHover(WORD kind, int row)
{
    // For hover notices the high word of wParam carries the hover kind instead of a row number.
    // Row -1 finds no record, so the packet goes out with its initial values. Otherwise it has the
    // contact's ids and the row's upper left corner in screen coordinates.
    if (!m_hNotifyWnd)
        return;
    auto* hover = new (std::nothrow) tagTXHoverInfo;
    if (!hover)
        return;
    if (const tagTXRecordLBIData* data = GetRow(row)) {
        hover->lOrgId = data->lOrgId;
        hover->lContactId = data->lContactId;
        hover->nContactType = data->nContactType;
        CRect r;
        GetItemRect(row, &r);
        CPoint corner = r.TopLeft();
        ClientToScreen(&corner);
        hover->x = corner.x;
        hover->y = corner.y;
    }
    // Ownership passes with a successful post only; if the message cannot be queued, the packet
    // has to be deleted here.
    if (!::PostMessageW(m_hNotifyWnd, WM_TXRECORDLIST_NOTIFY, MAKELONG(eTXNotify_Hover, kind),
                        reinterpret_cast<LPARAM>(hover)))
        delete hover;
}

// The row's values for a notice, the receiver's to free; the contact reference stays the row's.
static tagTXRecordLBIData* NewRowCopy(const tagTXRecordLBIData& row)
{
    auto* copy = new (std::nothrow) tagTXRecordLBIData;
    if (!copy)
        return nullptr;
    copy->nLocalSequence = row.nLocalSequence;
    copy->strSerial = row.strSerial;
    copy->llGroupId = row.llGroupId;
    copy->nCommType = row.nCommType;
    copy->nIconIndex = row.nIconIndex;
    copy->rcIcon = row.rcIcon;
    copy->AddLinkMan = row.AddLinkMan;
    copy->SendSM = row.SendSM;
    copy->Call = row.Call;
    copy->dwState = row.dwState;
    copy->lOrgId = row.lOrgId;
    copy->lContactId = row.lContactId;
    copy->nContactType = row.nContactType;
    copy->nSex = row.nSex;
    std::copy(std::begin(row.lExtra), std::end(row.lExtra), std::begin(copy->lExtra));
    copy->strName = row.strName;
    copy->rcText = row.rcText;
    copy->Phone = row.Phone;
    copy->stTime = row.stTime;
    copy->ulDuration = row.ulDuration;
    return copy;
}

// For the receiver of WM_TXRECORDLIST_NOTIFY. The low word selects the type, and the cast matters
// because deleting a plain void pointer would run no destructor. The cases must match what
// PostCode and PostHover allocate: a code not listed here frees nothing.
void FreeTXRecordNotice(WPARAM wParam, LPARAM lParam)
{
    void* p = reinterpret_cast<void*>(lParam);
    if (!p)
        return;
    switch (LOWORD(wParam)) {
    case eTXNotify_Call: delete static_cast<tagCallRequest*>(p); break;
    case eTXNotify_Hover: delete static_cast<tagTXHoverInfo*>(p); break;
    case eTXNotify_AddLinkMan: delete static_cast<tagTXAddLinkMan*>(p); break;
    case eTXNotify_SendSM: delete static_cast<tagTXSendSM*>(p); break;
    case eTXNotify_Delete: delete static_cast<tagTXDeleteRecord*>(p); break;
    case eTXNotify_Details:
    case eTXNotify_Modify: delete static_cast<tagTXContactRequest*>(p); break;
    case eTXNotify_Memo: delete static_cast<tagTXRecordLBIData*>(p); break;
    case eTXNotify_SendMail: delete static_cast<tagTXSendMail*>(p); break;
    case eTXNotify_CallHistory: delete static_cast<tagTXCallHistory*>(p); break;
    case eTXNotify_GroupSM: delete static_cast<tagTXGroupRequest*>(p); break;
    case eTXNotify_GroupCall: delete static_cast<tagTXGroupCallRequest*>(p); break;
    default: break;
    }
}

// Takes over the record in all cases: a successful post hands it to the receiver, a failed one
// deletes it. A null record is refused, so PostCode can pass on the result of a failed allocation
// unchecked.
template <class T>
static bool PostRecord(HWND to, WORD code, int row, T* record)
{
    if (!record)
        return false;
    if (::PostMessageW(to, WM_TXRECORDLIST_NOTIFY, MAKELONG(code, row), reinterpret_cast<LPARAM>(record)))
        return true;
    delete record;
    return false;
}

// Builds the packet for one code from the row's record and posts it. Packets carry their own
// copies of the values because the message is handled later, when the row may be gone or have
// another index. Without a notify window or a record nothing happens.
void CTXRecordList::PostCode(int row, WORD code)
{
    tagTXRecordLBIData* data = GetRow(row);
    if (!m_hNotifyWnd || !data)
        return;
    const HWND to = m_hNotifyWnd;
    const bool multi = data->nCommType == eCommType_MultipCall;
    switch (code) {
    case eTXNotify_Call: {
        tagCallContact contact;
        contact.nOrgId = data->lOrgId;
        contact.nContactId = data->lContactId;
        contact.nContactType = data->nContactType;
        contact.nSex = data->nSex;
        // A view into the row's string, not a copy; contact must not be used beyond this block.
        contact.name = std::wstring_view(data->strName.GetString(), size_t(data->strName.GetLength()));
        // Null for a row without a number: nothing to dial.
        PostRecord(to, code, row, NewRecordCallRequest(contact, data->Phone));
        break;
    }
    case eTXNotify_AddLinkMan: {
        auto* add = new (std::nothrow) tagTXAddLinkMan;
        if (add) {
            add->lOrgId = data->lOrgId;
            add->strSerial = data->strSerial;
            add->nLocalSequence = data->nLocalSequence;
            add->Phone = data->Phone;
            add->bStranger = data->nContactType == eLinkmanType_Stranger ? 1 : 0;
            // For a stranger the ids are repeated in the stranger fields and the number's
            // description is added; other rows leave these fields at their initial values.
            if (add->bStranger) {
                add->lStrangerOrgId = data->lOrgId;
                add->lStrangerContactId = data->lContactId;
                add->strDescription = data->Phone.strPhoneFullDescriptionWithoutFlag.c_str();
            }
        }
        PostRecord(to, code, row, add);
        break;
    }
    case eTXNotify_SendSM: {
        // Without a number there is nobody to send to, so no packet is made.
        if (data->Phone.strPhoneNumber.empty())
            break;
        auto* sm = new (std::nothrow) tagTXSendSM;
        if (sm) {
            sm->lOrgId = data->lOrgId;
            sm->lContactId = data->lContactId;
            sm->nContactType = data->nContactType;
            sm->Phone = data->Phone;
        }
        PostRecord(to, code, row, sm);
        break;
    }
    case eTXNotify_Delete: {
        auto* del = new (std::nothrow) tagTXDeleteRecord;
        if (del) {
            del->lOrgId = data->lOrgId;
            del->lContactId = data->lContactId;
            del->nContactType = data->nContactType;
            del->strSerial = data->strSerial;
            del->nLocalSequence = data->nLocalSequence;
            del->nCommType = data->nCommType;
            del->Phone = data->Phone;
            del->llGroupId = data->llGroupId;
        }
        PostRecord(to, code, row, del);
        break;
    }
    case eTXNotify_Details:
    case eTXNotify_Modify: {
        auto* request = new (std::nothrow) tagTXContactRequest;
        if (request) {
            // Both codes share one packet type; the kind is 1 for modifying and 0 for viewing.
            request->nKind = code == eTXNotify_Modify ? 1 : 0;
            request->lOrgId = data->lOrgId;
            request->lContactId = data->lContactId;
        }
        PostRecord(to, code, row, request);
        break;
    }
    case eTXNotify_Memo:
        PostRecord(to, code, row, NewRowCopy(*data));
        break;
    case eTXNotify_SendMail: {
        auto* mail = new (std::nothrow) tagTXSendMail;
        if (mail) {
            mail->lOrgId = data->lOrgId;
            mail->lContactId = data->lContactId;
            // A group is named by its id. A single contact travels as an object with a reference
            // of its own, so the packet stays usable after the row has been removed.
            if (multi) {
                mail->llGroupId = data->llGroupId;
            } else if (data->pContact) {
                mail->pContact = data->pContact;
                mail->pContact->AddRef();
            }
        }
        PostRecord(to, code, row, mail);
        break;
    }
    case eTXNotify_CallHistory: {
        auto* history = new (std::nothrow) tagTXCallHistory;
        if (history) {
            history->lOrgId = data->lOrgId;
            history->lContactId = data->lContactId;
            if (multi)
                history->llGroupId = data->llGroupId;
            // Without a contact object the text shown in the row serves as the name, which may be
            // the plain number.
            if (data->pContact)
                history->strName = data->strName;
            else
                GetText(row, history->strName);
            history->strShowPhone = ShowForm(data->Phone);
            history->nHistoryKind = multi ? 2 : 1;
            history->nContactType = data->nContactType;
            history->lExtra0 = data->lExtra[0];
        }
        PostRecord(to, code, row, history);
        break;
    }
    case eTXNotify_GroupSM: {
        auto* group = new (std::nothrow) tagTXGroupRequest;
        if (group) {
            group->lOrgId = data->lOrgId;
            group->lContactId = data->lContactId;
            group->llGroupId = data->llGroupId;
        }
        PostRecord(to, code, row, group);
        break;
    }
    // Has the same fields as the group message request but a type of its own, which
    // FreeTXRecordNotice deletes under this code.
    case eTXNotify_GroupCall: {
        auto* group = new (std::nothrow) tagTXGroupCallRequest;
        if (group) {
            group->lOrgId = data->lOrgId;
            group->lContactId = data->lContactId;
            group->llGroupId = data->llGroupId;
        }
        PostRecord(to, code, row, group);
        break;
    }
    default: break;
    }
}
