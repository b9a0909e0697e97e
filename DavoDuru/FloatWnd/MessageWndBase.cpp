/*
 * Runs a rounded layered popup from creation to its closing notice, together with the hand-drawn
 * button it carries. Create starts the linger timer, ShowPopup moves the window to the rectangle
 * set beforehand and fades it in, and the linger timeout starts the fade-out whose last tick posts
 * WM_IMESSAGE_CLOSED to the owner. The mouse entering interrupts that course, and its leaving
 * starts the timer again. Mouse messages reach the button through PreTranslateMessage, and a click
 * comes back as a posted WM_COMMAND. Painting goes from background to buttons, and its early steps
 * set rectangles that later steps and the drag test read.
 */
#include "MessageWndBase.h"

#include "kxhelp/paint/Painter.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

#include <cwchar>

namespace shell {

namespace {

constexpr UINT IDB_POPUP_CLOSE = 373;
constexpr UINT IDB_POPUP_TITLE = 374;
constexpr UINT IDB_POPUP_BOTTOM = 375;
constexpr UINT IDI_POPUP_TITLE = 128;
constexpr int kTitleHeight = 26;
// With the title's height this leaves a popup 170 pixels high 109 for the message: 170 - 26 - 35.
constexpr int kBottomHeight = 35;
constexpr UINT kLingerMs = 5000;

void MakeFont(CFont& font, int height, int weight)
{
    LOGFONTW lf {};
    // A positive height asks for the cell height, internal leading included; a negative one would
    // ask for the character height.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"宋体");
    font.CreateFontIndirect(&lf);
}

} // namespace

// ---- the logic button ---------------------------------------------------------------------------

CVLLogicButton::CVLLogicButton()
{
    MakeFont(m_font, 12, FW_NORMAL);
}

CVLLogicButton::~CVLLogicButton() = default;

bool CVLLogicButton::SetImage(UINT bitmapId)
{
    // A CBitmap holds one handle, so the old strip goes first. If the load then fails, no strip is
    // left and Draw uses its plain look.
    if (m_strip.GetSafeHandle())
        m_strip.DeleteObject();
    if (!m_strip.LoadBitmap(bitmapId))
        return false;
    BITMAP info {};
    m_strip.GetBitmap(&info);
    m_stripSize = CSize(info.bmWidth, info.bmHeight);
    for (int i = 0; i < 3; ++i)
        m_cells[i] = vl::StripCell(info.bmWidth, info.bmHeight, 3, 1, i);
    m_cell = m_cells[0].Size();
    return true;
}

void CVLLogicButton::SetText(const std::wstring& text)
{
    m_strCaption = text;
    InvalidateButton();
}

void CVLLogicButton::SetRect(const CRect& rect)
{
    // An empty rectangle switches the button off: Draw and InvalidateButton return on it, and no
    // point lies inside it. Nothing is invalidated here, so a moved button shows at the window's
    // next paint.
    if (rect.IsRectEmpty())
        m_rect.SetRectEmpty();
    else if (rect != m_rect)
        m_rect = rect;
}

void CVLLogicButton::SetState(int state)
{
    if (state == m_nState)
        return;
    m_nState = state;
    InvalidateButton();
}

void CVLLogicButton::InvalidateButton()
{
    if (m_hOwner && ::IsWindow(m_hOwner) && !m_rect.IsRectEmpty())
        ::InvalidateRect(m_hOwner, &m_rect, FALSE);
}

void CVLLogicButton::Draw(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || !m_nShow)
        return;
    // The strip has cells for the first three states only. A disabled button takes the frame below
    // even with a strip, and without a strip the normal and pressed states draw just the caption.
    if (m_strip.GetSafeHandle() && m_nState >= kNormal && m_nState <= kPressed) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&m_strip);
        // RGB(255, 0, 255) is the transparent key, so cell pixels of that colour keep the
        // background already drawn.
        const CRect& cell = m_cells[m_nState];
        if (m_bStretch)
            dc->TransparentBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), &mem, cell.left, cell.top,
                cell.Width(), cell.Height(), RGB(255, 0, 255));
        else
            dc->TransparentBlt(m_rect.left, m_rect.top, cell.Width(), cell.Height(), &mem, cell.left, cell.top,
                cell.Width(), cell.Height(), RGB(255, 0, 255));
        mem.SelectObject(old);
    } else if (m_nState == kHot || m_nState == kDisabled) {
        CRect frame = m_rect;
        frame.DeflateRect(1, 1);
        if (m_bFitToText && !m_strCaption.empty()) {
            // The extent is measured in the selected font, so m_font has to be in place first.
            // With left at 10 and a text 40 wide in a wider button, the frame's right edge becomes
            // 51.
            CFont* oldFont = dc->SelectObject(&m_font);
            const CSize text = dc->GetTextExtent(m_strCaption.c_str(), int(m_strCaption.size()));
            dc->SelectObject(oldFont);
            if (text.cx < m_rect.Width())
                frame.right = m_rect.left + text.cx + 1;
        }
        CPen pen(PS_SOLID, 1, m_nState == kHot ? RGB(154, 223, 254) : RGB(199, 199, 199));
        CBrush white(RGB(255, 255, 255));
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&white);
        dc->RoundRect(&frame, CPoint(3, 3));
        // The pen and brush are destroyed at the end of this block, and GDI objects must not be
        // deleted while selected, so the old ones go back first.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
        CRect inner = frame;
        inner.DeflateRect(1, 1);
        if (m_nState == kHot)
            CPainter::PaintGradiantRect(dc, inner, RGB(229, 245, 254), RGB(217, 241, 251), FALSE, TRUE);
        else
            CPainter::PaintGradiantRect(dc, inner, RGB(240, 240, 240), RGB(240, 240, 240), FALSE, TRUE);
    }
    if (!m_strCaption.empty() && m_bCaption) {
        CFont* oldFont = dc->SelectObject(&m_font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_nState == kDisabled ? RGB(158, 158, 158) : RGB(0, 0, 0));
        CRect text = m_rect;
        text.OffsetRect(1, 0);
        dc->DrawText(m_strCaption.c_str(), -1, &text,
            DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc->SelectObject(oldFont);
    }
}

void CVLLogicButton::RelayEvent(const MSG* msg)
{
    if (!msg || !m_nShow || !m_hOwner || msg->hwnd != m_hOwner)
        return;
    // MSG carries the position in screen coordinates, while m_rect is in the owner's client
    // coordinates.
    CPoint pt(msg->pt);
    ::ScreenToClient(m_hOwner, &pt);
    const bool inside = m_rect.PtInRect(pt) != FALSE;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        // Leave tracking is one-shot, so every move asks for it again. Without it, a pointer
        // leaving the window straight from the button would leave the button hot.
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hOwner, 1};
        ::TrackMouseEvent(&track);
        // A press dragged out shows normal and, back inside, hot, but m_bPressedInside survives
        // both, so a release inside still clicks.
        if (!inside && (m_nState == kHot || m_nState == kPressed))
            SetState(kNormal);
        else if (inside && m_nState != kDisabled && m_nState != kHot && !(m_nState == kPressed && m_bPressedInside))
            SetState(kHot);
        break;
    }
    case WM_LBUTTONDOWN:
        m_bPressedInside = inside && m_nState != kDisabled;
        if (m_bPressedInside)
            SetState(kPressed);
        break;
    case WM_LBUTTONUP:
        // One command per click: a press and a release both inside the enabled button.
        if (m_bPressedInside && inside && m_nState != kDisabled) {
            // The pointer is still over the button, hence hot. The command is posted, so it runs
            // after the handling of this mouse message, not inside it.
            SetState(kHot);
            ::PostMessage(m_hOwner, WM_COMMAND, MAKEWPARAM(m_nCommandId, BN_CLICKED), 0);
        }
        m_bPressedInside = false;
        break;
    case WM_MOUSELEAVE:
        if (m_nState == kHot || m_nState == kPressed)
            SetState(kNormal);
        m_bPressedInside = false;
        break;
    default: break;
    }
}

// ---- the popup ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CIMessageWndBase, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CIMessageWndBase::CIMessageWndBase()
{
    MakeFont(m_fontCaption, 12, FW_NORMAL);
    MakeFont(m_fontTitle, 13, FW_BOLD);
    MakeFont(m_fontBody, 12, FW_NORMAL);
    m_bTitleImage = m_bmpTitle.LoadBitmap(IDB_POPUP_TITLE) != FALSE;
    m_bBottomImage = m_bmpBottom.LoadBitmap(IDB_POPUP_BOTTOM) != FALSE;
}

CIMessageWndBase::~CIMessageWndBase()
{
    // The derived part is already gone here, so virtual calls made while the window is destroyed
    // reach this class's versions.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CIMessageWndBase::Create(HWND owner)
{
    // The owner is kept only for the closing notice; CreateEx gets no parent. The size given there
    // is provisional, as ShowPopup applies m_rcPopup, and the layered window stays unseen until
    // the first fade tick sets its alpha.
    m_hOwner = owner;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP, 0, 0, 130, 21, nullptr, nullptr);
    return GetSafeHwnd() != nullptr;
}

int CIMessageWndBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(TRUE);
    m_tip.Create(this);
    m_tip.Activate(TRUE);
    m_btnClose.SetOwner(m_hWnd);
    // WM_SIZE follows WM_CREATE, and PlaceCloseButton then needs the cell size that loading the
    // strip sets.
    m_btnClose.SetImage(IDB_POPUP_CLOSE);
    m_btnClose.SetCommandId(kCloseCommand);
    if (AfxGetApp())
        m_hIcon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_POPUP_TITLE), IMAGE_ICON,
            16, 16, 0));
    // The five seconds count from creation, not from ShowPopup.
    SetTimer(kTimerLinger, kLingerMs, nullptr);
    return 0;
}

void CIMessageWndBase::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRect window;
    // The region is in window coordinates, so it is built from the window rectangle. Once set it
    // belongs to the system and must not be deleted here.
    GetWindowRect(&window);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height() + 1, 5, 5), TRUE);
    PlaceCloseButton();
}

void CIMessageWndBase::PlaceCloseButton()
{
    CRect client;
    GetClientRect(&client);
    const CSize cell = m_btnClose.CellSize();
    const CRect r(client.right - cell.cx - 2, client.top + 1, client.right - 2, client.top + 1 + cell.cy);
    m_btnClose.SetRect(r);
    if (m_tip.GetSafeHwnd()) {
        // This runs on every resize; the old tool is removed first so that the same id is not
        // registered twice.
        m_tip.DelTool(this, kCloseCommand);
        m_tip.AddTool(this, L"关闭", &r, kCloseCommand);
    }
}

void CIMessageWndBase::ShowPopup()
{
    MoveWindow(&m_rcPopup, TRUE);
    FadeIn();
}

void CIMessageWndBase::FadeIn()
{
    m_Fade.In(*this);
}

void CIMessageWndBase::FadeOut()
{
    m_Fade.Out(*this);
}

void CIMessageWndBase::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTimerLinger:
        // Windows timers repeat, so without this the fade-out would be restarted every five
        // seconds.
        KillTimer(kTimerLinger);
        FadeOut();
        break;
    default: {
        bool hidden = false;
        // The fade claims its own two timer ids; others go to the base class. Only the tick that
        // hides the window reports the popup as closed.
        if (!m_Fade.OnTimer(*this, id, &hidden))
            CWnd::OnTimer(id);
        else if (hidden)
            NotifyClosed();
        break;
    }
    }
}

void CIMessageWndBase::OnMouseMove(UINT flags, CPoint point)
{
    // Only the first move after entering acts. If a fade-out is running, FadeIn stops it and
    // climbs back from the current alpha.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&track);
        m_bTracking = true;
        KillTimer(kTimerLinger);
        FadeIn();
    }
    CWnd::OnMouseMove(flags, point);
}

LRESULT CIMessageWndBase::OnMouseLeave(WPARAM, LPARAM)
{
    if (m_bTracking) {
        m_bTracking = false;
        SetTimer(kTimerLinger, kLingerMs, nullptr);
    }
    return 0;
}

// WM_NCLBUTTONDOWN with HTCAPTION makes the system move the window as if it had a real caption.
// The drag area is m_rcTitle, which DrawAll sets when painting.
void CIMessageWndBase::OnLButtonDown(UINT flags, CPoint point)
{
    // A press on the close button is the button's, not the start of a drag: the drag's
    // move loop would take the release that makes the click.
    if (m_rcTitle.PtInRect(point) && !m_btnClose.GetRect().PtInRect(point))
        SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    CWnd::OnLButtonDown(flags, point);
}

void CIMessageWndBase::NotifyClosed()
{
    // Posting lets the calling handler return before the owner reacts, which matters if the owner
    // then deletes the popup.
    if (m_hOwner && ::IsWindow(m_hOwner))
        ::PostMessage(m_hOwner, WM_IMESSAGE_CLOSED, WPARAM(m_nPopupId), 0);
}

BOOL CIMessageWndBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the notice is sent here; taking the window away is left to the owner.
    if (LOWORD(wParam) == kCloseCommand) {
        NotifyClosed();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CIMessageWndBase::OnClose()
{
    NotifyClosed();
    CWnd::OnClose();
}

BOOL CIMessageWndBase::PreTranslateMessage(MSG* msg)
{
    // An override has to call this version, or the close button and the tooltip get no mouse
    // messages.
    m_btnClose.RelayEvent(msg);
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// ---- painting -----------------------------------------------------------------------------------

void CIMessageWndBase::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    // DrawAll goes before DrawContent because it fills the background and sets m_rcIcon, from
    // which the caption's left edge is taken.
    DrawAll(&mem, client);
    DrawContent(&mem, client);
    // The region leaves out its right and bottom edges, hence the added 1. FrameRgn does not take
    // the region over, so it is deleted afterwards.
    HRGN shape = ::CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, 5, 5);
    CBrush border(m_crBorder);
    ::FrameRgn(mem.GetSafeHdc(), shape, static_cast<HBRUSH>(border.GetSafeHandle()), 1, 1);
    ::DeleteObject(shape);
    DrawButtons(&mem);
}

void CIMessageWndBase::DrawAll(CDC* dc, const CRect& c)
{
    dc->FillSolidRect(&c, m_crBackground);
    m_rcTitle.SetRect(c.left, c.top, c.right, c.top + kTitleHeight);
    DrawTitleBar(dc, m_rcTitle);
    DrawBody(dc, CRect(c.left, c.top + kTitleHeight, c.right, c.bottom - kBottomHeight));
    DrawBottom(dc, CRect(c.left, c.bottom - kBottomHeight, c.right, c.bottom));
}

void CIMessageWndBase::DrawTitleBar(CDC* dc, CRect area)
{
    // One pixel is left free at the top and sides for the border that OnPaint draws later.
    area.left += 1;
    area.top += 1;
    area.right -= 1;
    if (m_bTitleImage) {
        BITMAP info {};
        m_bmpTitle.GetBitmap(&info);
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&m_bmpTitle);
        // The bitmap is tiled and the last tile cut. With a width of 100 in an area from 1 to 259,
        // tiles start at 1, 101 and 201, the last 58 wide. A zero width would never advance, so it
        // ends the loop.
        for (int x = area.left; info.bmWidth > 0 && x < area.right; x += info.bmWidth)
            dc->BitBlt(x, area.top, std::min<int>(info.bmWidth, area.right - x), area.Height(), &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    } else {
        CPainter::PaintGradiantRect(dc, area, RGB(112, 208, 248), RGB(8, 152, 216), FALSE, TRUE);
    }
    if (m_hIcon)
        ::DrawIconEx(dc->GetSafeHdc(), area.left + 5, area.top + 5, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    m_rcIcon.SetRect(area.left + 5, area.top + 5, area.left + 25, area.top + 25);
}

void CIMessageWndBase::DrawBody(CDC* dc, const CRect& area)
{
    CPainter::PaintGradiantRect(dc, area, RGB(208, 248, 248), RGB(255, 255, 255), FALSE, TRUE);
}

void CIMessageWndBase::DrawBottom(CDC* dc, const CRect& area)
{
    // Without the bitmap the strip keeps the background colour from DrawAll.
    if (!m_bBottomImage)
        return;
    BITMAP info {};
    m_bmpBottom.GetBitmap(&info);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_bmpBottom);
    dc->BitBlt(area.left + (area.Width() - info.bmWidth) / 2, area.top, info.bmWidth, info.bmHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CIMessageWndBase::DrawContent(CDC* dc, const CRect& c)
{
    DrawCaption(dc, CRect(c.left, c.top, c.right, c.top + kTitleHeight));
    DrawMessage(dc, CRect(c.left, c.top + kTitleHeight, c.right, c.bottom - kBottomHeight));
    DrawBottomContent(dc, CRect(c.left, c.bottom - kBottomHeight, c.right, c.bottom));
}

void CIMessageWndBase::DrawCaption(CDC* dc, const CRect& area)
{
    // In the 26-pixel title this gives (26 - 15) / 2 = 5, so the text runs from 5 to 20.
    const int top = area.top + (area.Height() - 15) / 2;
    CRect text(m_rcIcon.right + 5, top, area.right - 40, top + 15);
    CFont* old = dc->SelectObject(&m_fontCaption);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    const std::wstring caption = GetCaption();
    dc->DrawText(caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

void CIMessageWndBase::DrawMessage(CDC* dc, const CRect& a)
{
    dc->SetBkMode(TRANSPARENT);
    // Outer white space is trimmed because it would push the centred title off the middle.
    std::wstring title = GetTitle();
    while (!title.empty() && iswspace(wint_t(title.back())))
        title.pop_back();
    while (!title.empty() && iswspace(wint_t(title.front())))
        title.erase(0, 1);
    CFont* old = dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(RGB(0, 0, 0));
    CRect titleRect(a.left + 30, a.top + 10, a.right - 30, a.top + 30);
    dc->DrawText(title.c_str(), -1, &titleRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(&m_fontBody);
    dc->SetTextColor(RGB(48, 48, 48));
    const std::wstring body = L"    " + GetBody();
    CRect bodyRect(a.left + 20, a.top + 35, a.right - 20, a.bottom - 5);
    // DT_EDITCONTROL leaves out a last line that would be only partly visible.
    dc->DrawText(body.c_str(), -1, &bodyRect, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

void CIMessageWndBase::DrawButtons(CDC* dc)
{
    m_btnClose.Draw(dc);
}

} // namespace shell
