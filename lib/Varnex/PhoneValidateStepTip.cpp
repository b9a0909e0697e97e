/*
 * Sets up three steps with their pictures for a window, places them by the client size and paints
 * them through a memory DC. Subclassing and creation both lead to Preshow; WM_SIZE then runs
 * Relayout, which stores each step's rectangles for OnPaint to read. SetValidateStep needs no new
 * layout, because the large and the small marker rectangle of each step are both kept ready.
 */
#include "PhoneValidateStepTip.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CPhoneValidateStepTip, CWnd)

BEGIN_MESSAGE_MAP(CPhoneValidateStepTip, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr int kMarker = 25;

// Both step fonts come from here with the same settings, so the current step's text differs by
// colour alone.
void MakeStepFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

} // namespace

CPhoneValidateStepTip::CPhoneValidateStepTip()
{
    MakeStepFont(m_fontOther);
    MakeStepFont(m_fontCurrent);
}

CPhoneValidateStepTip::~CPhoneValidateStepTip() = default;

void CPhoneValidateStepTip::PreSubclassWindow()
{
    Preshow();
    CWnd::PreSubclassWindow();
}

int CPhoneValidateStepTip::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    Preshow();
    return 0;
}

void CPhoneValidateStepTip::PostNcDestroy()
{
    m_steps.clear();
    // Forgetting the handle lets the same object be set up afresh for its next window, even if the
    // system reuses the handle value.
    m_hSetUp = nullptr;
    CWnd::PostNcDestroy();
}

void CPhoneValidateStepTip::Preshow()
{
    if (m_hSetUp && m_hSetUp == m_hWnd)
        return;
    m_hSetUp = m_hWnd;
    m_steps.clear();
    const struct {
        EValidatePhoneStep step;
        const wchar_t* text;
    } steps[] = {{eValidateStep1, L"接听话机号码"}, {eValidateStep2, L"验证"}, {eValidateStep3, L"完成"}};
    for (const auto& s : steps) {
        auto step = std::make_unique<tagValidateStep>();
        step->eStep = s.step;
        step->strText = s.text;
        m_steps.push_back(std::move(step));
    }
    m_bmpLine.LoadBitmapEx(IDB_VALIDATE_LINE);
    m_bmpCurrent.LoadBitmapEx(IDB_VALIDATE_CURRENT);
    m_bmpOther.LoadBitmapEx(IDB_VALIDATE_OTHER);
}

void CPhoneValidateStepTip::SetValidateStep(EValidatePhoneStep step)
{
    if (step == m_eStep)
        return;
    m_eStep = step;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPhoneValidateStepTip::Relayout()
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty() || m_steps.empty())
        return;
    const int markerTop = client.bottom - kMarker;
    // The 20 pixels at the left stay out of the split: a client 320 wide gives (320 - 20) / 3 =
    // 100, so the markers start at 20, 120 and 220.
    const int pitch = (client.Width() - 20) / int(m_steps.size());
    // 11 + 2 puts the line's lower edge 13 pixels above the client's bottom, about the middle of
    // the 25-pixel markers.
    const int lineBottom = client.bottom - (kMarker - 2) / 2 - 2;
    m_rcLine = CRect(client.left, lineBottom - 2, client.right, lineBottom);
    int x = client.left + 20;
    for (auto& step : m_steps) {
        step->rcImage = CRect(x, markerTop, x + kMarker, markerTop + kMarker);
        step->rcText = CRect(x, markerTop - 30, x + 100, markerTop - 10);
        // A 14 by 9 box near the middle of the large marker's cell, so both sizes sit on the line.
        step->rcSmallImage = CRect(step->rcImage.left + 5, step->rcImage.top + 8, step->rcImage.left + 19,
                                   step->rcImage.top + 17);
        x += pitch;
    }
}

void CPhoneValidateStepTip::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    Relayout();
}

void CPhoneValidateStepTip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    // A control subclassed at its final size may get no WM_SIZE, so an all-zero line rectangle
    // counts as not laid out yet.
    if (m_rcLine.IsRectNull())
        Relayout();
    CMemDC mem(&dc, rc);
    CPainter::PaintGradiantRect(&mem, rc, RGB(231, 245, 250), RGB(255, 255, 255), FALSE, TRUE);
    if (m_bmpLine.GetSafeHandle()) {
        CRect line = m_rcLine;
        m_bmpLine.DrawRangeImage(&mem, &line, 0);
    }
    const int mode = mem.SetBkMode(TRANSPARENT);
    for (auto& step : m_steps) {
        const bool current = step->eStep == m_eStep;
        CFont* oldFont = mem.SelectObject(current ? &m_fontCurrent : &m_fontOther);
        mem.SetTextColor(current ? m_crCurrent : m_crOther);
        CRect text = step->rcText;
        mem.DrawText(step->strText, &text, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
        mem.SelectObject(oldFont);
        CBitmapEx& marker = current ? m_bmpCurrent : m_bmpOther;
        const CRect& at = current ? step->rcImage : step->rcSmallImage;
        if (marker.GetSafeHandle())
            marker.DrawPosImage(&mem, at.left, at.top);
    }
    mem.SetBkMode(mode);
}
