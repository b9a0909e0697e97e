/*
 * Draws and drives a small popup card for a contact or for the user's own person or enterprise
 * data. Each Show method stores its source data, LayOut turns that into rows (through FillRows)
 * and rectangles, and PositionAndShow places the window beside the main one, over its shadow.
 * Painting and hit testing rely on the rectangles and row indexes LayOut left behind, so LayOut
 * has to run after a change of data or size. Kind() is derived from m_bOwnCard, m_llIdentity and
 * m_lOrgId and steers all of these. One timer, checked against the pointer position, does the
 * delayed hiding.
 */
#include "LMShortInfoPanel.h"

#include "ContactAccess.h"
#include "LinkManHost.h"

#include "BitmapEx.h"
#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "WindowRegistries.h"
#include "com/variant.h"
#include "kxhelp/ContactOPT.h"

#include "mfc/memdc.h"

#include <cwctype>
#include <functional>

namespace shell {

namespace {

void FreeContent(_structVLLM_CONTACTINFO* content)
{
    if (!content)
        return;
    // What the structure points to goes first, while the structure still exists; the block itself
    // came from CoTaskMemAlloc in ReadContact and needs the matching free.
    FreeVLLMContactInfo(content);
    CoTaskMemFree(content);
}

std::wstring Text(LPCWSTR text)
{
    // Building a std::wstring from a null pointer is undefined, so a field left null is turned
    // into an empty string here.
    return text ? text : L"";
}

std::wstring TrimRight(std::wstring text)
{
    // Cuts whitespace at the end only: "Sales  " becomes "Sales", and a text of blanks becomes
    // empty.
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    return text;
}

constexpr COLORREF kNameColour = RGB(0, 102, 204);
constexpr COLORREF kTextColour = RGB(102, 102, 102);

} // namespace

BEGIN_MESSAGE_MAP(CLMShortInfoPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

CLMShortInfoPanel::CLMShortInfoPanel() : m_pContent(nullptr, &FreeContent)
{
    // The size of the primary monitor, read once; PositionAndShow compares against the height to
    // decide whether the card opens downwards or upwards.
    m_nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The three fonts share a cell height of 14, which fits the 18 pixel lines LayOut hands out.
    // The underlined one replaces the bold one while the pointer is on the name.
    m_fontNormal.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
    m_fontBold.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
    m_fontBoldUnderline.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, TRUE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
}

CLMShortInfoPanel::~CLMShortInfoPanel()
{
    // The window has to go while the fonts, the link and the shadow still exist; the base class
    // destructor would destroy it only after these members are gone.
    if (m_hWnd)
        DestroyWindow();
}

std::function<bool(const CRect&)>& CLMShortInfoPanel::PointerOverHook()
{
    // An empty function means that PointerOverCard asks the real cursor. One that is set replaces
    // that whole test, the visibility check included, and gets the card's window rectangle in
    // screen coordinates.
    static std::function<bool(const CRect&)> hook;
    return hook;
}

BOOL CLMShortInfoPanel::Create(const std::string& skinFolder)
{
    // Stored before CreateEx, because OnCreate runs inside that call and already hands the folder
    // to the shadow.
    m_strSkinFolder = skinFolder;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created without WS_VISIBLE; the size is provisional, as PositionAndShow sets the real one
    // before the card appears.
    return CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
}

int CLMShortInfoPanel::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 from here makes the creation of the window fail, so Create returns FALSE.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // SS_NOTIFY lets the static control receive the mouse; without it clicks would fall through to
    // the card. It starts hidden and empty, and LayOut moves and shows it when there is an
    // address.
    m_linkEmail.Create(L"", WS_CHILD | SS_NOTIFY, CRect(0, 0, 0, 0), this, kEmailLinkId);
    m_linkEmail.SetColours(kNameColour, kNameColour, kNameColour, kNameColour);
    m_linkEmail.SetNormalFontProperty(14, FALSE);
    m_linkEmail.SetUnderLineFontProperty(14, FALSE);
    m_linkEmail.SetBkgndColor(m_crBkgnd);
    AddPopupWindow(m_hWnd);
    m_shadow.CreateShadow(m_strSkinFolder);
    return 0;
}

CLMShortInfoPanel::eCardKind CLMShortInfoPanel::Kind() const
{
    // For the user's own cards the sign of the identity decides: 0 is the person, above 0 the
    // enterprise, below 0 nothing to draw.
    if (m_bOwnCard) {
        if (m_llIdentity == 0)
            return eCard_OwnPerson;
        return m_llIdentity > 0 ? eCard_OwnEnterprise : eCard_None;
    }
    // For contacts the org id decides in the same way: 0 is the personal book, above 0 an
    // organisation.
    if (m_lOrgId < 0)
        return eCard_None;
    return m_lOrgId == 0 ? eCard_Personal : eCard_Enterprise;
}

UINT CLMShortInfoPanel::PictureId(eCardKind kind, int sex)
{
    // The own person card is a person of the personal book; the own enterprise card is read
    // as an organisation's contact (the identity stands for the org id).
    const bool organisation = kind == eCard_Enterprise || kind == eCard_OwnEnterprise;
    if (sex == 0)
        return organisation ? IDB_CARD_ORG_MAN : IDB_CARD_MAN;
    if (sex == 1)
        return organisation ? IDB_CARD_ORG_WOMAN : IDB_CARD_WOMAN;
    return IDB_CARD_PERSON;
}

int CLMShortInfoPanel::CardHeight() const
{
    // Gives 215 for the own enterprise card and 175 otherwise; the window is made 13 pixels taller
    // than this, so 228 or 188.
    return Kind() == eCard_OwnEnterprise ? kCardHeight + kOwnEnterpriseExtra : kCardHeight;
}

const CLMShortInfoPanel::Row* CLMShortInfoPanel::FindRow(const std::wstring& label) const
{
    // Returns the first row with exactly this label, spaces included. The pointer leads into
    // m_rows, so the next LayOut, which refills the rows, invalidates it.
    for (const Row& r : m_rows)
        if (r.label == label)
            return &r;
    return nullptr;
}

std::wstring CLMShortInfoPanel::Name() const
{
    switch (Kind()) {
    // The name of an organisation's contact is read from the raw content and not from the record,
    // and is empty when no content was read.
    case eCard_Enterprise: return m_pContent ? Text(m_pContent->pName) : L"";
    case eCard_OwnPerson: return m_person.name;
    case eCard_OwnEnterprise: return m_enterprise.name;
    default: return m_record.strName;
    }
}

void CLMShortInfoPanel::ReadContact(LONG orgId, LONG contactId)
{
    // Looks the contact up through the service, keeps its raw content in m_pContent and converts
    // it into m_record. FillRows needs both: the personal card is filled from the record, the
    // enterprise card mostly from the content.
    CComPtr<IVLContactService> service;
    CreateContactService(service);
    if (!service) {
        m_record.Clear();
        return;
    }
    VARIANT answer;
    VariantInit(&answer);
    ThrowIfFailed(service->FindContact(orgId, contactId, &answer));
    void* object = vl::com::ByRefAddress(&answer);
    // No object in the answer means the contact was not found; both stores are emptied so the card
    // cannot show the previous contact's data.
    if (!object) {
        m_record.Clear();
        m_pContent.reset();
        return;
    }
    CComPtr<IContact> contact;
    // Attach takes over the reference that came with the answer without adding one; CComPtr
    // releases it on return.
    contact.Attach(static_cast<IContact*>(object));
    auto* content = static_cast<_structVLLM_CONTACTINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_CONTACTINFO)));
    if (!content)
        return;
    *content = {};
    // Owned before it is filled, so the block is released even if a later call throws. It was
    // zeroed first, so fields that do not get filled stay null or 0.
    m_pContent.reset(content);
    lmcall::GetContactContent(contact, content);
    // Emptied before the conversion so that no number, account, address or name of the previously
    // shown contact stays beside the new ones.
    m_record.Phones.clear();
    m_record.IMs.clear();
    m_record.Emails.clear();
    m_record.strName.clear();
    CStructProc::ContactInfoToRecord(content, &m_record);
    CComPtr<IDepartment> department = lmcall::Department(contact);
    if (department)
        m_record.strDepartmentName = lmcall::DepartmentName(department);
    m_nSex = content->bSex;
    tagLinkManInfo::BuildDisplayNumbers(&m_record, nullptr);
}

void CLMShortInfoPanel::ShowContactCard(const tagLMHoverInfo& hover)
{
    m_bOwnCard = FALSE;
    m_record.strOwnerUserId = TrimRight(CVLServiceMAgent::GetInstance()->GetUserIdString());
    m_record.lOrgServerId = hover.orgId;
    m_record.lLMServerId = hover.contactId;
    // Kind() reads this together with m_bOwnCard, so both are set before the first LayOut.
    m_lOrgId = hover.orgId;
    LayOut();
    if (hover.contactId != 0)
        ReadContact(hover.orgId, hover.contactId);
    // Builds the rows again from what ReadContact has just stored.
    LayOut();
    PositionAndShow(hover.y);
}

void CLMShortInfoPanel::ShowPersonCard(int y, const tagVLAC_PERSON_CARD* card)
{
    if (!card)
        return;
    m_bOwnCard = TRUE;
    // Identity 0 is what makes Kind() answer eCard_OwnPerson.
    m_llIdentity = 0;
    // All texts are copied, so the caller's structure need not outlive this call. The order has to
    // follow the fields of PersonCard, since this is a positional initialisation.
    m_person = {card->lSex, Text(card->Name), Text(card->VLNumber), Text(card->Mobile), Text(card->OfficePhone),
        Text(card->HomePhone), Text(card->Email), Text(card->Address), card->AddressCode};
    LayOut();
    PositionAndShow(y);
    // A size of 0 by 0 makes OnSize skip the window region and only run LayOut, once the message
    // loop gets to it.
    PostMessage(WM_SIZE, 0, 0);
}

void CLMShortInfoPanel::ShowEnterpriseCard(int y, const tagVLAC_ENTERPRISE_CARD* card)
{
    if (!card)
        return;
    m_bOwnCard = TRUE;
    m_llIdentity = CVLServiceMAgent::GetInstance()->GetIdentify();
    // With 0 Kind() would take this for the person card, and with a negative value it would draw
    // no content at all.
    if (m_llIdentity <= 0)
        m_llIdentity = 1; // the card of an organisation: drawn as such whatever the identity says now
    m_enterprise = {card->lSex, Text(card->Name), Text(card->OrgName), Text(card->Department),
        Text(card->Situation), Text(card->VLNumber), Text(card->SubNumber), Text(card->MainNumber),
        Text(card->Mobile), Text(card->Phone), Text(card->Fax), Text(card->Email), Text(card->WebSite),
        Text(card->AddressDetail)};
    LayOut();
    PositionAndShow(y);
    PostMessage(WM_SIZE, 0, 0);
}

void CLMShortInfoPanel::PositionAndShow(int y)
{
    // The rectangle stays empty without a main window, which puts the card at the left edge of the
    // screen.
    CRect main(0, 0, 0, 0);
    if (CWnd* w = LinkManHost().MainWindow(); w && ::IsWindow(w->GetSafeHwnd()))
        w->GetWindowRect(&main);
    const int h = CardHeight();
    CRect card;
    // The left side is preferred if the card fits there. With the main window's left edge at 400
    // the card spans 110 to 400; at 200 it would start at -90, so it goes to the right of the main
    // window.
    if (main.left - kCardWidth > 0)
        card.SetRect(main.left - kCardWidth, 0, main.left, 0);
    else
        card.SetRect(main.right, 0, main.right + kCardWidth, 0);
    // Opens downwards from y if there is room, else upwards. On a screen 1080 high with h = 175, y
    // = 500 gives 500 to 675, while y = 1000 would reach 1175 and gives 825 to 1000.
    if (y + h < m_nScreenHeight) {
        card.top = y;
        card.bottom = y + h;
    } else {
        card.top = y - h;
        card.bottom = y;
    }
    // The same place as last time: only the content is refreshed, and the windows are shown again
    // if the card was hidden meanwhile. HideCard leaves m_rcCard alone, so this is also the path
    // for a card that reappears at the same spot.
    if (card == m_rcCard) {
        LayOut();
        Invalidate(FALSE);
        if (!IsWindowVisible()) {
            ::SetWindowPos(m_shadow.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        return;
    }
    // The shadow is raised first and the card second, because the window raised last ends up on
    // top. SWP_NOACTIVATE keeps the focus where the user is working.
    m_rcCard = card;
    ::SetWindowPos(m_shadow.GetSafeHwnd(), HWND_TOPMOST, card.left - 10, card.top - 6, kCardWidth + 13, h + 23,
        SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, card.left - 5, card.top, kCardWidth + 3, h + 13,
        SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    // Now the client area has its final size, so the rectangles are computed from it and not from
    // an earlier one.
    LayOut();
    Invalidate(FALSE);
}

void CLMShortInfoPanel::HideCard()
{
    // A pending timer is dropped here too, otherwise it could hide a card that is shown again
    // before it fires.
    KillTimer(kHideTimer);
    m_nHideDelay = 0;
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    if (m_shadow.GetSafeHwnd())
        m_shadow.ShowWindow(SW_HIDE);
}

bool CLMShortInfoPanel::PointerOverCard() const
{
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    // The hook is asked first, so an answer from it does not depend on the cursor or on the window
    // being visible.
    if (PointerOverHook())
        return PointerOverHook()(rc);
    POINT pt;
    ::GetCursorPos(&pt);
    return ::IsWindowVisible(m_hWnd) && rc.PtInRect(pt);
}

void CLMShortInfoPanel::StartHideTimer(UINT ms)
{
    // A pending hide is replaced, not added to: the delay counts from the latest call.
    KillTimer(kHideTimer);
    SetTimer(kHideTimer, ms, nullptr);
    m_nHideDelay = ms;
}

void CLMShortInfoPanel::HandleHoverCode(int code)
{
    // The delay gives the pointer time to travel from the item to the card; arriving there,
    // OnMouseMove cancels the timer.
    if (code == kLMHoverOff)
        StartHideTimer(1000);
    else if (code == kLMHoverGroup) {
        if (!PointerOverCard())
            HideCard();
    } else {
        HideCard();
    }
}

void CLMShortInfoPanel::OnTimer(UINT_PTR id)
{
    if (id != kHideTimer)
        return;
    // A window timer repeats until killed, so it is stopped first to act just once. If the pointer
    // is over the card now, the card stays and the next mouse leave starts a new wait.
    KillTimer(kHideTimer);
    m_nHideDelay = 0;
    if (!PointerOverCard())
        HideCard();
}

void CLMShortInfoPanel::OnMouseMove(UINT flags, CPoint point)
{
    // Runs on the first move after the pointer enters. A leave notification is delivered once per
    // request, so m_bTracking marks it as requested until OnMouseLeave clears it.
    if (!m_bTracking && IsWindowVisible()) {
        TRACKMOUSEEVENT t {sizeof(t), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&t);
        m_bTracking = true;
        KillTimer(kHideTimer);
        m_nHideDelay = 0;
        // The card was shown without activation. Taking the focus now is what lets OnKillFocus
        // hide it when the user clicks elsewhere.
        SetForegroundWindow();
        SetFocus();
    }
    CWnd::OnMouseMove(flags, point);
}

void CLMShortInfoPanel::OnMouseLeave()
{
    // Also reached when the pointer moves onto the email link, a child window; OnTimer then finds
    // it still within the card's rectangle and keeps the card.
    m_bTracking = false;
    StartHideTimer(2000);
}

void CLMShortInfoPanel::OnKillFocus(CWnd* next)
{
    CWnd::OnKillFocus(next);
    // Focus moving to the link under the pointer must not close the card, hence the position test.
    if (!PointerOverCard())
        HideCard();
}

LRESULT CLMShortInfoPanel::OnPopupClose(WPARAM, LPARAM)
{
    if (!PointerOverCard())
        HideCard();
    return 0;
}

BOOL CLMShortInfoPanel::PreTranslateMessage(MSG* msg)
{
    // Swallowed, so that these keys have no effect on the card.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    if (m_hWnd && msg->hwnd == m_hWnd && msg->message == WM_MOUSEMOVE) {
        CPoint pt(msg->pt);
        ScreenToClient(&pt);
        // The message carries screen coordinates, and the name rectangle is in client ones. Cursor
        // and repaint are touched only when the state changes, not on every move.
        const BOOL hot = m_rcName.PtInRect(pt);
        if (hot != m_bNameHot) {
            m_bNameHot = hot;
            ::SetCursor(::LoadCursor(nullptr, hot ? IDC_HAND : IDC_ARROW));
            InvalidateRect(&m_rcName, FALSE);
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

void CLMShortInfoPanel::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    // An own person card without a number shows an offer to buy one in that row, and a click there
    // opens the number page. The index is tested first, as it is -1 when the card has no such row.
    if (m_nNumberRow >= 0 && m_rows[size_t(m_nNumberRow)].rcValue.PtInRect(point) && Kind() == eCard_OwnPerson &&
        m_person.number.empty()) {
        CVLServiceMAgent::GetInstance()->OpenPhoneNumberManagePage(0);
        return;
    }
    if (!m_rcName.PtInRect(point))
        return;
    if (!m_bOwnCard) {
        if (m_record.lLMServerId <= 0)
            return;
        VARIANT found;
        VariantInit(&found);
        // The contact is looked up again by its ids, since the card keeps only copied data and no
        // contact object. Nothing opens if it is no longer found, but the card is hidden either
        // way.
        if (ContactService_FindContact(m_record.lOrgServerId, m_record.lLMServerId, &found)) {
            if (void* object = vl::com::ByRefAddress(&found)) {
                CComPtr<IDispatch> contact;
                contact.Attach(static_cast<IDispatch*>(object));
                LinkManHost().OpenLMDetailWindow(contact);
            }
        }
        HideCard();
    } else if (CWnd* main = LinkManHost().MainWindow()) {
        // The main window's user-picture command opens the settings at the identity page.
        main->PostMessage(WM_COMMAND, MAKEWPARAM(1143, BN_CLICKED), 0);
    }
}

void CLMShortInfoPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // CreateRoundRectRgn leaves out the right and bottom edge, hence the + 1. After SetWindowRgn
    // succeeds the system owns the region, so it is not deleted here.
    if (cx > 0 && cy > 0)
        ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 5, 5), TRUE);
    LayOut();
}

void CLMShortInfoPanel::FillRows()
{
    m_rows.clear();
    // Reset together with the rows, because an index left over from another kind of card would
    // point at the wrong row or past the end.
    m_nEmailRow = m_nNumberRow = -1;
    m_strLine1 = m_strLine2 = m_strLine3 = L"";
    auto add = [&](const wchar_t* label, std::wstring value) {
        m_rows.push_back({label, std::move(value), {}, {}});
        return int(m_rows.size()) - 1;
    };
    // Finds the first phone of a type in the raw content; null when there is no content, no array
    // or no match. The result points into m_pContent and is good only until that is replaced.
    auto firstOfKind = [&](int kind) -> const _structVLLM_PHONEINFO* {
        const auto* array = m_pContent ? m_pContent->pPhoneArray : nullptr;
        for (INT i = 0; array && array->pPhone && i < array->nPhoneCount; ++i)
            if (array->pPhone[i].Type == kind)
                return &array->pPhone[i];
        return nullptr;
    };
    auto shown = [](const _structVLLM_PHONEINFO* p, emPHONE_NUMBER_SHOWDESTINATION_TYPE to) {
        std::wstring text;
        if (p)
            CPhoneHelper::ShowPhoneNumber(Text(p->CountryCode), Text(p->AreaCode), Text(p->PhoneNumber),
                Text(p->Extension), p->Type, text, to);
        return text;
    };
    std::wstring firstMail;
    for (const tagEmailInfoNode& e : m_record.Emails)
        if (e.nType == eEmailKind_Common) {
            firstMail = e.strEmail;
            break;
        }
    switch (Kind()) {
    case eCard_Personal: {
        m_strLine1 = m_record.strCompanyName;
        m_strLine2 = TrimRight(m_record.strJobTitle);
        m_strLine3 = m_record.strDepartmentName;
        m_nSex = m_record.nSex;
        // A negative contact id leaves the card with its name and three lines but no rows.
        if (m_record.lLMServerId < 0)
            break;
        add(L"手   机:", m_record.strMobileShow);
        add(L"办   公:", m_record.strWorkShow);
        add(L"家   庭:", m_record.strHomeShow);
        add(L"其   他:", m_record.strOtherShow);
        static const wchar_t* const kImLabels[] = {L"QQ 　 :", L"MSN　 :", L"Skype :", L"Fetion :"};
        int im = -1;
        std::wstring account;
        // The order of kinds decides, not the order in the record: a QQ account wins even if a
        // Skype account is listed before it. The kind then indexes kImLabels, so the labels have
        // to keep the order of the enum. Without an account the QQ label stands with an empty
        // value.
        for (int kind = eIMKind_QQ; kind <= eIMKind_Fetion && im < 0; ++kind)
            for (const tagIMInfoNode& a : m_record.IMs)
                if (a.nType == kind) {
                    im = kind;
                    account = a.strAccount;
                    break;
                }
        add(im < 0 ? kImLabels[0] : kImLabels[im], account);
        m_nEmailRow = add(L"邮   箱:", firstMail);
        break;
    }
    case eCard_Enterprise: {
        if (!m_pContent)
            break;
        m_strLine1 = Text(m_pContent->pCompanyName);
        m_strLine2 = Text(m_pContent->pJobTitle);
        m_strLine3 = m_record.strDepartmentName;
        m_nSex = m_pContent->bSex;
        add(L"地   址:", Text(m_pContent->pComAddress));
        add(L"总   机:", shown(firstOfKind(7), eToTelrecords));
        const _structVLLM_PHONEINFO* sub = firstOfKind(6);
        add(L"分   机:", sub ? Text(sub->PhoneNumber) : L"");
        m_nNumberRow = add(L"Velmor直线号:", shown(firstOfKind(5), eToTelrecords));
        add(L"电   话:", m_record.strWorkShow);
        add(L"传   真:", shown(firstOfKind(4), eToTelrecords));
        m_nEmailRow = add(L"邮   箱:", firstMail);
        add(L"网   址:", Text(m_pContent->pWebSite));
        break;
    }
    case eCard_OwnPerson: {
        m_nSex = m_person.sex;
        std::wstring place;
        // The city lookup also yields the province code needed for the second lookup. The place
        // stays empty unless both succeed; the strings are freed in either case, and SysFreeString
        // accepts null.
        if (CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase(); db && m_person.addressCode) {
            BSTR city = nullptr, province = nullptr;
            LONG provinceCode = 0;
            if (SUCCEEDED(db->GetCityNameByCityCode(LONG(m_person.addressCode), &city, &provinceCode)) &&
                SUCCEEDED(db->GetProvinceNameByCode(provinceCode, &province)))
                place = Text(province) + L" - " + Text(city);
            SysFreeString(city);
            SysFreeString(province);
        }
        // Has to stay the first row: LayOut puts row 0 of this card beside the picture, under the
        // name. Row 0 of the two organisation cards, the address, gets a fixed place in the same
        // way.
        add(L"所在地:", place);
        m_nNumberRow = add(L"Velmor直线号:", m_person.number.empty() ? L"购买Velmor号" : m_person.number);
        add(L"手   机:", m_person.mobile);
        add(L"办   公:", m_person.office);
        add(L"家   庭:", m_person.home);
        m_nEmailRow = add(L"邮   箱:", m_person.email);
        break;
    }
    case eCard_OwnEnterprise: {
        m_nSex = m_enterprise.sex;
        m_strLine1 = m_enterprise.orgName;
        m_strLine2 = m_enterprise.situation;
        m_strLine3 = m_enterprise.department;
        add(L"地  址:", m_enterprise.address);
        add(L"总   机:", m_enterprise.mainNumber);
        add(L"分   机:", m_enterprise.subNumber);
        m_nNumberRow = add(L"Velmor直线号:", m_enterprise.number);
        add(L"手   机:", m_enterprise.mobile);
        add(L"电   话:", m_enterprise.phone);
        add(L"传   真:", m_enterprise.fax);
        // An empty row still takes 18 pixels, which leaves a gap above the email.
        add(L"", L"");
        m_nEmailRow = add(L"邮   箱:", m_enterprise.email);
        add(L"网   址:", m_enterprise.webSite);
        break;
    }
    case eCard_None: break;
    }
}

void CLMShortInfoPanel::LayOut()
{
    FillRows();
    // Emptied first, because Paint, OnPaint and the click tests treat an empty rectangle as a part
    // this kind of card does not have.
    m_rcName = m_rcLine2 = m_rcLine3 = m_rcFirstLine = m_rcPicture = m_rcVSeparator = m_rcHSeparator = CRect();
    CRect client;
    if (m_hWnd)
        GetClientRect(&client);
    // Until the window has a client area, the size PositionAndShow will give it is assumed: 293 by
    // 188, or 228 high for the own enterprise card.
    const int w = client.Width() > 0 ? client.Width() : kCardWidth + 3;
    const int h = client.Height() > 0 ? client.Height() : CardHeight() + 13;
    const int right = w - 10;
    const eCardKind kind = Kind();
    if (kind == eCard_OwnPerson) {
        m_rcPicture.SetRect(10, 10, 74, 74);
        m_rcName.SetRect(79, 10, right, 28);
        m_rcHSeparator.SetRect(20, 84, w - 20, 87);
        int y = 97;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row& r = m_rows[i];
            if (i == 0) {
                r.rcLabel.SetRect(79, 28, 129, 46);
                r.rcValue.SetRect(129, 28, right, 46);
            } else if (int(i) == m_nNumberRow) {
                // The label of the number row is longer, so it gets 70 pixels instead of 50; this
                // row sits beside the picture and does not advance y.
                r.rcLabel.SetRect(79, 46, 149, 64);
                r.rcValue.SetRect(149, 46, right, 64);
            } else {
                r.rcLabel.SetRect(10, y, 60, y + 18);
                r.rcValue.SetRect(60, y, right, y + 18);
                y += 18;
            }
        }
    } else if (kind != eCard_None) {
        m_rcName.SetRect(10, 10, 74, 28);
        m_rcLine2.SetRect(10, 33, 74, 51);
        m_rcLine3.SetRect(10, 51, 74, 69);
        m_rcPicture.SetRect(10, 74, 74, 138);
        m_rcVSeparator.SetRect(83, 10, 86, h - 10);
        m_rcFirstLine.SetRect(94, 10, right, 28);
        const bool personal = kind == eCard_Personal;
        // Cards with an address row start 18 pixels lower. For the own enterprise card nine rows
        // follow from 56, ending at 56 + 9 * 18 = 218, ten pixels above the bottom of its 228.
        int y = personal ? 38 : 56;
        size_t first = 0;
        if (!personal && !m_rows.empty()) {
            m_rows[0].rcLabel.SetRect(94, 38, 144, 56);
            m_rows[0].rcValue.SetRect(144, 38, right, 56);
            first = 1;
        }
        for (size_t i = first; i < m_rows.size(); ++i) {
            Row& r = m_rows[i];
            const int split = int(i) == m_nNumberRow ? 164 : 144;
            r.rcLabel.SetRect(94, y, split, y + 18);
            r.rcValue.SetRect(split, y, right, y + 18);
            y += 18;
        }
    }
    // LayOut may run before OnCreate has made the link; the rectangles are complete by then.
    if (!m_linkEmail.GetSafeHwnd())
        return;
    const std::wstring mail = m_nEmailRow >= 0 ? m_rows[size_t(m_nEmailRow)].value : L"";
    if (!mail.empty()) {
        CRect at = m_rows[size_t(m_nEmailRow)].rcValue;
        at.top += 2;
        m_linkEmail.SetEmailLinkAddr(CString(mail.c_str()));
        m_linkEmail.SetWindowText(mail.c_str());
        m_linkEmail.MoveWindow(&at);
        m_linkEmail.ShowWindow(SW_SHOW);
    } else {
        m_linkEmail.ShowWindow(SW_HIDE);
    }
}

void CLMShortInfoPanel::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    {
        // The buffer is copied to the window when mem is destroyed at the end of this block. The
        // picture frame is drawn after that, directly on the window, or the copy would cover it.
        CMemDC mem(&paint, client);
        Paint(mem);
    }
    if (!m_rcPicture.IsRectEmpty()) {
        CRect frame = m_rcPicture;
        frame.InflateRect(2, 2);
        paint.Draw3dRect(&frame, RGB(212, 212, 212), RGB(192, 192, 192));
    }
}

void CLMShortInfoPanel::Paint(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_crBkgnd);
    CPen frame(PS_SOLID, 1, RGB(202, 202, 202));
    CPen* oldPen = dc.SelectObject(&frame);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.RoundRect(0, 0, client.Width(), client.Height(), 5, 5);
    // The stock brush and old pen are put back before the local pen is destroyed, as a pen still
    // selected into a device context cannot be deleted properly.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    if (Kind() == eCard_None)
        return;
    dc.SetBkMode(TRANSPARENT);
    if (!m_rcPicture.IsRectEmpty()) {
        CBitmapEx picture;
        if (picture.LoadBitmapEx(PictureId())) {
            // Drawn at its own size and cut by the frame, never past it.
            const int saved = dc.SaveDC();
            dc.IntersectClipRect(&m_rcPicture);
            picture.DrawPosImage(&dc, m_rcPicture.left, m_rcPicture.top);
            dc.RestoreDC(saved);
        }
    }
    if (!m_rcVSeparator.IsRectEmpty())
        dc.FillSolidRect(&m_rcVSeparator, RGB(226, 232, 238));
    if (!m_rcHSeparator.IsRectEmpty())
        dc.FillSolidRect(&m_rcHSeparator, RGB(226, 232, 238));
    const bool twoColumns = Kind() != eCard_OwnPerson;
    // The first font returned is kept and selected again at the end, whatever fonts are used in
    // between.
    CFont* oldFont = dc.SelectObject(m_bNameHot ? &m_fontBoldUnderline : &m_fontBold);
    dc.SetTextColor(kNameColour);
    const std::wstring name = Name();
    CRect r = m_rcName;
    dc.DrawText(name.c_str(), -1, &r,
        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (twoColumns ? DT_CENTER : DT_LEFT));
    dc.SelectObject(&m_fontNormal);
    dc.SetTextColor(kTextColour);
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    for (auto [text, rect] : {std::pair {m_strLine1, m_rcFirstLine}, std::pair {m_strLine2, m_rcLine2},
             std::pair {m_strLine3, m_rcLine3}}) {
        if (!rect.IsRectEmpty())
            dc.DrawText(text.c_str(), -1, &rect, line | (twoColumns && rect != m_rcFirstLine ? DT_CENTER : 0));
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row row = m_rows[i];
        if (row.rcLabel.IsRectEmpty())
            continue;
        dc.DrawText(row.label.c_str(), -1, &row.rcLabel, DT_SINGLELINE | DT_VCENTER);
        if (int(i) == m_nEmailRow && !row.value.empty())
            continue; // the link shows it
        // Matches the test in OnLButtonDown, so the offer has the link colour exactly when a click
        // on it does something. The colour is set back after each row.
        if (int(i) == m_nNumberRow && Kind() == eCard_OwnPerson && m_person.number.empty())
            dc.SetTextColor(kNameColour);
        dc.DrawText(row.value.c_str(), -1, &row.rcValue, line);
        dc.SetTextColor(kTextColour);
    }
    dc.SelectObject(oldFont);
}

} // namespace shell
