#include "SearchPanel.h"

#include "CallRequest.h"
#include "ContactTrees.h"
#include "MenuBase.h"
#include "QPKernel_i.h"
#include "QPUILog.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLContactAppCom_i.h"
#include "VLContactApp_records.h"
#include "com/runtime.h"
#include "kxhelp/PhoneHelper.h"

#include <algorithm>
#include <new>

namespace qpui {

using plexon::CDisplyFindLMListBox;
using plexon::CSpDisplyFindLMListBox;
using plexon::WM_FINDLMLIST_NOTIFY;

namespace {

constexpr COLORREF kBarFrame = 0xDB9F1D;
constexpr COLORREF kDropFrame = 0xD5B171;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWVARIABLE |
                             LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;

// The layer's own timer of the bar's window.
class LayerDelay final : public ISearchDelay {
public:
    void Start(CWnd* bar, UINT ms) override
    {
        bar->KillTimer(kFindPanelSearchTimer);
        bar->SetTimer(kFindPanelSearchTimer, ms, nullptr);
    }
    void Stop(CWnd* bar) override { bar->KillTimer(kFindPanelSearchTimer); }
};

bool OnlyNumberCharacters(const CString& text)
{
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!wcschr(L"0123456789+- ", text[i]))
            return false;
    return true;
}

CString WithoutBlanks(CString text)
{
    text.Remove(L' ');
    text.Remove(L'\t');
    text.Remove(L'\x3000');
    return text;
}

CString Text(BSTR s)
{
    return CString(s ? s : L"");
}

std::wstring Wide(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

std::wstring FromAnsi(LPCSTR s)
{
    return s ? std::wstring(CString(CStringA(s)).GetString()) : std::wstring();
}

// The contact's phones from its content, in order.
plexon::CPhoneInfoList ContentPhones(IDispatch* object)
{
    plexon::CPhoneInfoList phones;
    CComQIPtr<IContact> contact(object);
    if (!contact)
        return phones;
    vl::contacts::CContactInfo content;
    if (FAILED(contact->GetContactContent(content.get())) || !content->pPhoneArray)
        return phones;
    vl::contacts::AppendPhoneRows(content->pPhoneArray, phones);
    return phones;
}

CComPtr<IVLAuthUtility> AuthUtility()
{
    CComPtr<IVLAccountService> account;
    CComPtr<IVLAuthUtility> auth;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account)
        account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&auth));
    return auth;
}

LONGLONG AccountIdentity()
{
    LONGLONG identity = 0;
    if (CComPtr<IVLAuthUtility> auth = AuthUtility())
        auth->GetIdentify(&identity);
    return identity;
}

CString AccountAreaCode()
{
    CString area = L"0755";
    if (CComPtr<IVLAuthUtility> auth = AuthUtility()) {
        CComBSTR code;
        if (SUCCEEDED(auth->GetAreaCode(&code)) && code && *code)
            area = Text(code);
    }
    return area;
}

} // namespace

int FindDropDownHeight(bool hasList, int rows)
{
    constexpr int kRow = CDisplyFindLMListBox::kRowHeight;
    if (!hasList)
        return kRow;
    return rows <= 12 ? (std::max(rows, 0) + 1) * kRow : 200;
}

// ---- the drop-down -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFindLMDropDownPanel, CWnd)

BEGIN_MESSAGE_MAP(CFindLMDropDownPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CFindLMDropDownPanel::CFindLMDropDownPanel()
{
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0);
}

CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

void CFindLMDropDownPanel::CreateList()
{
    if (!m_pList || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(5, 5);
    m_pList->Create(kListStyle, client, this, IDC_FINDPANEL_LIST);
    m_pList->ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
}

int CFindLMDropDownPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_pList) {
        m_pList = std::make_unique<CDisplyFindLMListBox>();
        CreateList();
    }
    return 0;
}

void CFindLMDropDownPanel::SetListBox(std::unique_ptr<CDisplyFindLMListBox> list)
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->DestroyWindow();
    m_pList = std::move(list);
    CreateList();
}

void CFindLMDropDownPanel::ResetContent()
{
    if (m_pList)
        m_pList->ResetContentEx();
}

void CFindLMDropDownPanel::NextItem()
{
    if (m_pList)
        m_pList->NextItem();
}

void CFindLMDropDownPanel::PreItem()
{
    if (m_pList)
        m_pList->PreItem();
}

void CFindLMDropDownPanel::SetNotifyWnd(HWND hwnd)
{
    if (m_pList)
        m_pList->SetNotifyWnd(hwnd);
}

void CFindLMDropDownPanel::EnterKeySendMsg(const tagPhoneInfoNode* phone)
{
    if (m_pList)
        m_pList->EnterKeySendMsg(phone);
}

void CFindLMDropDownPanel::SetEnableAllPic(BOOL on)
{
    if (m_pList)
        m_pList->SetEnableAllPic(on);
}

void CFindLMDropDownPanel::ShowDropDown(int x, int y, int width)
{
    const int rows = m_pList && m_pList->GetSafeHwnd() ? m_pList->GetCount() : 0;
    const int height = FindDropDownHeight(m_pList != nullptr, rows);
    ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void CFindLMDropDownPanel::HideDropDown()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

void CFindLMDropDownPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    HRGN region = ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 5, 5);
    SetWindowRgn(region, TRUE);
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->MoveWindow(5, 5, std::max(0, cx - 10), std::max(0, cy - 10));
}

void CFindLMDropDownPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_crBkgnd);
    CBrush frame(kDropFrame);
    CBrush* old = dc.SelectObject(&frame);
    dc.SelectStockObject(NULL_BRUSH);
    CPen pen(PS_SOLID, 1, kDropFrame);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.RoundRect(&client, CPoint(5, 5));
    dc.SelectObject(oldPen);
    dc.SelectObject(old);
}

void CFindLMDropDownPanel::OnKillFocus(CWnd* next)
{
    CWnd::OnKillFocus(next);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect mine;
    GetWindowRect(&mine);
    if (CMenuBase::s_m_bPlainMenuEnable || mine.PtInRect(cursor) || (m_pList && m_pList->IsMenuPopup()))
        return;
    HideDropDown();
}

BOOL CFindLMDropDownPanel::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// ---- what both bars share ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFindLMPanelBase, CWnd)

BEGIN_MESSAGE_MAP(CFindLMPanelBase, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_EN_UPDATE(IDC_FINDPANEL_EDIT, OnEditUpdate)
    ON_COMMAND(IDC_FINDPANEL_SEARCH, OnSearchButton)
    ON_COMMAND(IDC_FINDPANEL_DELETE, OnDeleteButton)
    ON_MESSAGE(WM_FINDPANEL_POPUP_CLOSE, OnPopupClose)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
    ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CFindLMPanelBase::CFindLMPanelBase()
    : m_ownDelay(std::make_unique<LayerDelay>()), m_account{&AccountIdentity, &AccountAreaCode}
{
    m_pDelay = m_ownDelay.get();
}

CFindLMPanelBase::~CFindLMPanelBase()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CFindLMPanelBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", style | WS_CLIPCHILDREN, rect, parent, id);
}

int CFindLMPanelBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 10, 10), this,
                  IDC_FINDPANEL_EDIT);
    m_edit.SetPromptText(Prompt());
    m_edit.SetPromptColor(0x808080);
    m_edit.EnableLBDNotify(TRUE);
    m_edit.SetNotifyWnd(GetSafeHwnd());
    m_button.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 21, 19), this, IDC_FINDPANEL_SEARCH);
    SetButtonMode(FALSE);
    m_pDrop = std::make_unique<CFindLMDropDownPanel>();
    if (auto list = MakeList())
        m_pDrop->SetListBox(std::move(list));
    m_pDrop->SetNotifyWnd(GetSafeHwnd());
    return 0;
}

void CFindLMPanelBase::SetButtonMode(BOOL deleteMode)
{
    if (!m_button.GetSafeHwnd())
        return;
    // The mode's strip replaces the other's: the button would otherwise draw both, one over the other.
    m_button.DeleteAllObj();
    m_button.SetBMPImages(deleteMode ? 276 : 275, 3, 4, RGB(255, 0, 255));
    m_button.SetTooltipText(deleteMode ? L"删除" : L"搜索");
    m_button.SetDlgCtrlID(deleteMode ? IDC_FINDPANEL_DELETE : IDC_FINDPANEL_SEARCH);
    CRect client;
    m_button.GetClientRect(&client);
    m_button.SetBtnCursor(1, client, FALSE);
    Invalidate(FALSE);
}

bool CFindLMPanelBase::DropDownVisible() const
{
    return m_pDrop && m_pDrop->GetSafeHwnd() && m_pDrop->IsWindowVisible();
}

CString CFindLMPanelBase::UsableText()
{
    CString text;
    m_edit.GetWindowText(text);
    if (text.IsEmpty() || text.CompareNoCase(Prompt()) == 0)
        return CString();
    return text;
}

void CFindLMPanelBase::StartSearch()
{
    if (m_pDelay)
        m_pDelay->Start(this, kFindPanelSearchDelay);
}

void CFindLMPanelBase::OnEditUpdate()
{
    const bool usable = !UsableText().IsEmpty();
    const bool live = IsWindowVisible() && m_pDrop && m_pDrop->GetSafeHwnd();
    if (live && usable) {
        StartSearch();
        m_button.SetTooltipText(L"删除");
        m_bLayout = TRUE;
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    } else {
        m_bLayout = FALSE;
        if (m_pDrop)
            m_pDrop->HideDropDown();
        SetButtonMode(FALSE);
    }
    TextChanged(live && usable);
}

void CFindLMPanelBase::OnSearchButton()
{
    if (!UsableText().IsEmpty())
        StartSearch();
}

void CFindLMPanelBase::OnDeleteButton()
{
    const bool usable = !UsableText().IsEmpty();
    OnDelete(usable);
    if (usable) {
        m_bLayout = FALSE;
        m_pDrop->HideDropDown();
        m_edit.Reset();
        SetButtonMode(FALSE);
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    } else {
        m_pDrop->HideDropDown();
    }
}

void CFindLMPanelBase::OnTimer(UINT_PTR id)
{
    if (id != kFindPanelSearchTimer) {
        CWnd::OnTimer(id);
        return;
    }
    if (m_pDelay)
        m_pDelay->Stop(this);
    Search();
}

void CFindLMPanelBase::Search()
{
    CString text;
    m_edit.GetWindowText(text);
    text = WithoutBlanks(text);
    if (text.IsEmpty() || text.CompareNoCase(Prompt()) == 0) {
        m_pDrop->HideDropDown();
        SetButtonMode(FALSE);
        return;
    }
    AfterQuery(text);
}

void CFindLMPanelBase::ShowUnderBar()
{
    CRect bar;
    GetWindowRect(&bar);
    m_pDrop->ShowDropDown(bar.left, bar.bottom, bar.Width() + 1);
}

int CFindLMPanelBase::FuzzyQueryContactsToListBox(CComPtr<IVLContactService>& service, const CString& text,
                                                  CDisplyFindLMListBox* list, const AccountFacts& account)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!service)
        vl::com::CreateInstance(CLSID_VLContactService, &service);
    if (!service)
        return 0;
    VARIANT answer;
    VariantInit(&answer);
    CComBSTR condition(text.GetString());
    service->FuzzyQuery(condition, 0, &answer);
    if (answer.vt != VT_BYREF || !answer.byref) {
        if (answer.vt != VT_EMPTY)
            LogPrint(L"QPUI.dll 联系人搜索 结果类型错误 vt[0x%x]", unsigned(answer.vt));
        VariantClear(&answer);
        return 0;
    }
    CComPtr<IContactCollect> contacts;
    contacts.Attach(static_cast<IContactCollect*>(answer.byref));
    if (list) {
        const LONGLONG identity = account.identity ? account.identity() : 0;
        list->SetCurOrgID(long(int32_t(identity & 0xFFFFFFFF)));
    }
    LONG count = 0;
    contacts->get_Count(&count);
    for (LONG i = 0; list && i < count; ++i) {
        CComPtr<IContact> contact;
        if (FAILED(contacts->get_Item(i, &contact)) || !contact)
            continue;
        CComBSTR name, sub;
        LONG org = 0, group = 0, id = 0;
        BYTE sex = 0;
        contact->get_Name(&name);
        contact->get_SubPhone(&sub);
        contact->get_OrgServerID(&org);
        contact->get_GroupServerID(&group);
        contact->get_LMServerID(&id);
        contact->get_Sex(&sex);
        CString row = Text(name);
        if (!Text(sub).IsEmpty())
            row.Format(L"%s(%s)", Text(name).GetString(), Text(sub).GetString());
        list->AddItem(org, group, id, sex, row, row, contact, {}, 1);
    }
    return int(count);
}

void CFindLMPanelBase::OnSize(UINT type, int, int)
{
    // The bar posts itself WM_SIZE without a size to lay out again for a new mode: the size is
    // the window's own, never the message's.
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width(), cy = client.Height();
    CWnd::OnSize(type, cx, cy);
    HRGN region = ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 2, 2);
    SetWindowRgn(region, TRUE);
    Layout(CRect(0, 0, cx, cy));
    Invalidate(FALSE);
}

BOOL CFindLMPanelBase::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CFindLMPanelBase::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, m_crBkgnd);
    CPen framePen(PS_SOLID, 1, kBarFrame);
    CPen* oldPen = dc.SelectObject(&framePen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.RoundRect(c.left, c.top, c.right, c.bottom, 2, 2);
    CPen border(PS_SOLID, 1, m_crBorder);
    CBrush back(m_crBkgnd);
    dc.SelectObject(&border);
    CBrush* oldBrush = dc.SelectObject(&back);
    dc.RoundRect(c.left + 2, c.top + 2, PaintRight(c), c.bottom - 2, 2, 2);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CFindLMPanelBase::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CWnd::OnActivate(state, other, minimized);
    if (DropDownVisible())
        HideDropDownIfMouseOutside();
}

LRESULT CFindLMPanelBase::OnPopupClose(WPARAM, LPARAM)
{
    if (DropDownVisible())
        HideDropDownIfMouseOutside();
    return 0;
}

void CFindLMPanelBase::HideDropDownIfMouseOutside()
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect r;
    m_edit.GetWindowRect(&r);
    if (r.PtInRect(cursor))
        return;
    m_pDrop->GetWindowRect(&r);
    if (r.PtInRect(cursor))
        return;
    GetWindowRect(&r);
    KeepRect(r);
    if (r.PtInRect(cursor))
        return;
    m_pDrop->HideDropDown();
}

BOOL CFindLMPanelBase::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && DropDownVisible() && (msg->wParam == VK_DOWN || msg->wParam == VK_UP)) {
        if (msg->wParam == VK_DOWN)
            m_pDrop->NextItem();
        else
            m_pDrop->PreItem();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnEnterKey();
        return TRUE;
    }
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFindLMPanelBase::OnEditNotify(WPARAM wParam, LPARAM)
{
    if (wParam == 13) {
        OnEditEnter();
    } else if (wParam == WM_LBUTTONDOWN && !DropDownVisible()) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        CRect edit;
        m_edit.GetWindowRect(&edit);
        if (edit.PtInRect(cursor) && !UsableText().IsEmpty())
            StartSearch();
    }
    return 0;
}

LRESULT CFindLMPanelBase::OnListNotify(WPARAM wParam, LPARAM lParam)
{
    const WORD code = LOWORD(wParam);
    const int row = HIWORD(wParam);
    if (code == plexon::eFindLMPhones) {
        LoadRowPhones(row, reinterpret_cast<const plexon::tagFindLMPhonesWanted*>(lParam));
        return 0;
    }
    return OnResult(code, row, lParam);
}

void CFindLMPanelBase::LoadRowPhones(int row, const plexon::tagFindLMPhonesWanted* wanted)
{
    CDisplyFindLMListBox* list = m_pDrop ? m_pDrop->GetListBox() : nullptr;
    if (!list || !wanted)
        return;
    list->SetItemPhoneList(row, ContentPhones(wanted->pContact));
}

void CFindLMPanelBase::PostTypedCall(const CString& text)
{
    if (!m_hNotify || !::IsWindow(m_hNotify))
        return;
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    ClearCallRequest(*request);
    request->nRequestType = kCallRequestSingle;
    request->nMemberCount = 1;
    vl::CopyText(request->Members[0].TName, text.GetString());
    if (!::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 0, reinterpret_cast<LPARAM>(request)))
        delete request;
}

// ---- the multi-party page's bar ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFindLMPanel, CFindLMPanelBase)

BEGIN_MESSAGE_MAP(CFindLMPanel, CFindLMPanelBase)
    ON_COMMAND(IDC_FINDPANEL_ENTER, OnEnterCommand)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() = default;
CFindLMPanel::~CFindLMPanel()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::unique_ptr<CDisplyFindLMListBox> CFindLMPanel::MakeList()
{
    return nullptr; // the drop-down's own list
}

void CFindLMPanel::Layout(const CRect& c)
{
    if (!m_edit.GetSafeHwnd())
        return;
    m_edit.MoveWindow(c.left + 4, c.top + 4, (m_bLayout ? c.right - 61 : c.right - 25) - (c.left + 4),
                      c.bottom - 4 - (c.top + 4));
    const int y = c.top + (c.Height() - 21) / 2;
    if (!m_enter.GetSafeHwnd()) {
        m_enter.Create(L"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 29, 20), this, IDC_FINDPANEL_ENTER);
        m_enter.SetBMPImages(277, 3, 4, RGB(255, 0, 255));
        m_enter.SetTooltipText(L"回车");
    }
    m_enter.MoveWindow(c.right - 33, y, 29, 20);
    m_enter.ShowWindow(m_bLayout ? SW_SHOW : SW_HIDE);
    if (m_bLayout)
        m_button.MoveWindow(c.right - 58, y, 24, 20);
    else
        m_button.MoveWindow(c.right - 23, y, 21, 19);
}

int CFindLMPanel::PaintRight(const CRect& c) const
{
    return m_bLayout ? c.right - 60 : c.right - 21;
}

void CFindLMPanel::KeepRect(CRect& r) const
{
    r.right -= 10;
    r.bottom += 10;
    CRect enter;
    if (m_enter.GetSafeHwnd()) {
        m_enter.GetWindowRect(&enter);
        CPoint cursor;
        ::GetCursorPos(&cursor);
        if (enter.PtInRect(cursor))
            r.UnionRect(&r, &enter);
    }
}

void CFindLMPanel::TextChanged(bool usable)
{
    if (m_enter.GetSafeHwnd() && IsWindowVisible())
        m_enter.ShowWindow(usable ? SW_SHOW : SW_HIDE);
}

void CFindLMPanel::OnDelete(bool usable)
{
    if (usable && m_enter.GetSafeHwnd())
        m_enter.ShowWindow(SW_HIDE);
}

void CFindLMPanel::AfterQuery(const CString& text)
{
    SetButtonMode(TRUE);
    m_pDrop->ResetContent();
    const int found = FuzzyQueryContactsToListBox(m_service, text, m_pDrop->GetListBox(), m_account);
    if (found > 0) {
        ShowUnderBar();
        m_pDrop->NextItem();
    } else {
        m_pDrop->HideDropDown();
    }
}

void CFindLMPanel::TranslateTypedPhone(const CString& text, tagPhoneInfoNode& phone)
{
    if (!m_server)
        return;
    PHONE_INFO info{};
    CStringA narrow(text);
    VARIANT vPhone, vText;
    VariantInit(&vPhone);
    VariantInit(&vText);
    vPhone.vt = VT_BYREF;
    vPhone.byref = &info;
    vText.vt = VT_BYREF;
    vText.byref = const_cast<char*>(narrow.GetString());
    m_server->TranslatePhoneNumber(0, &vPhone, &vText);
    if (info.pstrPhone && *info.pstrPhone) {
        phone.strPhoneNumber = FromAnsi(info.pstrPhone);
        phone.strCountryCode = FromAnsi(info.pstrCountry);
        phone.strAreaCode = FromAnsi(info.pstrArea);
        phone.strExtention = FromAnsi(info.pstrExtend);
    }
}

void CFindLMPanel::OnEnterKey()
{
    if (!DropDownVisible()) {
        OnEnterCommand();
        return;
    }
    tagPhoneInfoNode phone;
    CString text;
    m_edit.GetWindowText(text);
    if (!text.IsEmpty())
        TranslateTypedPhone(text, phone);
    m_pDrop->EnterKeySendMsg(&phone);
}

void CFindLMPanel::OnEditEnter()
{
    OnEnterCommand();
}

void CFindLMPanel::OnEnterCommand()
{
    if (DropDownVisible()) {
        OnEnterKey();
        return;
    }
    if (!IsWindowVisible())
        return;
    CString text;
    m_edit.GetWindowText(text);
    if (OnlyNumberCharacters(text))
        PostTypedCall(text);
}

LRESULT CFindLMPanel::OnResult(WORD code, int, LPARAM record)
{
    const bool notify = m_hNotify && ::IsWindow(m_hNotify);
    switch (code) {
    case plexon::eFindLMCall:
        if (!notify || !::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 0, record))
            delete reinterpret_cast<tagCallRequest*>(record);
        break;
    case plexon::eFindLMMessage:
        m_pDrop->HideDropDown();
        if (!notify || !::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 1, record))
            delete reinterpret_cast<plexon::tagFindLMMessageRequest*>(record);
        break;
    case plexon::eFindLMChosen:
        if (auto* chosen = reinterpret_cast<plexon::tagFindLMChosen*>(record)) {
            m_edit.SetWindowText(chosen->strText);
            delete chosen;
        }
        break;
    case plexon::eFindLMDetail:
        m_pDrop->HideDropDown();
        if (notify)
            ::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 5, record);
        break;
    default:
        break;
    }
    return 0;
}

void CFindLMPanel::LoadMemberPhones(tagTreeItemPMData* record)
{
    if (!record || !record->pMember || !record->pMember->pContact)
        return;
    tagTreeItemMemberPart& member = *record->pMember;
    plexon::CPhoneInfoList phones = ContentPhones(member.pContact);
    if (phones.empty())
        return;
    const size_t keep = member.nContactType != 0 ? phones.size() : 1;
    auto* array = new tagPhoneInfo[keep];
    size_t i = 0;
    for (const tagPhoneInfoNode& p : phones) {
        if (i == keep)
            break;
        array[i].nPhoneType = p.nPhoneType;
        array[i].strCountryCode = p.strCountryCode;
        array[i].strAreaCode = p.strAreaCode;
        array[i].strPhoneNumber = p.strPhoneNumber;
        array[i].strExtention = p.strExtention;
        ++i;
    }
    // The array becomes the owner's with the record, as the tree's owner frees its records.
    member.pPhones = array;
    member.nPhoneCount = int(keep);
    if (member.nContactType == 0 && m_hNotify && ::IsWindow(m_hNotify))
        ::SendMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 9, reinterpret_cast<LPARAM>(&array[0]));
}

// ---- the chooser's bar -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSpFindLMPanel, CFindLMPanelBase)

CSpFindLMPanel::CSpFindLMPanel() = default;
CSpFindLMPanel::~CSpFindLMPanel()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::unique_ptr<CDisplyFindLMListBox> CSpFindLMPanel::MakeList()
{
    return std::make_unique<CSpDisplyFindLMListBox>();
}

void CSpFindLMPanel::SetPromptText(const CString& text)
{
    m_strPrompt = text;
    if (m_edit.GetSafeHwnd())
        m_edit.SetPromptText(text);
}

void CSpFindLMPanel::PostNotice(WPARAM code)
{
    if (m_hNotify && ::IsWindow(m_hNotify))
        ::PostMessageW(m_hNotify, WM_FINDPANEL_NOTIFY, code, 0);
}

void CSpFindLMPanel::Layout(const CRect& c)
{
    if (!m_edit.GetSafeHwnd())
        return;
    m_edit.MoveWindow(c.left + 4, c.top + 4, (m_bLayout ? c.right - 32 : c.right - 25) - (c.left + 4),
                      c.bottom - 4 - (c.top + 4));
    m_button.MoveWindow(m_bLayout ? c.right - 28 : c.right - 24, c.top + (c.Height() - 21) / 2, 24, 21);
}

int CSpFindLMPanel::PaintRight(const CRect& c) const
{
    return m_bLayout ? c.right - 31 : c.right - 22;
}

void CSpFindLMPanel::KeepRect(CRect& r) const
{
    r.bottom += 10;
}

void CSpFindLMPanel::TextChanged(bool usable)
{
    if (!usable)
        ResetChosenContact();
    CString text;
    m_edit.GetWindowText(text);
    PostNotice(text.IsEmpty() ? kFindPanelDisable : kFindPanelEnable);
}

void CSpFindLMPanel::OnDelete(bool)
{
    ResetChosenContact();
    PostNotice(kFindPanelDisable);
}

void CSpFindLMPanel::ResetChosenContact()
{
    m_chosen.nKind = 0;
    m_chosen.lOrgId = -1;
    m_chosen.lContactId = 0;
    m_chosen.strText.Empty();
    m_chosen.strSecondText.Empty();
    m_chosen.contact.Release();
}

void CSpFindLMPanel::SetChosenContact(const plexon::tagFindLMChosen* record)
{
    if (!record)
        return;
    m_chosen.nKind = record->nKind;
    m_chosen.lOrgId = record->lOrgId;
    m_chosen.lContactId = record->lContactId;
    m_chosen.strText = record->strText;
    m_chosen.strSecondText = record->strSecondText;
    CComQIPtr<IContact> contact(record->pContact);
    m_chosen.contact = contact;
    SetButtonMode(TRUE);
    m_bLayout = TRUE;
    if (GetSafeHwnd())
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

BOOL CSpFindLMPanel::MatchTypedPhone(const plexon::tagDFLMLBItemData* row, tagPhoneInfoNode& phone)
{
    if (phone.strPhoneNumber.empty() || !row || !row->pContact)
        return FALSE;
    CComQIPtr<IContact> contact(row->pContact);
    if (!contact)
        return FALSE;
    CComBSTR sub;
    contact->get_SubPhone(&sub);
    if (sub && *sub && phone.strPhoneNumber == std::wstring(sub)) {
        phone.nPhoneType = eSYSTEM_PType_SubPhone;
        return TRUE;
    }
    for (const tagPhoneInfoNode& held : ContentPhones(row->pContact))
        if (held.nPhoneType == eSYSTEM_PType_Exclusive && CPhoneHelper::CmpPhone(held, phone))
            return TRUE;
    return FALSE;
}

void CSpFindLMPanel::AfterQuery(const CString& text)
{
    ResetChosenPhone();
    SetButtonMode(TRUE);
    m_bLayout = TRUE;
    m_pDrop->ResetContent();
    CDisplyFindLMListBox* list = m_pDrop->GetListBox();
    FuzzyQueryContactsToListBox(m_service, text, list, m_account);
    const int rows = list && list->GetSafeHwnd() ? list->GetCount() : 0;
    if (rows == 1 && text.GetLength() > 2 && OnlyNumberCharacters(text)) {
        const CString area = m_account.areaCode ? m_account.areaCode() : CString(L"0755");
        VLPhoneInfo info{};
        tagPhoneInfoNode typed;
        if (CPhoneHelper::AnalyzePhone(text.GetString(), area.GetString(), emPHONE_NUMBER_SOURCE_TYPE(0), &info)) {
            typed.nPhoneType = info.nPhoneType;
            typed.strCountryCode = Wide(info.pCountryCode);
            typed.strAreaCode = Wide(info.pAreacode);
            typed.strPhoneNumber = Wide(info.pPhoneNumber);
            typed.strExtention = Wide(info.pExtention);
        }
        for (LPWSTR s : {info.pCountryCode, info.pAreacode, info.pPhoneNumber, info.pExtention})
            CoTaskMemFree(s);
        list->SetCurSel(0);
        if (MatchTypedPhone(list->GetRow(0), typed)) {
            m_phone = typed;
            list->EnterKeySendMsg(nullptr);
        } else {
            ResetChosenContact();
        }
    }
    if (rows == 0) {
        m_pDrop->HideDropDown();
        return;
    }
    ShowUnderBar();
    m_pDrop->NextItem();
}

void CSpFindLMPanel::OnEnterKey()
{
    if (!IsWindowVisible() || DropDownVisible()) {
        m_pDrop->EnterKeySendMsg(nullptr);
        return;
    }
    CString text;
    m_edit.GetWindowText(text);
    if (OnlyNumberCharacters(text))
        PostTypedCall(text);
}

void CSpFindLMPanel::OnEditEnter()
{
    if (!IsWindowVisible() || DropDownVisible()) {
        if (m_chosen.nKind != 0)
            PostNotice(kFindPanelAct);
        return;
    }
    OnEnterKey();
}

LRESULT CSpFindLMPanel::OnResult(WORD code, int, LPARAM record)
{
    const bool notify = m_hNotify && ::IsWindow(m_hNotify);
    switch (code) {
    case plexon::eFindLMCall:
        if (m_chosen.nKind != 0)
            PostNotice(kFindPanelAct);
        delete reinterpret_cast<tagCallRequest*>(record);
        break;
    case plexon::eFindLMMessage:
        m_pDrop->HideDropDown();
        if (!notify || !::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 1, record))
            delete reinterpret_cast<plexon::tagFindLMMessageRequest*>(record);
        break;
    case plexon::eFindLMChosen:
        if (auto* chosen = reinterpret_cast<plexon::tagFindLMChosen*>(record)) {
            m_edit.SetWindowText(chosen->strText);
            SetChosenContact(chosen);
            delete chosen;
        }
        break;
    case plexon::eFindLMDetail:
        m_pDrop->HideDropDown();
        if (notify)
            ::PostMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 5, record);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace qpui
