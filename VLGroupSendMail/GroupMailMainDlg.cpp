/*
 * Builds, places and paints the controls of a two-column mail window: group and contact trees on
 * the left, the To and Cc lists on the right. OnInitDialog sets the controls up without final
 * places; Relayout then takes their rectangles from ComputeGSMLayout, as it does again after each
 * size change. The labels and column heads have no window, so OnPaint draws them and
 * PreTranslateMessage relays messages to them. A drag begins in OnDragEnter, which leaves the
 * row's record in the drag context, and ends in OnDragDrop, which swaps two rows of one list or
 * moves a row to the other list.
 */
#include "GroupMailMainDlg.h"

#include "Painter.h"
#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace gsm {

namespace {

constexpr COLORREF kButtonColor = RGB(182, 234, 255);
constexpr COLORREF kLineDark = RGB(166, 217, 244);
constexpr COLORREF kLineLight = RGB(203, 227, 244);
// Both lists are source and target, so a row can go either way between them or change places
// within its own list.
constexpr DragDropWindowEntry kDragWindows[] = {
    {IDC_GSM_TO_LIST, DD_ROLE_SOURCE | DD_ROLE_TARGET},
    {IDC_GSM_CC_LIST, DD_ROLE_SOURCE | DD_ROLE_TARGET},
    {0, 0},
};

// A positive lfHeight asks for a cell height of 12, not a glyph height. lfFaceName is a fixed
// array of 32 characters with the terminator, so another face name has to fit it.
LOGFONTW LabelFont()
{
    LOGFONTW font {};
    font.lfHeight = 12;
    font.lfWeight = 600;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy(font.lfFaceName, L"宋体");
    return font;
}

// A control without a window is skipped, so a layout pass does no harm to one that is not created
// yet or already destroyed.
void Place(CWnd& wnd, const CRect& r)
{
    if (::IsWindow(wnd.GetSafeHwnd()))
        wnd.MoveWindow(r.left, r.top, r.Width(), r.Height());
}

} // namespace

// Pure arithmetic on the client size; no window is touched. The right column is anchored to R - h
// rather than h, so with an odd width such as 601 it starts at 301, is 300 wide and still ends at
// the right edge.
GSMLayout ComputeGSMLayout(int W, int H, bool editMode, bool hintClosed)
{
    GSMLayout l;
    const int R = W, B = H, h = W / 2;
    l.cancel = CRect(CPoint(R - 75, B - 27), CSize(70, 22));
    l.ok = CRect(CPoint(R - 150, B - 27), CSize(70, 22));
    // The heads are laid leftwards from the middle, 28 wide with 3 between them. With h = 300 they
    // span 252-280, 221-249 and 190-218, and the search panel ends before them at 180.
    l.headCc = CRect(h - 48, 8, h - 20, 24);
    l.headSend = CRect(h - 79, 8, h - 51, 24);
    l.headDefault = CRect(h - 110, 8, h - 82, 24);
    l.groupPanel = CRect(CPoint(5, 3), CSize(h - 125, 25));
    l.headCc2 = CRect(h - 48, 186, h - 20, 202);
    l.headSend2 = CRect(h - 79, 186, h - 51, 202);
    l.contactPanel = CRect(CPoint(5, 177), CSize(h - 125, 25));
    l.groupLabel = CRect(CPoint(R - h, B - 52), CSize(58, 22));
    l.groupCancelShown = editMode;
    // In edit mode Save gives the outer slot to the group's Cancel button and moves one slot left.
    // Otherwise groupCancel stays unset, which groupCancelShown tells the caller.
    if (editMode) {
        l.groupCancel = CRect(CPoint(R - 75, B - 54), CSize(70, 22));
        l.save = CRect(CPoint(R - 150, B - 54), CSize(70, 22));
    } else {
        l.save = CRect(CPoint(R - 75, B - 54), CSize(70, 22));
    }
    // Fills the room between the label and Save, so it must follow the choice above. With W = 600
    // it runs from 358 to 524, or to 449 in edit mode.
    l.groupName = CRect(R - h + 58, B - 52, l.save.left - 1, B - 52 + 22);
    l.groupTree = CRect(0, 30, h - 2, 172);
    l.hint = CRect(CPoint(R - h + 1, B - 94), CSize(h - 2, 37));
    l.contactTree = CRect(0, 205, h - 2, B - 30);
    l.toLabel = CRect(R - h + 8, 8, R - h + 98, 30);
    l.clearTo = CRect(CPoint(R - 71, 6), CSize(70, 22));
    l.toList = CRect(CPoint(R - h, 30), CSize(h, (H - 60) / 2));
    const int toBottom = 30 + (H - 60) / 2;
    l.ccLabel = CRect(R - h + 8, toBottom + 3, R - h + 98, toBottom + 25);
    l.clearCc = CRect(CPoint(R - 71, toBottom + 1), CSize(70, 22));
    // However (H - 60) / 2 rounds, the Cc list ends at H - 95, one pixel above the hint. With H =
    // 520 it starts at 285 and is 140 high, ending at 425. Once the hint is closed, 38 more pixels
    // take it to 463, over the hint's place.
    const int ccHeight = H - (H - 60) / 2 - 150 + (hintClosed ? 38 : 0);
    l.ccList = CRect(CPoint(R - h, (H - 60) / 2 + 55), CSize(h, ccHeight));
    return l;
}

BEGIN_MESSAGE_MAP(CGroupMailMainDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_SYSCOMMAND()
    ON_REGISTERED_MESSAGE(WM_DD_DRAGENTER, OnDragEnter)
    ON_REGISTERED_MESSAGE(WM_DD_DRAGDROP, OnDragDrop)
    ON_REGISTERED_MESSAGE(WM_DD_DRAGABORT, OnDragAbort)
    ON_MESSAGE(WM_GSM_UPDATE_COUNT, OnUpdateCount)
END_MESSAGE_MAP()

CGroupMailMainDlg::CGroupMailMainDlg(CWnd* parent) : CDialog(IDD_GROUPSENDMAIL, parent) {}

CGroupMailMainDlg::~CGroupMailMainDlg() = default;

// Lets the painting and message loops treat the windowless controls alike. Both loops run to 7 and
// use the result without a null test, so the array, the bound here and the two loops have to
// change together.
CXLGCtrl* CGroupMailMainDlg::Windowless(int i)
{
    CXLGCtrl* all[] = {&m_lblTo, &m_lblCc, &m_headDefault, &m_headSend, &m_headCc, &m_headSend2, &m_headCc2};
    return i >= 0 && i < 7 ? all[i] : nullptr;
}

// The buttons and the group label already exist in the dialog and are subclassed by id; the other
// windows are created here with empty rectangles. Nothing has its real place until the Relayout at
// the end.
BOOL CGroupMailMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    struct ButtonSetup {
        CButtonEx* button;
        UINT id;
        const wchar_t* text;
        COLORREF colour;
    };
    const ButtonSetup buttons[] = {
        {&m_btnOK, IDOK, nullptr, kButtonColor},
        {&m_btnCancel, IDCANCEL, nullptr, kButtonColor},
        {&m_btnClearTo, IDC_GSM_CLEAR_TO, L"清空", kButtonColor},
        {&m_btnClearCc, IDC_GSM_CLEAR_CC, L"清空", kButtonColor},
        {&m_btnSave, IDC_GSM_SAVE, L"保存 >", RGB(255, 255, 255)},
        {&m_btnGroupCancel, IDC_GSM_GROUP_CANCEL, L"取消", RGB(255, 255, 255)},
    };
    for (const ButtonSetup& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        // OK and Cancel have no text here and keep the caption they came with.
        if (b.text)
            b.button->SetWindowText(b.text);
        b.button->SetBkgndColor(b.colour);
        CSkinResourceManager::SkinControl(eSRT_Button, b.button);
    }
    m_stcGroupName.SubclassDlgItem(IDC_GSM_GROUP_LABEL, this);
    m_stcGroupName.SetWindowTextEx(L"分组名称：");
    m_stcGroupName.SetBkgndModeTrans(TRUE);

    m_hint.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_GSM_HINT);
    m_hint.SetOwnerWnd(m_hWnd);
    m_hint.SetWindowText(L"您可以将邮件接收人保存为常用分组！\n保存收件人及抄送关系");

    m_edtGroupName.CreateEx(WS_EX_CLIENTEDGE, L"Edit", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0),
                            this, IDC_GSM_GROUP_NAME);
    m_edtGroupName.SetPromptText(L"请输入分组名称");
    m_edtGroupName.SetPromptColor(RGB(128, 128, 128));
    m_edtGroupName.EnableLBDNotify(TRUE);
    m_edtGroupName.SetNotifyWnd(m_hWnd);
    m_edtGroupName.SetRangeLimitText(32, 32, 101);
    m_edtGroupName.SetLimitText(15);

    for (auto [list, id] : {std::pair {&m_lstTo, UINT(IDC_GSM_TO_LIST)}, std::pair {&m_lstCc, UINT(IDC_GSM_CC_LIST)}}) {
        list->Create(0x50200163, CRect(0, 0, 0, 0), this, id);
        list->SetNotifyWnd(m_hWnd);
        list->EnableLine(1);
        CSkinResourceManager::SkinControl(eSRT_SearchLMResultListBox, list);
    }
    for (auto [tree, id] :
         {std::pair {&m_treeGroups, UINT(IDC_GSM_GROUP_TREE)}, std::pair {&m_treeContacts, UINT(IDC_GSM_CONTACT_TREE)}}) {
        tree->Create(0x40219006, CRect(0, 0, 0, 0), this, id);
        tree->ShowWindow(SW_SHOW);
        tree->SetItemHeight(26);
        tree->SetNotifyWnd(m_hWnd);
        tree->EnableSelGroup(1);
        CSkinResourceManager::SkinControl(eSRT_LMTree, tree);
    }
    m_treeGroups.SetInitItemText(L"暂无分组");
    m_treeGroups.EnableInitItemText(1);
    m_treeGroups.EnableGroupItemEdit(1);

    struct PanelSetup {
        CFindLMPanel* panel;
        UINT id;
        const wchar_t* prompt;
    };
    for (const PanelSetup& p : {PanelSetup {&m_panelContacts, IDC_GSM_FIND_CONTACTS, L"搜索联系人、部门"},
                                PanelSetup {&m_panelGroups, IDC_GSM_FIND_GROUPS, L"搜索分组"}}) {
        p.panel->Create(nullptr, nullptr, 0x54000000, CRect(0, 0, 0, 0), this, p.id);
        p.panel->SetPromptText(p.prompt);
        p.panel->SetNotifyWnd(m_hWnd, int(p.id));
    }

    const LOGFONTW font = LabelFont();
    struct LabelSetup {
        CLGStatic* label;
        UINT id;
        const wchar_t* text;
    };
    // The texts start with a count of 0 in the form UpdateCounts writes later, so a change of
    // wording belongs in both places.
    for (const LabelSetup& l : {LabelSetup {&m_lblTo, IDC_GSM_TO_LABEL, L"收件人[0]"},
                                LabelSetup {&m_lblCc, IDC_GSM_CC_LABEL, L"抄送[0]"}}) {
        l.label->SetControlId(l.id);
        l.label->SetParentWnd(m_hWnd);
        l.label->SetOwnerFont(font);
        l.label->EnableHoverDraw(FALSE);
        l.label->SetCtrlText(l.text);
    }
    struct HeadSetup {
        CLGStaticSp* head;
        UINT id;
        const wchar_t* text;
    };
    for (const HeadSetup& hd :
         {HeadSetup {&m_headDefault, IDC_GSM_HEAD_DEFAULT, L"默认"}, HeadSetup {&m_headSend, IDC_GSM_HEAD_SEND, L"发送"},
          HeadSetup {&m_headCc, IDC_GSM_HEAD_CC, L"抄送"}, HeadSetup {&m_headSend2, IDC_GSM_HEAD_SEND2, L"发送"},
          HeadSetup {&m_headCc2, IDC_GSM_HEAD_CC2, L"抄送"}}) {
        hd.head->SetControlId(hd.id);
        hd.head->SetParentWnd(m_hWnd);
        hd.head->ModifyTextDisplyMode(1, 0);
        hd.head->EnableHoverDraw(FALSE);
        hd.head->SetArrow(TRUE, eLGStaticSpArrowBottom, -1, 5);
        hd.head->SetRound(TRUE, 3);
        hd.head->SetTextColor(RGB(140, 140, 140));
        hd.head->SetCtrlText(hd.text);
    }
    // The table names the lists by control id, so this comes after their creation.
    m_dragDrop.RegisterWindows(this, kDragWindows);

    // Centres the window on the primary screen: at 1920 x 1080 its corner goes to (647, 280).
    // MoveWindow causes a WM_SIZE only if the size changes, hence the explicit Relayout after it.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kGSMWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - kGSMHeight) / 2;
    MoveWindow(x, y, kGSMWidth, kGSMHeight);
    Relayout();
    return TRUE;
}

void CGroupMailMainDlg::Relayout()
{
    // WM_SIZE can arrive while the dialog is still being set up; until the To list exists there is
    // nothing to lay out.
    if (!::IsWindow(m_lstTo.GetSafeHwnd()))
        return;
    CRect client;
    GetClientRect(&client);
    const GSMLayout l = ComputeGSMLayout(client.Width(), client.Height(), m_bEditMode != 0, HintClosed());
    Place(m_btnOK, l.ok);
    Place(m_btnCancel, l.cancel);
    m_headCc.Move(l.headCc);
    m_headSend.Move(l.headSend);
    m_headDefault.Move(l.headDefault);
    Place(m_panelGroups, l.groupPanel);
    m_headCc2.Move(l.headCc2);
    m_headSend2.Move(l.headSend2);
    Place(m_panelContacts, l.contactPanel);
    Place(m_stcGroupName, l.groupLabel);
    Place(m_btnSave, l.save);
    // Outside edit mode the rectangle is empty, so the button is only hidden and not moved.
    if (l.groupCancelShown)
        Place(m_btnGroupCancel, l.groupCancel);
    m_btnGroupCancel.ShowWindow(l.groupCancelShown ? SW_SHOW : SW_HIDE);
    Place(m_edtGroupName, l.groupName);
    Place(m_treeGroups, l.groupTree);
    CRect r;
    // Read after the tree was placed, and in screen coordinates: the panel's drop-down gets the
    // same area as the tree below it.
    m_treeGroups.GetWindowRect(&r);
    m_panelGroups.SetDropDownRect(r);
    // The hint is a window the user can close for good; HintClosed then stays true and the layout
    // above has given its room to the Cc list.
    if (!HintClosed()) {
        Place(m_hint, l.hint);
        m_hint.ShowWindow(SW_SHOW);
    }
    Place(m_treeContacts, l.contactTree);
    m_treeContacts.GetWindowRect(&r);
    m_panelContacts.SetDropDownRect(r);
    m_lblTo.Move(l.toLabel);
    Place(m_btnClearTo, l.clearTo);
    Place(m_lstTo, l.toList);
    m_lblCc.Move(l.ccLabel);
    Place(m_btnClearCc, l.clearCc);
    Place(m_lstCc, l.ccList);
    // No erase is asked for, as OnPaint fills the whole client area itself.
    Invalidate(FALSE);
}

void CGroupMailMainDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Relayout();
}

void CGroupMailMainDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of the command id internally, so they are masked off
    // before the comparison.
    if ((id & 0xFFF0) == SC_MAXIMIZE || (id & 0xFFF0) == SC_RESTORE)
        Invalidate();
    CDialog::OnSysCommand(id, lParam);
}

// Everything is drawn into the memory DC first: background, white area, divider lines, then the
// windowless controls on top. The coordinates repeat those of ComputeGSMLayout and have to be
// changed with them.
void CGroupMailMainDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height(), h = W / 2, R = W, B = H;
    CMemDC mem(&dc, client);
    CPainter::PaintGradiantRect(&mem, client, kButtonColor, kButtonColor, 0, 1);
    mem.FillSolidRect(CRect(R - h, (H - 60) / 2 + 55, R, B - 30), RGB(255, 255, 255));
    CPen dark(PS_SOLID, 1, kLineDark), light(PS_SOLID, 1, kLineLight);
    CPen* oldPen = mem.SelectObject(&dark);
    // A dark and a light line side by side fill the gap between the columns. With a width of 600
    // the trees end at 298, the lines are at 298 and 299, and the lists start at 300.
    const int x = R - h - 2;
    mem.MoveTo(x, 0);
    mem.LineTo(x, B - 30);
    mem.SelectObject(&light);
    mem.MoveTo(x + 1, 0);
    mem.LineTo(x + 1, B - 30);
    if (HintClosed()) {
        mem.SelectObject(&dark);
        mem.MoveTo(0, B - 30);
        mem.LineTo(h - 2, B - 30);
        mem.SelectObject(&light);
        mem.MoveTo(0, B - 29);
        mem.LineTo(h - 2, B - 29);
    }
    // The pens are destroyed before the memory DC, so neither may still be selected into it at
    // that point.
    mem.SelectObject(oldPen);
    for (int i = 0; i < 7; ++i)
        Windowless(i)->DrawCtrl(&mem);
}

// Sees messages before they are dispatched, in a fixed order: windowless controls, focus, search
// popups, swallowed keys, the drag manager, then the base class.
BOOL CGroupMailMainDlg::PreTranslateMessage(MSG* msg)
{
    for (int i = 0; i < 7; ++i)
        Windowless(i)->RelayEvent(msg);
    if (msg->message == WM_LBUTTONDOWN) {
        // A click on the bare dialog takes the focus away from the control that had it.
        if (msg->hwnd == m_hWnd)
            SetFocus();
        ::Sleep(0);
    }
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_KILLFOCUS:
    case WM_MOUSEMOVE:
        for (CFindLMPanel* panel : {&m_panelGroups, &m_panelContacts}) {
            if (!::IsWindow(panel->GetSafeHwnd()))
                continue;
            // For moves and left clicks a panel is left alone while the cursor is over it. The
            // other messages in this group post the close wherever the cursor is.
            if (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN) {
                CRect r;
                panel->GetWindowRect(&r);
                // Five more pixels bridge the gap to the tree: the group panel ends at 28 and its
                // tree starts at 30, so the cursor can cross without closing the popup.
                r.bottom += 5;
                CPoint cursor;
                ::GetCursorPos(&cursor);
                if (r.PtInRect(cursor))
                    continue;
            }
            panel->PostMessage(WM_POPUP_CLOSE, 0, 0);
        }
        break;
    case WM_KEYDOWN:
        // Returning TRUE stops Return from pressing the default button and Escape from cancelling
        // the dialog. The key is not translated either, so Space gives no character to an edit
        // control.
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)
            return TRUE;
        break;
    default:
        break;
    }
    if (m_dragDrop.FilterMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

CString CGroupMailMainDlg::ToLabelText() const
{
    CString text;
    m_lblTo.GetCtrlText(text);
    return text;
}

CString CGroupMailMainDlg::CcLabelText() const
{
    CString text;
    m_lblCc.GetCtrlText(text);
    return text;
}

void CGroupMailMainDlg::UpdateCounts()
{
    CString text;
    text.Format(L"收件人[%d]", m_lstTo.GetCount());
    m_lblTo.SetCtrlText(text);
    text.Format(L"抄送[%d]", m_lstCc.GetCount());
    m_lblCc.SetCtrlText(text);
}

LRESULT CGroupMailMainDlg::OnUpdateCount(WPARAM, LPARAM)
{
    UpdateCounts();
    return 0;
}

// wParam is the id of the control under the drag; one that is not a recipient list fails the cast
// and the drag is refused with 0. The point is used as client coordinates of that list.
LRESULT CGroupMailMainDlg::OnDragEnter(WPARAM wParam, LPARAM lParam)
{
    auto* context = reinterpret_cast<DragDropContext*>(lParam);
    auto* list = dynamic_cast<CSelectEditListBox*>(GetDlgItem(int(wParam)));
    if (!context || !list)
        return 0;
    BOOL outside = TRUE;
    const int row = int(list->ItemFromPoint(CPoint(context->point), outside));
    if (outside || row < 0 || row >= list->GetCount())
        return 0;
    tagSelectEdtLBItemDetailData* record = list->GetItemData(row);
    if (!record)
        return 0;
    context->data = new CDragDropText(std::wstring(LPCWSTR(list->GetItemText(row))));
    CRect text;
    list->GetItemTextRect(row, text);
    context->imageWidth = text.Width();
    context->imageHeight = text.Height();
    context->hotSpot = context->point;
    // This is the row's own record, not a copy. OnDragDrop reads it, so the row has to live until
    // the drop.
    context->appValue = reinterpret_cast<DWORD_PTR>(record);
    return 1;
}

// Within one list two rows change places. Between lists the record is copied into the target and
// the source row is deleted. The target row b is -1 when the drop lands on no row.
LRESULT CGroupMailMainDlg::OnDragDrop(WPARAM wParam, LPARAM lParam)
{
    auto* context = reinterpret_cast<DragDropContext*>(lParam);
    if (!context || (wParam != IDC_GSM_TO_LIST && wParam != IDC_GSM_CC_LIST))
        return 0;
    CSelectEditListBox& target = wParam == IDC_GSM_TO_LIST ? m_lstTo : m_lstCc;
    auto* dragged = reinterpret_cast<tagSelectEdtLBItemDetailData*>(context->appValue);
    if (!dragged)
        return 0;
    BOOL outside = TRUE;
    int b = int(target.ItemFromPoint(CPoint(context->point), outside));
    if (outside || b >= target.GetCount())
        b = -1;
    // The record's ctrlId tells which list it came from, so it has to be right in each row.
    CSelectEditListBox& source = dragged->ctrlId == IDC_GSM_TO_LIST ? m_lstTo : m_lstCc;
    const int c = target.FindItem(dragged->object);
    if (&source == &target) {
        if (b < 0 || c < 0 || c == b)
            return 0;
        // The two rows exchange their records.
        tagSelectEdtLBItemDetailData* rb = target.GetItemData(b);
        tagSelectEdtLBItemDetailData* rc = target.GetItemData(c);
        // The index values are swapped back, so each stays with its position while the records
        // change. Dragging row 0 onto row 2 exchanges those two and leaves row 1 where it was.
        std::swap(rb->index, rc->index);
        target.SetItemDataPtr(b, rc);
        target.SetItemDataPtr(c, rb);
        target.Invalidate(FALSE);
        return 0;
    }
    // The other list already has this contact or this address, so the row stays where it is.
    if (c >= 0 || target.IsExist(LPCWSTR(dragged->address)))
        return 0;
    auto* row = new GSMRecipientRow();
    static_cast<tagSelectEdtLBItemData&>(*row) = static_cast<const tagSelectEdtLBItemData&>(*dragged);
    row->index = -1;
    // The copy now belongs to the target list; a later drag finds its source through this id.
    row->ctrlId = int(wParam);
    row->text = dragged->text;
    row->ownerText2 = dragged->ownerText2;
    row->address = dragged->address;
    row->object = dragged->object;
    // The copy takes a reference of its own, since each row releases one when it is destroyed.
    if (row->object)
        row->object->AddRef();
    row->flags = 1;
    // The copy is held by as many selections as the row it came from, so a counted removal
    // can still take it away.
    row->useCount = dragged->useCount > 0 ? dragged->useCount : 1;
    // The row goes below the one it was dropped on, so a drop on row 2 inserts at 3. A drop on
    // empty space puts it at the top.
    const int position = b < 0 ? 0 : b + 1;
    const int srcRow = source.FindItem(dragged->object);
    // Insertion comes first and the source row goes only if it succeeded, so a failed insert loses
    // no recipient. The dragged record must not be used after the deletion.
    if (target.InsertItem(position, row, 1) >= 0 && srcRow >= 0)
        source.DeleteItemEx(srcRow, 1);
    return 0;
}

LRESULT CGroupMailMainDlg::OnDragAbort(WPARAM, LPARAM)
{
    return 0;
}

} // namespace gsm
