/*
 * Implements a button that acts as a combo box and the pop-up window that holds its items. The
 * button keeps no selection of its own: its window text is the selection, and key, flag and object
 * lookups search the item list for that text. A drop runs from PopDropDowList to PopDropDownList,
 * which fills the list box if the items changed and takes the focus; losing the focus hides the
 * pop-up and writes the chosen row's text back through SetWindowTextW, which may notify the owner.
 * Item objects are reference counted by the list, through Append, SetItemObject and ClearItems.
 */
#include "ComboBoxExx.h"
#include "ControlFrame.h"

#include "Painter.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

bool SameText(const CString& a, const CString& b)
{
    return a.CompareNoCase(b) == 0;
}

// Hold and Drop accept null, so items without an object need no test at the call sites.
void Hold(IDispatch* object)
{
    if (object)
        object->AddRef();
}

void Drop(IDispatch* object)
{
    if (object)
        object->Release();
}

} // namespace

// --- the drop window ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CComboBoxDropWnd, CWnd)

BEGIN_MESSAGE_MAP(CComboBoxDropWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
    ON_WM_NCPAINT()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CComboBoxDropWnd::CComboBoxDropWnd()
{
    m_items.reserve(10);
    // Creating the window here lets items be added before the combo box has a window of its own.
    // WM_CREATE arrives during this call, so OnCreate runs inside the constructor and may rely
    // only on members, which are already built.
    CreateDorpWindow();
}

CComboBoxDropWnd::~CComboBoxDropWnd()
{
    // The list's object references go first, then the windows, child before parent, while this
    // class's message handlers and members still exist.
    ClearItems();
    if (m_listBox.GetSafeHwnd())
        m_listBox.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CComboBoxDropWnd::CreateDorpWindow()
{
    // A second call keeps the existing window and reports success.
    if (GetSafeHwnd())
        return TRUE;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                      ::GetSysColorBrush(COLOR_BTNFACE));
    // Without WS_VISIBLE the pop-up starts hidden. The 130 by 21 size is only a start value, as
    // SetWindowPosition sets the real one at each drop.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP | WS_BORDER, 0, 0, 130, 21, nullptr,
                    nullptr);
}

int CComboBoxDropWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // LBS_HASSTRINGS makes the owner-drawn list keep its texts. OnKillFocus and PopDropDownList
    // read them back with GetText, which would otherwise yield item data instead of strings.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWVARIABLE |
                        LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
    // A list box that cannot be created does not fail the pop-up: the items and lookups still
    // work, and the other methods test HasList before they touch the list.
    if (m_listBox.Create(style, CRect(0, 0, 0, 0), this, kListBoxId)) {
        m_listBox.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
        CSkinResourceManager::SkinControl(kListSkinType, &m_listBox);
    }
    return 0;
}

// Items are added only through here, so each stored pointer has one reference owned by the list.
// Copying a tagKeyValue adds none, and ClearItems gives back exactly this one.
void CComboBoxDropWnd::Append(const tagKeyValue& kv)
{
    m_items.push_back(kv);
    Hold(kv.pObject);
}

void CComboBoxDropWnd::ClearItems()
{
    for (tagKeyValue& kv : m_items)
        Drop(kv.pObject);
    m_items.clear();
}

// Each text gets its position as key. Blank texts are kept and use up a key but are not shown:
// "a", "", "c" get keys 0, 1 and 2, and "c" appears as row 1.
void CComboBoxDropWnd::SetItemArray(const std::vector<CString>& items, CComboBoxExx* combo)
{
    ClearItems();
    for (size_t i = 0; i < items.size(); ++i) {
        tagKeyValue kv;
        kv.lKey = LONG(i);
        kv.strDescription = items[i];
        Append(kv);
    }
    m_pCombo = combo;
    m_bListChanged = TRUE;
}

// Items with a negative key or no text are left out altogether. The old references are released
// before the new ones are taken, so the caller must hold its own references on the objects it
// passes.
void CComboBoxDropWnd::SetItemList(const CKeyValueList& items, CComboBoxExx* combo)
{
    ClearItems();
    for (const tagKeyValue& kv : items)
        if (Showable(kv))
            Append(kv);
    m_pCombo = combo;
    m_bListChanged = TRUE;
}

// Nothing is filtered here: an item with a negative key is stored and found by the lookups, but
// PopDropDownList does not show it.
void CComboBoxDropWnd::AddItemIntoList(LONG key, CString text, int flag)
{
    tagKeyValue kv;
    kv.lKey = key;
    kv.strDescription = text;
    kv.nEmbolism = flag;
    Append(kv);
    m_bListChanged = TRUE;
}

bool CComboBoxDropWnd::SetItemObject(int index, IDispatch* object)
{
    if (index < 0 || index >= int(m_items.size()))
        return false;
    // Taking the new reference before dropping the old one matters when both are the same object:
    // with the list holding the last reference, the reverse order would destroy it. A null object
    // just clears the binding.
    Hold(object);
    Drop(m_items[size_t(index)].pObject);
    m_items[size_t(index)].pObject = object;
    return true;
}

void CComboBoxDropWnd::ResetData()
{
    m_bListChanged = TRUE;
    ClearItems();
    if (HasList())
        m_listBox.ResetContent();
}

// The index counts stored items, including those not shown, and one outside the list is ignored.
// The text goes through the combo box's SetWindowTextW, so the owner may be notified.
void CComboBoxDropWnd::SetCurrentSelItem(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    if (m_pCombo)
        m_pCombo->SetWindowTextW(m_items[size_t(index)].strDescription);
    m_nCurrent = index;
}

void CComboBoxDropWnd::SetWindowPosition(int x, int y, int width)
{
    const int n = std::max(1, int(m_items.size()));
    // Height follows the item count between 1 and 10 rows: no items give 25, three give 3 * 20 + 5
    // = 65, and forty give 205, where the list has to scroll.
    const int height = std::min(n, 10) * kRowHeight + 5;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    m_rcList.SetRect(0, 0, width - 3, height - 3);
    if (HasList()) {
        m_listBox.MoveWindow(&m_rcList, TRUE);
        m_listBox.Invalidate(TRUE);
    }
}

// Places and shows the pop-up, then looks for the combo box's present text among the rows to mark
// it. The list box is refilled only when the items changed since the last drop; otherwise the
// search runs over the items alone.
void CComboBoxDropWnd::PopDropDownList(int x, int y, int width, CComboBoxExx* combo)
{
    SetWindowPosition(x, y, width);
    m_nCurrent = -1;
    CString text;
    if (combo && combo->GetSafeHwnd())
        combo->GetWindowText(text);

    int match = -1;
    if (m_bListChanged) {
        if (HasList()) {
            // One repaint for the whole fill rather than one per row.
            m_listBox.SetRedraw(FALSE);
            m_listBox.ResetContent();
            m_listBox.InitStorage(int(m_items.size()), 32);
            int row = 0;
            for (const tagKeyValue& kv : m_items) {
                if (!Showable(kv))
                    continue;
                m_listBox.InsertItem(row, kv.strDescription);
                if (SameText(kv.strDescription, text))
                    match = row;
                // Only shown items advance the row, so a match is a list box index and not an
                // index into m_items.
                ++row;
            }
            m_listBox.SetRedraw(TRUE);
            m_listBox.Invalidate(FALSE);
        }
        m_bListChanged = FALSE;
    } else {
        int row = 0;
        for (const tagKeyValue& kv : m_items) {
            if (!Showable(kv))
                continue;
            if (SameText(kv.strDescription, text)) {
                match = row;
                break;
            }
            ++row;
        }
    }

    // The pop-up needs the focus because losing it is what closes the pop-up and hands over the
    // choice in OnKillFocus.
    SetFocus();
    if (match >= 0) {
        m_nCurrent = match;
        if (HasList())
            m_listBox.SetChosenItem(match);
    } else if (text.IsEmpty() && HasList() && m_listBox.GetCount() > 0) {
        // With an empty combo box the first row is highlighted and its text filled in, while the
        // chosen row is cleared so that closing without a choice writes nothing back.
        // SetWindowTextW sends no notification when it replaces an empty text.
        m_nCurrent = 0;
        m_listBox.SetChosenItem(-1);
        m_listBox.SetCurSel(0);
        CString first;
        m_listBox.GetText(0, first);
        if (!first.IsEmpty() && m_pCombo)
            m_pCombo->SetWindowTextW(first);
    }
    m_pCombo = combo;
}

// Compares without regard to case and returns the first match. No match gives 0, which can also be
// a real key, such as that of the first item from SetItemArray.
LONG CComboBoxDropWnd::GetKeyByDescription(CString text) const
{
    for (const tagKeyValue& kv : m_items)
        if (SameText(kv.strDescription, text))
            return kv.lKey;
    return 0;
}

LONG CComboBoxDropWnd::GetKeyByDescription(CString text, int flag) const
{
    for (const tagKeyValue& kv : m_items)
        if (SameText(kv.strDescription, text) && kv.nEmbolism == flag)
            return kv.lKey;
    return 0;
}

IDispatch* CComboBoxDropWnd::GetObjectByDescription(const wchar_t* text) const
{
    if (!text)
        return nullptr;
    const CString wanted(text);
    for (const tagKeyValue& kv : m_items) {
        // The first item with the text decides, even if it has no object; the result is then null
        // although a later duplicate might have one.
        if (SameText(kv.strDescription, wanted)) {
            Hold(kv.pObject);
            return kv.pObject;
        }
    }
    return nullptr;
}

CString CComboBoxDropWnd::GetDescriptionByKey(LONG key) const
{
    for (const tagKeyValue& kv : m_items)
        if (kv.lKey == key)
            return kv.strDescription;
    return CString();
}

CString CComboBoxDropWnd::GetDescriptionByKey(LONG key, int flag) const
{
    for (const tagKeyValue& kv : m_items)
        if (kv.lKey == key && kv.nEmbolism == flag)
            return kv.strDescription;
    return CString();
}

int CComboBoxDropWnd::GetEmbolismByValue(CString text) const
{
    for (const tagKeyValue& kv : m_items)
        if (SameText(kv.strDescription, text))
            return kv.nEmbolism;
    return 0;
}

// Items whose flag is 0 are passed over: if key 5 occurs with flag 0 and then with flag 3, the
// result is 3. GetEmbolismByValue instead stops at the first matching text, whatever its flag.
int CComboBoxDropWnd::GetEmbolismByKey(LONG key) const
{
    for (const tagKeyValue& kv : m_items)
        if (kv.lKey == key && kv.nEmbolism != 0)
            return kv.nEmbolism;
    return 0;
}

// MFC offers a message to the target window's parents too, so keys meant for the list box also
// pass here. The arrows move the selection and travel on; Escape and Cancel are swallowed, so they
// neither close the pop-up nor reach another handler.
BOOL CComboBoxDropWnd::PreTranslateMessage(MSG* msg)
{
    if (HasList() && m_listBox.IsWindowVisible() && IsWindowVisible()) {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_DOWN)
            m_listBox.SelectNext();
        else if (msg->message == WM_KEYDOWN && msg->wParam == VK_UP)
            m_listBox.SelectPrev();
        else if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
                 (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CComboBoxDropWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CMemDC mem(&dc, r);
    mem.FillSolidRect(&r, m_crBkgnd);
}

// Claiming the erase is done avoids a flash, since OnPaint fills the whole client area.
BOOL CComboBoxDropWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// This is where a choice takes effect. The window receiving the focus is not examined, so any loss
// of focus ends the drop. Hiding comes before the tests, so the pop-up closes even when no row was
// chosen.
void CComboBoxDropWnd::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    ShowWindow(SW_HIDE);
    if (!HasList() || !m_pCombo || !m_pCombo->GetSafeHwnd())
        return;
    const int chosen = m_listBox.GetChosenItem();
    if (chosen < 0 || chosen >= m_listBox.GetCount())
        return;
    CString text;
    m_listBox.GetText(chosen, text);
    m_pCombo->SetWindowTextW(text);
}

void CComboBoxDropWnd::OnNcPaint()
{
    // The system paints its own border and any other non-client parts first; drawn earlier, the
    // coloured frame would be covered.
    Default();
    DrawEdgeFrame(m_hWnd, m_bQuickDial ? RGB(212, 208, 200) : m_crFrame);
}

// Moves one row per message whatever the size of delta, so 120 and 240 both go up by one.
BOOL CComboBoxDropWnd::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if (HasList()) {
        if (delta > 0)
            m_listBox.SelectPrev();
        else if (delta < 0)
            m_listBox.SelectNext();
    }
    return CWnd::OnMouseWheel(flags, delta, point);
}

// --- the combo box -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CComboBoxExx, CButton)

BEGIN_MESSAGE_MAP(CComboBoxExx, CButton)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ENABLE()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CComboBoxExx::CComboBoxExx()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CComboBoxExx::~CComboBoxExx()
{
    delete m_pTrack;
}

// BS_OWNERDRAW is what makes the system ask for DrawItem. Creation reaches this twice, through
// PreSubclassWindow and OnCreate, with the same result.
void CComboBoxExx::Bind()
{
    ModifyStyle(0, BS_OWNERDRAW);
    if (DropReady())
        m_dropWnd.SetNotifyComboBox(this);
}

void CComboBoxExx::PreSubclassWindow()
{
    Bind();
    CButton::PreSubclassWindow();
}

int CComboBoxExx::OnCreate(LPCREATESTRUCT cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    Bind();
    return 0;
}

// Choosing a colour also switches off the saved background: DrawFace then fills with the colour,
// and OnEraseBkgnd no longer takes a picture.
void CComboBoxExx::SetBkgndColor(COLORREF color)
{
    m_crBkgnd = color;
    m_nParentBkgnd = 0;
}

void CComboBoxExx::SetQuickDialMode(bool on)
{
    m_bQuickDial = on;
    if (DropReady())
        m_dropWnd.SetQuickDialMode(on);
    if (GetSafeHwnd())
        DrawFace();
}

void CComboBoxExx::ResetData()
{
    if (DropReady())
        m_dropWnd.ResetData();
    if (GetSafeHwnd())
        CWnd::SetWindowText(L"");
}

void CComboBoxExx::SetCurrentSelItem(int index)
{
    if (DropReady())
        m_dropWnd.SetCurrentSelItem(index);
}

void CComboBoxExx::SetWindowTextW(CString text)
{
    if (!GetSafeHwnd())
        return;
    CString old;
    GetWindowText(old);
    CWnd::SetWindowText(text);
    // The owner hears only of one non-empty text replacing another: "A" to "B" notifies, and so
    // does "A" to "A", but filling or clearing the field does not. SendMessage waits, so the
    // handler runs before this returns and already reads the new text.
    if (m_nNotify && !old.IsEmpty() && !text.IsEmpty() && m_hNotifyWnd)
        ::SendMessageW(m_hNotifyWnd, WM_COMBOBOX_SELCHANGED, WPARAM(GetDlgCtrlID()), 0);
}

void CComboBoxExx::AddItemIntoList(LONG key, CString text, int flag)
{
    if (DropReady())
        m_dropWnd.AddItemIntoList(key, text, flag);
}

void CComboBoxExx::PopDropDowList()
{
    if (!DropReady() || !GetSafeHwnd())
        return;
    CRect r;
    GetWindowRect(&r);
    // GetWindowRect yields screen coordinates, as a top-level pop-up needs; it opens along the
    // button's bottom edge at the same width.
    m_dropWnd.PopDropDownList(r.left, r.bottom, r.Width(), this);
}

// The key is found through the shown text, so of two items with equal text the first one's key is
// returned. Empty text gives 0.
LONG CComboBoxExx::GetCurrentSelItemData()
{
    CString text;
    if (GetSafeHwnd())
        GetWindowText(text);
    if (text.IsEmpty() || !DropReady())
        return 0;
    return m_dropWnd.GetKeyByDescription(text);
}

IDispatch* CComboBoxExx::GetCurrentSelItemObject()
{
    CString text;
    if (GetSafeHwnd())
        GetWindowText(text);
    if (text.IsEmpty() || !DropReady())
        return nullptr;
    return m_dropWnd.GetObjectByDescription(text);
}

LONG CComboBoxExx::GetKeyByDescription(CString text)
{
    return DropReady() ? m_dropWnd.GetKeyByDescription(text) : 0;
}

LONG CComboBoxExx::GetKeyByDescription(CString text, int flag)
{
    return DropReady() ? m_dropWnd.GetKeyByDescription(text, flag) : 0;
}

CString CComboBoxExx::GetDescriptionByKey(LONG key)
{
    return DropReady() ? m_dropWnd.GetDescriptionByKey(key) : CString();
}

CString CComboBoxExx::GetDescriptionByKey(LONG key, int flag)
{
    return DropReady() ? m_dropWnd.GetDescriptionByKey(key, flag) : CString();
}

int CComboBoxExx::GetEmbolismByValue(CString text)
{
    return DropReady() ? m_dropWnd.GetEmbolismByValue(text) : 0;
}

int CComboBoxExx::GetEmbolismByKey(LONG key)
{
    return DropReady() ? m_dropWnd.GetEmbolismByKey(key) : 0;
}

int CComboBoxExx::GetAllCout()
{
    return DropReady() ? m_dropWnd.GetAllCout() : 0;
}

// The right 22 pixels belong to the arrow. In a 120 by 22 client area the text runs from x 4 to 98
// and the arrow box is 98, 1 to 119, 21.
void CComboBoxExx::RecalcRects()
{
    CRect c;
    GetClientRect(&c);
    m_rcText.SetRect(c.left + 4, c.top, c.right - 22, c.bottom);
    m_rcArrow.SetRect(c.right - 22, c.top + 1, c.right - 1, c.bottom - 1);
}

// Works out the face state from the system's flags: pressed and hover faces need the focus, and
// disabled is tested last so that it overrides them. DrawFace then paints through its own client
// DC, not the one passed in.
void CComboBoxExx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    m_nState = eBtnNormal;
    if (dis->itemState & ODS_FOCUS) {
        if (dis->itemState & ODS_SELECTED)
            m_nState = eBtnPressed;
        else if (m_bHover)
            m_nState = eBtnHover;
    }
    if (dis->itemState & ODS_DISABLED) {
        m_nState = eBtnDisabled;
        m_bEnabled = false;
    }
    DrawFace();
}

void CComboBoxExx::DrawFace()
{
    if (!GetSafeHwnd())
        return;
    RecalcRects();
    CClientDC dc(this);
    CRect c;
    GetClientRect(&c);
    if (c.IsRectEmpty())
        return;
    CMemDC mem(&dc, c);

    if (m_nParentBkgnd && m_bkgnd.Saved())
        m_bkgnd.Paint(&mem, c.Size());
    else
        mem.FillSolidRect(&c, m_crBkgnd);

    constexpr COLORREF kCorner = RGB(207, 222, 234);
    constexpr COLORREF kBlue = RGB(84, 165, 213);
    // With the white brush selected, each Rectangle also fills its inside. A frame therefore has
    // to be drawn before whatever lies within it, which is why edge lines, arrow and text follow.
    mem.SelectStockObject(WHITE_BRUSH);
    auto frame = [&](COLORREF colour, const CRect& r) {
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = mem.SelectObject(&pen);
        mem.Rectangle(&r);
        // The old pen must go back before the local one is destroyed, as GDI does not delete a
        // selected object.
        mem.SelectObject(old);
    };
    auto line = [&](COLORREF colour, int x0, int y0, int x1, int y1) {
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = mem.SelectObject(&pen);
        mem.MoveTo(x0, y0);
        // LineTo leaves out its end point, so a line to bottom - 1 stops at bottom - 2, just
        // inside the frame.
        mem.LineTo(x1, y1);
        mem.SelectObject(old);
    };
    auto corners = [&] {
        mem.SetPixel(0, 0, kCorner);
        mem.SetPixel(c.right, 0, kCorner);
        mem.SetPixel(c.right, c.bottom, kCorner);
        mem.SetPixel(c.left, c.bottom, kCorner);
    };
    if (m_bQuickDial) {
        frame(RGB(212, 208, 200), c);
        corners();
        line(RGB(255, 255, 255), c.left + 1, c.top + 1, c.left + 1, c.bottom - 1);
        line(RGB(255, 255, 255), c.left + 1, c.top + 1, c.right - 1, c.top + 1);
    } else if (m_nState == eBtnHover || m_nState == eBtnPressed) {
        frame(RGB(133, 228, 255), c);
        CRect inner = c;
        inner.DeflateRect(1, 1);
        frame(kBlue, inner);
        line(kCorner, c.left + 2, c.top + 2, c.left + 2, c.bottom - 2);
        line(kCorner, c.left + 2, c.top + 2, c.right - 2, c.top + 2);
    } else {
        frame(m_nState == eBtnDisabled ? RGB(158, 158, 158) : kBlue, c);
        corners();
        line(kCorner, c.left + 1, c.top + 1, c.left + 1, c.bottom - 1);
        line(kCorner, c.left + 1, c.top + 1, c.right - 1, c.top + 1);
    }

    // The arrow: four pixel rows 7, 5, 3 and 1 wide, a downward triangle.
    const CRect& a = m_rcArrow;
    int dx = 0, dy = 0;
    if (m_nState == eBtnHover || m_nState == eBtnPressed) {
        frame(kBlue, a);
        CRect g = a;
        g.DeflateRect(1, 1);
        if (m_nState == eBtnHover)
            CPainter::PaintGradiantRect(&mem, g, RGB(232, 249, 255), RGB(192, 225, 243), 0, 1);
        else
            CPainter::PaintGradiantRect(&mem, g, RGB(192, 225, 243), RGB(232, 249, 255), 0, 1);
        if (m_nState == eBtnPressed)
            dx = dy = 2;
    }
    if (m_nState != eBtnDisabled) {
        // Centres the 7 by 4 triangle, shifted by 2 when pressed. For the box 98, 1 to 119, 21 it
        // starts at x 105, y 9; each row begins one pixel further right and is two shorter, so all
        // rows centre on x 108.
        const int x0 = a.left + (a.Width() - 7) / 2 + dx;
        const int y0 = a.top + (a.Height() - 4) / 2 + dy;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < m_nArrowRow[r]; ++k)
                mem.SetPixel(x0 + r + k, y0 + r, RGB(25, 85, 95));
    }

    CString text;
    GetWindowText(text);
    if (!text.IsEmpty()) {
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(m_nState == eBtnDisabled ? RGB(158, 158, 158) : m_crText);
        CRect t = m_rcText;
        // DT_NOPREFIX shows an ampersand in an item as it is, and text too wide for the field ends
        // in an ellipsis.
        mem.DrawText(text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        mem.SelectObject(oldFont);
    }
}

void CComboBoxExx::OnMouseMove(UINT flags, CPoint point)
{
    // Only the first move after entering asks for leave tracking and redraws; OnMouseLeave clears
    // the flag, so the next entry asks again.
    if (!m_bHover) {
        m_bHover = true;
        m_nState = eBtnHover;
        delete m_pTrack;
        m_pTrack = TrackMouseLeave(m_hWnd);
        DrawFace();
        // The tip this combo box could show stays off: nothing turns its switch on.
    }
    CButton::OnMouseMove(flags, point);
}

void CComboBoxExx::OnMouseLeave()
{
    if (!m_bHover)
        return;
    m_nState = eBtnNormal;
    m_bHover = false;
    delete m_pTrack;
    m_pTrack = nullptr;
    DrawFace();
}

void CComboBoxExx::OnEnable(BOOL enable)
{
    CButton::OnEnable(enable);
    m_bEnabled = enable != FALSE;
}

BOOL CComboBoxExx::OnEraseBkgnd(CDC* dc)
{
    if (m_nParentBkgnd && !m_bkgnd.Saved() && dc) {
        CRect c;
        GetClientRect(&c);
        if (c.Width() > 0 && c.Height() > 0) {
            // The picture must be taken before the first face is drawn, while the DC still shows
            // what lies behind the button.
            m_bkgnd.Take(dc, c.Size());
            CRgn rgn;
            rgn.CreateRectRgnIndirect(&c);
            // Windows owns the region after this call, so it is detached to keep the CRgn
            // destructor from deleting it.
            SetWindowRgn(static_cast<HRGN>(rgn.Detach()), FALSE);
        }
    }
    return TRUE;
}

void CComboBoxExx::OnSize(UINT type, int cx, int cy)
{
    CButton::OnSize(type, cx, cy);
    RecalcRects();
}

BOOL CComboBoxExx::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    return CButton::OnSetCursor(wnd, hitTest, message);
}

int CComboBoxExx::GetChosenRow()
{
    if (!DropReady() || !m_dropWnd.GetListBox().GetSafeHwnd())
        return -1;
    return m_dropWnd.GetListBox().GetChosenItem();
}
