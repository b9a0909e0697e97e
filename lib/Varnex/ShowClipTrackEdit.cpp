/*
 * An edit control that draws its text in white over a stretched picture and jumps aside when the
 * mouse moves over it. OnPaint builds picture and text in a memory DC, and the erase step does
 * nothing, so the old content stays until the new one covers it. Without a picture from SetBKBmp
 * neither background nor text is drawn.
 */
#include "ShowClipTrackEdit.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CShowClipTrackEdit, CEdit)

BEGIN_MESSAGE_MAP(CShowClipTrackEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_SETFOCUS()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CShowClipTrackEdit::CShowClipTrackEdit()
{
    m_penText.CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
}

CShowClipTrackEdit::~CShowClipTrackEdit() = default;

void CShowClipTrackEdit::SetBKBmp(CBitmap* pBmp)
{
    // Just the pointer is stored, so the bitmap must outlive the painting done with it. Null
    // leaves the earlier picture in place.
    if (pBmp)
        m_pBkBmp = pBmp;
}

int CShowClipTrackEdit::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CEdit::OnCreate(lpCreateStruct);
}

void CShowClipTrackEdit::OnMouseMove(UINT nFlags, CPoint point)
{
    CRect rc;
    GetWindowRect(&rc);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    // Each mouse move sends the control to the other side at its present size: with a screen 1920
    // wide, x changes between 10 and 1740.
    if (m_bAtRight) {
        MoveWindow(10, 10, rc.Width(), rc.Height(), TRUE);
        m_bAtRight = FALSE;
    } else {
        MoveWindow(screenWidth - 180, 10, rc.Width(), rc.Height(), TRUE);
        m_bAtRight = TRUE;
    }
    CEdit::OnMouseMove(nFlags, point);
}

void CShowClipTrackEdit::OnSetFocus(CWnd* pOldWnd)
{
    CEdit::OnSetFocus(pOldWnd);
    // The edit creates and shows its caret while handling the focus, so hiding it has to come
    // after the base call.
    HideCaret();
}

BOOL CShowClipTrackEdit::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CShowClipTrackEdit::OnPaint()
{
    CPaintDC dc(this);
    // The paint DC already exists, so leaving early still validates the window.
    if (!m_pBkBmp || !m_pBkBmp->GetSafeHandle())
        return;
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);

    BITMAP bm{};
    m_pBkBmp->GetBitmap(&bm);
    CDC picture;
    picture.CreateCompatibleDC(&dc);
    CBitmap* oldPicture = picture.SelectObject(m_pBkBmp);
    mem.StretchBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // A bitmap can be selected into one DC at a time, so the picture is freed for the next paint.
    picture.SelectObject(oldPicture);

    DrawWindowText(&mem, &client);
}

void CShowClipTrackEdit::DrawWindowText(CDC* pDC, CRect* pRect)
{
    if (!pDC || !pRect)
        return;
    const int lines = GetLineCount();
    if (lines < 1)
        return;
    CFont* oldFont = pDC->SelectObject(GetFont());
    CPen* oldPen = pDC->SelectObject(&m_penText);
    pDC->SetTextColor(RGB(255, 255, 255));
    pDC->SetBkMode(TRANSPARENT);
    for (int i = 0; i < lines; ++i) {
        wchar_t buffer[260] = {};
        const int n = GetLine(i, buffer, 259);
        CRect line(pRect->left + 5, pRect->top + 13 * i, pRect->right, pRect->top + 13 * i + 13);
        pDC->DrawText(buffer, n, &line, DT_SINGLELINE | DT_NOPREFIX | DT_WORDBREAK);
    }
    if (oldFont)
        pDC->SelectObject(oldFont);
    pDC->SelectObject(oldPen);
}
