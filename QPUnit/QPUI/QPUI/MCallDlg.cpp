/*
 * Runs the multi-party window on a thread of its own: a fixed-size frame that paints its caption,
 * buttons and status line itself around one tab page. The thread passes the party list to the
 * dialog, whose constructor builds the page object; the page's window follows in OnInitDialog.
 * Reports then arrive as window messages that change the stored width, status text and labels,
 * from which layout and painting work. The user's close request goes to the page, and the modal
 * loop ends on WM_MC_CLOSE, on WM_CLOSE or after a lost link.
 */
#include "MCallDlg.h"

#include "DataProc.h"
#include "MCOutTabPage.h"
#include "QPUILog.h"
#include "QPUIResource.h"

#include "Plain.h"
#include "ToolTipEx.h"
#include "ToolTipWnd.h"

#include "mfc/memdc.h"
#include "mfc/richedit.h"
#include "win/text_copy.h"

#include <algorithm>
#include <cwchar>

namespace qpui {

namespace {

// Pixels of this colour in the bitmaps are left out when drawing, both by DrawKeyed and through
// the image list's mask.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// OnReadCallState cuts the label off at the first L':' to get the bare number, so this text must
// end in that same colon and hold no earlier one.
const wchar_t kPhoneLabel[] = L"当前接听话机:";

// The caller owns the returned handle; OnInitDialog attaches it to a CBitmap member, which deletes
// it. Null means the resource was not found, and the member then stays empty.
HBITMAP LoadOwnBitmap(UINT id)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    return module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

// Gives 0 by 0 for a bitmap that was not loaded, which makes DrawKeyed draw nothing and lets the
// layout go on without it.
SIZE BitmapSize(CBitmap& bitmap)
{
    BITMAP info {};
    if (bitmap.GetSafeHandle())
        bitmap.GetBitmap(&info);
    return {info.bmWidth, info.bmHeight};
}

void DrawKeyed(CDC* dc, CBitmap& bitmap, int x, int y)
{
    const SIZE s = BitmapSize(bitmap);
    if (s.cx <= 0)
        return;
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(&bitmap);
    dc->TransparentBlt(x, y, s.cx, s.cy, &source, 0, 0, s.cx, s.cy, kKey);
    // The bitmap has to leave the memory DC before that DC goes, since a bitmap can be selected
    // into one DC at a time and the next paint selects it again.
    source.SelectObject(old);
}

void VerticalGradient(CDC* dc, const CRect& r, COLORREF top, COLORREF bottom)
{
    TRIVERTEX v[2];
    v[0].x = r.left;
    v[0].y = r.top;
    // GradientFill takes 16-bit channels, so the 8-bit value goes into the high byte: 0x77 becomes
    // 0x7700.
    v[0].Red = COLOR16(GetRValue(top) << 8);
    v[0].Green = COLOR16(GetGValue(top) << 8);
    v[0].Blue = COLOR16(GetBValue(top) << 8);
    v[1].x = r.right;
    v[1].y = r.bottom;
    v[1].Red = COLOR16(GetRValue(bottom) << 8);
    v[1].Green = COLOR16(GetGValue(bottom) << 8);
    v[1].Blue = COLOR16(GetBValue(bottom) << 8);
    GRADIENT_RECT mesh {0, 1};
    dc->GradientFill(v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

std::wstring StaticText(const CxStatic& label)
{
    CString text;
    label.GetWindowTextEx(text);
    return std::wstring(text.GetString());
}

} // namespace

BEGIN_MESSAGE_MAP(CMCallDlg, CDialog)
ON_MESSAGE(WM_MCPAGE_INFOPAGE, OnInfoPage)
ON_MESSAGE(WM_MC_PROGRESS, OnProgress)
ON_MESSAGE(WM_MC_CLOSE, OnPageClose)
ON_MESSAGE(WM_MCALL_READ_STATE, OnReadState)
ON_MESSAGE(WM_SCALL_READ_STATE, OnReadCallState)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_TIMER()
END_MESSAGE_MAP()

CMCallDlg::CMCallDlg(CALL_PARTY_ARRAY* parties, IDispatch* server, CWnd* parent) : CDialog(IDD_MCALL_DLG, parent)
{
    // Just the object is made here; it takes over the party list and frees it. Its window needs
    // this dialog as parent and so waits for OnInitDialog.
    auto page = std::make_unique<CMCOutTabPageCtrl>(parties, server, IDD_MCOUT_PAGE, nullptr);
    m_pages.push_back(std::move(page));
    LOGFONTW lf {};
    // A positive height asks for the whole character cell. The 17 used for the name font below
    // equals the height of the rectangle DrawBands writes the name into.
    lf.lfHeight = 15;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"Arial");
    m_fontStatus.CreateFontIndirect(&lf);
    lf.lfHeight = 17;
    lf.lfWeight = FW_SEMIBOLD;
    wcscpy(lf.lfFaceName, L"Arial ");
    m_fontName.CreateFontIndirect(&lf);
}

CMCallDlg::~CMCallDlg()
{
    // The page's window goes with the dialog; its object (and the loader it joins) here.
    m_pages.clear();
    // Null if the mouse never moved over the window or the tip could not be created; delete
    // accepts that.
    delete m_pTip;
}

// Creates the dialog modeless and then runs the modal loop itself. EndDialog ends that loop and
// its code becomes the result, but the window still exists afterwards and is destroyed here.
// Returns -1 if the window could not be created.
INT_PTR CMCallDlg::RunWindow()
{
    if (!Create(IDD_MCALL_DLG, nullptr) || !GetSafeHwnd())
        return -1;
    // Shown as a modal dialog shows itself once initialised.
    ShowWindow(SW_SHOW);
    const INT_PTR result = RunModalLoop();
    if (GetSafeHwnd())
        DestroyWindow();
    return result;
}

BOOL CMCallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetClassLongPtrW(m_hWnd, GCL_STYLE, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    if (HBITMAP b = LoadOwnBitmap(IDB_SCALL_LOGO))
        m_bmpLogo.Attach(b);
    if (HBITMAP b = LoadOwnBitmap(IDB_MCALL_BOTTOM_LEFT))
        m_bmpBottomLeft.Attach(b);
    if (HBITMAP b = LoadOwnBitmap(IDB_MCALL_BOTTOM_RIGHT))
        m_bmpBottomRight.Attach(b);
    if (HBITMAP b = LoadOwnBitmap(IDB_MCALL_CAPTION_BUTTONS))
        m_bmpButtons.Attach(b);
    // Ten images of 28 by 17, the same size as the rectangles LayoutButtons sets; DrawBands picks
    // among them by index 0 to 9.
    m_ilButtons.Create(28, 17, ILC_COLOR32 | ILC_MASK, 0, 10);
    if (m_bmpButtons.GetSafeHandle())
        m_ilButtons.Add(&m_bmpButtons, kKey);

    SetWindowText(L"多方通话");
    // OnPaint fills the whole client area, so without this style each repaint would draw over the
    // page and the labels.
    ModifyStyle(0, WS_CLIPCHILDREN);
    ModifyStyleEx(0, WS_EX_APPWINDOW);

    m_tab.SetParentWnd(this);
    // The strip starts right of the logo and the product name.
    m_tab.SetPageProperty(30, 129, 28, 100, 80, 2);
    m_tab.InsertItem(L"我的多方通话", 255, 2, nullptr);
    // If the page's window cannot be created the dialog still opens, with an empty tab. Code that
    // reaches for the page therefore tests its window handle first.
    if (!m_pages.empty() && !m_pages.front()->GetSafeHwnd()) {
        CMCOutTabPageCtrl* page = m_pages.front().get();
        if (page->Create(IDD_MCOUT_PAGE, this) && page->GetSafeHwnd())
            m_tab.AttachItemPanel(0, page->GetSafeHwnd());
        else
            LogPrint(L"QPUI.dll 多方通话页面创建失败");
    }

    // A control missing from the template leaves its member without a window, which is why later
    // uses test GetSafeHwnd.
    if (GetDlgItem(IDC_MCALL_TIME))
        m_stTime.SubclassDlgItem(IDC_MCALL_TIME, this);
    if (m_stTime.GetSafeHwnd()) {
        m_stTime.SetWindowText(L" ");
        m_stTime.SetTransparent(TRUE);
        m_stTime.SetTextColor(kWhite);
    }
    if (GetDlgItem(IDC_MCALL_PHONE))
        m_stPhone.SubclassDlgItem(IDC_MCALL_PHONE, this);
    if (m_stPhone.GetSafeHwnd()) {
        m_stPhone.SetFont(&m_fontStatus, FALSE);
        CString placeholder;
        // The text from the template is kept behind the label until the page reports a telephone.
        m_stPhone.GetWindowText(placeholder);
        m_stPhone.SetWindowText(CString(kPhoneLabel) + placeholder);
        m_stPhone.SetTransparent(TRUE);
        m_stPhone.SetTextColor(kWhite);
    }
    // The page may have narrowed the window already (a window opened with several parties).
    CRect rc;
    GetWindowRect(&rc);
    ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, kBaseWidth + m_nWidthAdd, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because SetWindowPos sends no WM_SIZE when the size is already right, and
    // the labels were not subclassed when earlier ones came in.
    LayoutButtons();
    LayoutBottom();
    return TRUE;
}

// ---- what the page reports ------------------------------------------------------------------------

LRESULT CMCallDlg::OnInfoPage(WPARAM wParam, LPARAM)
{
    // wParam is a signed change and not a width; the cast through INT_PTR keeps a negative one
    // negative. Changes add up, so -200 followed by 200 leads back to the base width.
    m_nWidthAdd += int(static_cast<INT_PTR>(wParam));
    // The zero size in the message does no harm: OnSize measures the window itself, finds it
    // differs from the wanted width and corrects it. Being posted, this happens after the page's
    // call has returned.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return 0;
}

LRESULT CMCallDlg::OnProgress(WPARAM wParam, LPARAM lParam)
{
    // lParam selects the report and decides what wParam is: seconds for the clock tick, a pointer
    // to a heap string for the status text and the phone label.
    switch (lParam) {
    case kMCClockTick: {
        const long long s = static_cast<long long>(static_cast<INT_PTR>(wParam));
        wchar_t text[32];
        // 3725 seconds give 01:02:05. Hours are not wrapped into days, so they may grow past two
        // digits.
        swprintf(text, 32, L"%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
        if (m_stTime.GetSafeHwnd())
            m_stTime.SetWindowText(text);
        break;
    }
    case kMCClockEnded:
        m_strStatus = L"多方通话已结束";
        if (m_stTime.GetSafeHwnd())
            m_stTime.SetWindowText(L"");
        break;
    case kMCClockStarted:
        m_strStatus = L"通话时间：";
        break;
    case kMCStatusText: {
        // The sender hands over the string and it is freed here, so it must come from new and must
        // not be touched after sending. A null pointer clears the status.
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wParam));
        m_strStatus = text ? *text : std::wstring();
        break;
    }
    case kMCPhoneLabel: {
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wParam));
        if (m_stPhone.GetSafeHwnd())
            m_stPhone.SetWindowText((std::wstring(kPhoneLabel) + (text ? *text : std::wstring())).c_str());
        // The label is as wide as its text and placed from the right edge, so a new text needs a
        // new position.
        LayoutBottom();
        break;
    }
    default:
        return 0;
    }
    if (m_stTime.GetSafeHwnd())
        m_stTime.Invalidate();
    if (lParam >= 1 && lParam <= 3 && GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        // The old text may have been longer than the new: the whole status line repaints.
        m_rcStatus.SetRect(0, rc.bottom - kBand, rc.right / 2, rc.bottom);
        InvalidateRect(&m_rcStatus, FALSE);
    }
    return 0;
}

LRESULT CMCallDlg::OnPageClose(WPARAM, LPARAM)
{
    // Ends the loop in RunWindow, which then destroys the window.
    EndDialog(IDOK);
    return 0;
}

std::wstring CMCallDlg::GetTimeText() const
{
    return m_stTime.GetSafeHwnd() ? StaticText(m_stTime) : std::wstring();
}

std::wstring CMCallDlg::GetPhoneText() const
{
    return m_stPhone.GetSafeHwnd() ? StaticText(m_stPhone) : std::wstring();
}

// ---- layout and painting --------------------------------------------------------------------------

void CMCallDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // A minimised window has a different rectangle; going on would force the normal size onto it.
    if (type == SIZE_MINIMIZED)
        return;
    CRect rc;
    GetWindowRect(&rc);
    // The size is fixed: whatever resized the window, it is put back to the base width plus the
    // page's changes and to kHeight.
    if (rc.Width() != kBaseWidth + m_nWidthAdd || rc.Height() != kHeight) {
        // Moving re-enters here with the right size; the layout follows then.
        ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, kBaseWidth + m_nWidthAdd, kHeight,
            SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    LayoutButtons();
    LayoutBottom();
    Invalidate(FALSE);
}

// Three touching buttons with one pixel left free at the right edge. In a client area 800 wide
// they span 715 to 743, 743 to 771 and 771 to 799. Mouse handlers call this before testing a
// point, so the rectangles match the current width.
void CMCallDlg::LayoutButtons()
{
    CRect rc;
    GetClientRect(&rc);
    for (int i = 0; i < 3; ++i)
        m_rcBtn[i].SetRect(rc.right - 85 + 28 * i, rc.top + 1, rc.right - 57 + 28 * i, rc.top + 18);
}

void CMCallDlg::LayoutBottom()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    m_tab.Move(CRect(rc.left, rc.top + 1, rc.right, rc.bottom - kBand));
    if (m_stTime.GetSafeHwnd())
        m_stTime.MoveWindow(100, rc.bottom - 24, 120, 24);
    if (m_stPhone.GetSafeHwnd()) {
        CClientDC dc(this);
        // The text must be measured in the font the label shows it in, or the width below would
        // not fit.
        CFont* old = dc.SelectObject(&m_fontStatus);
        const CSize text = dc.GetTextExtent(CString(GetPhoneText().c_str()));
        dc.SelectObject(old);
        // The label ends 30 pixels before the right edge, leaving room for the bitmap in the
        // corner. A text 100 wide in a client area of 800 gives left 660 and width 110, thus an
        // end at 770.
        m_stPhone.MoveWindow(rc.right - text.cx - 40, rc.bottom - 24, text.cx + 10, 24);
    }
}

void CMCallDlg::DrawBands(CDC* dc, const CRect& rc)
{
    VerticalGradient(dc, CRect(rc.left, rc.top, rc.right, rc.top + kBand), RGB(0x77, 0xCD, 0xFA), RGB(0x0B, 0x8A, 0xCE));
    VerticalGradient(dc, CRect(rc.left, rc.bottom - kBand, rc.right, rc.bottom), RGB(0x77, 0xCD, 0xFA),
        RGB(0x0B, 0x8A, 0xCE));
    // Pin 0 / 1, pinned 2 / 3; minimise 4-6; close 7-9.
    const int pin = (m_bPinned ? 2 : 0) + (m_nBtnState[eBtnPin] ? 1 : 0);
    // A button's state is 0 at rest, 1 under the mouse and 2 pressed. The pin has no image for
    // pressed, so 1 and 2 look the same there. Pinned under the mouse gives image 3, a pressed
    // minimise button 6, a close button under the mouse 8.
    const int images[3] = {pin, 4 + m_nBtnState[eBtnMin], 7 + m_nBtnState[eBtnClose]};
    if (m_ilButtons.GetSafeHandle())
        for (int i = 0; i < 3; ++i)
            m_ilButtons.Draw(dc, images[i], m_rcBtn[i].TopLeft(), ILD_TRANSPARENT);
    DrawKeyed(dc, m_bmpLogo, 8, 8);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kWhite);
    CFont* old = dc->SelectObject(&m_fontName);
    CRect name(35, 8, rc.right - 90, 8 + 17);
    dc->DrawText(L"Velmor", &name, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    dc->SelectObject(&m_fontStatus);
    DrawKeyed(dc, m_bmpBottomLeft, 13, rc.bottom - 25);
    // The left bitmap starts at 13 and the text follows 10 pixels after it: a bitmap 16 wide puts
    // the text at 39. Without the bitmap it starts at 23.
    const int left = BitmapSize(m_bmpBottomLeft).cx + 23;
    const CSize extent = dc->GetTextExtent(CString(m_strStatus.c_str()));
    CRect status(left, rc.bottom - 32, left + extent.cx, rc.bottom);
    dc->DrawText(CString(m_strStatus.c_str()), &status, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    // The DC gets its own font back, so that no font member stays selected in it.
    dc->SelectObject(old);
    const SIZE right = BitmapSize(m_bmpBottomRight);
    DrawKeyed(dc, m_bmpBottomRight, rc.right - right.cx - 8, rc.bottom - 26);
}

void CMCallDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    // Drawing goes through a memory DC to avoid flicker. It is declared after the paint DC and is
    // therefore destroyed while that one still exists.
    CMemDC mem(&paint, rc);
    mem.FillSolidRect(&rc, kWhite);
    DrawBands(&mem, rc);
    m_tab.DrawTab(&mem);
}

// ---- caption buttons ------------------------------------------------------------------------------

int CMCallDlg::HitButton(CPoint point) const
{
    // PtInRect leaves out the right and bottom edges, so a point on the edge two buttons share
    // belongs to the right-hand one. The index returned is also the index into m_nBtnState.
    for (int i = 0; i < 3; ++i)
        if (m_rcBtn[i].PtInRect(point))
            return i;
    return -1;
}

void CMCallDlg::InvalidateButtons()
{
    for (const CRect& r : m_rcBtn)
        InvalidateRect(&r, FALSE);
}

void CMCallDlg::OnLButtonDown(UINT flags, CPoint point)
{
    LayoutButtons();
    const int hit = HitButton(point);
    if (hit < 0) {
        // A press beside the buttons is turned into one on a caption, which lets the user drag the
        // window by its painted area. The non-client message expects screen coordinates.
        CPoint screen = point;
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    for (int i = 0; i < 3; ++i)
        m_nBtnState[i] = i == hit ? 2 : 0;
    InvalidateButtons();
    SetFocus();
    CDialog::OnLButtonDown(flags, point);
}

void CMCallDlg::OnLButtonUp(UINT flags, CPoint point)
{
    LayoutButtons();
    switch (HitButton(point)) {
    case eBtnPin:
        m_bPinned = !m_bPinned;
        ::SetWindowPos(m_hWnd, m_bPinned ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        break;
    case eBtnMin:
        ShowWindow(SW_MINIMIZE);
        break;
    case eBtnClose:
        RequestClose();
        break;
    default:
        break;
    }
    // The pin's state is left for the next mouse move or leave to settle, so it stays highlighted
    // while the mouse rests on it.
    m_nBtnState[eBtnMin] = m_nBtnState[eBtnClose] = 0;
    InvalidateButtons();
    CDialog::OnLButtonUp(flags, point);
}

void CMCallDlg::OnMouseMove(UINT flags, CPoint point)
{
    // Windows reports a leave once per request, so tracking is asked for again on the first move
    // after OnMouseLeave cleared the flag. If the request fails, the next move repeats it.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
        m_bTracking = ::TrackMouseEvent(&track);
    }
    if (!m_pTip) {
        m_pTip = new plexon::Plain<CToolTipCtrlEx>;
        if (!m_pTip->Create(this)) {
            delete m_pTip;
            // Back to null so that later code skips the tip and the next mouse move tries again.
            m_pTip = nullptr;
        }
    }
    LayoutButtons();
    const int hit = HitButton(point);
    if (hit >= 0 && m_pTip) {
        CString text = hit == eBtnPin ? (m_bPinned ? L"解除固定" : L"点击固定") : hit == eBtnMin ? L"最小化" : L"关闭";
        // The tool is replaced only when the text changes, not on each move. Comparing texts and
        // not buttons also catches the pin, whose text changes when it is clicked.
        if (text != m_strTip) {
            m_pTip->DelTool(this);
            m_pTip->AddTool(this, text);
            m_strTip = text;
        }
    }
    // A pressed button stays pressed while the mouse is on it; otherwise the button under the
    // mouse gets 1 and the others 0. Press minimise and slide to close: minimise falls from 2 to 0
    // and close becomes 1.
    for (int i = 0; i < 3; ++i)
        if (m_nBtnState[i] != 2 || i != hit)
            m_nBtnState[i] = i == hit ? 1 : 0;
    if (m_pTip)
        m_pTip->Activate(hit >= 0);
    InvalidateButtons();
    CDialog::OnMouseMove(flags, point);
}

LRESULT CMCallDlg::OnMouseLeave(WPARAM, LPARAM)
{
    for (int& s : m_nBtnState)
        s = 0;
    InvalidateButtons();
    m_bTracking = FALSE;
    return 0;
}

BOOL CMCallDlg::PreTranslateMessage(MSG* msg)
{
    // The tip is given the message before the key test below, which may end the handling.
    if (m_pTip && m_pTip->GetSafeHwnd())
        m_pTip->RelayEvent(msg);
    // Enter, Escape and Space neither end the window nor press its buttons.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    m_tab.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CMCallDlg::OnShowWindow(BOOL show, UINT status)
{
    CDialog::OnShowWindow(show, status);
    if (!show)
        return;
    // Brought to the front without staying there.
    CRect rc;
    GetWindowRect(&rc);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // A pinned window skips this and so is still topmost after being hidden and shown again.
    if (!m_bPinned)
        ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// ---- closing --------------------------------------------------------------------------------------

void CMCallDlg::RequestClose()
{
    if (m_bLinkLost) {
        // A lingering window has nothing left to ask.
        EndDialog(IDOK);
        return;
    }
    // With the link up nothing here ends the dialog: the page is asked and the window stays until
    // WM_MC_CLOSE reaches OnPageClose.
    for (auto& page : m_pages)
        if (page->GetSafeHwnd())
            page->OnCloseRequest();
}

void CMCallDlg::OnClose()
{
    // Sent and not posted, so the page has finished its own closing before the loop is told to
    // end. Unlike RequestClose this does not ask; the close button and the system menu do not come
    // this way.
    for (auto& page : m_pages)
        if (page->GetSafeHwnd())
            page->SendMessage(WM_MC_CLOSE);
    // Cancel is swallowed (Escape never closes): the close ends the window itself.
    EndDialog(IDCANCEL);
}

void CMCallDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
    // still counts as SC_CLOSE, 0xF060.
    if ((id & 0xFFF0) == SC_CLOSE) {
        RequestClose();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CMCallDlg::CloseNow()
{
    // Closes without asking, once the lingering time is over.
    for (auto& page : m_pages)
        if (page->GetSafeHwnd())
            page->SendMessage(WM_MC_CLOSE);
    EndDialog(IDOK);
}

void CMCallDlg::LinkLost()
{
    // A repeated report is ignored; it would otherwise restart the timer and prolong the
    // lingering.
    if (m_bLinkLost)
        return;
    // From here on RequestClose ends the window at once, so the user need not wait for the timer.
    m_bLinkLost = true;
    for (auto& page : m_pages)
        if (page->GetSafeHwnd())
            page->LinkLost();
    SetTimer(kLingerTimer, kLingerMs, nullptr);
}

void CMCallDlg::OnTimer(UINT_PTR id)
{
    if (id == kLingerTimer) {
        // A window timer repeats until killed, and the window lives on until the modal loop has
        // ended.
        KillTimer(kLingerTimer);
        CloseNow();
        return;
    }
    CDialog::OnTimer(id);
}

LRESULT CMCallDlg::OnReadState(WPARAM, LPARAM lParam)
{
    // lParam is used as an address as it stands, so the sender must be in this process and keep
    // the structure alive during the call. The result is 1 if it was filled and 0 for a null
    // pointer.
    auto* state = reinterpret_cast<tagMCallWindowState*>(lParam);
    if (!state)
        return 0;
    *state = tagMCallWindowState {};
    state->bVisible = IsWindowVisible();
    state->bLingering = m_bLinkLost;
    CRect rc;
    GetWindowRect(&rc);
    state->nWidth = rc.Width();
    state->nHeight = rc.Height();
    vl::CopyText(state->szStatus, std::size(state->szStatus), m_strStatus);
    vl::CopyText(state->szTime, std::size(state->szTime), GetTimeText());
    vl::CopyText(state->szPhone, std::size(state->szPhone), GetPhoneText());
    // Without a page window the page's fields keep the defaults set above.
    if (CMCOutTabPageCtrl* page = GetPage(); page && page->GetSafeHwnd())
        page->FillState(*state);
    return 1;
}

// The call windows' common read-out: the status, then each card in use as its name (or number)
// and mode, so that whoever watches the call windows sees the conference's steps too.
LRESULT CMCallDlg::OnReadCallState(WPARAM, LPARAM lParam)
{
    auto* state = reinterpret_cast<tagSCallWindowState*>(lParam);
    if (!state)
        return 0;
    tagMCallWindowState mine;
    // Takes the full state through the handler itself, so both read-outs come from the same
    // source.
    OnReadState(0, reinterpret_cast<LPARAM>(&mine));
    *state = tagSCallWindowState {};
    state->nKind = kReadKind;
    state->nStatus = mine.nConfMode;
    state->bVisible = mine.bVisible;
    state->bLingering = mine.bLingering;
    state->lSessionID = mine.lMainSession;
    std::wstring text = mine.szStatus;
    for (const tagMCallCardState& card : mine.cards) {
        // Mode 0 marks a card not in use. A card named Li in mode 3 with the tip busy adds " | Li
        // 3 busy" to the status.
        if (card.nMode == 0)
            continue;
        std::wstring who = card.szName[0] ? card.szName : card.szNumber;
        text += L" | " + who + L" " + std::to_wstring(card.nMode);
        // A tip that starts with a space counts as empty.
        if (card.szTip[0] && card.szTip[0] != L' ')
            text += std::wstring(L" ") + card.szTip;
    }
    vl::CopyText(state->szText, std::size(state->szText), text);
    std::wstring phone = mine.szPhone;
    // Drops the label in front of the number: whatever follows the first colon is copied, or the
    // whole text if there is none.
    const size_t colon = phone.find(L':');
    vl::CopyText(state->szNumber, std::size(state->szNumber), colon == std::wstring::npos ? phone : phone.substr(colon + 1));
    return 1;
}

// ---- the thread -----------------------------------------------------------------------------------

CMCallThread::CMCallThread(CQPUIFactory* factory, IDispatch* server) : CSUINode(factory, server, eSUINodeMultiCall) {}

CMCallThread::~CMCallThread()
{
    // Frees the list if the thread never got as far as opening the window; InitInstance sets the
    // pointer to null when it passes the list on, so it is not freed twice.
    vlqp::FreeCallPartyArray(m_pPartyList);
}

BOOL CMCallThread::InitInstance()
{
    // A single-threaded apartment suits a thread with windows: COM delivers incoming calls through
    // its message loop.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Must come before the dialogs are created, since a template with a rich edit control fails if
    // that class is not registered.
    AfxInitRichEdit();
    {
        // The inner block makes the dialog and its page go before the thread leaves this method.
        // Clearing the member passes ownership of the list on.
        CALL_PARTY_ARRAY* parties = m_pPartyList;
        m_pPartyList = nullptr;
        CMCallDlg window(parties, m_pServer);
        m_pMainWnd = &window;
        window.RunWindow();
        // Cleared while the dialog still exists, so the thread is not left with a pointer to a
        // destroyed object.
        m_pMainWnd = nullptr;
    }
    // The window has already run its own loop, so FALSE makes MFC skip the thread's message loop
    // and end the thread.
    return FALSE;
}

} // namespace qpui
