/*
 * Turns the events of a contact search list into WM_FINDLMLIST_NOTIFY messages for the notify
 * window, and supplies the row menus and pictures of that list. The base list calls the overrides
 * here; each notice packs ids from the row into a record and passes its address in lParam. Hover,
 * detail and phones-wanted records are members, overwritten by the next notice of their kind,
 * while call, message and chosen records are heap objects that belong to the receiver once the
 * post succeeds. BuildRowMenu stores command ids in the row's phones, which ties a menu command to
 * its phone.
 */
#include "FindLMListBox.h"

#include "CallRequest.h"
#include "ContactTrees.h" // lmtree::CmpPhone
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
// Both ends of an id range are usable, hence the + 1; a phone past the count gets no entry, as its
// id would leave the range.
constexpr size_t kMaxMessageItems = ID_FINDLM_SM_LAST - ID_FINDLM_SM_FIRST + 1;
constexpr size_t kMaxCallItems = ID_FINDLM_CALL_LAST - ID_FINDLM_CALL_FIRST + 1;

// The module is found from a function's address, so the cursor is looked up in the binary holding
// that function, which need not be the executable.
HMODULE OwnModule()
{
    return vl::ModuleOfAddress(reinterpret_cast<const void*>(&PlexonLoadBitmap));
}

// The old list goes first, so a failed load leaves the list without images instead of with stale
// ones. Pixels in the mask colour become transparent.
BOOL LoadStrip(CImageList& list, UINT id, int cx, int cy)
{
    list.DeleteImageList();
    CBitmapEx bitmap;
    if (!PlexonLoadBitmap(bitmap, id) || !list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 2))
        return FALSE;
    list.Add(&bitmap, kMask);
    return TRUE;
}

// Gives 0 by 0 for a list that was not created or holds no images, so callers can do their layout
// without a check of their own.
CSize ImageSize(const CImageList& list)
{
    int cx = 0, cy = 0;
    if (!list.GetSafeHandle() || ImageList_GetImageCount(list) <= 0 || !ImageList_GetIconSize(list, &cx, &cy))
        return CSize(0, 0);
    return CSize(cx, cy);
}

// The order of the arguments matters, because CmpPhone treats its two sides differently: only a's
// number is tested for being longer than 10 characters. BuildRowMenu passes the earlier phone as
// a.
bool SamePhone(const tagPhoneInfoNode& a, const tagPhoneInfoNode& b)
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
    return lmtree::CmpPhone(pa, pb);
}

// An empty text counts as a failure even when the helper reports success; otherwise the menu would
// show a bare prefix without a number.
bool MenuForm(const tagPhoneInfoNode& phone, std::wstring& text)
{
    return CPhoneHelper::ShowPhoneNumber(&phone, text, eToRightButtonMenu) && !text.empty();
}

// The row sits above the low 16 bits and the code within them: row 2 with eFindLMDetail (5) gives
// 0x20005.
WPARAM Code(int row, WORD code)
{
    return WPARAM((row << 16) | code);
}

} // namespace

tagFindLMChosen::~tagFindLMChosen()
{
    // Gives back the reference taken in NotifyChosen, whether the receiver deletes the record or a
    // failed post does.
    if (pContact)
        pContact->Release();
}

std::vector<FindLMMenuEntry> BuildRowMenu(tagDFLMLBItemData& row, int kind, LONG curOrgId)
{
    std::vector<FindLMMenuEntry> menu;
    std::vector<const tagPhoneInfoNode*> seen;
    // Ids left from an earlier menu are cleared first, or a phone not offered this time would
    // still answer to a command. Only the id field of the menu kind being built is touched.
    for (tagPhoneInfoNode& phone : row.PhoneList) {
        if (kind == CDisplyFindLMListBox::kMenuMessage)
            phone.dwSMMenuId = 0;
        else
            phone.dwMenuItemId = 0;
    }
    size_t offered = 0;
    for (tagPhoneInfoNode& phone : row.PhoneList) {
        std::wstring number;
        if (kind == CDisplyFindLMListBox::kMenuMessage) {
            // The counter moves only when an entry is added, so ids have no gaps: if the second of
            // three phones is not mobile, the first and third get ID_FINDLM_SM_FIRST and the id
            // after it.
            if (offered == kMaxMessageItems || !CDisplyFindLMListBox::IsMobile(phone) || !MenuForm(phone, number))
                continue;
            phone.dwSMMenuId = ID_FINDLM_SM_FIRST + DWORD(offered++);
            menu.push_back({L"短信 " + number, UINT(phone.dwSMMenuId)});
            continue;
        }
        // Each phone is compared with all earlier ones, including those that got no entry, because
        // it joins the seen list before the other tests can skip it.
        const bool repeated = std::any_of(seen.begin(), seen.end(),
                                          [&](const tagPhoneInfoNode* earlier) { return SamePhone(*earlier, phone); });
        seen.push_back(&phone);
        if (repeated || offered == kMaxCallItems)
            continue;
        // Only the right-button menu hides extensions without an organisation; the call menu still
        // offers them.
        if (kind == CDisplyFindLMListBox::kMenuRow && phone.nPhoneType == eSYSTEM_PType_SubPhone && curOrgId == 0)
            continue;
        if (!MenuForm(phone, number))
            continue;
        phone.dwMenuItemId = ID_FINDLM_CALL_FIRST + DWORD(offered++);
        menu.push_back({L"加入会议" + number, UINT(phone.dwMenuItemId)});
    }
    if (kind == CDisplyFindLMListBox::kMenuRow) {
        if (!row.PhoneList.empty())
            menu.push_back({});
        menu.push_back({L"查看资料", ID_FINDLM_DETAIL});
    }
    return menu;
}

// ---- CCallFindLMListBox -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCallFindLMListBox, ::CDisplyFindLMListBox)

CCallFindLMListBox::CCallFindLMListBox() : CCallFindLMListBox(FindListOptions::CallWindows()) {}

CCallFindLMListBox::CCallFindLMListBox(const FindListOptions& options) : ::CDisplyFindLMListBox(options)
{
    SetToolTip(std::make_unique<plexon::Plain<CToolTipCtrolEx>>());
    LoadStrip(m_heads, 1077, 14, 18);
    LoadStrip(m_callImages, 1079, 15, 16);
    LoadStrip(m_smImages, 1078, 15, 16);
}

// The call windows' notices carry the list's own hover, detail and phones-wanted records and
// new call, message and chosen records the receiver frees.
void CCallFindLMListBox::NotifyPhonesWanted(int row, const tagDFLMLBItemData& data)
{
    // An empty list asks for nothing. The notice is sent, not posted, so phones the receiver sets
    // while handling it are in place when this returns. The contact pointer is lent without a
    // reference.
    if (GetCount() == 0)
        return;
    m_wanted = tagFindLMPhonesWanted{data.lOrgId, data.lDepartmentId, data.lContactId, data.nContactType,
                                     data.pContact};
    ::SendMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(row, eFindLMPhones), reinterpret_cast<LPARAM>(&m_wanted));
}

void CCallFindLMListBox::NotifyHover(WORD kind, int, const tagDFLMLBItemData* data, CPoint corner)
{
    if (!data)
        return;
    // The upper half of wParam carries the hover kind here, not a row number, and the contact type
    // is fixed at 3.
    m_hover = tagFindLMHover{data->lOrgId, data->lDepartmentId, data->lContactId, 3, corner.x, corner.y};
    ::PostMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(kind, eFindLMHover), reinterpret_cast<LPARAM>(&m_hover));
}

void CCallFindLMListBox::NotifyChosen(int row, const tagDFLMLBItemData& data)
{
    auto* chosen = new (std::nothrow) tagFindLMChosen;
    if (chosen) {
        chosen->lOrgId = data.lOrgId;
        chosen->lContactId = data.lContactId;
        chosen->strText = data.strName;
        chosen->strSecondText = data.strDisplay;
        // The record takes its own reference, so the contact stays alive until the receiver
        // deletes the record, even if the row has gone by then.
        chosen->pContact = data.pContact;
        if (chosen->pContact)
            chosen->pContact->AddRef();
    }
    // Ownership passes only with a successful post. On failure the record is deleted here, which
    // also drops its reference; deleting null is harmless.
    if (!::PostMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(row, eFindLMChosen),
                        reinterpret_cast<LPARAM>(chosen)))
        delete chosen;
}

void CCallFindLMListBox::NotifyCall(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode* phone)
{
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    ClearCallRequest(*request);
    request->nRequestType = kCallRequestSingle;
    request->nMemberCount = 1;
    const std::wstring name(data.strDisplay.GetString());
    tagCallContact contact;
    contact.nOrgId = data.lOrgId;
    contact.nDepartmentId = data.lDepartmentId;
    contact.nContactId = data.lContactId;
    contact.nContactType = data.nContactType;
    contact.nSex = data.nSex;
    contact.name = name;
    // A null phone still produces a request: the member is then filled from an empty phone with
    // type 0.
    const tagPhoneInfoNode none;
    FillCallMember(request->Members[0], contact, phone ? *phone : none, phone ? phone->nPhoneType : 0);
    if (!::PostMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(row, eFindLMCall),
                        reinterpret_cast<LPARAM>(request)))
        delete request;
}

void CCallFindLMListBox::NotifyMessage(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode& phone)
{
    auto* request = new (std::nothrow) tagFindLMMessageRequest;
    if (!request)
        return;
    request->lOrgId = data.lOrgId;
    request->lContactId = data.lContactId;
    request->nContactType = data.nContactType;
    // The phone is copied, since the receiver reads the request after this call has returned.
    request->Phone = phone;
    if (!::PostMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(row, eFindLMMessage),
                        reinterpret_cast<LPARAM>(request)))
        delete request;
}

void CCallFindLMListBox::NotifyCommand(WORD code, int row, const tagDFLMLBItemData& data)
{
    if (code != eFindLMDetail)
        return;
    m_detail = tagFindLMDetail{0, data.lOrgId, data.lDepartmentId, data.lContactId, data.pContact};
    ::PostMessageW(GetNotifyWnd(), WM_FINDLMLIST_NOTIFY, Code(row, eFindLMDetail), reinterpret_cast<LPARAM>(&m_detail));
}

std::vector<FindLMMenuEntry> CCallFindLMListBox::MenuEntries(tagDFLMLBItemData& data, int kind)
{
    return BuildRowMenu(data, kind, GetCurOrgID());
}

CMenuEx* CCallFindLMListBox::NewMenu()
{
    return new (std::nothrow) plexon::Plain<CMenuEx>;
}

void CCallFindLMListBox::DrawCurrentRow(CDC* dc, const CRect& r)
{
    CPen pen(PS_SOLID, 1, 0xFEDF9A);
    CBrush white(RGB(255, 255, 255));
    CPen* op = dc->SelectObject(&pen);
    CBrush* ob = dc->SelectObject(&white);
    dc->RoundRect(&r, CPoint(2, 2));
    // The old pen and brush go back before the local ones are destroyed, because GDI objects must
    // not be deleted while selected into a DC.
    dc->SelectObject(op);
    dc->SelectObject(ob);
    CRect inside(r);
    // The gradient stays one pixel inside so that it does not cover the border; a row too small to
    // have an inside gets none.
    inside.DeflateRect(1, 1);
    if (inside.Width() > 0 && inside.Height() > 0)
        CPainter::PaintGradiantRect(dc, inside, 0xFEF7E9, 0xFBE9C5, 0, 1);
}

void CCallFindLMListBox::DrawPicture(CDC* dc, const CRect& r, tagDFLMLBItemData& data)
{
    const CSize head = ImageSize(m_heads);
    // The left margin is one picture width and the picture is centred vertically: an 18 pixel high
    // head in a 24 pixel row starts 3 pixels down. The place is kept in rcItem, and a sex outside
    // 0 to 2 is drawn as the nearest valid one.
    const int px = r.left + head.cx, py = r.top + (r.Height() - head.cy) / 2;
    data.rcItem.SetRect(px, py, px + head.cx, py + head.cy);
    if (m_heads.GetSafeHandle())
        ImageList_Draw(m_heads, std::clamp(data.nSex, 0, 2), dc->GetSafeHdc(), px, py, ILD_TRANSPARENT);
}

void CCallFindLMListBox::DrawRowButton(CDC* dc, int kind, const CRect& place)
{
    ImageList_Draw(kind == kMenuMessage ? m_smImages : m_callImages, 0, dc->GetSafeHdc(), place.left, place.top,
                   ILD_TRANSPARENT);
}

void CCallFindLMListBox::DrawFrame()
{
    const DWORD style = GetStyle(), exStyle = GetExStyle();
    const bool edge = (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) != 0;
    if (!(style & WS_BORDER) && !edge)
        return;
    CWindowDC dc(this);
    CRect r;
    GetWindowRect(&r);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
    // to 0, 0 before it is framed.
    r.OffsetRect(-r.left, -r.top);
    CBrush frame(COLORREF(0x0000FF));
    dc.FrameRect(&r, &frame);
    if (edge) {
        CBrush inner(::GetSysColor(COLOR_WINDOW));
        r.DeflateRect(1, 1);
        dc.FrameRect(&r, &inner);
    }
}

// Gives null when the module is not found. LoadCursor returns a shared cursor, which must not be
// destroyed by the caller.
HCURSOR CCallFindLMListBox::HandCursor()
{
    HMODULE own = OwnModule();
    return own ? ::LoadCursorW(own, MAKEINTRESOURCEW(1037)) : nullptr;
}

// ---- CSpDisplyFindLMListBox -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSpDisplyFindLMListBox, CCallFindLMListBox)

CSpDisplyFindLMListBox::CSpDisplyFindLMListBox() : CCallFindLMListBox(FindListOptions::Chooser()) {}

} // namespace plexon
