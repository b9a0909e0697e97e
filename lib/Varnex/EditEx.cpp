/*
 * Implements a skinned edit control in two layers. The base class holds the font, brushes, colours
 * and hover state, and resets the formatting rectangle of a one-line edit on each WM_SIZE. CEditEx
 * adds character filters, a notification to a chosen window and a self-drawn frame that depends on
 * hover and focus. Setters that change the frame send WM_NCPAINT, so OnNcPaint is the one place
 * that draws it.
 */
#include "EditEx.h"

#include "ControlFrame.h"
#include "EditSupport.h"

using namespace varnex_edit;

// ---- CSkinEditBase ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinEditBase, CEdit)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CSkinEditBase::CSkinEditBase(LPCWSTR centreSample) : m_centreSample(centreSample)
{
    CreateEditFont(m_font, L"宋体", 12);
    m_hBkgndBrush = ::CreateSolidBrush(m_crBkgnd);
    m_hDisableBrush = ::CreateSolidBrush(m_crDisableBkgnd);
}

CSkinEditBase::~CSkinEditBase()
{
    DeleteBrush(m_hBkgndBrush);
    DeleteBrush(m_hDisableBrush);
    DeleteBrush(m_hBitmapBrush);
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
}

void CSkinEditBase::PreSubclassWindow()
{
    // A dialog's edit keeps the font its dialog gave it.
    m_hSkinWnd = m_hWnd;
    // Posted, so that OnSize sets the formatting rectangle once the window is fully set up. The
    // zero sizes do no harm, since ResetEditFromatRect works from the window handle.
    PostMessage(WM_SIZE, 0, 0);
    CEdit::PreSubclassWindow();
}

// Runs for an edit created in code, not for a dialog control subclassed later, so only the former
// is given m_font.
int CSkinEditBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    SetFont(&m_font, TRUE);
    PostMessage(WM_SIZE, 0, 0);
    return 0;
}

// The disabled look wins over the bitmap. For an ordinary edit textBk should equal the brush
// colour, or the text cells stand out from the background.
HBRUSH CSkinEditBase::EditColours(CDC* dc, COLORREF textBk)
{
    if (!IsWindowEnabled()) {
        dc->SetBkColor(m_crDisableBkgnd);
        dc->SetTextColor(m_crText);
        return m_hDisableBrush;
    }
    if (m_bBkgndBitmap)
        return m_hBitmapBrush;
    dc->SetBkColor(textBk);
    dc->SetTextColor(m_crText);
    return m_hBkgndBrush;
}

void CSkinEditBase::OnMouseMove(UINT flags, CPoint point)
{
    BeginFrameHover(m_hWnd, m_bHover, m_pTrackMouse);
    CEdit::OnMouseMove(flags, point);
}

void CSkinEditBase::OnMouseLeave()
{
    EndFrameHover(m_hWnd, m_bHover, m_pTrackMouse);
}

void CSkinEditBase::OnSize(UINT type, int cx, int cy)
{
    CEdit::OnSize(type, cx, cy);
    ResetEditFromatRect();
}

void CSkinEditBase::ResetEditFromatRect()
{
    if (!CentresOneLine(m_hWnd))
        return;
    CentreFormatRect(m_hWnd, SampleTextHeight(m_hWnd, m_centreSample));
}

void CSkinEditBase::SetBkgndColor(COLORREF color)
{
    m_crBkgnd = color;
    ReplaceSolidBrush(m_hBkgndBrush, color);
}

// The font is used, not copied, so the caller must keep it alive as long as the control uses it.
// Without a window the call does nothing.
void CSkinEditBase::SetEditFont(CFont* font)
{
    if (font && GetSafeHwnd())
        SetFont(font, TRUE);
}

// Rebuilds the control's own font, so it also works before creation: OnCreate then applies m_font.
void CSkinEditBase::SetEditFont(LOGFONTW* font)
{
    if (!font)
        return;
    RecreatePointFont(m_font, *font);
    if (GetSafeHwnd())
        SetFont(&m_font, TRUE);
}

void CSkinEditBase::SetWindowTextFromIntValue(int value)
{
    SetWindowTextInt(*this, value);
}

int CSkinEditBase::GetWindowTextFromAsIntValue()
{
    return WindowTextAsInt(*this);
}

// ---- CEditEx ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CEditEx, CEdit)

BEGIN_MESSAGE_MAP(CEditEx, CSkinEditBase)
    ON_WM_NCPAINT()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_CHAR()
    ON_WM_ERASEBKGND()
    ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

CEditEx::CEditEx() : CSkinEditBase(L"abc") {}

CEditEx::~CEditEx() = default;

// Bit 31 of lParam is set on a key release, so in practice just the press of Enter gets through.
BOOL CEditEx::PreTranslateMessage(MSG* msg)
{
    // Enter is seen here, before any dialog takes it, and is not consumed.
    if (m_hNotifyWnd && msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        msg->wParam == VK_RETURN && !(DWORD(msg->lParam) & 0x80000000u))
        Notify(eEditEnter);
    return CEdit::PreTranslateMessage(msg);
}

// One message per registration: the handle is cleared before posting, so Enter followed by loss of
// focus reports only Enter until m_hNotifyWnd is set again.
void CEditEx::Notify(WPARAM code)
{
    if (!m_hNotifyWnd)
        return;
    const HWND owner = m_hNotifyWnd;
    m_hNotifyWnd = nullptr;
    ::PostMessageW(owner, WM_EDIT_NOTIFY, code, 0);
}

void CEditEx::OnKillFocusReflect()
{
    SendMessage(WM_NCPAINT);
    if (IsPlain() && !m_bNotify)
        return;
    Notify(eEditFocusLost);
}

void CEditEx::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (m_bPassWordMode && !PasswordCharAllowed(ch)) {
        ShowInvalidCharBox(m_hWnd);
        return;
    }
    // Besides digits this lets through backspace (8), Ctrl+C (3), Enter (13) and Tab (9). A minus
    // sign or the Ctrl+V character (22) is dropped.
    if (m_bNumberMode && !((ch >= L'0' && ch <= L'9') || ch == 8 || ch == 3 || ch == 13 || ch == 9))
        return;
    CEdit::OnChar(ch, repeat, flags);
}

HBRUSH CEditEx::CtlColor(CDC* dc, UINT)
{
    return EditColours(dc, m_crBkgnd);
}

BOOL CEditEx::OnEraseBkgnd(CDC* dc)
{
    // The plain flavour draws no skin background.
    if (!IsPlain() && m_bBkgndBitmap && DrawRecordBackground(m_hWnd, dc, RecordOf<tagEditControlResource>()))
        return TRUE;
    return CEdit::OnEraseBkgnd(dc);
}

// The base paints first so that the frame ends up on top. Hover or focus swaps the two ring
// colours; a colour set through SetFBorderColor turns that swap off for good.
void CEditEx::OnNcPaint()
{
    CEdit::OnNcPaint();
    if (!::IsWindow(m_hWnd))
        return;
    if (m_bOwnBorder)
        DrawFrameRings(m_hWnd, m_crFBorder, m_crFInBorder);
    else if (m_bHover || ::GetFocus() == m_hWnd)
        DrawFrameRings(m_hWnd, m_crFInBorder, m_crFBorder);
    else
        DrawFrameCorners(m_hWnd, m_crFBorder, m_crFBorderDot, m_crFInBorder);
}

void CEditEx::SetFBorderColor(COLORREF color)
{
    m_crFBorder = color;
    m_bOwnBorder = true;
    if (GetSafeHwnd())
        SendMessage(WM_NCPAINT);
}

void CEditEx::SetFInBorderColor(COLORREF color)
{
    m_crFInBorder = color;
    if (GetSafeHwnd())
        SendMessage(WM_NCPAINT);
}

// This colour shows just in the resting state, where OnNcPaint draws the corners.
void CEditEx::SetFBorderDotColor(COLORREF color)
{
    m_crFBorderDot = color;
    if (GetSafeHwnd())
        SendMessage(WM_NCPAINT);
}
