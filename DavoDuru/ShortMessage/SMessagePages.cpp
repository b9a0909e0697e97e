/*
 * Builds, lays out and paints the pages inside a conversation window: two contact cards, the
 * message input, the send bar and the stored history. Sending crosses pages: Enter in the input
 * posts WM_SMSDLG_SEND to the send bar, whose OnSend checks any timed moment and sends the same
 * message on; OnBuildRecord answers it by making a record and posting it to the window. In the
 * history panel m_nCount and m_nPage drive paging, and LoadPage takes the page to load from the
 * page box, so the box has to be written before it is called.
 */
#include "SMessagePages.h"

#include "SMessageList.h"
#include "SMessagePanels.h"
#include "SMessageText.h"

#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "SkinResourceManager.h"
#include "StructProc.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"

#include <cstdio>

namespace shell {

namespace {

// Text made of blanks alone gives an empty string. Once a first non-blank is found, a last one
// exists too, so the length is at least 1: for " 12 " first is 1 and last is 2, and substr(1, 2)
// gives "12".
std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::wstring WindowText(HWND window)
{
    int length = ::GetWindowTextLengthW(window);
    // GetWindowTextW counts the terminating null in the size it is given, so the buffer is one
    // longer than the text; otherwise the last character would be cut. The resize below takes the
    // null off again.
    std::wstring text(size_t(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(size_t(length));
    return text;
}

// "%4d-%2d-%2d" with its blanks turned into zeros.
std::wstring DateText(int year, int month, int day)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%4d-%2d-%2d", year, month, day);
    std::wstring out = text;
    // March 7, 2024 is printed as "2024- 3- 7" and leaves as "2024-03-07". The fixed widths are
    // what let ChooseDate use these texts as limits that order like dates.
    for (wchar_t& c : out)
        if (c == L' ')
            c = L'0';
    return out;
}

std::wstring OwnerId()
{
    return SMessageAsk([] { return CVLServiceMAgent::GetInstance()->FormatUserId(); }, std::wstring());
}

const auto kShownForm = emPHONE_NUMBER_SHOWDESTINATION_TYPE(4);

void DrawLine(CDC& dc, const std::wstring& text, CRect rect, COLORREF colour)
{
    dc.SetTextColor(colour);
    // DT_NOPREFIX keeps an "&" in a name or company as a plain character instead of underlining
    // the one after it. Text wider than the rectangle ends in an ellipsis.
    dc.DrawText(text.c_str(), -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void FillGradient(CDC& dc, const CRect& rect, COLORREF top, COLORREF bottom)
{
    int h = rect.Height();
    for (int y = 0; y < h; ++y) {
        // Blends one colour channel for row y: row 0 gives the top colour and row h - 1 the bottom
        // one. From 250 to 245 over 15 rows, row 7 gives 250 + (-5 * 7) / 14 = 248. The max keeps
        // a one-row rectangle from dividing by zero.
        auto mix = [&](int a, int b) { return a + (b - a) * y / std::max(1, h - 1); };
        COLORREF c = RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
            mix(GetBValue(top), GetBValue(bottom)));
        dc.FillSolidRect(rect.left, rect.top + y, rect.Width(), 1, c);
    }
}

void Frame(CDC& dc, const CRect& rect, COLORREF colour)
{
    CBrush brush(colour);
    dc.FrameRect(&rect, &brush);
}

} // namespace

void CreateSMessageButton(CButtonEx& button, CWnd* parent, const wchar_t* text, UINT id, const CRect& rect)
{
    button.Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect, parent, id);
    CSkinResourceManager::SkinControl(eSRT_Button, &button);
}

void CreateSMessageCheck(CCheckBoxEx& box, CWnd* parent, const wchar_t* text, UINT id, const CRect& rect)
{
    box.Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, rect, parent, id);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &box);
}

void CreateSMessageLink(CHyperLink& link, CWnd* parent, const wchar_t* text, UINT id, COLORREF under, bool visible)
{
    // SS_NOTIFY makes a static control report clicks to its parent, where they arrive as
    // WM_COMMAND with this id. Without it the paging links would be plain text.
    link.Create(text, WS_CHILD | (visible ? WS_VISIBLE : 0) | SS_NOTIFY | SS_CENTER, CRect(0, 0, 15, 19), parent, id);
    link.SetAutoSize(FALSE);
    link.EnableBkgndModeTrans(TRUE);
    link.SetBkgndColor(under);
    link.SetUnderline(0);
    link.SetWindowTextEx(text);
}

void ShowSMessageStripUnder(CImageCtrl& strip, CPoint screen)
{
    if (!strip.m_hWnd)
        return;
    CRect r;
    strip.GetWindowRect(&r);
    const bool over = r.PtInRect(screen) != FALSE;
    // ShowWindow is called only when the state has to change, so calling this repeatedly while the
    // pointer moves does not redraw the strip each time. The point is in screen coordinates like
    // the window rectangle, and SW_SHOWNA shows the strip without taking the focus.
    if (over != (strip.IsWindowVisible() != FALSE))
        strip.ShowWindow(over ? SW_SHOWNA : SW_HIDE);
}

// A nonzero orgId selects the ORG set of pictures, and sex then picks within the set: 0 man, 1
// woman, any other value unknown. So orgId 12 with sex 1 gives IDB_SMS_PICTURE_ORG_WOMAN, and
// orgId 0 with sex 2 gives IDB_SMS_PICTURE_UNKNOWN.
UINT SMessageCardPicture(LONG orgId, INT sex)
{
    if (orgId != 0)
        return sex == 0 ? IDB_SMS_PICTURE_ORG_MAN : sex == 1 ? IDB_SMS_PICTURE_ORG_WOMAN : IDB_SMS_PICTURE_ORG_UNKNOWN;
    return sex == 0 ? IDB_SMS_PICTURE_MAN : sex == 1 ? IDB_SMS_PICTURE_WOMAN : IDB_SMS_PICTURE_UNKNOWN;
}

namespace {

void PlacePicture(CImageCtrl& picture, CWnd* parent, UINT id, UINT image)
{
    // The picture covers x 15 to 69 and y 10 to 60. Both cards therefore start the name and the
    // position at x 75 and return to x 10 for the lines below it; moving the picture means moving
    // those rectangles in both OnPaint methods.
    picture.Create(L"", WS_CHILD | WS_VISIBLE, CRect(15, 10, 69, 60), parent, id);
    picture.SetStretchDraw(FALSE);
    picture.EnableTransBkgndMode(TRUE);
    picture.SetBkgndColor(RGB(255, 255, 255));
    picture.SetBkgndBitmap(image);
}

} // namespace

void FreeSMessageRows(tagComSMessageArray& rows)
{
    vldb::FreeComSMessageArray(&rows);
}

void ShowSMessageTip(const std::wstring& text)
{
    ShowSystemTip(text, MB_ICONINFORMATION, 340, 151, nullptr);
}

std::vector<SMessageMenuItem> SMessageSendKeyItems(LONG mode, bool message)
{
    // At most one of the two key items is ticked, and a mode other than 0 or 1 ticks neither. The
    // message item is a separate switch that does not depend on the mode.
    return {{IDC_SMS_MODE_ENTER, L"按Enter键发送消息", mode == 0},
        {IDC_SMS_MODE_CTRLENTER, L"按Ctrl+Enter键发送消息", mode == 1}, {IDC_SMS_MODE_MESSAGE, L"消息模式", message}};
}

// The caller owns the menu and has to keep it, as the pages do in m_pMenu, because the popup is
// still on screen after this returns. An empty item list or a failed window creation gives null,
// so a null result means that no menu is open.
std::unique_ptr<CMenuEx> OpenSMessageMenu(HWND owner, const std::vector<SMessageMenuItem>& items, int width, CPoint at)
{
    if (items.empty())
        return nullptr;
    auto menu = std::make_unique<CMenuEx>();
    for (const SMessageMenuItem& item : items)
        menu->AppendMenuItem(item.text.c_str(), item.id, eMenuItemType_Item, item.checked ? kMenuItemChecked : 0, 0,
            0, L"", -1);
    menu->SetMenuWidth(width);
    if (!menu->CreateMeun(owner, owner))
        return nullptr;
    CSkinResourceManager::SkinControl(eSRT_Menu, menu.get());
    // A drop-down: below and right of the corner, unless the screen's edge is in the way.
    menu->MoveToFitPosition1(at);
    menu->SetFocus();
    return menu;
}

void CreateSMessageImageButton(CButtonEx& button, CWnd* parent, UINT id, UINT image, COLORREF under,
    const wchar_t* tip)
{
    // The 10 x 10 rectangle is only a placeholder; the page's layout gives the button its real
    // place. A null tip switches the tool tip off instead of leaving an empty one.
    button.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(0, 0, 10, 10), parent, id);
    button.EnableDrawText(FALSE);
    button.EnableDrawStretchBkgnd(FALSE);
    button.EnableTranspanrentBkgnd(TRUE);
    button.SetBkgndColor(under);
    button.SetBkgndImage(image, 3, 1);
    button.EnableToolTipEx(tip != nullptr);
    if (tip)
        button.SetToolTipText(tip);
    ::SetWindowPos(button.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

BOOL CSMessagePageBase::PreTranslateMessage(MSG* msg)
{
    // CDialog would turn Enter into IDOK and Escape into IDCANCEL, which end a dialog, and Space
    // would press a focused button. Returning TRUE swallows the key before the dialog handling
    // sees it.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)) {
        // Space still types into an edit.
        if (msg->wParam == VK_SPACE) {
            wchar_t cls[32] {};
            ::GetClassNameW(msg->hwnd, cls, 32);
            // The match is on the exact class name, so an edit control of another window class
            // needs its name added here before blanks can be typed into it.
            if (std::wstring(cls) == L"Edit" || std::wstring(cls) == L"RichEdit20W")
                return CDialog::PreTranslateMessage(msg);
        }
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// ---- contact card --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSendShortMessagePage1, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_SMS_NUMBER_BUTTON, OnNumberButton)
END_MESSAGE_MAP()

BOOL CSendShortMessagePage1::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_number.Create(L"▼", WS_CHILD | SS_NOTIFY | SS_CENTER, CRect(0, 0, 14, 14), this, IDC_SMS_NUMBER_BUTTON);
    m_number.SetBkgndColor(RGB(238, 247, 247));
    m_number.SetWindowTextEx(L"▼");
    m_nPicture = m_pContact ? SMessageCardPicture(m_pContact->lOrgServerId, m_pContact->nSex) : IDB_SMS_PICTURE_UNKNOWN;
    PlacePicture(m_picture, this, IDC_SMS_CARD_PICTURE, m_nPicture);
    m_picture.EnableToolTipEx(TRUE);
    // The button appears from two phones of any kind up, while its menu lists mobile numbers
    // alone. When none of the phones is a mobile, OpenSMessageMenu gets no items and nothing
    // opens.
    bool many = m_pContact && m_pContact->Phones.size() > 1;
    m_number.ShowWindow(many ? SW_SHOW : SW_HIDE);
    m_number.EnableWindow(many);
    return TRUE;
}

// The order of this list gives the menu items their meaning: OnNumberButton numbers the items by
// it, and ChooseNumber builds it again to look the index up. An index stays right as long as the
// contact's phones do not change in between. A phone is kept when its trimmed text is not empty
// and IsMobilePhone both succeeds and sets its flag.
std::vector<std::wstring> CSendShortMessagePage1::MobileNumbers() const
{
    std::vector<std::wstring> numbers;
    if (!m_pContact)
        return numbers;
    for (const tagPhoneInfoNode& phone : m_pContact->Phones) {
        std::wstring number = Trim(phone.strPhoneNumber);
        int mobile = 0;
        if (!number.empty() && CPhoneHelper::IsMobilePhone(phone, mobile) && mobile)
            numbers.push_back(number);
    }
    return numbers;
}

void CSendShortMessagePage1::ChooseNumber(int k)
{
    std::vector<std::wstring> numbers = MobileNumbers();
    // The range of menu ids may be larger than the list, so an index without a number leaves the
    // current choice alone.
    if (k < 0 || size_t(k) >= numbers.size())
        return;
    m_strNumber = numbers[size_t(k)];
    Invalidate();
}

void CSendShortMessagePage1::OnNumberButton()
{
    // The previous menu is destroyed before the next is built, so the card owns one menu at a
    // time.
    m_pMenu.reset();
    std::vector<std::wstring> numbers = MobileNumbers();
    std::vector<SMessageMenuItem> items;
    // Ids count up from IDC_SMS_NUMBER_MENU_FIRST: the third number gets FIRST + 2, and OnCommand
    // subtracts FIRST to get index 2 back. Numbers that would need an id past LAST get no item,
    // since OnCommand would not take that id for a choice.
    for (size_t i = 0; i < numbers.size() && IDC_SMS_NUMBER_MENU_FIRST + i <= IDC_SMS_NUMBER_MENU_LAST; ++i)
        items.push_back({UINT(IDC_SMS_NUMBER_MENU_FIRST + i), numbers[i], numbers[i] == m_strNumber});
    // Under the receiving number where it was drawn.
    CRect r = m_rcNumber;
    ClientToScreen(&r);
    m_pMenu = OpenSMessageMenu(m_hWnd, items, kSMessageNumberMenuWidth, CPoint(r.left, r.bottom + 5));
}

BOOL CSendShortMessagePage1::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    if (id >= IDC_SMS_NUMBER_MENU_FIRST && id <= IDC_SMS_NUMBER_MENU_LAST) {
        ChooseNumber(int(id - IDC_SMS_NUMBER_MENU_FIRST));
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSendShortMessagePage1::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    FillGradient(dc, c, RGB(255, 255, 255), RGB(220, 239, 250));
    dc.SetBkMode(TRANSPARENT);
    if (!m_pContact)
        return;
    // The placeholder is written into the contact itself, not just drawn, so whoever reads this
    // contact after the first paint finds "(空白)" as its name. That is the text by which the HTML
    // functions know to name the conversation by its number.
    if (m_pContact->strName.empty())
        m_pContact->strName = L"(空白)";
    LOGFONT lf {};
    // A negative height asks for a character height of 14 pixels; a positive one would mean the
    // whole cell including its leading and give smaller letters.
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Tahoma");
    CFont bold;
    bold.CreateFontIndirect(&lf);
    lf.lfWeight = FW_NORMAL;
    CFont normal;
    normal.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&bold);
    DrawLine(dc, m_pContact->strName, CRect(75, 12, c.right - 4, 30), RGB(0, 0, 0));
    dc.SelectObject(&normal);
    const COLORREF grey = RGB(150, 150, 150);
    DrawLine(dc, m_pContact->strJobTitle, CRect(75, 34, c.right - 4, 50), grey);
    DrawLine(dc, m_pContact->strCompanyName, CRect(10, 66, c.right - 4, 82), grey);
    // The number follows its label and takes the button's place when there is no button; a
    // number still too long for the card is drawn smaller rather than cut, since a cut
    // number is no number at all.
    const wchar_t* label = L"移动电话:";
    // The width is measured with the normal font selected just above, the one the label is drawn
    // in. Measuring before that selection would use the bold font and push the number too far
    // right.
    const int labelRight = 10 + dc.GetTextExtent(label, int(wcslen(label))).cx;
    DrawLine(dc, label, CRect(10, 86, labelRight, 102), grey);
    const bool button = m_number.m_hWnd && m_number.IsWindowVisible();
    // A visible button reserves 20 pixels at the right: with c.right at 200 the number may reach x
    // 180 beside a button and x 196 without one. OnNumberButton opens its menu under this
    // rectangle, so it must be stored even if the number is empty.
    m_rcNumber.SetRect(labelRight + 4, 86, c.right - (button ? 20 : 4), 102);
    CFont smaller;
    m_nNumberFont = 14;
    m_nNumberWidth = dc.GetTextExtent(m_strNumber.c_str(), int(m_strNumber.size())).cx;
    // Shrinks one pixel at a time from 14 and measures again after each step. At 9 the loop stops
    // whether the number fits or not, and DrawLine then ends a number that is still too wide in an
    // ellipsis.
    while (m_nNumberWidth > m_rcNumber.Width() && m_nNumberFont > 9) {
        --m_nNumberFont;
        lf.lfHeight = -m_nNumberFont;
        smaller.DeleteObject();
        smaller.CreateFontIndirect(&lf);
        dc.SelectObject(&smaller);
        m_nNumberWidth = dc.GetTextExtent(m_strNumber.c_str(), int(m_strNumber.size())).cx;
    }
    DrawLine(dc, m_strNumber, m_rcNumber, grey);
    // The number may have been drawn in a smaller font, so the normal one is selected again for
    // the phone lines below.
    dc.SelectObject(&normal);
    m_number.MoveWindow(std::max<int>(80, int(c.right) - 20), 87, 14, 14);
    std::wstring work, home;
    // The first work phone and the first home phone with any text win; later ones are passed over
    // because the string is no longer empty. The raw number stands in when ShowPhoneNumber reports
    // failure.
    for (const tagPhoneInfoNode& phone : m_pContact->Phones) {
        std::wstring shown;
        if (phone.nPhoneType == eSYSTEM_PType_WorkPhone && work.empty())
            work = CPhoneHelper::ShowPhoneNumber(&phone, shown, kShownForm) ? shown : phone.strPhoneNumber;
        if (phone.nPhoneType == eSYSTEM_PType_FamilyPhone && home.empty())
            home = CPhoneHelper::ShowPhoneNumber(&phone, shown, kShownForm) ? shown : phone.strPhoneNumber;
    }
    DrawLine(dc, L"办公电话: " + work, CRect(10, 106, c.right - 4, 122), grey);
    DrawLine(dc, L"家庭电话: " + home, CRect(10, 126, c.right - 4, 142), grey);
    // dc was declared first and so is destroyed after the local fonts. The old font has to go back
    // in before that, because a font must not be deleted while a device context still has it
    // selected.
    dc.SelectObject(old);
    Frame(dc, c, RGB(238, 247, 247));
}

// ---- own card ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSendShortMessagePage2, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CSendShortMessagePage2::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* agent = CVLServiceMAgent::GetInstance();
    LONGLONG identity = SMessageAsk([&] { return agent->GetIdentify(); }, LONGLONG(0));
    m_detail.orgId = LONG(identity);
    vlau::CLayerDetail detail;
    // When the details can't be had, m_detail keeps its initial values apart from orgId, and the
    // card is drawn with "(空白)" for the name.
    if (SMessageAsk([&] { return agent->GetUserDetail(identity, detail.get()); }, 0)) {
        // Null texts in the detail become empty strings, as building a std::wstring from a null
        // pointer is undefined.
        auto text = [](LPCWSTR t) { return std::wstring(t ? t : L""); };
        m_detail.name = text(detail->pstrName);
        m_detail.position = text(detail->pstrPosition);
        m_detail.company = text(detail->pstrCompanyName);
        m_detail.sex = detail->nSex;
        // The first phone of each kind: mobile, office, home.
        std::wstring* byKind[] = {&m_detail.mobile, &m_detail.office, &m_detail.home};
        for (INT i = 0; i < detail->PhoneArray.nSize && detail->PhoneArray.pArray; ++i) {
            const tagVLALayerPhoneNode& phone = detail->PhoneArray.pArray[i];
            // byKind is indexed by the phone type itself, which relies on the types from mobile to
            // family being 0, 1 and 2 in the array's order. The range test stands first in the
            // condition below, so another type is not used as an index. Adding a kind means
            // extending the array and this range together.
            const bool kept = phone.nType >= eSYSTEM_PType_MobilePhone && phone.nType <= eSYSTEM_PType_FamilyPhone;
            if (kept && byKind[phone.nType]->empty())
                *byKind[phone.nType] = FormatSeatPhoneText(phone);
        }
    }
    m_nPicture = SMessageCardPicture(m_detail.orgId, m_detail.sex);
    PlacePicture(m_picture, this, IDC_SMS_OWN_PICTURE, m_nPicture);
    return TRUE;
}

void CSendShortMessagePage2::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    FillGradient(dc, c, RGB(255, 255, 255), RGB(220, 239, 250));
    dc.SetBkMode(TRANSPARENT);
    LOGFONT lf {};
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Tahoma");
    CFont bold;
    bold.CreateFontIndirect(&lf);
    lf.lfWeight = FW_NORMAL;
    CFont normal;
    normal.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&bold);
    DrawLine(dc, m_detail.name.empty() ? L"(空白)" : m_detail.name, CRect(75, 12, c.right - 4, 30), RGB(0, 0, 0));
    dc.SelectObject(&normal);
    const COLORREF grey = RGB(150, 150, 150);
    DrawLine(dc, m_detail.position, CRect(75, 34, c.right - 4, 50), grey);
    DrawLine(dc, m_detail.company, CRect(10, 66, c.right - 4, 82), grey);
    DrawLine(dc, L"移动电话: " + m_detail.mobile, CRect(10, 86, c.right - 4, 102), grey);
    DrawLine(dc, L"办公电话: " + m_detail.office, CRect(10, 106, c.right - 4, 122), grey);
    DrawLine(dc, L"家庭电话: " + m_detail.home, CRect(10, 126, c.right - 4, 142), grey);
    // The warning needs m_lIdentity to be 0 and the balance to be under 10: 9.5 prints
    // "您的余额还剩9.50元!", while exactly 10 prints nothing.
    if (m_lIdentity == 0 && m_dBalance < 10) {
        wchar_t text[64];
        std::swprintf(text, 64, L"您的余额还剩%.2f元!", m_dBalance);
        CRect r(10, 146, c.right - 4, 162);
        dc.SetTextColor(RGB(255, 0, 0));
        dc.DrawText(text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    dc.SelectObject(old);
    Frame(dc, c, RGB(238, 247, 247));
}

// ---- conversation page ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSendShortMessagePage5, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_SMSDLG_SEND, OnBuildRecord)
ON_BN_CLICKED(IDC_SMS_HISTORY_BUTTON, OnHistoryButton)
ON_EN_CHANGE(IDC_SMS_INPUT, OnInputChange)
END_MESSAGE_MAP()

BOOL CSendShortMessagePage5::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_live.Create(IDD_SMS_LIVEVIEW, this);
    m_live.ShowWindow(SW_SHOW);
    m_input.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
        CRect(0, 0, 10, 10), this, IDC_SMS_INPUT);
    CSkinResourceManager::SkinControl(eSRT_RichEditControl, &m_input);
    // A rich edit sends EN_CHANGE only if ENM_CHANGE is in its event mask. Without it
    // OnInputChange would not run and the send bar's counter would stand still.
    m_input.SetEventMask(m_input.GetEventMask() | ENM_CHANGE | ENM_UPDATE | ENM_SCROLL | ENM_KEYEVENTS |
        ENM_MOUSEEVENTS | ENM_LINK);
    // The same 500 is written into the send bar's counter, in its first text and in OnInputLength;
    // change all of them together.
    m_input.LimitText(500);
    LOGFONT lf {};
    lf.lfHeight = -16;
    wcscpy(lf.lfFaceName, L"Tahoma");
    // A window goes on using the font handle it was given and does not copy it, so the font must
    // outlive the control. Being static, it is created once and shared by every conversation page.
    static CFont font;
    if (!font.GetSafeHandle())
        font.CreateFontIndirect(&lf);
    m_input.SetFont(&font);
    m_history.Create(L"  短信记录", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(0, 0, 78, 20), this,
        IDC_SMS_HISTORY_BUTTON);
    m_history.EnableDrawStretchBkgnd(FALSE);
    m_history.EnableTranspanrentBkgnd(TRUE);
    m_history.SetBkgndColor(RGB(245, 246, 246));
    m_history.SetBkgndImage(IDB_SMS_RECORDS, 3, 1);
    m_history.EnableToolTipEx(TRUE);
    m_history.SetToolTipText(L"短信记录");
    CreateSMessageImageButton(m_tool1, this, IDC_SMS_TOOL1, IDB_SMS_TOOL1, RGB(245, 246, 246), nullptr);
    CreateSMessageImageButton(m_tool2, this, IDC_SMS_TOOL2, IDB_SMS_TOOL2, RGB(245, 246, 246), nullptr);
    // Created hidden; it is shown only while the splitter is dragged, to mark where the strip
    // would land.
    m_dragLine.Create(L"", WS_CHILD | SS_GRAYRECT, CRect(0, 0, 1, 1), this, IDC_SMS_DRAG_LINE);
    // The template's place of the old message box: the page's corner, 237 x 82 dialog units.
    CRect box(0, 0, 237, 82);
    MapDialogRect(&box);
    // Created without WS_VISIBLE, yet still needed: its rectangle sets the upper limit of the
    // splitter in SplitAllowed and the width of the drag line in OnMouseMove.
    m_oldBox.Create(WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, box, this, IDC_SMS_OLD_BOX);
    m_oldBox.SetShowLineSpace(20);
    CSkinResourceManager::SkinControl(eSRT_RichEditControl, &m_oldBox);
    m_live.SetInputWindow(m_input.m_hWnd);
    Layout();
    return TRUE;
}

void CSendShortMessagePage5::Layout()
{
    // WM_SIZE can arrive before OnInitDialog has made the children, and there is nothing to place
    // until then; OnInitDialog calls Layout itself at its end.
    if (!m_input.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    // The 50 pixels are the 30 of the button strip plus 20 left for the live view. With a client
    // height of 200 and an input height of 170, the input is cut to 150 and the view gets 200 -
    // 150 - 30 = 20. The cut height is stored, so enlarging the window later does not bring the
    // 170 back.
    if (c.Height() < m_nInputHeight + 50)
        m_nInputHeight = std::max(0, int(c.Height()) - 50);
    int H = m_nInputHeight;
    m_live.MoveWindow(c.left, c.top, c.Width(), std::max(0, int(c.bottom - H - 30 - c.top)));
    int strip = c.bottom - H - 30;
    m_input.MoveWindow(c.left, c.bottom - H, c.Width(), H);
    m_history.MoveWindow(c.right - 80, strip + 3, 78, 30 - 5);
    // The two image buttons as wide as their images (25 without one).
    int x = c.left + 15;
    for (CButtonEx* b : {&m_tool1, &m_tool2}) {
        CSize size(0, 0);
        b->BkgndImageSize(size);
        int w = size.cx > 0 ? int(size.cx) : 25;
        b->MoveWindow(x, strip + 9, w, 30 - 11);
        x += w + 10;
    }
    Invalidate();
}

// The grab area is the top 5 pixels of the button strip: with a client height of 400 and an input
// height of 100 the strip starts at y 270 and the band covers 270 to 274. Layout and OnPaint
// compute the strip by the same formula, and the three must stay in step.
CRect CSendShortMessagePage5::SplitterBand() const
{
    CRect c;
    GetClientRect(&c);
    int strip = c.bottom - m_nInputHeight - 30;
    return CRect(c.left, strip, c.right, strip + 5);
}

// The old message box keeps the place the page's template gives it; its top and the input's
// bottom bound the drag.
bool CSendShortMessagePage5::SplitAllowed(int y) const
{
    CRect c, box(0, 0, 0, 0);
    GetClientRect(&c);
    m_oldBox.GetWindowRect(&box);
    ScreenToClient(&box);
    // With the box at the top of a 400 pixel high page, y may run from 50 to 300, which
    // OnLButtonUp turns into input heights from 320 down to 70.
    return y >= box.top + 50 && y <= c.bottom - 100;
}

BOOL CSendShortMessagePage5::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // WM_SETCURSOR carries no pointer position, so it is asked for here. Returning TRUE below
    // stops the default handling, which would put the ordinary cursor back.
    CPoint at;
    ::GetCursorPos(&at);
    ScreenToClient(&at);
    if (m_bSplitting || SplitterBand().PtInRect(at)) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CSendShortMessagePage5::OnLButtonDown(UINT flags, CPoint point)
{
    if (SplitterBand().PtInRect(point)) {
        m_bSplitting = true;
        // Stays false until a move lands on an allowed place, so pressing and releasing without
        // moving leaves the input height as it is.
        m_bSplitInBounds = false;
        // With the capture, moves and the release reach this page even while the pointer is over
        // the live view or the input, which are windows of their own.
        SetCapture();
        return;
    }
    CDialog::OnLButtonDown(flags, point);
}

void CSendShortMessagePage5::OnMouseMove(UINT flags, CPoint point)
{
    if (m_bSplitting) {
        // Judged afresh at each move. Outside the limits the line stays at its last allowed place,
        // but the flag is false, so letting go there changes nothing.
        m_bSplitInBounds = SplitAllowed(point.y);
        if (m_bSplitInBounds) {
            m_nSplitY = point.y;
            // The line spans the old message box.
            CRect box;
            m_oldBox.GetWindowRect(&box);
            ScreenToClient(&box);
            m_rcDragLine.SetRect(box.left, point.y, box.right, point.y + 1);
            m_dragLine.MoveWindow(&m_rcDragLine);
            m_dragLine.ShowWindow(SW_SHOWNA);
        }
        return;
    }
    CDialog::OnMouseMove(flags, point);
}

void CSendShortMessagePage5::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_bSplitting) {
        CDialog::OnLButtonUp(flags, point);
        return;
    }
    m_bSplitting = false;
    ReleaseCapture();
    m_dragLine.ShowWindow(SW_HIDE);
    m_rcDragLine.SetRectEmpty();
    if (m_bSplitInBounds) {
        CRect c;
        GetClientRect(&c);
        // Layout's strip formula turned round, so that the strip's top lands on the line: with a
        // bottom of 400 and a split at 250 the input becomes 120 high, and 400 - 120 - 30 is 250
        // again.
        m_nInputHeight = c.bottom - m_nSplitY - 30;
        Layout();
    }
}

void CSendShortMessagePage5::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CSendShortMessagePage5::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    int strip = c.bottom - m_nInputHeight - 30;
    // Only the 30 pixel strip is painted, in two halves of 15; the live view and the input cover
    // the rest of the page.
    FillGradient(dc, CRect(c.left, strip, c.right, strip + 15), RGB(250, 250, 250), RGB(245, 246, 246));
    FillGradient(dc, CRect(c.left, strip + 15, c.right, strip + 30), RGB(240, 240, 240), RGB(230, 230, 230));
    Frame(dc, CRect(c.left, strip, c.right, strip + 30), RGB(231, 225, 225));
}

BOOL CSendShortMessagePage5::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter pressed in another control of the page is swallowed: it neither sends nor reaches
        // the dialog.
        if (msg->hwnd != m_input.m_hWnd)
            return TRUE;
        bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        LONG mode = 0;
        if (auto* layer = CVLServiceLayer::GetInstance())
            mode = layer->AccountConfig().nSMSendMode;
        // Mode 0 sends on Enter and breaks the line on Ctrl+Enter; mode 1 does the reverse. In any
        // other mode both break the line. Without a service layer mode stays 0.
        bool send = (mode == 0 && !ctrl) || (mode == 1 && ctrl);
        if (send) {
            if (m_hSendBar)
                ::PostMessageW(m_hSendBar, WM_SMSDLG_SEND, 0, 0);
        } else {
            // The break is inserted by hand because the key itself is swallowed below; letting it
            // through as well could add a second one.
            m_input.ReplaceSel(L"\r\n");
        }
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    return CSMessagePageBase::PreTranslateMessage(msg);
}

void CSendShortMessagePage5::OnInputChange()
{
    // The length travels in the message, so the send bar can update its counter without knowing
    // the input control.
    if (m_hSendBar)
        ::PostMessageW(m_hSendBar, WM_SMSDLG_INPUT_LENGTH, WPARAM(m_input.GetWindowTextLength()), 0);
}

void CSendShortMessagePage5::OnHistoryButton()
{
    // The page keeps the shown state itself and tells the window the result, 1 for shown and 0 for
    // hidden. Search in the history panel sends the same message with 1 to have the plain history
    // back.
    m_bHistoryShown = !m_bHistoryShown;
    Invalidate();
    if (m_hWindow)
        ::SendMessageW(m_hWindow, WM_SMSDLG_HISTORY, 0, m_bHistoryShown ? 1 : 0);
}

LRESULT CSendShortMessagePage5::OnBuildRecord(WPARAM, LPARAM timer)
{
    std::wstring id;
    // OnSend has disabled the send button by now, so each failing way out of this method has to
    // enable it again, or the user could not send any more. After a successful post this is left
    // to the window that got the record.
    if (!MakeSMessageId(id) || !m_pContact) {
        ::EnableWindow(::GetDlgItem(m_hSendBar, IDC_SMS_SEND), TRUE);
        return 0;
    }
    auto* agent = CVLServiceMAgent::GetInstance();
    auto* record = new tagSMessage(NewSMessage());
    record->strOAInternalID = SMessageAsk([&] { return agent->GetUserIdString(); }, std::wstring());
    record->lOrgServerId = LONG(SMessageAsk([&] { return agent->GetIdentify(); }, LONGLONG(0)));
    record->lLMServerId = m_pContact->lLMServerId;
    record->strMessageContent = WindowText(m_input.m_hWnd);
    record->strMessageId = id;
    record->nMessageType = m_nContactType;
    record->bIOFlag = 1;
    if (timer) {
        // The pointer belongs to the send bar and is good only while its SendMessageW call waits
        // for this method, so the text is copied at once. An empty or missing moment leaves
        // strSetTimer empty, as NewSMessage made it.
        std::wstring moment = reinterpret_cast<const wchar_t*>(timer);
        if (!moment.empty())
            record->strSetTimer = moment;
    }
    // A successful post passes ownership of the record to the receiving window, so it must not be
    // touched here afterwards. If there is no window or the post fails, nobody else holds the
    // pointer and it is deleted here.
    if (!m_hWindow || !::PostMessageW(m_hWindow, WM_SMSDLG_SEND, 0, reinterpret_cast<LPARAM>(record))) {
        delete record;
        ::EnableWindow(::GetDlgItem(m_hSendBar, IDC_SMS_SEND), TRUE);
    }
    return 0;
}

// ---- send bar ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSendShortMessagePage6, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_MESSAGE(WM_SMSDLG_SEND, OnPressSend)
ON_MESSAGE(WM_SMSDLG_INPUT_LENGTH, OnInputLength)
ON_BN_CLICKED(IDC_SMS_SEND, OnSend)
ON_BN_CLICKED(IDC_SMS_CLOSE, OnClose)
ON_BN_CLICKED(IDC_SMS_TIMED, OnTimed)
ON_BN_CLICKED(IDC_SMS_MODE, OnMode)
END_MESSAGE_MAP()

BOOL CSendShortMessagePage6::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strCounter = L"已输入0/500个字";
    CreateSMessageCheck(m_signature, this, L"签名", IDC_SMS_SIGNATURE, CRect(0, 0, 50, 20));
    m_signature.SetBkgndColor(RGB(253, 253, 253));
    m_signature.SetTransBkgndMode(FALSE);
    m_signature.SetCheck(BST_CHECKED);
    CreateSMessageCheck(m_timed, this, L"定时发送", IDC_SMS_TIMED, CRect(0, 0, 80, 23));
    m_timed.SetTransBkgndMode(TRUE);
    // Starts disabled to match the unchecked timed box; OnTimed keeps the two in step from then
    // on.
    m_picker.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(0, 0, 130, 23), this, IDC_SMS_TIMED_PICKER);
    m_picker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    CreateSMessageButton(m_send, this, L"发送(&S)", IDC_SMS_SEND, CRect(0, 0, 60, 23));
    CreateSMessageButton(m_close, this, L"关闭(&C)", IDC_SMS_CLOSE, CRect(0, 0, 60, 23));
    m_mode.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(0, 0, 15, 23), this, IDC_SMS_MODE);
    CSkinResourceManager::SkinControl(eSRT_Button, &m_mode);
    return TRUE;
}

void CSendShortMessagePage6::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_send.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    // The row is laid out from the right edge. With c.right at 400, D is 395: close covers x 257
    // to 317, send 318 to 378 and the mode button 378 to 393, directly against send so that the
    // two look like one split button.
    int D = c.right - 5;
    m_signature.MoveWindow(c.right - 55, c.top + 2, 50, 20);
    m_timed.MoveWindow(5, c.top + 25, 80, 23);
    m_picker.MoveWindow(85, c.top + 25, 130, 23);
    m_mode.MoveWindow(D - 17, c.top + 25, 15, 23);
    m_send.MoveWindow(D - 77, c.top + 25, 60, 23);
    m_close.MoveWindow(D - 138, c.top + 25, 60, 23);
    Invalidate();
}

void CSendShortMessagePage6::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(c.left, c.top, c.Width(), 23, RGB(253, 253, 253));
    FillGradient(dc, CRect(c.left, c.top + 23, c.right, c.bottom), RGB(232, 242, 249), RGB(164, 211, 238));
    dc.FillSolidRect(c.left, c.top + 23, c.Width(), 1, RGB(164, 211, 238));
    if (!m_strCounter.empty()) {
        LOGFONT lf {};
        lf.lfHeight = -12;
        wcscpy(lf.lfFaceName, L"宋体");
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(192, 192, 192));
        // OnInputLength invalidates exactly this area when the count changes; a change of the
        // rectangle has to be made in both places, or stale digits would remain.
        CRect r(c.left + 5, c.top + 2, c.left + 205, c.top + 22);
        dc.DrawText(m_strCounter.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc.SelectObject(old);
    }
}

LRESULT CSendShortMessagePage6::OnInputLength(WPARAM length, LPARAM)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"已输入%d/%d个字", int(length), 500);
    m_strCounter = text;
    CRect r(5, 2, 205, 22);
    InvalidateRect(&r);
    return 0;
}

LRESULT CSendShortMessagePage6::OnPressSend(WPARAM, LPARAM)
{
    // Turned into an ordinary button click so that Enter in the input and the button itself share
    // OnSend with its checks. Being posted, it runs after the current message is finished.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), reinterpret_cast<LPARAM>(m_send.m_hWnd));
    return 0;
}

void CSendShortMessagePage6::OnSend()
{
    // A disabled button gives no clicks, but the command posted by OnPressSend arrives all the
    // same, so the state has to be tested here.
    if (!m_send.IsWindowEnabled())
        return;
    if (m_timed.GetCheck() != BST_CHECKED) {
        // Disabled until the window's send path is through with this one: a second press
        // meanwhile (two quick Alt+S) would build a second record from the same text.
        m_send.EnableWindow(FALSE);
        ::SendMessageW(m_hPage, WM_SMSDLG_SEND, 0, 0);
        return;
    }
    SYSTEMTIME at {};
    m_picker.GetTime(&at);
    CRecordDate moment(at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute, at.wSecond);
    // An empty result means that the moment is accepted; otherwise the text says what is wrong.
    // The button has not been disabled yet, so the user can correct the time and press again.
    std::wstring tip = CheckSMessageTimedSend(moment, CurrentRecordDate());
    if (!tip.empty()) {
        ShowSMessageTip(tip);
        return;
    }
    // Kept in a member and not in a local, as a pointer into it is what the page receives with the
    // message below.
    m_strMoment = moment.Format();
    m_send.EnableWindow(FALSE);
    ::SendMessageW(m_hPage, WM_SMSDLG_SEND, 0, reinterpret_cast<LPARAM>(m_strMoment.c_str()));
}

void CSendShortMessagePage6::OnClose()
{
    if (m_hWindow)
        ::PostMessageW(m_hWindow, WM_CLOSE, 0, 0);
}

void CSendShortMessagePage6::OnTimed()
{
    m_picker.EnableWindow(m_timed.GetCheck() == BST_CHECKED);
}

void CSendShortMessagePage6::OnMode()
{
    m_pMenu.reset();
    LONG mode = 0;
    // Both values are read afresh at each opening, so the ticks follow the account's settings and
    // not what this page last saw. Without a service layer the menu shows the Enter item ticked
    // and message mode off.
    m_bMessageMode = false;
    if (auto* layer = CVLServiceLayer::GetInstance()) {
        mode = layer->AccountConfig().nSMSendMode;
        m_bMessageMode = layer->AccountConfig().nSMMsgMode != 0;
    }
    CRect r;
    m_mode.GetWindowRect(&r);
    m_pMenu = OpenSMessageMenu(
        m_hWnd, SMessageSendKeyItems(mode, m_bMessageMode), kSMessageSendKeyMenuWidth, CPoint(r.left, r.bottom));
}

BOOL CSendShortMessagePage6::OnCommand(WPARAM wParam, LPARAM lParam)
{
    auto* agent = CVLServiceMAgent::GetInstance();
    const UINT id = LOWORD(wParam);
    const bool menuCommand = id == IDC_SMS_MODE_ENTER || id == IDC_SMS_MODE_CTRLENTER || id == IDC_SMS_MODE_MESSAGE;
    // The menu's commands count only while the menu the user chose from exists.
    if (menuCommand && !m_pMenu)
        return TRUE;
    switch (id) {
    case IDC_SMS_MODE_ENTER: SMessageAsk([&] { return agent->UpdateSMSendMode(0); }, 0); return TRUE;
    case IDC_SMS_MODE_CTRLENTER: SMessageAsk([&] { return agent->UpdateSMSendMode(1); }, 0); return TRUE;
    case IDC_SMS_MODE_MESSAGE:
        // The flag was loaded by OnMode when the menu opened, so flipping it gives the opposite of
        // the tick the user saw, and that value is then stored.
        m_bMessageMode = !m_bMessageMode;
        SMessageAsk([&] { return agent->UpdateSMMsgMode(m_bMessageMode ? 1 : 0); }, 0);
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

// ---- history panel -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSendShortMessagePage7, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CSendShortMessagePage7::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_view.Create(IDD_SMS_HISTORYVIEW, this);
    m_view.ShowWindow(SW_SHOW);
    m_title.Create(L"  短信记录", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 80, 24), this,
        IDC_SMS_HISTORY_TITLE);
    m_title.EnableDrawStretchBkgnd(FALSE);
    m_title.EnableTranspanrentBkgnd(TRUE);
    m_title.SetBkgndColor(RGB(210, 232, 253));
    m_title.SetBkgndImage(IDB_SMS_RECORDS, 3, 1);
    m_title.EnableToolTipEx(FALSE);
    m_search.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 10, 18), this,
        IDC_SMS_SEARCH);
    m_search.SetPromptText(L"按消息内容搜索");
    m_searchButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 19, 18), this,
        IDC_SMS_SEARCH_BUTTON);
    m_searchButton.EnableDrawStretchBkgnd(FALSE);
    m_searchButton.EnableToolTipEx(TRUE);
    CSkinResourceManager::SkinControl(eSRT_SearchButton, &m_searchButton);
    m_date.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 25), this, IDC_SMS_DATE);
    m_date.SetFormat(L"yyyy-MM-dd");
    m_pageBox.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, CRect(0, 0, 30, 19), this, IDC_SMS_PAGE_BOX);
    m_pageBox.EnableNumberMode(TRUE);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_pageBox);
    CreateSMessageLink(m_first, this, L"|<", IDC_SMS_FIRST, RGB(210, 232, 253));
    CreateSMessageLink(m_prev, this, L"<", IDC_SMS_PREV, RGB(210, 232, 253));
    CreateSMessageLink(m_next, this, L">", IDC_SMS_NEXT, RGB(210, 232, 253));
    CreateSMessageLink(m_last, this, L">|", IDC_SMS_LAST, RGB(210, 232, 253));
    CreateSMessageLink(m_more, this, L"更多..", IDC_SMS_MORE, RGB(210, 232, 253), false);
    // Created hidden. OnSize gives it the same rectangle as the history view, so the two are meant
    // to take turns and not to be seen together.
    m_list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 10, 10), this, IDC_SMS_HISTORY_LIST);
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_list);
    // The two labels stand on either side of the page box so that the row reads "第 [page] 页/N页";
    // SetPageCount later replaces the 0 in the second with the real count.
    for (CStaticEx* label : {&m_pageLabel, &m_pagesLabel}) {
        const bool page = label == &m_pageLabel;
        label->Create(page ? L"第" : L"页/0页", WS_CHILD | WS_VISIBLE, CRect(0, 0, page ? 15 : 40, 22), this,
            page ? IDC_SMS_PAGE_LABEL : IDC_SMS_PAGES_LABEL);
        label->SetBkgndModeTrans(TRUE);
        label->SetWindowTextEx(page ? L"第" : L"页/0页");
        CSkinResourceManager::SkinControl(eSRT_Static, label);
    }
    UpdateLinks();
    return TRUE;
}

void CSendShortMessagePage7::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_last.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    // The paging row is measured in quarters of the width. With c.right at 400, Q is 100 and X is
    // 310: the back links start at 215 and 235, the page box covers 280 to 310, the page count 315
    // to 355, and the forward links start at 355 and 371.
    int Q = c.right / 4, X = 3 * c.right / 4 + 10, b = c.bottom;
    // The 74 pixels are 45 above for the title and the search row and 29 below for the paging row.
    // The max keeps a very low panel from giving a negative height.
    m_view.MoveWindow(c.left, c.top + 45, c.Width(), std::max(0, int(b - c.top - 74)));
    m_list.MoveWindow(c.left, c.top + 45, c.Width(), std::max(0, int(b - c.top - 74)));
    m_date.MoveWindow(c.left + 1, b - 26, std::max(1, int(Q - c.left - 1)), 25);
    m_pageBox.MoveWindow(3 * c.right / 4 - 20, b - 23, 30, 19);
    m_first.MoveWindow(2 * Q + 15, b - 20, 15, 19);
    m_prev.MoveWindow(2 * Q + 35, b - 20, 10, 19);
    m_pageLabel.MoveWindow(2 * Q + 50, b - 23, 15, 22);
    m_pagesLabel.MoveWindow(X + 5, b - 23, 40, 22);
    m_next.MoveWindow(X + 45, b - 20, 15, 19);
    m_last.MoveWindow(X + 61, b - 20, 15, 19);
    m_search.MoveWindow(c.left + 2, c.top + 25, std::max(1, int(c.right - c.left - 22)), 18);
    m_searchButton.MoveWindow(c.right - 20, c.top + 25, 19, 18);
    m_more.MoveWindow(c.right - 35, c.top + 5, 35, 20);
    m_title.MoveWindow(c.left, c.top, 80, 24);
    Invalidate();
}

void CSendShortMessagePage7::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(210, 232, 253));
    if (m_search.m_hWnd) {
        CRect r;
        m_search.GetWindowRect(&r);
        ScreenToClient(&r);
        r.InflateRect(1, 1);
        // Widened to the right so that the outline reaches across the search button beside the
        // edit and the two look like one field.
        r.right += 20;
        Frame(dc, r, RGB(115, 169, 169));
    }
}

// Besides the label this writes the last page into the page box, which is where LoadPage reads its
// page from. A caller that wants another page has to write the box after this call, as OneMore and
// OneFewer do.
void CSendShortMessagePage7::SetPageCount()
{
    int pages = SMessageHistoryPageCount(m_nCount);
    wchar_t text[32];
    std::swprintf(text, 32, L"页/%d页", pages);
    if (m_pagesLabel.m_hWnd) {
        m_pagesLabel.SetWindowText(text);
        m_pagesLabel.SetWindowTextEx(text);
    }
    if (m_pageBox.m_hWnd)
        m_pageBox.SetWindowText(std::to_wstring(pages).c_str());
}

void CSendShortMessagePage7::UpdateLinks()
{
    SMessagePagingLinks links = SMessageHistoryLinks(m_nPage, m_nCount);
    if (!m_first.m_hWnd)
        return;
    m_first.EnableWindow(links.back);
    m_prev.EnableWindow(links.back);
    m_next.EnableWindow(links.forward);
    m_last.EnableWindow(links.forward);
}

bool CSendShortMessagePage7::LinkEnabled(UINT link) const
{
    // Worked out from the same function and values as in UpdateLinks, so the answer matches the
    // links' state once UpdateLinks has run for the current page and count.
    SMessagePagingLinks links = SMessageHistoryLinks(m_nPage, m_nCount);
    return link == IDC_SMS_FIRST || link == IDC_SMS_PREV ? links.back : links.forward;
}

void CSendShortMessagePage7::LoadHistory()
{
    if (!m_pContact)
        return;
    std::wstring owner = OwnerId();
    UINT count = 0;
    int ok = 0;
    // The count is asked for in the way the conversation is known: by contact, else by its number,
    // else as a group when lLMServerId is not positive. If no way applies or the query fails, ok
    // stays 0 and the panel keeps what it shows.
    if (ByContact())
        ok = DataBase_SM_GetAllRecordNumByLMServerId(&count, owner, m_pContact->lOrgServerId,
            m_pContact->lLMServerId, m_nContactType);
    else if (!m_strNumber.empty())
        ok = DataBase_SM_GetAllRecordNumByPhone(&count, owner, m_pContact->lOrgServerId, m_strNumber);
    else if (m_pContact->lLMServerId <= 0)
        ok = DataBase_SM_GetAllGroupRecordNum(&count, owner, m_pContact->lOrgServerId, m_nContactType);
    if (!ok)
        return;
    m_nCount = int(count);
    ShowLastPage(0);
}

void CSendShortMessagePage7::ShowLastPage(int mode, const std::wstring& min, const std::wstring& max,
    const std::wstring& content)
{
    // The caller sets m_nCount first, since the last page is worked out from it. SetPageCount must
    // come before LoadPage because it puts that page into the box LoadPage reads.
    SetPageCount();
    m_nPage = SMessageHistoryPageCount(m_nCount);
    LoadPage(mode, min, max, content);
}

void CSendShortMessagePage7::LoadPage(int mode, const std::wstring& min, const std::wstring& max,
    const std::wstring& content)
{
    // GetDlgItemInt gives 0 for an empty box or text that is no number, and the test below then
    // leaves the view as it is. m_nPage serves only while the box has not been created. The mode
    // picks the filter: 0 none, 1 the dates min and max, 2 the content.
    int page = m_pageBox.m_hWnd ? ::GetDlgItemInt(m_hWnd, IDC_SMS_PAGE_BOX, nullptr, FALSE) : m_nPage;
    if (page <= 0 || page >= 10000 || !m_pContact)
        return;
    UINT start = UINT(SMessageHistoryPageStart(page, m_nCount));
    std::wstring owner = OwnerId();
    tagComSMessageArray rows {};
    int ok = 0;
    bool byContact = ByContact();
    if (!byContact && m_strNumber.empty()) {
        ShowSMessageTip(L"电话号码为空！");
        return;
    }
    // There is no return between this call and DataBase_EndDBTransact, so the transaction is
    // closed for a failed query too. Keep early exits above this line.
    DataBase_BeginDBTransact();
    if (byContact || mode == 0) {
        tagGetSMRec_Condition condition {};
        condition.nStartNum = int32_t(start);
        // Despite its name the field gets the page size and not an end position, like the second
        // argument of the two stranger queries below.
        condition.nEndNum = kSMHistoryPageSize;
        condition.lOrgServerId = m_pContact->lOrgServerId;
        condition.lLMServerId = m_pContact->lLMServerId;
        condition.nMessageType = m_nContactType;
        // By contact and number, by date, by content; a bare number by number only.
        int kind = !byContact ? 0 : mode == 0 ? 4 : mode == 1 ? 2 : 1;
        condition.eType = emGetSMRecType(kind);
        // The condition's fields are non-const pointers, hence the casts. They point into strings
        // owned by this call, its caller or the page, so the condition must not be kept beyond the
        // query.
        condition.pOAInternalID = const_cast<LPWSTR>(owner.c_str());
        condition.pPhoneNumber = const_cast<LPWSTR>(m_strNumber.c_str());
        condition.ptMinRecordTime = const_cast<LPWSTR>(min.c_str());
        condition.ptMaxRecordTime = const_cast<LPWSTR>(max.c_str());
        condition.pMsgContant = const_cast<LPWSTR>(content.c_str());
        ok = DataBase_SM_GetRecordList(&condition, &rows);
    } else if (mode == 1) {
        ok = DataBase_SM_GetRecordListByStrangerDataTime(start, kSMHistoryPageSize, owner, m_pContact->lOrgServerId,
            m_strNumber, m_nContactType, min, max, &rows);
    } else {
        ok = DataBase_SM_GetRecordListByStrangerCantant(start, kSMHistoryPageSize, owner, m_pContact->lOrgServerId,
            m_strNumber, m_nContactType, content, &rows);
    }
    DataBase_EndDBTransact();
    // Cleared before the result is looked at, so a failed query shows an empty page and not the
    // records of the previous one.
    m_view.Records().clear();
    if (ok) {
        for (int32_t i = 0; i < rows.nCount; ++i) {
            tagSMessage record;
            CStructProc::ComToSMessage(&rows.pSMessageInfo[i], &record);
            m_view.Records().push_back(std::move(record));
        }
    }
    // Freed only after the loop, which still reads the rows, and also after a failed query, for
    // which rows was zeroed at its declaration.
    FreeSMessageRows(rows);
    // Taken over only once the page number has passed the checks above; UpdateLinks below needs
    // the new value to enable the right links.
    m_nPage = page;
    m_view.SetContactName(m_pContact->strName);
    m_view.ShowHistoryPage();
    UpdateLinks();
}

void CSendShortMessagePage7::OneMore()
{
    // The count is raised here without asking the database again. The panel then jumps to the last
    // page: from page 2 of 5 it goes to page 5, or to page 6 if the new record opened one.
    ++m_nCount;
    SetPageCount();
    int pages = SMessageHistoryPageCount(m_nCount);
    if (m_nPage < pages)
        m_nPage = pages;
    if (m_pageBox.m_hWnd)
        m_pageBox.SetWindowText(std::to_wstring(m_nPage).c_str());
    LoadPage(0);
}

void CSendShortMessagePage7::OneFewer()
{
    // Stops at 0 when there was nothing to take away. The page stays where it is unless it no
    // longer exists: on page 5 of 5, when its only record goes, the panel moves to page 4, while
    // page 2 stays page 2.
    m_nCount = std::max(0, m_nCount - 1);
    SetPageCount();
    int pages = SMessageHistoryPageCount(m_nCount);
    if (m_nPage > pages)
        m_nPage = pages;
    if (m_pageBox.m_hWnd)
        m_pageBox.SetWindowText(std::to_wstring(m_nPage).c_str());
    LoadPage(0);
}

void CSendShortMessagePage7::GoTo(UINT link)
{
    int pages = SMessageHistoryPageCount(m_nCount);
    // A step that is not possible, such as back from page 1 or first with no records, keeps the
    // current page, which is then simply loaded again. The new page goes into the box before
    // LoadPage, which would otherwise load the old one.
    int page = m_nPage;
    switch (link) {
    case IDC_SMS_FIRST:
        if (m_nCount > 0)
            page = 1;
        break;
    case IDC_SMS_PREV:
        if (page > 1)
            --page;
        break;
    case IDC_SMS_NEXT:
        if (page < pages)
            ++page;
        break;
    case IDC_SMS_LAST:
        if (m_nCount > 0)
            page = pages;
        break;
    default: return;
    }
    m_nPage = page;
    if (m_pageBox.m_hWnd)
        m_pageBox.SetWindowText(std::to_wstring(page).c_str());
    LoadPage(0);
}

void CSendShortMessagePage7::EnterPage()
{
    int pages = SMessageHistoryPageCount(m_nCount);
    int page = int(::GetDlgItemInt(m_hWnd, IDC_SMS_PAGE_BOX, nullptr, FALSE));
    // Pages from 1 to the last are accepted. An empty box reads as 0 and so gets the tip, as does
    // any page when there are no records; the view is left unchanged then.
    if (m_nCount > 0 && page >= 1 && page <= pages) {
        m_nPage = page;
        LoadPage(0);
        return;
    }
    ShowSMessageTip(L"您输入的页数无效，请重新输入！");
}

void CSendShortMessagePage7::Search(const std::wstring& text)
{
    // An emptied search ends the filter: the last term is forgotten, so it can be searched again,
    // and the window is asked to show the history anew.
    if (text.empty()) {
        m_strLastSearch.clear();
        if (m_hWindow)
            ::SendMessageW(m_hWindow, WM_SMSDLG_HISTORY, 0, 1);
        return;
    }
    // The edit's prompt text is not taken for a search term, and repeating the last term does
    // nothing. Since the term is remembered before the query runs, this holds for one without hits
    // too.
    if (text == L"按消息内容搜索" || text == m_strLastSearch)
        return;
    m_strLastSearch = text;
    UINT count = 0;
    if (m_pContact &&
        DataBase_SM_GetRecordCountByContant(&count, OwnerId(), m_pContact->lOrgServerId, m_pContact->lLMServerId,
            text) &&
        count > 0) {
        m_nCount = int(count);
        ShowLastPage(2, {}, {}, text);
        return;
    }
    // Reached without a contact, on a failed query or without hits. m_nCount and m_nPage keep
    // their earlier values here; only the view changes.
    m_view.ShowEmptyHistory();
}

// For January 31, 2024 the limits are "2024-01-31" and "2024-01-32", and a time such as
// "2024-01-31 23:59:59" lies between them as text.
void CSendShortMessagePage7::ChooseDate(int year, int month, int day)
{
    // The next day is not carried into the next month: day 32 still orders after every time
    // of the 31st as text.
    std::wstring min = DateText(year, month, day), max = DateText(year, month, day + 1);
    UINT count = 0;
    if (m_pContact)
        DataBase_SM_GetRecordCountByDateTime(&count, OwnerId(), m_pContact->lOrgServerId, m_pContact->lLMServerId,
            min, max);
    // A missing contact leaves count at 0, so the page count and the links no longer describe the
    // records shown before.
    m_nCount = int(count);
    ShowLastPage(1, min, max);
    // Comes last so that the empty view replaces whatever ShowLastPage has left on screen.
    if (count == 0)
        m_view.ShowEmptyHistory();
}

BOOL CSendShortMessagePage7::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    // The links are static controls, whose STN_CLICKED has the same value 0 as BN_CLICKED, so this
    // one test takes in both the links and the search button.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_SMS_FIRST:
        case IDC_SMS_PREV:
        case IDC_SMS_NEXT:
        case IDC_SMS_LAST: GoTo(id); return TRUE;
        case IDC_SMS_SEARCH_BUTTON: Search(Trim(WindowText(m_search.m_hWnd))); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CSendShortMessagePage7::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The control's id is tested along with the code, since notifications from the other children
    // pass through here as well and belong to CDialog.
    if (header && header->idFrom == IDC_SMS_DATE && header->code == DTN_DATETIMECHANGE) {
        SYSTEMTIME day {};
        m_date.GetTime(&day);
        ChooseDate(day.wYear, day.wMonth, day.wDay);
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CSendShortMessagePage7::PreTranslateMessage(MSG* msg)
{
    // Enter acts on the field that has the focus, the page box or the search edit, and is
    // swallowed elsewhere in the panel. Other keys go to the base class, which still lets Space
    // into edits.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (msg->hwnd == m_pageBox.m_hWnd)
            EnterPage();
        else if (msg->hwnd == m_search.m_hWnd)
            Search(Trim(WindowText(m_search.m_hWnd)));
        return TRUE;
    }
    return CSMessagePageBase::PreTranslateMessage(msg);
}

} // namespace shell
