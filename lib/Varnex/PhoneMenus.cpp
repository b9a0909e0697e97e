/*
 * Builds, lays out, draws and handles clicks for three popup menus whose rows carry extra buttons
 * beside the caption. In each menu AppendMenuItem fills a row of the menu's own type, and
 * ReConfigureAllItemRect then gives it rectangles in client coordinates. DrawItem, OnMouseMove and
 * OnLButtonDown all read those rectangles, so the layout must be current before any of them runs.
 * A click is posted to the menu's own window as WM_MENUEX_NOTIFY, to the command window, or to
 * both. CSetPhoneMenu also places real check box windows on its rows and makes them behave as
 * one-of-many choices down the list.
 */
#include "PhoneMenus.h"
#include "win/image_cells.h"

#include <new>

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
// A box's control id is its row id plus one of these offsets: row 1000 gets answer box 1100 and
// SMS box 1201. OnCommand works back from the id to the kind of box, so changing either value
// changes the range of row ids it can tell apart.
constexpr UINT kAnswerBoxOffset = 100;
constexpr UINT kSmsBoxOffset = 201;
// The bound phone's row: it may not be deleted from the modify menu.
constexpr UINT kBoundPhoneRow = 32910;

// A zero id leaves the strip as it was, so a caller can pass 0 for a menu without that picture.
void LoadStrip(CBitmapEx& strip, UINT bitmapId)
{
    if (bitmapId)
        strip.LoadBitmapEx(bitmapId);
}

// True for the answering state in each of its three forms: alone, with SMS, or on a row that has
// no SMS choice. CanDelete and CreateBoxes both rely on it, so a new answering state has to be
// added here.
bool IsAnsweringPhone(DWORD state)
{
    return state & (kPhoneAnswers | kPhoneAnswersAndReceives | kPhoneAnswersNoSms);
}

// The caption of a row: white on the hot row, grey when disabled (or `grey`), else `normal`.
COLORREF CaptionColour(const tagMenuItemBase* item, COLORREF normal, bool grey)
{
    if (item->dwState & kMenuItemHot)
        return RGB(255, 255, 255);
    if ((item->dwState & kMenuItemDisabled) || grey)
        return CMenuBase::kDisabledTextColor;
    return normal;
}

// The 22-pixel layout of a sub-menu row or a separator, shared by the two small-row menus.
// Returns true when the item was one of those.
bool LayOutCommonRow(tagMenuItemBase* item, const CRect& rc, int& y)
{
    // y is the running offset down the menu. Whoever lays out an item must advance it by that
    // item's height, here a single pixel, or the following rows overlap.
    if (item->eType == eMenuItemType_Separator) {
        item->rcItem.SetRect(rc.left + 22, rc.top + y, rc.right - 10, rc.top + y + 1);
        y += 1;
        return true;
    }
    if (item->eType == eMenuItemType_SubMenu) {
        CRect& r = item->rcItem;
        // r refers to the item's own rectangle, so it has to be set before the parts measured from
        // it. With the row's corner at (0, 3) the image covers 5 to 21 across and 6 to 22 down.
        r.SetRect(rc.left, rc.top + y, rc.right, rc.top + y + CMenuBase::kItemHeight);
        item->rcImage.SetRect(r.left + 5, r.top + 3, r.left + 21, r.top + 19);
        item->rcText.SetRect(r.left + 32, r.top, r.right, r.bottom);
        item->rcArrow.SetRect(r.right - 12, r.top + 9, r.right - 6, r.bottom - 5);
        y += CMenuBase::kItemHeight;
        return true;
    }
    return false;
}

// A 22-pixel item row of the two small-row menus: the mark `markLeft` in, the detail cell
// `detailWidth` wide and, with the details, the right-hand button `rightInset` in from the right.
template <class Row>
void LayOutSmallRow(Row* row, const CRect& rc, int& y, bool detail, bool right, int markLeft, int detailWidth,
                    int rightInset)
{
    CRect& r = row->rcItem;
    r.SetRect(rc.left, rc.top + y, rc.right, rc.top + y + CMenuBase::kItemHeight);
    y += CMenuBase::kItemHeight;
    row->rcImage.SetRect(r.left + markLeft, r.top + 3, r.left + markLeft + 16, r.top + 19);
    if (detail) {
        // With the left edge at 0 and a 12-pixel detail cell, the cell covers 27 to 39 and the
        // text starts at 44. A wider cell pushes the text right by the same amount.
        row->rcDetail.SetRect(r.left + 27, r.top + 5, r.left + 27 + detailWidth, r.bottom);
        row->rcText.SetRect(row->rcDetail.right + 5, r.top, r.right, r.bottom);
        // A row without a right image keeps whatever rcRight held before, so users of the
        // rectangle must test nRightImage first.
        if (right && row->nRightImage >= 0)
            row->rcRight.SetRect(r.right - rightInset, r.top + 3, r.right - rightInset + 16, r.bottom);
    } else {
        row->rcText.SetRect(r.left + 32, r.top, r.right, r.bottom);
        if (right)
            row->rcRight.SetRect(r.right - 26, r.top, r.right - 10, r.bottom);
    }
}

} // namespace

// The row owns its two boxes. Either pointer may be null, when the row was never drawn, has no SMS
// box or creation failed, and delete accepts that.
tagMenuItemSetPhone::~tagMenuItemSetPhone()
{
    delete pAnswerBox;
    delete pSmsBox;
}

// =================================================================================================
// CPhoneMenuBase
// =================================================================================================

BEGIN_MESSAGE_MAP(CPhoneMenuBase, CMenuBase)
    ON_WM_SETCURSOR()
    ON_WM_MOUSELEAVE()
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnNotifyMessage)
END_MESSAGE_MAP()

CPhoneMenuBase::~CPhoneMenuBase()
{
    ReleaseSubMenus();
}

// Only the bitmap id is used. The cell width is fixed where the strip is drawn, 12 or 16 pixels
// depending on the menu, so a strip with other cells would be cut in the wrong places.
void CPhoneMenuBase::SetItemRightControlButtonImageList(UINT bitmapId, int, int, COLORREF)
{
    LoadStrip(m_bmpRight, bitmapId);
}

// Creates a sub-menu of the caller's own type and hangs it on the item with this id. Null comes
// back for an unknown id, for failed memory, and also when the item already has a sub-menu, so a
// caller must keep the pointer from the first call. The m_bSubMenu flag makes the new menu's
// clicks go through SendChoice, and the flavour is copied from this menu.
template <class Menu>
CMenuBase* CPhoneMenuBase::OwnSubMenu(UINT id)
{
    tagMenuItemBase* item = FindItem(id);
    if (!item || item->pSubMenu)
        return nullptr;
    auto* sub = new (std::nothrow) Menu;
    if (!sub)
        return nullptr;
    item->pSubMenu = sub;
    static_cast<CPhoneMenuBase*>(sub)->m_bSubMenu = TRUE;
    sub->SetFlavour(m_flavour);
    return sub;
}

void CPhoneMenuBase::DrawMenu(CDC* dc)
{
    DrawAllItems(dc);
}

void CPhoneMenuBase::DrawSeparateItem(CDC* dc, void* p)
{
    auto* item = static_cast<tagMenuItemBase*>(p);
    if (dc && item)
        dc->FillSolidRect(&item->rcItem, m_crSeparator);
}

// The hand flag is dropped along with the hot row, otherwise the pointer would come back into the
// menu still shown as a hand.
void CPhoneMenuBase::OnMouseLeave()
{
    LeaveMenu(m_pHotRow);
    m_bHand = FALSE;
}

// The OnMouseMove handlers decide m_bHand and this one only applies it. Windows sends WM_SETCURSOR
// ahead of the matching WM_MOUSEMOVE, so the flag used is the one from the previous move.
// Returning TRUE stops further processing, which would put the class cursor back.
BOOL CPhoneMenuBase::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_bHand) {
        ::SetCursor(HandCursor());
        return TRUE;
    }
    return BOOL(Default());
}

LRESULT CPhoneMenuBase::OnNotifyMessage(WPARAM wParam, LPARAM lParam)
{
    return HandleNotify(wParam, lParam);
}

// =================================================================================================
// CSetPhoneMenu
// =================================================================================================

IMPLEMENT_DYNAMIC(CSetPhoneMenu, CMenuBase)

BEGIN_MESSAGE_MAP(CSetPhoneMenu, CPhoneMenuBase)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_MENUEX_ENABLE, OnEnableMessage)
END_MESSAGE_MAP()

CSetPhoneMenu::~CSetPhoneMenu()
{
    m_ImageList.DeleteImageList();
}

BOOL CSetPhoneMenu::AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers,
                                   WORD key, CString toolTip, int image, int detailImage, int rightImage,
                                   UINT rightCommand, int delImage, UINT delCommand)
{
    // Separators and sub-menu entries are created as this type too, since NewItem makes nothing
    // else. That is what makes the casts over m_ItemList in this class valid.
    auto* row = static_cast<tagMenuItemSetPhone*>(NewItem());
    if (!row)
        return FALSE;
    row->nDetailImage = detailImage;
    row->nRightImage = rightImage;
    row->nRightCommand = rightCommand;
    row->nDelImage = delImage;
    row->nDelCommand = delCommand;
    // The first non-zero id appended becomes the lower bound OnCommand uses to recognise box ids,
    // so rows added later need ids no smaller than this one.
    if (m_nOriginMenuID == 0)
        m_nOriginMenuID = id;
    return AddItem(row, text, id, type, state, modifiers, key, toolTip, image);
}

void CSetPhoneMenu::SetItemDetailImageList(UINT bitmapId, int, int, COLORREF)
{
    LoadStrip(m_bmpDetail, bitmapId);
}

void CSetPhoneMenu::SetItemRightControlDelButtonImageList(UINT bitmapId, int, int, COLORREF)
{
    LoadStrip(m_bmpDel, bitmapId);
}

// Replaces the list with one cut from a bitmap of `count` cells side by side. The old list goes
// first and each failure leaves none behind, which DrawItem handles by testing the handle and
// drawing no picture.
void CSetPhoneMenu::SetImageList(UINT bitmapId, int count, COLORREF mask)
{
    m_ImageList.DeleteImageList();
    if (count < 1)
        return;
    CBitmapEx bitmap;
    if (!bitmap.LoadBitmapEx(bitmapId) || vl::CellExtent(bitmap.Width(), count, 0) < 1)
        return;
    if (!m_ImageList.Create(int(vl::CellExtent(bitmap.Width(), count, 0)), bitmap.Height(), ILC_MASK | ILC_COLORDDB, 0, 0))
        return;
    // An empty list would still have a valid handle and pass DrawItem's test, so it is deleted
    // when the bitmap cannot be added.
    if (m_ImageList.Add(&bitmap, mask) < 0)
        m_ImageList.DeleteImageList();
}

CMenuBase* CSetPhoneMenu::GetSubMenu(UINT id)
{
    return OwnSubMenu<CSetPhoneMenu>(id);
}

tagMenuItemBase* CSetPhoneMenu::NewItem()
{
    return new (std::nothrow) tagMenuItemSetPhone;
}

// Adds up the rows in the same steps as ReConfigureAllItemRect: 6 pixels for the top and bottom
// margins, 1 for a separator and kRowHeight for everything else. Only ordinary items count towards
// the limit of 8. Three items and a separator give 6 + 1 + 3 * kRowHeight - 17, while eight items
// keep the full height.
int CSetPhoneMenu::ConfigureMenuHeight()
{
    int h = 6;
    int plain = 0;
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator) {
            h += 1;
        } else {
            h += kRowHeight;
            plain += item->eType == eMenuItemType_Item ? 1 : 0;
        }
    }
    // The add row has no check boxes: the bottom of the last row is cut off.
    return plain < 8 ? h - 17 : h;
}

// Besides placing every row, this recounts m_nPhoneRows and m_nKind0Rows, on which CanDelete
// depends, so it has to run again after rows are added or removed. Existing boxes are moved
// without a repaint, which is left to the caller.
void CSetPhoneMenu::ReConfigureAllItemRect()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    int y = 3;
    m_nPhoneRows = 0;
    m_nKind0Rows = 0;
    for (tagMenuItemBase* item : m_ItemList) {
        auto* row = static_cast<tagMenuItemSetPhone*>(item);
        CRect& r = row->rcItem;
        if (item->eType == eMenuItemType_Separator) {
            r.SetRect(rc.left + 6, rc.top + y, rc.right - 10, rc.top + y + 1);
            y += 1;
            continue;
        }
        if (item->eType == eMenuItemType_SubMenu) {
            r.SetRect(rc.left, rc.top + y, rc.right, rc.top + y + kRowHeight);
            row->rcImage.SetRect(r.left + 5, r.top + 3, r.left + 21, r.top + 19);
            row->rcText.SetRect(r.left + 16, r.top + 5, r.right, r.bottom);
            row->rcArrow.SetRect(r.right - 12, r.top + 9, r.right - 6, r.bottom - 5);
            y += kRowHeight;
            continue;
        }
        // Item rows sit 2 pixels below the running offset, but y still advances by kRowHeight
        // alone. Neighbouring item rows therefore keep the same shift and do not overlap.
        r.SetRect(rc.left, rc.top + y + 2, rc.right, rc.top + y + 2 + kRowHeight);
        y += kRowHeight;
        row->rcImage.SetRect(r.left + 6, r.top + 3, r.left + 22, r.top + 19);
        if (m_bDetailEnabled) {
            row->rcDetail.SetRect(r.left + 11, r.top + 5, r.left + 23, r.bottom);
            row->rcText.SetRect(row->rcDetail.right + 5, r.top + 5, r.right, r.bottom);
            if (m_bRightEnabled && row->nRightImage >= 0)
                row->rcRight.SetRect(r.right - 43, r.top + 6, r.right - 31, r.bottom);
        } else {
            row->rcText.SetRect(r.left + 16, r.top + 5, r.right, r.bottom);
            if (m_bRightEnabled)
                row->rcRight.SetRect(r.right - 26, r.top, r.right - 14, r.bottom);
        }
        // Placed from rcRight, so that must be set first. In the detail layout with a right edge
        // of 200, the edit button covers 157 to 169 and the delete button 174 to 186.
        row->rcDel.SetRect(row->rcRight.right + 5, row->rcRight.top, row->rcRight.right + 17, row->rcRight.bottom);
        row->rcAnswerBox.SetRect(r.left + 11, r.top + 22, r.left + 76, r.top + 37);
        row->rcSmsBox.SetRect(r.left + 83, r.top + 22, r.left + 148, r.top + 37);
        // The boxes are made when the row is first drawn, so an earlier layout finds none and only
        // records where they will go.
        if (row->pAnswerBox && row->pAnswerBox->GetSafeHwnd())
            row->pAnswerBox->MoveWindow(&row->rcAnswerBox, FALSE);
        if (row->pSmsBox && row->pSmsBox->GetSafeHwnd())
            row->pSmsBox->MoveWindow(&row->rcSmsBox, FALSE);
        // A detail image of 0 or more marks a phone row, as opposed to the add row. Image 0 is the
        // kind that also gets an SMS box, and it is counted separately for CanDelete.
        if (row->nDetailImage >= 0)
            ++m_nPhoneRows;
        if (row->nDetailImage == 0)
            ++m_nKind0Rows;
    }
}

// A row can go only if it is not the answering phone, another phone remains, and it is not the
// last one of kind 0. With one kind 0 row and two others, the kind 0 row stays, while either of
// the others can be deleted unless it answers. The counts are those of the latest layout.
bool CSetPhoneMenu::CanDelete(const tagMenuItemSetPhone* row) const
{
    return row && !IsAnsweringPhone(row->dwState) && m_nPhoneRows >= 2 &&
           (m_nKind0Rows >= 2 || row->nDetailImage != 0);
}

void CSetPhoneMenu::OnPaint()
{
    PaintMenu(false);
}

void CSetPhoneMenu::CreateBoxes(tagMenuItemSetPhone* row)
{
    // Set before anything is created, so a box that fails is not tried again on each paint.
    row->bBoxesMade = TRUE;
    // box is a reference to the row's own pointer. After a failure it is null again, and the other
    // methods test for that before using a box.
    auto make = [&](CCheckBoxEx*& box, const wchar_t* caption, const CRect& rect, UINT id, int checked) {
        box = new (std::nothrow) CCheckBoxEx;
        if (!box)
            return;
        if (!box->Create(caption, WS_CHILD | WS_VISIBLE, rect, this, id)) {
            delete box;
            box = nullptr;
            return;
        }
        CSkinResourceManager::SkinControl(eSRT_CheckBox, box);
        box->SetCheck(checked);
        if (!m_bCanSelect)
            box->EnableWindow(FALSE);
    };
    const DWORD s = row->dwState;
    make(row->pAnswerBox, L"接听来电", row->rcAnswerBox, row->nID + kAnswerBoxOffset, IsAnsweringPhone(s) ? 1 : 0);
    if (row->nDetailImage == 0) {
        make(row->pSmsBox, L"接收短信", row->rcSmsBox, row->nID + kSmsBoxOffset,
             (s & (kPhoneReceivesSms | kPhoneAnswersAndReceives)) ? 1 : 0);
        // bSmsBoxEnabled records whether this row may offer SMS at all, apart from whether the
        // menu is selectable at the moment. OnEnableMessage needs it to avoid switching on a box
        // that has to stay off.
        if (s & (kPhoneAnswersNoSms | kPhoneNeitherNoSms)) {
            row->bSmsBoxEnabled = FALSE;
            if (row->pSmsBox)
                row->pSmsBox->EnableWindow(FALSE);
        } else {
            row->bSmsBoxEnabled = TRUE;
        }
    }
}

void CSetPhoneMenu::DrawItem(CDC* dc, void* p)
{
    auto* row = static_cast<tagMenuItemSetPhone*>(p);
    if (!dc || !row)
        return;
    if (row->dwState & kMenuItemHot)
        DrawHotFrame(dc, row->rcItem, 2, 0, 3, 19);
    if (!row->strText.IsEmpty()) {
        if (row->nImage >= 0) {
            if (m_ImageList.GetSafeHandle())
                m_ImageList.Draw(dc, 0, CPoint(row->rcImage.left + 5, row->rcImage.top + 5), ILD_TRANSPARENT);
        } else if (row->dwState & kMenuItemChecked) {
            DrawCheckMark(dc, row->rcImage.left, row->rcImage.top + 5, ::GetSysColor(COLOR_MENUTEXT), 0);
        }
        if (m_bDetailEnabled && row->nDetailImage >= 0)
            DrawStripCell(dc, m_bmpDetail, row->nDetailImage, 12, row->rcDetail.left, row->rcDetail.top);
        if (m_bRightEnabled && row->nRightImage >= 0 && m_bmpRight.GetSafeHandle()) {
            DrawStripCell(dc, m_bmpRight, row->nRightImage, 12, row->rcRight.left, row->rcRight.top);
            // The delete strip is indexed with nRightImage as well, so the cells of both strips
            // must be in the same order.
            if (CanDelete(row))
                DrawStripCell(dc, m_bmpDel, row->nRightImage, 12, row->rcDel.left, row->rcDel.top);
        }
        // The first paint is when the boxes are made, because by then the menu window exists and
        // the layout has filled in their rectangles.
        if (row->nDetailImage >= 0 && !row->bBoxesMade)
            CreateBoxes(row);
        SetupDC(dc, row, CaptionColour(row, m_crText, !m_bCanSelect));
        CRect text = row->rcText;
        if (row->nImage >= 0)
            text.OffsetRect(0, 2);
        dc->DrawText(GetItemText(row), &text, DT_SINGLELINE | DT_NOPREFIX);
    }
    DrawSubMenuArrow(dc, row);
}

// Keeps three things in step with the pointer: the hot row, the button tip and the hand flag read
// by OnSetCursor. Sub-menu entries and separators are handed to HoverItem and go no further.
void CSetPhoneMenu::OnMouseMove(UINT flags, CPoint point)
{
    CMenuBase::OnMouseMove(flags, point);
    tagMenuItemBase* item = ItemAt(point);
    if (!item)
        return;
    if (item->eType != eMenuItemType_Item) {
        HoverItem(m_pHotRow, item);
        return;
    }
    auto* row = static_cast<tagMenuItemSetPhone*>(item);
    // The old row loses its highlight and is repainted before m_pHotRow moves on, or two rows
    // could look hot at once.
    if (m_pHotRow && m_pHotRow != row) {
        m_pHotRow->dwState &= ~kMenuItemHot;
        InvalidateRect(&m_pHotRow->rcItem, FALSE);
        m_pHotRow = nullptr;
    }
    if (!(row->dwState & kMenuItemDisabled) && m_pHotRow != row) {
        m_pHotRow = row;
        // Only a row without boxes (the add row) shows the highlight.
        if (m_bCanSelect && row->nImage >= 0 && !row->pAnswerBox) {
            row->dwState |= kMenuItemHot;
            InvalidateRect(&row->rcItem, FALSE);
        }
    }
    // The hand flag is also updated in this branch, so it changes only while the tip window
    // exists. Edit is tested first and delete only when edit does not match.
    if (m_ToolTip.GetSafeHwnd()) {
        const bool overEdit = m_bCanSelect && row->nRightImage >= 0 && row->rcRight.PtInRect(point);
        const bool overDelete = !overEdit && m_bCanSelect && row->rcDel.PtInRect(point) && CanDelete(row);
        if (overEdit || overDelete) {
            ShowButtonToolTip(row->strToolTip, overEdit ? L"编辑" : L"删除");
            m_bHand = TRUE;
        } else {
            m_bHand = FALSE;
            HideToolTip();
        }
    }
    CloseOpenSubMenu();
}

// In a sub-menu any item is simply a choice. Otherwise the edit and delete buttons are tried first
// under the same conditions that OnMouseMove uses for their tips, and then the row itself.
void CSetPhoneMenu::OnLButtonDown(UINT, CPoint point)
{
    tagMenuItemBase* item = ItemAt(point);
    if (!item || item->eType != eMenuItemType_Item)
        return;
    auto* row = static_cast<tagMenuItemSetPhone*>(item);
    if (m_bSubMenu) {
        SendChoice(row->nID);
        return;
    }
    UINT button = 0;
    if (m_bCanSelect && row->nRightImage >= 0 && row->nRightCommand && row->rcRight.PtInRect(point))
        button = row->nRightCommand;
    else if (m_bCanSelect && row->nDelImage >= 0 && row->nDelCommand && row->rcDel.PtInRect(point) && CanDelete(row))
        button = row->nDelCommand;
    if (button) {
        // Two messages go out: the menu gets the button's command as its choice, and the command
        // window also gets the row id, without which it could not tell which phone was meant.
        PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(button));
        if (m_hCommandWnd)
            ::PostMessageW(m_hCommandWnd, WM_MENUEX_ITEMBUTTON, WPARAM(button), LPARAM(row->nID));
        return;
    }
    // Only a row without buttons (the add row) is a command of its own.
    const bool plainRow = m_bCanSelect && row->nRightImage == -1 && row->nDelImage == -1 && row->nDelCommand == UINT(-1);
    // A click on a phone row outside its buttons posts 0, so no row id is reported as chosen.
    PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, plainRow ? LPARAM(row->nID) : 0);
}

// Matches on the real control id of each existing box instead of calculating the row. box is
// written only when a row is found, so callers must check the result first.
tagMenuItemSetPhone* CSetPhoneMenu::FindBox(UINT id, bool sms, CCheckBoxEx*& box)
{
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator)
            continue;
        auto* row = static_cast<tagMenuItemSetPhone*>(item);
        CCheckBoxEx* b = sms ? row->pSmsBox : row->pAnswerBox;
        if (b && b->GetSafeHwnd() && UINT(b->GetDlgCtrlID()) == id) {
            box = b;
            return row;
        }
    }
    return nullptr;
}

BOOL CSetPhoneMenu::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A button click arrives with notification code 0, so other notifications go straight to the
    // base.
    if (HIWORD(wParam) != 0)
        return CMenuBase::OnCommand(wParam, lParam);
    // The box ids are the row ids plus an offset per kind.
    const UINT c = LOWORD(wParam);
    bool sms;
    // The higher offset has to be tried first. With a first row id of 1000, control 1201 gives
    // 1000 and is an SMS box, while 1100 gives 899 here and 1000 in the next test, so it is an
    // answer box. Row ids may reach at most 100 above the first: the answer box of row 1101 would
    // be 1201 as well.
    if (c - kSmsBoxOffset >= m_nOriginMenuID)
        sms = true;
    else if (c - kAnswerBoxOffset >= m_nOriginMenuID)
        sms = false;
    else
        return CMenuBase::OnCommand(wParam, lParam);

    CCheckBoxEx* box = nullptr;
    tagMenuItemSetPhone* row = FindBox(c, sms, box);
    if (!row)
        return CMenuBase::OnCommand(wParam, lParam);
    // Picks a row's new state from its SMS box: ticked, clear, or no box at all. The caller
    // supplies the three values, as they differ between the row that now answers and the rows that
    // no longer do.
    auto smsState = [](tagMenuItemSetPhone* r, DWORD checked, DWORD clear, DWORD none) {
        if (!r->pSmsBox)
            return none;
        return r->pSmsBox->GetCheck() ? checked : clear;
    };
    if (!box->GetCheck()) {
        // The checked box of the group was clicked: it stays the one.
        box->SetCheck(1);
    } else if (!sms) {
        // The command window receives the row id, not the id of the box that was clicked.
        if (m_hCommandWnd)
            ::PostMessageW(m_hCommandWnd, WM_COMMAND, WPARAM(row->nID), 0);
        row->dwState = smsState(row, kPhoneAnswersAndReceives, kPhoneAnswers, kPhoneAnswersNoSms);
    } else if (m_hCommandWnd) {
        ::PostMessageW(m_hCommandWnd, WM_MENUEX_SMSCHECK, WPARAM(row->nID), 1);
    }
    // Clears the same kind of box on every other row, so one stays ticked. Only a change of
    // answering phone rewrites states: a row that loses it becomes kPhoneReceivesSms if its SMS
    // box is ticked, 0 if clear, and kPhoneNeitherNoSms without one.
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator || item == row)
            continue;
        auto* other = static_cast<tagMenuItemSetPhone*>(item);
        CCheckBoxEx* b = sms ? other->pSmsBox : other->pAnswerBox;
        if (!b || !b->GetCheck())
            continue;
        b->SetCheck(0);
        if (!sms)
            other->dwState = smsState(other, kPhoneReceivesSms, 0, kPhoneNeitherNoSms);
    }
    ReConfigureAllItemRect();
    // The new states decide through CanDelete which rows show a delete button, so the whole menu
    // is repainted.
    Invalidate(FALSE);
    // The click gave the focus to the box. The menu takes it back so that OnKillFocus is called
    // when the user goes elsewhere.
    SetFocus();
    return TRUE;
}

// A non-zero lParam makes the menu selectable and zero blocks it. The flag is stored as well as
// applied, because boxes created later read it in CreateBoxes.
LRESULT CSetPhoneMenu::OnEnableMessage(WPARAM, LPARAM lParam)
{
    m_bCanSelect = lParam != 0;
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator)
            continue;
        auto* row = static_cast<tagMenuItemSetPhone*>(item);
        if (row->pAnswerBox && row->pAnswerBox->GetSafeHwnd())
            row->pAnswerBox->EnableWindow(m_bCanSelect);
        // Both conditions must hold, so a row whose SMS choice is ruled out stays disabled when
        // the menu is enabled again.
        if (row->pSmsBox && row->pSmsBox->GetSafeHwnd())
            row->pSmsBox->EnableWindow(m_bCanSelect && row->bSmsBoxEnabled);
    }
    if (m_bCanSelect && m_hWnd)
        Invalidate(FALSE);
    return 0;
}

void CSetPhoneMenu::OnKillFocus(CWnd* newWnd)
{
    // The new window is null when the focus leaves for another application, and the base then
    // handles the loss without looking at the rows.
    if (newWnd) {
        for (tagMenuItemBase* item : m_ItemList) {
            if (item->eType == eMenuItemType_Separator)
                continue;
            auto* row = static_cast<tagMenuItemSetPhone*>(item);
            // A click on one of the boxes keeps the menu open.
            if ((row->pAnswerBox && newWnd->GetSafeHwnd() == row->pAnswerBox->GetSafeHwnd()) ||
                (row->pSmsBox && newWnd->GetSafeHwnd() == row->pSmsBox->GetSafeHwnd()))
                return;
        }
    }
    CMenuBase::OnKillFocus(newWnd);
}

// =================================================================================================
// CDOutPhoneMenu
// =================================================================================================

IMPLEMENT_DYNAMIC(CDOutPhoneMenu, CMenuBase)

BEGIN_MESSAGE_MAP(CDOutPhoneMenu, CPhoneMenuBase)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDOutPhoneMenu::~CDOutPhoneMenu() = default;

BOOL CDOutPhoneMenu::AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers,
                                    WORD key, CString toolTip, int image, int detailImage, int rightImage,
                                    UINT rightCommand)
{
    // Separators and sub-menu entries get this row type too, as NewItem makes no other.
    auto* row = static_cast<tagMenuItemOutPhone*>(NewItem());
    if (!row)
        return FALSE;
    row->nDetailImage = detailImage;
    row->nRightImage = rightImage;
    row->nRightCommand = rightCommand;
    return AddItem(row, text, id, type, state, modifiers, key, toolTip, image);
}

// The cell width matters in this menu: it sets both the space reserved by the layout and the cell
// cut from the strip. A zero bitmap id leaves the previous strip and width together, so they
// cannot disagree.
void CDOutPhoneMenu::SetItemDetailImageList(UINT bitmapId, int cellWidth, int, COLORREF)
{
    if (!bitmapId)
        return;
    m_bmpDetail.LoadBitmapEx(bitmapId);
    m_nDetailCellWidth = cellWidth;
}

CMenuBase* CDOutPhoneMenu::GetSubMenu(UINT id)
{
    return OwnSubMenu<CDOutPhoneMenu>(id);
}

tagMenuItemBase* CDOutPhoneMenu::NewItem()
{
    return new (std::nothrow) tagMenuItemOutPhone;
}

void CDOutPhoneMenu::ReConfigureAllItemRect()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    int y = 3;
    for (tagMenuItemBase* item : m_ItemList) {
        if (LayOutCommonRow(item, rc, y))
            continue;
        // Separators and sub-menu entries were already placed above, so only ordinary rows get
        // here. With a right edge of 200 and details on, the button covers 169 to 185.
        LayOutSmallRow(static_cast<tagMenuItemOutPhone*>(item), rc, y, m_bDetailEnabled, m_bRightEnabled, 3,
                       m_nDetailCellWidth, 31);
    }
}

void CDOutPhoneMenu::DrawItem(CDC* dc, void* p)
{
    auto* item = static_cast<tagMenuItemBase*>(p);
    if (!dc || !item)
        return;
    const bool hot = item->dwState & kMenuItemHot;
    if (hot)
        DrawHotFrame(dc, item->rcItem, 2, 1, 3, 1);
    if (!item->strText.IsEmpty()) {
        if (item->nImage >= 0)
            DrawStripCell(dc, m_bmpImage, 0, 16, item->rcImage.left, item->rcImage.top);
        else if (item->dwState & kMenuItemChecked)
            DrawCheckMark(dc, item->rcImage.left, item->rcImage.top + 5, ::GetSysColor(COLOR_MENUTEXT), 0);
        // Null for a sub-menu entry, which keeps the detail picture and the right-hand button to
        // ordinary rows.
        auto* row = item->eType == eMenuItemType_Item ? static_cast<tagMenuItemOutPhone*>(item) : nullptr;
        if (row && m_bDetailEnabled && row->nDetailImage >= 0)
            DrawStripCell(dc, m_bmpDetail, row->nDetailImage, m_nDetailCellWidth, row->rcDetail.left,
                          row->rcDetail.top);
        SetupDC(dc, item, CaptionColour(item, m_crText, false));
        CRect text = item->rcText;
        dc->DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (row && hot && m_bRightEnabled && row->nRightImage >= 0)
            DrawStripCell(dc, m_bmpRight, row->nRightImage, 16, row->rcRight.left, row->rcRight.top);
    }
    DrawSubMenuArrow(dc, item);
}

void CDOutPhoneMenu::OnMouseMove(UINT flags, CPoint point)
{
    CMenuBase::OnMouseMove(flags, point);
    tagMenuItemBase* item = ItemAt(point);
    // Over the margins there is no row, so the hand and the tip left from the last one are
    // removed.
    if (!item) {
        m_bHand = FALSE;
        if (m_ToolTip.GetSafeHwnd())
            m_ToolTip.DelTool(this, 0);
        return;
    }
    if (item->eType == eMenuItemType_SubMenu) {
        m_bHand = FALSE;
        HoverItem(m_pHotRow, item);
        return;
    }
    if (item->eType == eMenuItemType_Separator) {
        m_bHand = FALSE;
        ShowItemToolTip(item->strToolTip);
        CloseOpenSubMenu();
        return;
    }
    auto* row = static_cast<tagMenuItemOutPhone*>(item);
    const bool disabled = row->dwState & kMenuItemDisabled;
    MoveHot(m_pHotRow, row, !disabled);
    if (disabled) {
        if (m_ToolTip.GetSafeHwnd())
            m_ToolTip.DelTool(this, 0);
    } else {
        ShowItemToolTip(row->strToolTip);
    }
    // Worked out afresh on each move over an ordinary row. The image test comes first because
    // rcRight is meaningful only for a row that has the button.
    m_bHand = row->nRightImage >= 0 && row->rcRight.PtInRect(point);
    CloseOpenSubMenu();
}

// Reports one id to the menu's own window: the button's command when the click is inside the
// button, otherwise the row id. It is posted, so this handler returns before OnNotifyMessage deals
// with the choice.
void CDOutPhoneMenu::OnLButtonDown(UINT, CPoint point)
{
    tagMenuItemBase* item = ItemAt(point);
    if (!item || item->eType != eMenuItemType_Item)
        return;
    auto* row = static_cast<tagMenuItemOutPhone*>(item);
    if (m_bSubMenu) {
        SendChoice(row->nID);
        return;
    }
    if (row->nRightImage >= 0 && row->nRightCommand && row->rcRight.PtInRect(point))
        PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(row->nRightCommand));
    else
        PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(row->nID));
}

// =================================================================================================
// CModifyBindPhoneMenu
// =================================================================================================

IMPLEMENT_DYNAMIC(CModifyBindPhoneMenu, CMenuBase)

BEGIN_MESSAGE_MAP(CModifyBindPhoneMenu, CPhoneMenuBase)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CModifyBindPhoneMenu::~CModifyBindPhoneMenu() = default;

BOOL CModifyBindPhoneMenu::AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers,
                                          WORD key, CString toolTip, int image, int detailImage, int rightImage,
                                          UINT rightCommand, int delImage, UINT delCommand)
{
    // The button fields are set before AddItem takes the row, so it is complete once it is in the
    // list.
    auto* row = static_cast<tagMenuItemPhone*>(NewItem());
    if (!row)
        return FALSE;
    row->nDetailImage = detailImage;
    row->nRightImage = rightImage;
    row->nRightCommand = rightCommand;
    row->nDelImage = delImage;
    row->nDelCommand = delCommand;
    return AddItem(row, text, id, type, state, modifiers, key, toolTip, image);
}

void CModifyBindPhoneMenu::SetItemDetailImageList(UINT bitmapId, int, int, COLORREF)
{
    LoadStrip(m_bmpDetail, bitmapId);
}

void CModifyBindPhoneMenu::SetItemRightControlDelButtonImageList(UINT bitmapId, int, int, COLORREF)
{
    LoadStrip(m_bmpDel, bitmapId);
}

CMenuBase* CModifyBindPhoneMenu::GetSubMenu(UINT id)
{
    return OwnSubMenu<CModifyBindPhoneMenu>(id);
}

tagMenuItemBase* CModifyBindPhoneMenu::NewItem()
{
    return new (std::nothrow) tagMenuItemPhone;
}

void CModifyBindPhoneMenu::ReConfigureAllItemRect()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    int y = 3;
    for (tagMenuItemBase* item : m_ItemList) {
        if (LayOutCommonRow(item, rc, y))
            continue;
        auto* row = static_cast<tagMenuItemPhone*>(item);
        LayOutSmallRow(row, rc, y, m_bDetailEnabled, m_bRightEnabled, 5, 12, 41);
        // Measured from rcRight, which LayOutSmallRow has just set. In the detail layout with a
        // right edge of 200, edit covers 159 to 175 and delete 180 to 196.
        row->rcDel.SetRect(row->rcRight.right + 5, row->rcRight.top, row->rcRight.right + 21, row->rcRight.bottom);
    }
}

void CModifyBindPhoneMenu::DrawItem(CDC* dc, void* p)
{
    auto* item = static_cast<tagMenuItemBase*>(p);
    if (!dc || !item)
        return;
    const bool hot = item->dwState & kMenuItemHot;
    if (hot)
        DrawHotFrame(dc, item->rcItem, 2, 1, 3, 1);
    if (!item->strText.IsEmpty()) {
        if (item->nImage >= 0)
            DrawStripCell(dc, m_bmpImage, item->nImage, 16, item->rcImage.left, item->rcImage.top);
        else if (item->dwState & kMenuItemChecked)
            DrawCheckMark(dc, item->rcImage.left, item->rcImage.top + 5, ::GetSysColor(COLOR_MENUTEXT), 0);
        auto* row = item->eType == eMenuItemType_Item ? static_cast<tagMenuItemPhone*>(item) : nullptr;
        if (row && m_bDetailEnabled && row->nDetailImage >= 0)
            DrawStripCell(dc, m_bmpDetail, row->nDetailImage, 12, row->rcDetail.left, row->rcDetail.top);
        SetupDC(dc, item, CaptionColour(item, m_crText, false));
        CRect text = item->rcText;
        // Whether & is a prefix mark depends on the menu's flavour here, while the other two menus
        // always draw it as a character.
        dc->DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | varnex::PrefixFlag(m_flavour));
        if (row && hot && m_bRightEnabled && row->nRightImage >= 0 && m_bmpRight.GetSafeHandle()) {
            DrawStripCell(dc, m_bmpRight, row->nRightImage, 16, row->rcRight.left, row->rcRight.top);
            // nDelImage only says whether the button exists. The cell drawn is that of
            // nRightImage, so both strips need the same order.
            if (row->nDelImage >= 0)
                DrawStripCell(dc, m_bmpDel, row->nRightImage, 16, row->rcDel.left, row->rcDel.top);
        }
    }
    DrawSubMenuArrow(dc, item);
}

void CModifyBindPhoneMenu::OnMouseMove(UINT flags, CPoint point)
{
    CMenuBase::OnMouseMove(flags, point);
    tagMenuItemBase* item = ItemAt(point);
    if (!item)
        return;
    if (item->eType != eMenuItemType_Item) {
        HoverItem(m_pHotRow, item);
        return;
    }
    auto* row = static_cast<tagMenuItemPhone*>(item);
    MoveHot(m_pHotRow, row, !(row->dwState & kMenuItemDisabled));
    if (m_ToolTip.GetSafeHwnd()) {
        const bool overEdit = row->nRightImage >= 0 && row->rcRight.PtInRect(point);
        // The bound phone's row gives neither a delete tip nor a hand over that area, and edit
        // wins if both would match.
        const bool overDelete = !overEdit && row->nID != kBoundPhoneRow && row->rcDel.PtInRect(point);
        if (overEdit || overDelete) {
            ShowButtonToolTip(row->strToolTip, overEdit ? L"编辑" : L"删除");
            m_bHand = TRUE;
        } else {
            m_bHand = FALSE;
            HideToolTip();
        }
    }
    CloseOpenSubMenu();
}

// A button click is reported only to the command window, together with the row id, and posts no
// choice to the menu itself. A click elsewhere on the row posts the row id as the choice, and in a
// sub-menu every item click goes through SendChoice.
void CModifyBindPhoneMenu::OnLButtonDown(UINT, CPoint point)
{
    tagMenuItemBase* item = ItemAt(point);
    if (!item || item->eType != eMenuItemType_Item)
        return;
    auto* row = static_cast<tagMenuItemPhone*>(item);
    if (m_bSubMenu) {
        SendChoice(row->nID);
        return;
    }
    UINT button = 0;
    if (row->nRightImage >= 0 && row->nRightCommand && row->rcRight.PtInRect(point))
        button = row->nRightCommand;
    else if (row->nDelImage >= 0 && row->nDelCommand && row->rcDel.PtInRect(point))
        button = row->nDelCommand;
    if (button) {
        // The menu stays open: its owner edits or removes the row.
        if (m_hCommandWnd)
            ::PostMessageW(m_hCommandWnd, WM_MENUEX_ITEMBUTTON, WPARAM(button), LPARAM(row->nID));
        return;
    }
    PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(row->nID));
}
