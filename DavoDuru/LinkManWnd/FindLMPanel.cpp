/*
 * Runs the contact search bar and carries out what its result list asks for. Text from the edit
 * reaches Ask, which empties the drop-down's list, runs the query held by QueryFunction and passes
 * the number found to ShowFound. The list's notices return to the bar in OnFindListNotify, which
 * takes ownership of most records before acting on them through the host, the hover card or the
 * contact calls. CreateParts ties the two together: it makes the bar the list's notify window and
 * registers the drop-down for router messages, through which deleted contacts lose their rows.
 */
#include "FindLMPanel.h"

#include "ContactAccess.h"
#include "LMShortInfoPanel.h"
#include "LinkManHost.h"

#include "CallRequest.h"
#include "ServiceMAgent.h"
#include "SkinResourceManager.h"
#include "WindowRegistries.h"
#include "VLContactApp_records.h"

namespace shell {

namespace {

constexpr UINT kAddContactCommand = 32793, kAddGroupCommand = 32794;

CContactSearchBar::Options ContactsBar()
{
    CContactSearchBar::Options options;
    options.innerFrame = RGB(120, 194, 228);
    options.snapshot = true;
    return options;
}

} // namespace

// ---- drop-down ----

CFindLMDropDownPanel::CFindLMDropDownPanel() : CContactSearchDropDownOf(kListId)
{
    m_nObserverKind = eObserver_FindDropDown;
}

CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    // The bar registers this object in CreateParts; leaving the subject here keeps it from holding
    // a pointer to a destroyed drop-down.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

void CFindLMDropDownPanel::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg || msg->nType != eRouterMsg_ContactDeleted || msg->nParam != eVLCONTACT_Event_Result_DeleteContact_Succeeded || !msg->pPayload)
        return;
    // The payload is read as an array of LONGs and must hold at least four: items 0, 1 and 3 pick
    // out the row, and item 2 is not used.
    const auto* words = static_cast<const LONG*>(msg->pPayload);
    List().DelItem(words[0], words[1], words[3]);
}

void CFindLMDropDownPanel::FreeSelLMNotifyData(tagSelLMData* record)
{
    delete record;
}

// ---- bar ----

BEGIN_MESSAGE_MAP(CFindLMPanel, CContactSearchBar)
    ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnFindListNotify)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() : CContactSearchBar(ContactsBar()) {}

// The menu goes first, then the window, while the buttons and the drop-down are still alive as
// members, so messages sent during destruction still find them.
CFindLMPanel::~CFindLMPanel()
{
    m_pAddMenu.reset();
    if (m_hWnd)
        DestroyWindow();
}

CFindLMPanel::Query& CFindLMPanel::QueryFunction()
{
    // One query serves every bar: the static is set on the first call, and assigning through the
    // returned reference replaces it for all of them.
    static Query query = [](const std::wstring& text, CDisplyFindLMListBox* list) {
        return FuzzyQueryContactsToListBox(text, list);
    };
    return query;
}

BOOL CFindLMPanel::Create(CWnd* parent, UINT id)
{
    return CreateBar(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), parent, id);
}

void CFindLMPanel::CreateParts()
{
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

    // Without a drop-down window neither link is made. With one, its list reports to this bar,
    // which is how OnFindListNotify gets called.
    if (m_dropDown.GetSafeHwnd()) {
        m_dropDown.List().SetNotifyWnd(m_hWnd);
        CMessageRouter::GetInstance()->Subject().RegisterObserver(&m_dropDown);
    }
    AddPopupWindow(m_hWnd);
}

// Does nothing until the edit exists. For a 300 by 29 bar with text, a is 213: the edit spans 4 to
// 213, the search button 213 to 237, Enter 238 to 268 and Add 270 to 296. Without text a is 247,
// the edit grows to there, the search button spans 247 to 268 and Enter is hidden.
void CFindLMPanel::Layout(const CRect& rc)
{
    if (!m_edit.GetSafeHwnd())
        return;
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

// With text the new arrangement is left to a posted WM_SIZE, handled after the current message;
// without text the bar is laid out at once. Layout reads m_bHasText and not this argument, so the
// member must be up to date before the call.
void CFindLMPanel::TextMode(bool hasText)
{
    m_btnSearch.SetToolTipText(hasText ? L"删除" : L"搜索");
    if (hasText) {
        m_btnEnter.ShowWindow(SW_SHOW);
        PostMessage(WM_SIZE, 0, 0);
        return;
    }
    CRect client;
    GetClientRect(&client);
    Layout(client);
}

void CFindLMPanel::SearchActive(bool active)
{
    m_btnSearch.SetMaunalMode(active ? eManualMode1 : eManualMode0);
}

void CFindLMPanel::Ask(const CString& text)
{
    CDisplyFindLMListBox& list = m_dropDown.List();
    // Old rows go before the query, so results of two searches never mix. A COM error counts as 0
    // found; other exceptions pass through to the caller.
    list.ResetContentEx();
    LONG found = 0;
    try {
        found = QueryFunction()(std::wstring(text.GetString()), &list);
    } catch (const _com_error&) {
        found = 0; // the address book could not answer: no results
    }
    ShowFound(found);
}

// The Enter button keeps the drop-down open while the pointer is on it.
void CFindLMPanel::KeepRect(CRect& rect) const
{
    rect.SetRectEmpty();
    if (m_btnEnter.GetSafeHwnd() && m_btnEnter.IsWindowVisible())
        m_btnEnter.GetWindowRect(&rect);
}

BOOL CFindLMPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    // One button has two roles, matching its tooltip: with text in the edit it clears the text,
    // with none it just closes the drop-down.
    case kSearchButtonId:
        if (CurrentSearchText().empty())
            HideDropDown();
        else
            ClearText();
        return TRUE;
    case kEnterButtonId: m_dropDown.EnterRow(); return TRUE;
    case kAddButtonId: ShowAddMenu(); return TRUE;
    default: break;
    }
    return CContactSearchBar::OnCommand(wParam, lParam);
}

void CFindLMPanel::ShowAddMenu()
{
    // Any earlier menu is destroyed first. The new one stays in a local pointer until it is
    // created, so a failure frees it and leaves m_pAddMenu empty; the member then keeps the menu
    // alive after this method returns.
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

LRESULT CFindLMPanel::OnFindListNotify(WPARAM wParam, LPARAM lParam)
{
    const WORD code = LOWORD(wParam), high = HIWORD(wParam);
    // Records posted to this window are freed here whatever happens to them.
    std::unique_ptr<tagCallRequest> call(code == eFindLM_Call ? reinterpret_cast<tagCallRequest*>(lParam) : nullptr);
    // Each pointer takes lParam only under its own codes, so at most one owns it. Taking it before
    // the main-window test means that early return frees the record too. The eFindLM_PhoneList
    // request is not taken here and stays the sender's.
    std::unique_ptr<tagLMSMessageRequest> sm(
        code == eFindLM_SendSM ? reinterpret_cast<tagLMSMessageRequest*>(lParam) : nullptr);
    std::unique_ptr<tagSelLMData> chosen(code == eFindLM_Select ? reinterpret_cast<tagSelLMData*>(lParam) : nullptr);
    std::unique_ptr<tagLMHoverData> hover(code == eFindLM_Hover ? reinterpret_cast<tagLMHoverData*>(lParam) : nullptr);
    std::unique_ptr<tagLMDelData> del(code == eFindLM_Delete ? reinterpret_cast<tagLMDelData*>(lParam) : nullptr);
    std::unique_ptr<tagLMRefData> ref(
        code == eFindLM_Details || code == eFindLM_Modify ? reinterpret_cast<tagLMRefData*>(lParam) : nullptr);
    if (!LinkManHost().MainWindow())
        return 0;
    // Codes that lead the user away from the row first tell a visible card that the hover is over;
    // hover, delete and phone-list notices leave it alone.
    CLMShortInfoPanel* card = GetHoverCard();
    if (card && card->IsWindowVisible() &&
        (code == eFindLM_Call || code == eFindLM_SendSM || code == eFindLM_Select || code == eFindLM_Details ||
            code == eFindLM_Modify))
        card->HandleHoverCode(kLMHoverOff);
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
        // The high word either marks a row or is a code for the card, passed on unchanged. A row
        // with a contact id of 0 or less has no card to show, so the card is hidden.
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
        // An object that does not offer IContact gives a null pointer here and nothing is removed.
        // The row is not touched; the drop-down's OnRouterMsg removes it once the deletion is
        // reported as succeeded.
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
    // Here the high word is the row that asked. If the object offers no IContact the row still
    // gets its answer, an empty phone list.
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
