/*
 * Keeps contact search results as painted rows and turns pointer, keyboard and menu input on them
 * into notices to m_hNotifyWnd. Each row's record carries its numbers and the places of its
 * picture and buttons; painting writes those places and the mouse handlers test against them, so a
 * row has to be painted as current before its buttons respond. An action ends in a Post method,
 * which checks the window and the row, and then in a Notify method, which builds the record to
 * hand over. FindListOptions chooses between two sets of pointer and menu habits. Records are
 * reached through the list window, so they must be freed while it exists.
 */
#include "DisplyFindLMListBox.h"

#include "FindListRows.h"

#include "CallRequest.h"
#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "MenuEx.h"
#include "Painter.h"

#include <algorithm>
#include <new>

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
    ON_COMMAND_RANGE(ID_FINDLM_SMS_FIRST, ID_FINDLM_SMS_LAST, OnSMCommand)
    ON_COMMAND_RANGE(ID_FINDLM_CALL_FIRST, ID_FINDLM_CALL_LAST, OnCallCommand)
    ON_COMMAND(ID_FINDLM_DELETE, OnDeleteCommand)
    ON_COMMAND(ID_FINDLM_DETAILS, OnDetailsCommand)
    ON_COMMAND(ID_FINDLM_MODIFY, OnModifyCommand)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kCurrentLine = RGB(154, 223, 254);

} // namespace

// The pointer, menu and Enter rules for lists in call windows. callWindowsPointer is the switch
// most mouse handlers branch on, and plainMenus changes which menu flag is read and how long a
// menu object lives.
FindListOptions FindListOptions::CallWindows()
{
    FindListOptions o;
    o.givenPhonesLoaded = true;
    o.anyMobileNumber = true;
    o.hoverOffNotice = false;
    o.callWindowsPointer = true;
    o.enter = FindListEnter::Call;
    o.plainMenus = true;
    o.callTip = L"加入会议";
    return o;
}

// Starts from the call-window rules and narrows them: Enter only reports the selection, rows of
// other organisations are refused by AddItem, and the right button opens no row menu.
FindListOptions FindListOptions::Chooser()
{
    FindListOptions o = CallWindows();
    o.enter = FindListEnter::Choose;
    o.currentOrgOnly = true;
    o.rowMenu = false;
    return o;
}

// Gives back the reference AddItem took with AddRef. A record that gets pContact in some other way
// must own a reference too, or this release is one too many.
tagDFLMLBItemData::~tagDFLMLBItemData()
{
    if (pContact)
        pContact->Release();
}

// Releases the reference NotifyCommand added for this notice, so whoever deletes the record also
// settles the count.
tagLMDelData::~tagLMDelData()
{
    if (pContact)
        pContact->Release();
}

tagLMRefData::~tagLMRefData()
{
    if (pContact)
        pContact->Release();
}

CDisplyFindLMListBox::CDisplyFindLMListBox() : CDisplyFindLMListBox(FindListOptions{}) {}

CDisplyFindLMListBox::CDisplyFindLMListBox(const FindListOptions& options)
    : m_options(options), m_pToolTip(std::make_unique<CToolTipCtrolEx>())
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

// Rows are freed here only while a window still exists, because the records are found through it;
// OnDestroy does the same work when the window goes first.
CDisplyFindLMListBox::~CDisplyFindLMListBox()
{
    delete m_pTrackMouse;
    DeleteMenu();
    if (m_hWnd)
        ResetContentEx();
    if (m_pToolTip->GetSafeHwnd())
        m_pToolTip->DestroyWindow();
}

// The tip can be replaced only until its window has been created. Later calls are ignored and the
// tip passed in is destroyed with the parameter.
void CDisplyFindLMListBox::SetToolTip(std::unique_ptr<CToolTipCtrolEx> tip)
{
    if (tip && !m_pToolTip->GetSafeHwnd())
        m_pToolTip = std::move(tip);
}

// Returns a reference to a static flag of CMenuBase, so writing 0 through it changes the state for
// every list that reads the same flag, not just this one.
int& CDisplyFindLMListBox::MenuShowing() const
{
    return m_options.plainMenus ? CMenuBase::s_m_bPlainMenuEnable : CMenuBase::s_m_bMenuEnable;
}

// --- rows ------------------------------------------------------------------------------------------

bool CDisplyFindLMListBox::IsMobile(const tagPhoneInfoNode& phone)
{
    // Both answers must agree: the helper has to succeed and also set the flag, so a number it
    // cannot judge counts as not mobile.
    int mobile = 0;
    return CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile;
}

// Derives the two button flags from the numbers. It only sets flags and does not clear them, which
// suits lists that grow. Without anyMobileNumber a number must be both typed as mobile and
// recognised as one; with it, recognition is enough, so a mobile number stored as a home phone
// still gives the row a message button.
void CDisplyFindLMListBox::MarkPhones(tagDFLMLBItemData* data) const
{
    if (data->PhoneList.empty())
        return;
    data->bHavePhone = TRUE;
    for (const tagPhoneInfoNode& phone : data->PhoneList)
        if ((m_options.anyMobileNumber || phone.nPhoneType == eSYSTEM_PType_MobilePhone) && IsMobile(phone))
            data->bHaveMobile = TRUE;
}

// Builds a record that is not yet in the list and returns null when memory runs out. strName,
// pContact and bPhoneLoaded are left for the caller to fill in.
tagDFLMLBItemData* CDisplyFindLMListBox::NewRow(long orgId, long departmentId, long contactId, int sex,
                                                const CString& display, const CPhoneInfoList& phones,
                                                unsigned long flags) const
{
    auto* data = new (std::nothrow) tagDFLMLBItemData;
    if (!data)
        return nullptr;
    data->dwFlags = DWORD(flags);
    data->lOrgId = orgId;
    data->lDepartmentId = departmentId;
    data->lContactId = contactId;
    data->nSex = sex >= 0 && sex <= 1 ? sex : 2; // 2 and anything else: the third picture
    data->strDisplay = display;
    data->PhoneList = phones;
    MarkPhones(data);
    return data;
}

// The common end of all four add and insert methods. The display text is also given to the list
// box as the row's string, empty when there is no record; an index of -1 appends.
int CDisplyFindLMListBox::AddRecord(int index, tagDFLMLBItemData* data)
{
    const int row = findlist::AddRow(*this, index, data, data ? data->strDisplay : CString());
    if (row >= 0 && m_options.callWindowsPointer)
        Invalidate(FALSE);
    return row;
}

int CDisplyFindLMListBox::AddItem(long orgId, long departmentId, long contactId, int sex, const CString& display,
                                  const CString& name, IDispatch* contact, const CPhoneInfoList& phones,
                                  unsigned long flags)
{
    // Without a positive current organisation such a list accepts nothing. With m_lCurOrgId 7, a
    // contact of organisation 7 is added and one of 8 gets LB_ERR.
    if (m_options.currentOrgOnly && (m_lCurOrgId <= 0 || orgId != m_lCurOrgId))
        return LB_ERR;
    tagDFLMLBItemData* data = NewRow(orgId, departmentId, contactId, sex, display, phones, flags);
    if (!data)
        return LB_ERRSPACE;
    data->strName = name;
    data->pContact = contact;
    // The row keeps its own reference, released by the record's destructor, so the caller's
    // reference stays the caller's.
    if (contact)
        contact->AddRef();
    // An empty list given here does not count as loaded, so the row still asks for its numbers
    // when the pointer or the keyboard reaches it.
    data->bPhoneLoaded = m_options.givenPhonesLoaded && !phones.empty();
    return AddRecord(-1, data);
}

// Phones given here never count as loaded: the row still asks for its own when it is reached.
int CDisplyFindLMListBox::InsertItem(int index, long orgId, long departmentId, long contactId, int sex,
                                     const CString& display, const CPhoneInfoList& phones, unsigned long flags)
{
    tagDFLMLBItemData* data = NewRow(orgId, departmentId, contactId, sex, display, phones, flags);
    if (!data)
        return LB_ERRSPACE;
    // A negative index becomes 0 and inserts at the top; passed on unchanged, -1 would append
    // instead.
    return AddRecord(std::max(index, 0), data);
}

int CDisplyFindLMListBox::AddItem(tagDFLMLBItemData* data)
{
    return AddRecord(-1, data);
}

int CDisplyFindLMListBox::InsertItem(int index, tagDFLMLBItemData* data)
{
    return AddRecord(std::max(index, 0), data);
}

tagDFLMLBItemData* CDisplyFindLMListBox::GetRow(int row) const
{
    return findlist::RowAt<tagDFLMLBItemData>(*this, row);
}

// The remembered rows are dropped along with the records, so a menu command that arrives
// afterwards finds no row and does nothing.
void CDisplyFindLMListBox::ResetContentEx()
{
    findlist::FreeRows<tagDFLMLBItemData>(*this);
    m_nClickItem = m_nMenuItem = -1;
}

// A contact is identified by all three ids together, since the same contact id may be listed under
// another department or organisation.
void CDisplyFindLMListBox::DelItem(long orgId, long departmentId, long contactId)
{
    const int i = findlist::DeleteRowWhere<tagDFLMLBItemData>(*this, [&](const tagDFLMLBItemData& data) {
        return data.lOrgId == orgId && data.lDepartmentId == departmentId && data.lContactId == contactId;
    });
    if (i < 0)
        return;
    if (m_nClickItem == i)
        m_nClickItem = -1;
    if (m_nMenuItem == i)
        m_nMenuItem = -1;
}

// Takes the answer to a phone list request. New numbers are appended to those the row already has,
// not put in their place, and the button flags are worked out again over the whole list.
void CDisplyFindLMListBox::SetItemPhoneList(int row, const CPhoneInfoList& phones)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!data)
        return;
    // Set before the empty check, so a contact without numbers is not asked about again on every
    // pointer move.
    data->bPhoneLoaded = TRUE;
    if (phones.empty())
        return;
    data->PhoneList.insert(data->PhoneList.end(), phones.begin(), phones.end());
    MarkPhones(data);
    InvalidateRow(row);
}

int CDisplyFindLMListBox::IsMenuPopup() const
{
    // The handle can outlive its window, so it counts only while IsWindow confirms it.
    return m_hMenuWnd && ::IsWindow(m_hMenuWnd) ? 1 : 0;
}

// The selected row's record for a window that handles Enter itself. A hidden list yields null,
// except in the call windows, where visibility is not considered.
tagDFLMLBItemData* CDisplyFindLMListBox::GetItemDataWhereEnterKey() const
{
    if (!m_hWnd || (!IsWindowVisible() && !m_options.callWindowsPointer))
        return nullptr;
    return GetRow(GetCurSel());
}

void CDisplyFindLMListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    // The height is fixed and is kept in m_nItemHeight as well as reported to Windows.
    mis->itemHeight = kRowHeight;
    m_nItemHeight = kRowHeight;
}

// --- the window ------------------------------------------------------------------------------------

void CDisplyFindLMListBox::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CDisplyFindLMListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    // A tip whose window was created before this list is kept as it is. With plain menus a new tip
    // gets no parent; otherwise it belongs to the list.
    if (!m_pToolTip->GetSafeHwnd())
        m_pToolTip->Create(m_options.plainMenus ? nullptr : this);
    if (m_options.callWindowsPointer)
        SetItemHeight(0, kRowHeight);
    return 0;
}

void CDisplyFindLMListBox::OnDestroy()
{
    // The menu and the rows go before the base handler runs, while the list can still return its
    // records.
    DeleteMenu();
    ResetContentEx();
    if (m_pToolTip->GetSafeHwnd())
        m_pToolTip->DestroyWindow();
    CListBox::OnDestroy();
}

// An index outside the list, such as the -1 of an empty selection, makes GetItemRect fail and
// nothing is repainted, so callers need not check it.
void CDisplyFindLMListBox::InvalidateRow(int row)
{
    CRect r;
    if (m_hWnd && GetItemRect(row, &r) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

int CDisplyFindLMListBox::HitTest(CPoint point)
{
    return findlist::HitRow(*this, point);
}

// --- painting --------------------------------------------------------------------------------------

BOOL CDisplyFindLMListBox::OnEraseBkgnd(CDC*)
{
    // Reporting the background as erased keeps Windows from clearing it before each repaint, which
    // would flicker.
    return TRUE;
}

void CDisplyFindLMListBox::OnPaint()
{
    CPaintDC dc(this);
    // The lambda returns the height each row took, which is 0 for a row that has no rectangle.
    findlist::PaintRows(*this, dc, m_crBkgnd, m_font,
                        [this](CDC* mem, int row, const CRect& client) { return PaintRow(mem, row, client); });
    CRect client;
    GetClientRect(&client);
    ShowBarWhenRowsOverflow(this, client.Height());
}

// Draws one row and, as a side effect, records where its picture and buttons are. The mouse
// handlers rely on these rectangles, so changing the layout here moves the clickable areas too.
int CDisplyFindLMListBox::PaintRow(CDC* dc, int row, const CRect& client)
{
    CRect r;
    if (GetItemRect(row, &r) == LB_ERR)
        return 0;
    tagDFLMLBItemData* data = GetRow(row);
    const bool current = GetCurSel() == row;
    if (current)
        DrawCurrentRow(dc, r);
    else
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    if (!data)
        return r.Height();

    // The picture has to come first: DrawPicture sets rcItem, and the text starts 5 pixels right
    // of it. Without a skin picture, in a row starting at 0, rcItem ends at 20 and the text begins
    // at 25.
    DrawPicture(dc, r, *data);
    findlist::DrawRowText(*this, dc, m_font, data->strDisplay, data->rcItem.right + 5, r, client, kRowTextFormat);

    // Buttons appear on the current row only, and only with a skin. Their rectangles are in client
    // coordinates, the same as the mouse points tested against them.
    if (current && m_bButtons && CanDrawButtons()) {
        using namespace findlist;
        const CSize button(kRowButtonSize, kRowButtonSize);
        if (data->bHaveMobile) {
            data->rcSMButton = CRect(CPoint(r.right - kMessageButtonFromRight, r.top + kRowButtonTop), button);
            DrawRowButton(dc, kMenuMessage, data->rcSMButton);
        }
        if (data->bHavePhone) {
            data->rcDPButton = CRect(CPoint(r.right - kCallButtonFromRight, r.top + kRowButtonTop), button);
            DrawRowButton(dc, kMenuCall, data->rcDPButton);
        }
    }
    return r.Height();
}

void CDisplyFindLMListBox::DrawCurrentRow(CDC* dc, const CRect& r)
{
    PaintHighlightedRow(dc, r, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), kCurrentLine);
}

// The sex picture: a third of the skin's strip, one frame width in from the left.
void CDisplyFindLMListBox::DrawPicture(CDC* dc, const CRect& r, tagDFLMLBItemData& data)
{
    tagListBoxResource* skin = m_pListBoxResource;
    CBitmapEx* sexes = skin ? &skin->SexImageListInUse : nullptr;
    // A strip narrower than 3 pixels would make each picture 0 wide. A strip of 48 by 16 gives
    // 16-pixel cells; in a row 26 high the picture sits 16 from the left and 5 from the top, and a
    // sex of 2 copies from x = 32.
    if (sexes && sexes->GetSafeHandle() && sexes->Width() >= 3) {
        const int w = sexes->Width() / 3, h = sexes->Height();
        data.rcItem = CRect(r.left + w, r.top + (r.Height() - h) / 2, r.left + 2 * w, r.top + (r.Height() - h) / 2 + h);
        const int cell = std::clamp(data.nSex, 0, 2);
        sexes->DrawTransparent(dc, data.rcItem.left, data.rcItem.top, cell * w, 0, w, h, RGB(255, 0, 255));
    } else {
        // With no picture, an empty box 10 wide and 15 high still fixes where the text starts.
        data.rcItem = CRect(r.left + 10, r.top + (r.Height() - 15) / 2, r.left + 20, r.top + (r.Height() - 15) / 2 + 15);
    }
}

// PaintRow asks this before DrawRowButton, which uses the skin pointer without testing it.
bool CDisplyFindLMListBox::CanDrawButtons() const
{
    return m_pListBoxResource != nullptr;
}

void CDisplyFindLMListBox::DrawRowButton(CDC* dc, int kind, const CRect& place)
{
    tagListBoxResource* skin = m_pListBoxResource;
    // The cell is fixed at 0, so hover and pressed states steer the cursor, tip and actions but do
    // not change the button's picture.
    DrawButtonCell(dc, kind == kMenuMessage ? skin->SMImageListInUse : skin->DPhoneImageListInUse, place, 0);
}

void CDisplyFindLMListBox::OnNcPaint()
{
    // Windows draws its own non-client parts first, scroll bar included; the frame drawn before
    // that would be painted over.
    Default();
    DrawFrame();
}

void CDisplyFindLMListBox::DrawFrame()
{
    DrawEdgeFrame(m_hWnd, RGB(255, 0, 0));
}

HCURSOR CDisplyFindLMListBox::HandCursor()
{
    return ContactViewHandCursor();
}

// --- the mouse -------------------------------------------------------------------------------------

void CDisplyFindLMListBox::HideTip()
{
    if (m_pToolTip->GetSafeHwnd() && m_pToolTip->IsWindowVisible())
        m_pToolTip->ShowWindow(SW_HIDE);
}

// Resets both buttons to normal. In the call windows their rectangles are emptied too, so no point
// hits them until the row is painted as current again.
void CDisplyFindLMListBox::ForgetButtons(tagDFLMLBItemData* data)
{
    data->nSMState = data->nDPState = eBtnNormal;
    if (m_options.callWindowsPointer) {
        data->rcSMButton.SetRectEmpty();
        data->rcDPButton.SetRectEmpty();
    }
}

// Takes the given flags off a row that stops being current and repaints it without buttons. The
// selection itself is not touched. A row without a record is ignored, so GetCurSel can be passed
// directly.
void CDisplyFindLMListBox::LeaveCurrent(int row, DWORD clear)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!data)
        return;
    data->dwFlags &= ~clear;
    ForgetButtons(data);
    InvalidateRow(row);
}

// The selection stays where it is; only the pointed mark, the buttons and the tip go.
void CDisplyFindLMListBox::PointerOffRows()
{
    LeaveCurrent(GetCurSel(), kFindLMRowPointed);
    HideTip();
    m_bOverButton = FALSE;
    if (m_options.hoverOffNotice)
        PostHover(kFindLMHoverOff, -1);
}

// Makes the row under the pointer current, updates its buttons and tip, and asks for missing
// numbers. While a menu is showing it does nothing, so the row the menu belongs to stays current.
void CDisplyFindLMListBox::OnMouseMove(UINT flags, CPoint point)
{
    if (MenuShowing())
        return;
    // One tracking object serves until the pointer leaves; OnMouseLeave deletes it, so the next
    // move starts tracking afresh.
    if (!m_pTrackMouse)
        m_pTrackMouse = TrackMouseLeave(m_hWnd);

    const int row = HitTest(point);
    if (tagDFLMLBItemData* data = GetRow(row)) {
        const int current = GetCurSel();
        if (m_options.callWindowsPointer) {
            if (row != current) {
                LeaveCurrent(current, kFindLMRowCurrent);
                // The first visit marks the row as pointed and a later one as current.
                // LeaveCurrent above clears only the current mark, so the pointed mark survives
                // between visits.
                data->dwFlags |= (data->dwFlags & kFindLMRowPointed) ? kFindLMRowCurrent : kFindLMRowPointed;
                SetCurSel(row);
                InvalidateRow(row);
                UpdateWindow(); // the buttons' places come from the painting of the current row
            }
        } else if (current >= 0 && current != row) {
            // In the other lists, moving from one row to another marks the new row current, while
            // entering with nothing selected marks it pointed.
            LeaveCurrent(current, kFindLMRowCurrent);
            SetCurSel(row);
            data->dwFlags |= kFindLMRowCurrent;
            InvalidateRow(row);
        } else if (current < 0) {
            SetCurSel(row);
            data->dwFlags |= kFindLMRowPointed;
            InvalidateRow(row);
        }
        auto showTip = [&](const CRect& button, const wchar_t* tip) {
            // A tip that is already visible is left alone, so it does not follow the pointer
            // within a button. It appears at the button's lower right corner, converted to screen
            // coordinates.
            if (m_pToolTip->GetSafeHwnd() && !m_pToolTip->IsWindowVisible()) {
                CPoint at(button.right, button.bottom);
                ClientToScreen(&at);
                m_pToolTip->ShowTipText(tip, at.x, at.y);
            }
        };
        // The flag is tested along with the rectangle because a record may hold a rectangle
        // without having a number of that kind.
        data->nSMState = data->bHaveMobile && data->rcSMButton.PtInRect(point) ? eBtnHover : eBtnNormal;
        if (data->nSMState == eBtnHover)
            showTip(data->rcSMButton, L"发送短信");
        data->nDPState = data->bHavePhone && data->rcDPButton.PtInRect(point) ? eBtnHover : eBtnNormal;
        if (data->nDPState == eBtnHover)
            showTip(data->rcDPButton, m_options.callTip);
        m_bOverButton = data->nSMState == eBtnHover || data->nDPState == eBtnHover;
        // Over a button the tip takes the place of the hover notice; elsewhere on the row each
        // move posts one.
        if (!m_bOverButton) {
            HideTip();
            PostHover(kFindLMHoverOnRow, row);
        }
        // Kept as the last use of the record: the request is sent, not posted, so the receiver
        // runs before this returns and may change the row.
        if (!data->bPhoneLoaded)
            SendPhoneListRequest(row);
    } else if (m_options.callWindowsPointer ? row < 0 : GetCount() > 0) {
        // The call windows react only below or outside the rows; the other lists also treat a row
        // without a record as off the rows, provided the list is not empty.
        PointerOffRows();
    }
    CListBox::OnMouseMove(flags, point);
}

void CDisplyFindLMListBox::OnMouseLeave()
{
    // Windows reports a leave once per request, so the tracking object is finished here and
    // OnMouseMove makes a new one.
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    m_bOverButton = FALSE;
    HideTip();
    if (GetCount() > 0 && m_options.hoverOffNotice)
        PostHover(kFindLMHoverOff, -1);
    // Focus returns to the parent so that typing continues there, unless a menu is showing and
    // needs it.
    if (!MenuShowing() && GetParent())
        GetParent()->SetFocus();
}

BOOL CDisplyFindLMListBox::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_bOverButton)
        if (HCURSOR hand = HandCursor()) {
            ::SetCursor(hand);
            // Returning TRUE ends the cursor handling; the base handler would otherwise put the
            // arrow back.
            return TRUE;
        }
    return CListBox::OnSetCursor(wnd, hitTest, message);
}

// Marks the pressed button or reports the row as selected, lets the list box handle the press, and
// only then runs the button's action.
void CDisplyFindLMListBox::OnLButtonDown(UINT flags, CPoint point)
{
    MenuShowing() = 0;
    const bool callWindows = m_options.callWindowsPointer;
    if (!callWindows) {
        m_bEnterMode = FALSE;
        m_nClickItem = m_nMenuItem = -1;
    }

    const int row = HitTest(point);
    tagDFLMLBItemData* data = GetRow(row);
    if (data) {
        m_nClickItem = row;
        // The pressed state is decided before the base handler runs, from the rectangles as they
        // were when the button went down.
        data->nSMState = data->bHaveMobile && data->rcSMButton.PtInRect(point) ? eBtnPressed : eBtnNormal;
        data->nDPState = data->bHavePhone && data->rcDPButton.PtInRect(point) ? eBtnPressed : eBtnNormal;
        m_bOverButton = data->nSMState == eBtnPressed || data->nDPState == eBtnPressed;
        if (!m_bOverButton)
            PostSelect(row);
    } else if (tagDFLMLBItemData* current = row < 0 || !callWindows ? GetRow(GetCurSel()) : nullptr) {
        // Assigning, not masking, drops the pointed and current marks together and puts the row
        // back to its state when added.
        current->dwFlags = kFindLMRowAdded;
        ForgetButtons(current);
        if (!callWindows)
            SetCurSel(-1);
        m_bOverButton = FALSE;
    }
    CListBox::OnLButtonDown(flags, point);
    // The base handler can lead to other code that alters the list, so the row is looked up again
    // and acted on only if it still holds the same record.
    if (data && GetRow(row) == data) {
        HideTip();
        if (data->nDPState == eBtnPressed)
            CallAction(row);
        else if (data->nSMState == eBtnPressed)
            MessageAction(row, false);
    }
    if (!callWindows)
        Invalidate(FALSE);
}

// Double click and Enter outside the call windows: a row with a mobile number goes to the message
// action, another is only reported as selected. Off the rows the selection is cleared.
void CDisplyFindLMListBox::ChooseRow(CPoint point)
{
    MenuShowing() = 0;
    m_nClickItem = m_nMenuItem = -1;
    const int row = HitTest(point);
    tagDFLMLBItemData* data = GetRow(row);
    if (!data) {
        if (tagDFLMLBItemData* current = GetRow(GetCurSel())) {
            current->dwFlags = kFindLMRowAdded;
            current->nSMState = current->nDPState = eBtnNormal;
            SetCurSel(-1);
            m_bOverButton = FALSE;
            Invalidate(FALSE);
        }
        return;
    }
    if (data->bHaveMobile)
        data->nSMState = eBtnPressed;
    else
        PostSelect(row);
    if (data->nSMState == eBtnPressed)
        MessageAction(row, true);
}

// The call windows' counterpart of ChooseRow. It returns -1 without a record, otherwise the
// message button's state, and leaves any further action to the caller.
int CDisplyFindLMListBox::ChooseAt(int row)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!data)
        return -1;
    data->nSMState = data->bHaveMobile ? eBtnPressed : eBtnNormal;
    if (data->nSMState == eBtnNormal)
        PostSelect(row);
    return data->nSMState;
}

void CDisplyFindLMListBox::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The two modes differ in the default handling as well: only the other lists pass the double
    // click on to the list box.
    if (!m_options.callWindowsPointer) {
        ChooseRow(point);
        CListBox::OnLButtonDblClk(flags, point);
        return;
    }
    const int row = HitTest(point);
    if (row < 0) {
        if (tagDFLMLBItemData* current = GetRow(GetCurSel())) {
            current->dwFlags = kFindLMRowAdded;
            ForgetButtons(current);
        }
        return;
    }
    if (ChooseAt(row) >= 0)
        PostCall(row, nullptr);
}

// Enter acts on the row under the pointer, not on the selected one. The call windows take any
// Enter that arrives here and swallow it; the other lists react only to their own and still pass
// the key on.
BOOL CDisplyFindLMListBox::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
        (m_options.callWindowsPointer || msg->hwnd == m_hWnd)) {
        CPoint point;
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        if (!m_options.callWindowsPointer) {
            ChooseRow(point);
        } else {
            const int row = HitTest(point);
            if (ChooseAt(row) == 2)
                MessageAction(row, true);
            return TRUE;
        }
    }
    return CListBox::PreTranslateMessage(msg);
}

void CDisplyFindLMListBox::OnRButtonDown(UINT flags, CPoint point)
{
    if (m_bIgnoreRButton)
        return;
    if (!m_options.rowMenu) {
        CListBox::OnRButtonDown(flags, point);
        return;
    }
    const bool callWindows = m_options.callWindowsPointer;
    const int row = GetCount() > 0 ? HitTest(point) : -1;
    tagDFLMLBItemData* data = GetRow(row);
    // A right press on a button opens no menu. The call windows test the rectangles without the
    // flags, which works because ForgetButtons empties them there.
    const bool onButton =
        data && (((data->bHaveMobile || callWindows) && data->rcSMButton.PtInRect(point)) ||
                 ((data->bHavePhone || callWindows) && data->rcDPButton.PtInRect(point)));
    if (data && !onButton) {
        m_nMenuItem = row;
        const int current = GetCurSel();
        if (current != row)
            LeaveCurrent(current, kFindLMRowCurrent | kFindLMRowPointed);
        SetCurSel(row);
        data->dwFlags |= kFindLMRowCurrent | kFindLMRowPointed;
        InvalidateRow(row);
        if (callWindows) {
            // MenuRow prefers the clicked row, so it is forgotten here and the menu's commands go
            // to the row under the right button.
            m_nClickItem = -1;
            // The numbers are requested before the menu is built. The request is sent
            // synchronously, so numbers the receiver stores at once already appear as entries.
            if (!data->bPhoneLoaded)
                SendPhoneListRequest(row);
        } else {
            HideTip();
        }
        CPoint screen = point;
        ClientToScreen(&screen);
        OpenMenu(row, kMenuRow, screen);
    }
    if (!callWindows)
        CListBox::OnRButtonDown(flags, point);
}

// --- the keyboard ----------------------------------------------------------------------------------

void CDisplyFindLMListBox::NextItem()
{
    const int n = GetCount();
    const int current = GetCurSel();
    if (current < 0 && n > 0)
        MoveCurrent(current, 0);
    else if (current >= 0 && current + 1 < n)
        MoveCurrent(current, current + 1);
}

// With nothing selected it starts from the end: in a list of 5 rows it goes to row 4. On row 0 it
// stays, as there is no wrapping.
void CDisplyFindLMListBox::PreItem()
{
    const int n = GetCount();
    const int current = GetCurSel();
    if (current < 0 && n > 0)
        MoveCurrent(current, n - 1);
    else if (current > 0)
        MoveCurrent(current, current - 1);
}

// The keyboard's way of changing rows. next must be the index of a row that has a record, since it
// is used unchecked; NextItem and PreItem keep it within 0 to count - 1.
void CDisplyFindLMListBox::MoveCurrent(int current, int next)
{
    if (current >= 0)
        LeaveCurrent(current, kFindLMRowCurrent);
    SetCurSel(next);
    GetRow(next)->dwFlags |= kFindLMRowCurrent;
    InvalidateRow(next);
    if (!GetRow(next)->bPhoneLoaded)
        SendPhoneListRequest(next);
}

// Acts on the selected row for an Enter caught elsewhere. The selection is reported first; then
// the enter option decides between a message, a call to the typed number, and nothing more.
void CDisplyFindLMListBox::EnterKeySendMsg(const tagPhoneInfoNode* typed)
{
    const int row = GetCurSel();
    if (!GetRow(row))
        return;
    // Tells MessageAction not to open a menu for a contact with several mobile numbers; it is
    // cleared there once a message request goes out.
    m_bEnterMode = TRUE;
    PostSelect(row);
    if (m_options.enter == FindListEnter::Message)
        MessageAction(row, false);
    else if (m_options.enter == FindListEnter::Call)
        PostCall(row, typed);
}

// --- actions and notifications ---------------------------------------------------------------------

void CDisplyFindLMListBox::SendPhoneListRequest(int row)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!m_hNotifyWnd || !::IsWindow(m_hNotifyWnd) || !data || data->bPhoneLoaded)
        return;
    NotifyPhonesWanted(row, *data);
}

// Uses a member record and SendMessage, so the receiver may read it only during the call and does
// not free it. pContact is lent without an extra reference.
void CDisplyFindLMListBox::NotifyPhonesWanted(int row, const tagDFLMLBItemData& data)
{
    m_PhoneListRequest.lOrgId = data.lOrgId;
    m_PhoneListRequest.lDepartmentId = data.lDepartmentId;
    m_PhoneListRequest.lContactId = data.lContactId;
    m_PhoneListRequest.nContactType = data.nContactType;
    m_PhoneListRequest.pContact = data.pContact;
    ::SendMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(eFindLM_PhoneList, row),
                   reinterpret_cast<LPARAM>(&m_PhoneListRequest));
}

// Stays silent for an empty list. A row of -1 has no record, so the notice then carries no contact
// and no position.
void CDisplyFindLMListBox::PostHover(WORD kind, int row)
{
    if (!m_hNotifyWnd || !::IsWindow(m_hNotifyWnd) || GetCount() == 0)
        return;
    tagDFLMLBItemData* data = GetRow(row);
    CPoint corner;
    if (data) {
        CRect r;
        GetItemRect(row, &r);
        corner = r.TopLeft();
        ClientToScreen(&corner);
    }
    NotifyHover(kind, row, data, corner);
}

void CDisplyFindLMListBox::NotifyHover(WORD kind, int, const tagDFLMLBItemData* data, CPoint corner)
{
    auto* hover = new (std::nothrow) tagLMHoverData;
    if (!hover)
        return;
    if (data) {
        hover->lOrgId = data->lOrgId;
        hover->lDepartmentId = data->lDepartmentId;
        hover->lContactId = data->lContactId;
        hover->x = corner.x;
        hover->y = corner.y;
    }
    // The low word carries the notice code and the high word the kind of hover. Once posted, the
    // record belongs to the receiver; if posting fails it is still ours and is deleted here.
    if (!::PostMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(eFindLM_Hover, kind),
                        reinterpret_cast<LPARAM>(hover)))
        delete hover;
}

void CDisplyFindLMListBox::PostSelect(int row)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd) && data)
        NotifyChosen(row, *data);
}

void CDisplyFindLMListBox::NotifyChosen(int row, const tagDFLMLBItemData& data)
{
    auto* select = new (std::nothrow) tagSelLMData;
    if (select) {
        select->lOrgId = data.lOrgId;
        select->lContactId = data.lContactId;
        select->strName = data.strName;
    }
    if (!::PostMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(eFindLM_Select, row),
                        reinterpret_cast<LPARAM>(select)))
        delete select;
}

void CDisplyFindLMListBox::PostCall(int row, const tagPhoneInfoNode* phone)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd) && data)
        NotifyCall(row, *data, phone);
}

// A call needs a number, so without one no request is built. A request that cannot be posted is
// deleted here; a posted one passes to the receiver.
void CDisplyFindLMListBox::NotifyCall(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode* phone)
{
    if (!phone)
        return;
    tagCallContact contact;
    contact.nOrgId = data.lOrgId;
    contact.nDepartmentId = data.lDepartmentId;
    contact.nContactId = data.lContactId;
    contact.nContactType = data.nContactType;
    contact.nSex = data.nSex;
    contact.name = std::wstring_view(data.strName.GetString(), size_t(data.strName.GetLength()));
    tagCallRequest* request = NewContactCallRequest(contact, *phone);
    if (request && !::PostMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(eFindLM_Call, row),
                                   reinterpret_cast<LPARAM>(request)))
        delete request;
}

void CDisplyFindLMListBox::PostMessageRequest(int row, const tagPhoneInfoNode& phone)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd) && data)
        NotifyMessage(row, *data, phone);
}

void CDisplyFindLMListBox::NotifyMessage(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode& phone)
{
    auto* request = new (std::nothrow) tagLMSMessageRequest;
    if (!request)
        return;
    request->lOrgId = data.lOrgId;
    request->lContactId = data.lContactId;
    // The number is stored in the request itself, as the row may be gone by the time the posted
    // message is read.
    request->Phone = phone;
    if (!::PostMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(eFindLM_SendSM, row),
                        reinterpret_cast<LPARAM>(request)))
        delete request;
}

// Sends to the contact's mobile number or lets the user pick one. With a landline and two mobiles
// the count is 2: a single click opens the menu at the pointer, while a double click or Enter in
// the call windows takes the first mobile. With exactly one mobile it is used without asking.
void CDisplyFindLMListBox::MessageAction(int row, bool doubleClick)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!m_hNotifyWnd || !data || !data->bHaveMobile || data->PhoneList.empty())
        return;
    int mobiles = 0;
    const tagPhoneInfoNode* first = nullptr;
    for (const tagPhoneInfoNode& phone : data->PhoneList)
        if (IsMobile(phone) && mobiles++ == 0)
            first = &phone;
    if (mobiles > 1 && !doubleClick && !m_bEnterMode) {
        CPoint at;
        ::GetCursorPos(&at);
        OpenMenu(row, kMenuMessage, at);
    } else if (mobiles == 1 || (mobiles > 1 && m_options.callWindowsPointer)) {
        m_bEnterMode = FALSE;
        PostMessageRequest(row, *first);
    }
}

// Dials at once when there is only one number, or when a current organisation is set and the first
// number is of type eSYSTEM_PType_SubPhone. In other cases the user picks from the call menu.
void CDisplyFindLMListBox::CallAction(int row)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!m_hNotifyWnd || !data || data->PhoneList.empty())
        return;
    const tagPhoneInfoNode& first = data->PhoneList.front();
    if ((m_lCurOrgId > 0 && first.nPhoneType == eSYSTEM_PType_SubPhone) || data->PhoneList.size() == 1) {
        PostCall(row, &first);
        return;
    }
    CPoint at;
    ::GetCursorPos(&at);
    OpenMenu(row, kMenuCall, at);
}

// --- menus -----------------------------------------------------------------------------------------

void CDisplyFindLMListBox::DeleteMenu()
{
    if (!m_pMenu)
        return;
    // The members are cleared before the delete, so code that runs while the menu is being
    // destroyed finds none and cannot delete it twice.
    CMenuEx* menu = m_pMenu;
    m_pMenu = nullptr;
    m_hMenuWnd = nullptr;
    delete menu;
}

void CDisplyFindLMListBox::AppendMessageItems(std::vector<FindLMMenuEntry>& menu, tagDFLMLBItemData& data)
{
    // Numbers past the command range are not offered: their ids would reach the call commands.
    UINT id = ID_FINDLM_SMS_FIRST;
    for (tagPhoneInfoNode& phone : data.PhoneList) {
        if (id > ID_FINDLM_SMS_LAST)
            break;
        if (!IsMobile(phone))
            continue;
        // The id is stored on the number itself, which is how OnSMCommand finds it again. Skipped
        // numbers use up no id, so the ids run on without gaps.
        phone.dwSMMenuId = id;
        menu.push_back({L"短信 (" + phone.strAreaCode + phone.strPhoneNumber + L")", id++});
    }
}

void CDisplyFindLMListBox::AppendCallItems(std::vector<FindLMMenuEntry>& menu, tagDFLMLBItemData& data)
{
    // Call ids have a range and a field of their own, so one mobile number can stand in the same
    // menu as both a message and a call entry.
    UINT id = ID_FINDLM_CALL_FIRST;
    for (tagPhoneInfoNode& phone : data.PhoneList) {
        if (id > ID_FINDLM_CALL_LAST)
            break;
        if (phone.nPhoneType == eSYSTEM_PType_MainPhone)
            continue;
        std::wstring shown;
        CPhoneHelper::ShowPhoneNumber(&phone, shown, eToFindLM);
        phone.dwMenuItemId = id;
        menu.push_back({L"拨打 (" + shown + L")", id++});
    }
}

// Builds the entries for a button's menu or for the full row menu; an entry with id 0 is a
// separator. A row with organisation 0 and one mobile number that is not eSYSTEM_PType_MainPhone
// gives seven: message, call, separator, delete, separator, details, modify.
std::vector<FindLMMenuEntry> CDisplyFindLMListBox::MenuEntries(tagDFLMLBItemData& data, int kind)
{
    std::vector<FindLMMenuEntry> menu;
    if (kind == kMenuMessage || kind == kMenuRow)
        AppendMessageItems(menu, data);
    if (kind == kMenuCall)
        AppendCallItems(menu, data);
    if (kind == kMenuRow) {
        if (data.bHavePhone) {
            AppendCallItems(menu, data);
            menu.push_back({});
        }
        // Only contacts with organisation id 0 can be deleted or modified from here; others offer
        // their details alone.
        if (data.lOrgId == 0) {
            menu.push_back({L"删除联系人\n", ID_FINDLM_DELETE});
            menu.push_back({});
        }
        menu.push_back({L"查看资料", ID_FINDLM_DETAILS});
        if (data.lOrgId == 0)
            menu.push_back({L"修改资料", ID_FINDLM_MODIFY});
    }
    return menu;
}

CMenuEx* CDisplyFindLMListBox::NewMenu()
{
    return new (std::nothrow) CMenuEx;
}

void CDisplyFindLMListBox::OpenMenu(int row, int kind, CPoint screen)
{
    tagDFLMLBItemData* data = GetRow(row);
    if (!data)
        return;
    // At most one menu exists per list. The old one must go before m_menuEntries is replaced,
    // since its items were given pointers to those texts.
    DeleteMenu();
    m_menuEntries = MenuEntries(*data, kind);
    // With plain menus an empty list of entries opens nothing at all.
    if (m_menuEntries.empty() && m_options.plainMenus)
        return;
    CMenuEx* menu = NewMenu();
    if (!menu)
        return;
    for (const FindLMMenuEntry& entry : m_menuEntries) {
        if (entry.id == 0)
            menu->AppendMenuItem(CString(), 0, eMenuItemType_Separator, 0, 0, 0, CString(), -1);
        else
            menu->AppendMenuItem(entry.text.c_str(), entry.id, eMenuItemType_Item, 0, 0, 0, CString(), -1);
    }
    // Stored before the window is created, so DeleteMenu frees the object even when creation
    // fails.
    m_pMenu = menu;
    if (!menu->CreateMeun(m_hWnd, m_hWnd) && m_options.plainMenus)
        return;
    if (!m_options.plainMenus)
        CSkinResourceManager::SkinControl(eSRT_Menu, menu);
    menu->MoveToFitPosition1(screen.x, screen.y);
    // The call windows' right-button menu is not counted as open: Enter still reaches the edit.
    if (!m_options.plainMenus || kind != kMenuRow)
        m_hMenuWnd = menu->GetSafeHwnd();
}

// The menu has reported back, so focus returns to the parent. A plain menu object is kept until
// the next OpenMenu or the list's end; the other kind is deleted right here.
LRESULT CDisplyFindLMListBox::OnMenuExNotify(WPARAM, LPARAM)
{
    if (GetParent())
        GetParent()->SetFocus();
    if (m_options.plainMenus)
        return 0;
    m_hMenuWnd = nullptr;
    DeleteMenu();
    return 0;
}

// The clicked row wins while it still has a record; otherwise the row of the last right press is
// used.
int CDisplyFindLMListBox::MenuRow() const
{
    return GetRow(m_nClickItem) ? m_nClickItem : m_nMenuItem;
}

// The id is looked up among the row's numbers, so a command whose row or number has gone does
// nothing.
void CDisplyFindLMListBox::OnSMCommand(UINT id)
{
    const int row = MenuRow();
    if (tagDFLMLBItemData* data = GetRow(row))
        if (const auto* phone = findlist::PhoneOfMenuItem(data->PhoneList, &tagPhoneInfoNode::dwSMMenuId, id))
            PostMessageRequest(row, *phone);
}

void CDisplyFindLMListBox::OnCallCommand(UINT id)
{
    const int row = MenuRow();
    if (tagDFLMLBItemData* data = GetRow(row))
        if (const auto* phone = findlist::PhoneOfMenuItem(data->PhoneList, &tagPhoneInfoNode::dwMenuItemId, id))
            PostCall(row, phone);
}

// Uses the right-pressed row alone, because delete, details and modify appear only in the row
// menu.
void CDisplyFindLMListBox::PostContactCommand(WORD code)
{
    tagDFLMLBItemData* data = GetRow(m_nMenuItem);
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd) && data)
        NotifyCommand(code, m_nMenuItem, *data);
}

// Each notification gets a record of its own, freed by the receiver: lists of several UI
// threads never share one, and a second notice cannot overwrite the first before it is read.
void CDisplyFindLMListBox::NotifyCommand(WORD code, int row, const tagDFLMLBItemData& data)
{
    void* record = nullptr;
    if (code == eFindLM_Delete) {
        auto* del = new (std::nothrow) tagLMDelData;
        if (!del)
            return;
        del->lOrgId = data.lOrgId;
        del->lDepartmentId = data.lDepartmentId;
        del->lContactId = data.lContactId;
        del->pContact = data.pContact;
        record = del;
    } else {
        auto* ref = new (std::nothrow) tagLMRefData;
        if (!ref)
            return;
        ref->lOrgId = data.lOrgId;
        ref->lDepartmentId = data.lDepartmentId;
        ref->lContactId = data.lContactId;
        ref->pContact = data.pContact;
        record = ref;
    }
    // The reference is taken before posting, since the receiver may delete the record, and so
    // release the contact, as soon as the message is in its queue.
    if (data.pContact)
        data.pContact->AddRef();
    if (!::PostMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, MAKELONG(code, row), reinterpret_cast<LPARAM>(record))) {
        // The record is held as void*, so it has to be cast back to its real type; only then does
        // the destructor run and release the contact reference.
        if (code == eFindLM_Delete)
            delete static_cast<tagLMDelData*>(record);
        else
            delete static_cast<tagLMRefData*>(record);
    }
}

void CDisplyFindLMListBox::OnDeleteCommand()
{
    PostContactCommand(eFindLM_Delete);
}

void CDisplyFindLMListBox::OnDetailsCommand()
{
    PostContactCommand(eFindLM_Details);
}

void CDisplyFindLMListBox::OnModifyCommand()
{
    PostContactCommand(eFindLM_Modify);
}
