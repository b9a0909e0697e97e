#include "FindLMPanel.h"

#include "ContactAccess.h"
#include "LMShortInfoPanel.h"
#include "LinkManHost.h"

#include "CallRequest.h"
#include "ServiceMAgent.h"
#include "SkinResourceManager.h"
#include "WindowRegistries.h"
#include "VLContactApp_records.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <cwctype>

namespace shell {

namespace {

constexpr UINT kAddContactCommand = 32793, kAddGroupCommand = 32794;

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

// ---- drop-down ----


CUnderSnapshot::~CUnderSnapshot()
{
    Release();
}

void CUnderSnapshot::Release()
{
    // The DC goes first, so the bitmap is no longer selected when it is deleted.
    m_dc.DeleteDC();
    m_bitmap.DeleteObject();
    m_bTaken = false;
}

bool CUnderSnapshot::Take(CDC* dc, int cx, int cy)
{
    if (!m_bEnabled || !dc || cx <= 0 || cy <= 0)
        return false;
    if (!m_bTaken || m_size != CSize(cx, cy)) {
        Release();
        m_dc.CreateCompatibleDC(dc);
        m_bitmap.CreateCompatibleBitmap(dc, cx, cy);
        m_dc.SelectObject(&m_bitmap);
        m_size = CSize(cx, cy);
    }
    m_dc.BitBlt(0, 0, cx, cy, dc, 0, 0, SRCCOPY);
    m_bTaken = true;
    return true;
}

void CUnderSnapshot::Paint(CDC* dc, int cx, int cy, COLORREF fill) const
{
    dc->FillSolidRect(0, 0, cx, cy, fill);
    if (m_bTaken)
        dc->BitBlt(0, 0, std::min(cx, int(m_size.cx)), std::min(cy, int(m_size.cy)),
            const_cast<CDC*>(&m_dc), 0, 0, SRCCOPY);
}


BEGIN_MESSAGE_MAP(CFindLMDropDownPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CFindLMDropDownPanel::CFindLMDropDownPanel()
{
    m_nObserverKind = eObserver_FindDropDown;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr);
}

CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    if (m_list.GetSafeHwnd())
        m_list.DestroyWindow();
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (m_hWnd)
        DestroyWindow();
}

int CFindLMDropDownPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_SORT |
                LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
            CRect(0, 0, 0, 0), this, kListId))
        return -1;
    m_list.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    CSkinResourceManager::SkinControl(eSRT_SearchLMResultListBox, &m_list);
    return 0;
}

void CFindLMDropDownPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0)
        return;
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 5, 5), TRUE);
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(5, 5, cx - 10, cy - 10);
}

void CFindLMDropDownPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_crBkgnd);
    CPen pen(PS_SOLID, 1, RGB(113, 177, 213));
    CPen* old = dc.SelectObject(&pen);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.RoundRect(0, 0, rc.Width(), rc.Height(), 5, 5);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

void CFindLMDropDownPanel::ShowDropDown(int x, int y, int width)
{
    const int height = DropDownHeight(m_list.GetCount());
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    InvalidateRect(nullptr, FALSE);
}

void CFindLMDropDownPanel::OnKillFocus(CWnd* next)
{
    CWnd::OnKillFocus(next);
    if (CMenuBase::s_m_bMenuEnable)
        return;
    POINT pt;
    ::GetCursorPos(&pt);
    CRect rc;
    GetWindowRect(&rc);
    if (!rc.PtInRect(pt) && !m_list.IsMenuPopup())
        ShowWindow(SW_HIDE);
}

void CFindLMDropDownPanel::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg || msg->nType != eRouterMsg_ContactDeleted || msg->nParam != eVLCONTACT_Event_Result_DeleteContact_Succeeded || !msg->pPayload)
        return;
    const auto* words = static_cast<const LONG*>(msg->pPayload);
    m_list.DelItem(words[0], words[1], words[3]);
}

void CFindLMDropDownPanel::FreeSelLMNotifyData(tagSelLMData* record)
{
    delete record;
}

// ---- bar ----

BEGIN_MESSAGE_MAP(CFindLMPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
    ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnFindListNotify)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() = default;

CFindLMPanel::~CFindLMPanel()
{
    m_pAddMenu.reset();
    if (m_hWnd)
        DestroyWindow();
}

CFindLMPanel::Query& CFindLMPanel::QueryFunction()
{
    static Query query = [](const std::wstring& text, CDisplyFindLMListBox* list) {
        return FuzzyQueryContactsToListBox(text, list);
    };
    return query;
}

std::function<bool(POINT&)>& CFindLMPanel::CursorHook()
{
    static std::function<bool(POINT&)> hook;
    return hook;
}

std::wstring CFindLMPanel::SearchText(const std::wstring& typed)
{
    std::wstring text;
    for (wchar_t c : typed)
        if (c != L' ')
            text += c;
    return SameIgnoringCase(text, kPrompt) ? std::wstring() : text;
}

BOOL CFindLMPanel::Create(CWnd* parent, UINT id)
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent->GetSafeHwnd(),
        reinterpret_cast<HMENU>(UINT_PTR(id)));
}

int CFindLMPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), this,
        kEditId);
    m_edit.SetPromptText(kPrompt);
    m_edit.SetPromptColor(RGB(128, 128, 128));
    m_edit.EnableLBDNotify(TRUE);
    m_edit.SetNotifyWnd(m_hWnd);

    m_btnSearch.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kSearchButtonId);
    m_btnSearch.EnableDrawStretchBkgnd(FALSE);
    m_btnSearch.SetToolTipText(L"搜索");
    m_btnSearch.EnableDrawText(FALSE);
    m_btnSearch.EnableToolTipEx(TRUE);
    CSkinResourceManager::SkinControl(eSRT_SearchButton, &m_btnSearch);

    m_btnEnter.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kEnterButtonId);
    m_btnEnter.EnableDrawStretchBkgnd(FALSE);
    m_btnEnter.SetToolTipText(L"回车");
    m_btnEnter.EnableDrawText(FALSE);
    m_btnEnter.EnableToolTipEx(TRUE);
    m_btnEnter.SetBkgndImage(kEnterImageId, 3, 1);

    m_btnAdd.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kAddButtonId);
    m_btnAdd.EnableToolTipEx(TRUE);
    m_btnAdd.EnableDrawText(FALSE);
    CSkinResourceManager::SkinControl(eSRT_OperationButton, &m_btnAdd);

    if (m_dropDown.GetSafeHwnd()) {
        m_dropDown.List().SetNotifyWnd(m_hWnd);
        CMessageRouter::GetInstance()->Subject().RegisterObserver(&m_dropDown);
    }
    AddPopupWindow(m_hWnd);
    return 0;
}

void CFindLMPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0) {
        ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 2, 2), TRUE);
        m_bRoundRegion = true;
    }
    LayOut();
}

void CFindLMPanel::LayOut()
{
    if (!m_edit.GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    const int a = m_bHasText ? w - 87 : w - 53;
    m_edit.MoveWindow(4, 4, a - 4, h - 8);
    if (m_bHasText)
        m_btnSearch.MoveWindow(a, (h - 21) / 2, 24, 20);
    else
        m_btnSearch.MoveWindow(a, (h - 21) / 2, 21, 19);
    if (m_bHasText)
        m_btnEnter.MoveWindow(a + 25, (h - 21) / 2, 30, 20);
    m_btnEnter.ShowWindow(m_bHasText ? SW_SHOW : SW_HIDE);
    m_btnAdd.MoveWindow(w - 30, (h - 20) / 2, 26, 21);
}

BOOL CFindLMPanel::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // The erase DC holds what lies under the bar; once that is kept, the bar's own painting
    // rounds its corners, so the window no longer needs the rounded region.
    if (m_snapshot.Take(dc, rc.Width(), rc.Height()) && m_bRoundRegion) {
        ::SetWindowRgn(m_hWnd, ::CreateRectRgn(0, 0, rc.Width(), rc.Height()), FALSE);
        m_bRoundRegion = false;
    }
    return TRUE;
}

void CFindLMPanel::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    CMemDC dc(&paint, rc);
    m_snapshot.Paint(&dc, w, h, m_crBkgnd);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    CPen outer(PS_SOLID, 1, RGB(29, 159, 219)), inner(PS_SOLID, 1, RGB(120, 194, 228)), box(PS_SOLID, 1, m_crBoxFrame);
    CPen* oldPen = dc.SelectObject(&outer);
    dc.RoundRect(0, 0, w, h, 2, 2);
    dc.SelectObject(&inner);
    dc.RoundRect(1, 1, w - 1, h - 1, 2, 2);
    CBrush fill(m_crBkgnd);
    dc.SelectObject(&box);
    dc.SelectObject(&fill);
    dc.RoundRect(2, 2, w - 30, h - 2, 2, 2);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

std::wstring CFindLMPanel::EditText() const
{
    CString text;
    m_edit.GetWindowTextW(text);
    return std::wstring(text.GetString());
}

void CFindLMPanel::StartQueryTimer()
{
    KillTimer(kQueryTimer);
    SetTimer(kQueryTimer, kQueryDelay, nullptr);
    m_bQueryPending = true;
}

void CFindLMPanel::HideDropDown()
{
    if (m_dropDown.GetSafeHwnd())
        m_dropDown.ShowWindow(SW_HIDE);
}

void CFindLMPanel::OnEditChanged()
{
    if (IsWindowVisible() && m_dropDown.GetSafeHwnd()) {
        if (!SearchText(EditText()).empty()) {
            m_btnEnter.ShowWindow(SW_SHOW);
            m_btnSearch.SetToolTipText(L"删除");
            m_bHasText = true;
            PostMessage(WM_SIZE, 0, 0);
            StartQueryTimer();
            return;
        }
        m_bHasText = false;
        m_btnSearch.SetToolTipText(L"搜索");
        LayOut();
        m_btnEnter.ShowWindow(SW_HIDE);
        HideDropDown();
        m_btnSearch.SetMaunalMode(eManualMode0);
        return;
    }
    m_bHasText = false;
    LayOut();
    HideDropDown();
    m_btnSearch.SetMaunalMode(eManualMode0);
}

void CFindLMPanel::OnTimer(UINT_PTR id)
{
    if (id != kQueryTimer)
        return;
    KillTimer(kQueryTimer);
    m_bQueryPending = false;
    RunQuery();
}

void CFindLMPanel::RunQuery()
{
    const std::wstring text = SearchText(EditText());
    if (text.empty()) {
        HideDropDown();
        m_btnSearch.SetMaunalMode(eManualMode0);
        return;
    }
    m_btnSearch.SetMaunalMode(eManualMode1);
    CDisplyFindLMListBox& list = m_dropDown.List();
    list.ResetContentEx();
    LONG found = 0;
    try {
        found = QueryFunction()(text, &list);
    } catch (const _com_error&) {
        found = 0; // the address book could not answer: no results
    }
    if (found > 0) {
        CRect rc;
        GetWindowRect(&rc);
        m_dropDown.ShowDropDown(rc.left, rc.bottom, rc.Width() + 1);
        list.NextItem();
    } else {
        HideDropDown();
    }
}

void CFindLMPanel::ClearText()
{
    m_btnEnter.ShowWindow(SW_HIDE);
    m_btnSearch.SetToolTipText(L"搜索");
    m_bHasText = false;
    LayOut();
    HideDropDown();
    m_edit.Reset();
    m_btnSearch.SetMaunalMode(eManualMode0);
}

BOOL CFindLMPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kEditId && (code == EN_UPDATE || code == EN_CHANGE)) {
        if (code == EN_UPDATE)
            OnEditChanged();
        return TRUE;
    }
    switch (id) {
    case kSearchButtonId: {
        const std::wstring typed = EditText();
        if (typed.empty() || SearchText(typed).empty())
            HideDropDown();
        else
            ClearText();
        return TRUE;
    }
    case kEnterButtonId: m_dropDown.List().EnterKeySendMsg(); return TRUE;
    case kAddButtonId: ShowAddMenu(); return TRUE;
    default: break;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CFindLMPanel::ShowAddMenu()
{
    m_pAddMenu.reset();
    auto menu = std::make_unique<CMenuEx>();
    menu->AppendMenuItem(L"添加联系人", kAddContactCommand, eMenuItemType_Item, 0, 0, 0, L"", -1);
    menu->AppendMenuItem(L"添加分组", kAddGroupCommand, eMenuItemType_Item, 0, 0, 0, L"", -1);
    menu->SetMenuWidth(100);
    const HWND owner = m_hMenuOwner ? m_hMenuOwner : GetAppWindowHandle(eAppWnd_PersonalTree);
    if (!menu->CreateMeun(owner, owner))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, menu.get());
    CRect rc;
    m_btnAdd.GetWindowRect(&rc);
    menu->MoveToFitPosition(rc.left, rc.bottom);
    menu->SetFocus();
    m_pAddMenu = std::move(menu);
}

bool CFindLMPanel::CursorIn(HWND hwnd) const
{
    if (!hwnd || !::IsWindowVisible(hwnd))
        return false;
    POINT pt;
    if (!(CursorHook() ? CursorHook()(pt) : ::GetCursorPos(&pt)))
        return false;
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    return rc.PtInRect(pt);
}

void CFindLMPanel::HideDropDownIfMouseOutside()
{
    if (CursorIn(m_edit.GetSafeHwnd()) || CursorIn(m_dropDown.GetSafeHwnd()) || CursorIn(m_btnEnter.GetSafeHwnd()))
        return;
    HideDropDown();
}

LRESULT CFindLMPanel::OnPopupClose(WPARAM, LPARAM)
{
    if (!CursorIn(m_dropDown.GetSafeHwnd()) && !m_dropDown.List().IsMenuPopup())
        HideDropDown();
    return 0;
}

LRESULT CFindLMPanel::OnEditNotify(WPARAM wParam, LPARAM)
{
    if (wParam != WM_LBUTTONDOWN)
        return 0;
    const std::wstring text = SearchText(EditText());
    if (IsWindowVisible() && m_dropDown.GetSafeHwnd() && !m_dropDown.IsWindowVisible() && !text.empty() &&
        CursorIn(m_edit.GetSafeHwnd()))
        StartQueryTimer();
    return 0;
}

BOOL CFindLMPanel::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && m_dropDown.GetSafeHwnd() && m_dropDown.IsWindowVisible()) {
        if (msg->wParam == VK_DOWN)
            m_dropDown.List().NextItem();
        else if (msg->wParam == VK_UP)
            m_dropDown.List().PreItem();
        else if (msg->wParam == VK_RETURN)
            m_dropDown.List().EnterKeySendMsg();
    }
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFindLMPanel::OnFindListNotify(WPARAM wParam, LPARAM lParam)
{
    const WORD code = LOWORD(wParam), high = HIWORD(wParam);
    // Records posted to this window are freed here whatever happens to them.
    std::unique_ptr<tagCallRequest> call(code == eFindLM_Call ? reinterpret_cast<tagCallRequest*>(lParam) : nullptr);
    std::unique_ptr<tagLMSMessageRequest> sm(
        code == eFindLM_SendSM ? reinterpret_cast<tagLMSMessageRequest*>(lParam) : nullptr);
    std::unique_ptr<tagSelLMData> chosen(code == eFindLM_Select ? reinterpret_cast<tagSelLMData*>(lParam) : nullptr);
    std::unique_ptr<tagLMHoverData> hover(code == eFindLM_Hover ? reinterpret_cast<tagLMHoverData*>(lParam) : nullptr);
    std::unique_ptr<tagLMDelData> del(code == eFindLM_Delete ? reinterpret_cast<tagLMDelData*>(lParam) : nullptr);
    std::unique_ptr<tagLMRefData> ref(
        code == eFindLM_Details || code == eFindLM_Modify ? reinterpret_cast<tagLMRefData*>(lParam) : nullptr);
    if (!LinkManHost().MainWindow())
        return 0;
    CLMShortInfoPanel* card = GetHoverCard();
    if (card && card->IsWindowVisible() &&
        (code == eFindLM_Call || code == eFindLM_SendSM || code == eFindLM_Select || code == eFindLM_Details ||
            code == eFindLM_Modify))
        card->HandleHoverCode(2);
    switch (code) {
    case eFindLM_Call:
        if (!call)
            break;
        HideDropDown();
        LinkManHost().DialRequest(call.get());
        break;
    case eFindLM_SendSM:
        if (!sm)
            break;
        HideDropDown();
        LinkManHost().OpenSMessageConversation(sm->lOrgId, sm->nContactType, sm->Phone.strPhoneNumber, 1, -1,
            sm->lContactId);
        break;
    case eFindLM_Select:
        if (!chosen)
            break;
        m_edit.SetWindowTextW(chosen->strName);
        {
            const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
            // The record goes on to the tree's window, which reads it while this call lasts.
            LocateContactInTree(reinterpret_cast<LPARAM>(chosen.get()), chosen->lOrgId, LONG(identity));
        }
        break;
    case eFindLM_Hover:
        if (!card || !hover)
            break;
        if (high != kFindLMHoverOnRow)
            card->HandleHoverCode(high);
        else if (hover->lContactId > 0) {
            tagLMHoverInfo info;
            info.orgId = hover->lOrgId;
            info.groupId = hover->lDepartmentId;
            info.contactId = hover->lContactId;
            info.contactType = hover->nContactType;
            info.x = hover->x;
            info.y = hover->y;
            card->ShowContactCard(info);
        } else {
            card->HideCard();
        }
        break;
    case eFindLM_Delete:
        if (del && del->lContactId > 0 && del->pContact) {
            CComQIPtr<IContact> contact(del->pContact);
            if (contact)
                lmcall::Remove(contact);
        }
        break;
    case eFindLM_Details:
        if (!ref)
            break;
        HideDropDown();
        LinkManHost().OpenLMDetailWindow(ref->pContact);
        break;
    case eFindLM_Modify:
        if (!ref)
            break;
        HideDropDown();
        LinkManHost().OpenAMLinkManWindowForContact(ref->pContact, ref->lOrgId, ref->lDepartmentId,
            ref->lContactId);
        break;
    case eFindLM_PhoneList: {
        auto* request = reinterpret_cast<tagLMPhoneListRequest*>(lParam);
        if (!request)
            break;
        CPhoneInfoList phones;
        CComQIPtr<IContact> contact(request->pContact);
        if (contact) {
            _structVLLM_CONTACTINFO content {};
            lmcall::GetContactContent(contact, &content);
            vl::contacts::AppendPhoneRows(content.pPhoneArray, phones);
            FreeVLLMContactInfo(&content);
        }
        m_dropDown.List().SetItemPhoneList(high, phones);
        break;
    }
    default: break;
    }
    return 0;
}

} // namespace shell
