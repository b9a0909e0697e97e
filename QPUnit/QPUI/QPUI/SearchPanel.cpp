/*
 * Runs two contact search bars and the drop-down list they share. Ask sends the typed text to the
 * contact service's fuzzy query and puts the matches in the list; the list answers with
 * WM_FINDLMLIST_NOTIFY, which the base handles itself for phone requests and otherwise passes to
 * the bar's OnResult. From there results go on to the window in m_hNotify, and a call or message
 * record belongs to that window once its post succeeds. The chooser's bar also keeps the picked
 * contact in m_chosen and tells its owner by short notices when it may act. CreateParts has to run
 * before a search, because Ask uses m_pDrop unchecked.
 */
#include "SearchPanel.h"
#include "VLPhoneFormat_records.h"

#include "CallRequest.h"
#include "ContactTrees.h"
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

using plexon::CCallFindLMListBox;
using plexon::CSpDisplyFindLMListBox;
using plexon::WM_FINDLMLIST_NOTIFY;

namespace {

// The call windows' bars: their own look, the edit in the plain flavour.
CContactSearchBar::Options CallWindowBar(const CString& prompt)
{
    CContactSearchBar::Options options;
    options.prompt = prompt;
    options.plain = true;
    return options;
}

// Checks characters only, not whether the number can be dialled: "+86 755-12" passes and so does a
// lone "-", while an empty text fails.
bool OnlyNumberCharacters(const CString& text)
{
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!wcschr(L"0123456789+- ", text[i]))
            return false;
    return true;
}

// A null BSTR becomes an empty text, so callers can format and compare a getter's result without
// testing it first.
CString Text(BSTR s)
{
    return CString(s ? s : L"");
}

std::wstring Wide(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

// The bytes are read in the ANSI code page by ATL's conversion; null gives an empty string.
std::wstring FromAnsi(LPCSTR s)
{
    return s ? std::wstring(CString(CStringA(s)).GetString()) : std::wstring();
}

// The contact's phones from its content, in order.
plexon::CPhoneInfoList ContentPhones(IDispatch* object)
{
    plexon::CPhoneInfoList phones;
    CComQIPtr<IContact> contact(object);
    // The query gives null both for a null object and for one that is no contact, so either ends
    // in an empty list.
    if (!contact)
        return phones;
    vl::contacts::CContactInfo content;
    if (FAILED(contact->GetContactContent(content.get())) || !content->pPhoneArray)
        return phones;
    vl::contacts::AppendPhoneRows(content->pPhoneArray, phones);
    return phones;
}

// Asks a newly created account service for its second interface. Null comes back when either step
// fails, so callers have to test the result.
CComPtr<IVLAuthUtility> AuthUtility()
{
    CComPtr<IVLAccountService> account;
    CComPtr<IVLAuthUtility> auth;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account)
        account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&auth));
    return auth;
}

// Stays 0 when the account service can't be reached.
LONGLONG AccountIdentity()
{
    LONGLONG identity = 0;
    if (CComPtr<IVLAuthUtility> auth = AuthUtility())
        auth->GetIdentify(&identity);
    return identity;
}

// The preset code survives a missing service, a failed call and an empty answer, so callers get a
// usable area code in each case.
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

// Without a list the height is that of a single row and the row count is ignored.
int FindDropDownHeight(bool hasList, int rows)
{
    return hasList ? CContactSearchDropDown::Height(rows) : kSearchRowHeight;
}

// ---- the drop-down -------------------------------------------------------------------------------

CFindLMDropDownPanel::CFindLMDropDownPanel() : CContactSearchDropDown(IDC_FINDPANEL_LIST, true)
{
    // Called here, virtual calls made while the window is built reach this class's CreateRows;
    // from the base's constructor they would not.
    MakeWindow();
}

// The list's window is destroyed while the list object is still whole; the smart pointer frees the
// object only afterwards.
CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->DestroyWindow();
}

// Makes the standard list only if none is held, so a list that was set earlier is kept.
void CFindLMDropDownPanel::CreateRows()
{
    if (!m_pList)
        m_pList = std::make_unique<CCallFindLMListBox>();
    CContactSearchDropDown::CreateRows();
}

// Swaps the list. The old window has to go before the assignment, which frees the old object. A
// null argument leaves the panel without a list, and the forwarding methods below then do nothing.
void CFindLMDropDownPanel::SetListBox(std::unique_ptr<CCallFindLMListBox> list)
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->DestroyWindow();
    m_pList = std::move(list);
    if (m_pList)
        CContactSearchDropDown::CreateRows();
}

void CFindLMDropDownPanel::ResetContent()
{
    if (m_pList)
        m_pList->ResetContentEx();
}

void CFindLMDropDownPanel::NextRow()
{
    if (m_pList)
        m_pList->NextItem();
}

void CFindLMDropDownPanel::PreviousRow()
{
    if (m_pList)
        m_pList->PreItem();
}

// The window is handed to the current list and not remembered here, so a list swapped in later has
// to be told again.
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

// ---- what both bars share ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFindLMPanelBase, CContactSearchBar)
    ON_COMMAND(IDC_FINDPANEL_SEARCH, OnSearchButton)
    ON_COMMAND(IDC_FINDPANEL_DELETE, OnDeleteButton)
    ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CFindLMPanelBase::CFindLMPanelBase(const CString& prompt)
    : CContactSearchBar(CallWindowBar(prompt)), m_account{&AccountIdentity, &AccountAreaCode}
{
}

// Finds no window left when a derived destructor has already destroyed it, as those of both bars
// do.
CFindLMPanelBase::~CFindLMPanelBase()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// WS_CLIPCHILDREN is forced on so that painting the bar doesn't draw over its edit and buttons.
BOOL CFindLMPanelBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateBar(style | WS_CLIPCHILDREN, rect, parent, id);
}

// The order matters: SetButtonMode does nothing until the button has a window, and SetNotifyWnd
// reaches only the list held at that moment, so it must follow SetListBox. A null from MakeList
// keeps the drop-down's own list.
void CFindLMPanelBase::CreateParts()
{
    m_button.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 21, 19), this, IDC_FINDPANEL_SEARCH);
    SetButtonMode(FALSE);
    m_pDrop = std::make_unique<CFindLMDropDownPanel>();
    if (auto list = MakeList())
        m_pDrop->SetListBox(std::move(list));
    m_pDrop->SetNotifyWnd(GetSafeHwnd());
}

// One button plays both roles. Changing its control ID makes the next click arrive at
// OnDeleteButton or OnSearchButton through the message map, so picture, tooltip and ID have to
// change together.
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

void CFindLMPanelBase::TextMode(bool hasText)
{
    if (hasText) {
        m_button.SetTooltipText(L"删除");
        // Posted, not sent, so it is handled after the current message and sees the bar's state as
        // it is then. The lParam of 0 carries no real size.
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
    TextChanged(hasText);
}

void CFindLMPanelBase::OnSearchButton()
{
    if (!CurrentSearchText().empty())
        StartWait();
}

void CFindLMPanelBase::OnDeleteButton()
{
    // Read before OnDelete and ClearText, since the text is gone after them. An empty box has
    // nothing to clear and only closes the drop-down.
    const bool usable = !CurrentSearchText().empty();
    OnDelete(usable);
    if (usable) {
        ClearText();
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    } else {
        HideDropDown();
    }
}

bool CFindLMPanelBase::EnterKey()
{
    OnEnterKey();
    return true;
}

// Adds the matches to the list and returns the collection's count. That count includes contacts
// skipped in the loop, so it can exceed the rows added. With a null list it only counts. The
// service is created on first use and stays in the caller's pointer for later searches.
int CFindLMPanelBase::FuzzyQueryContactsToListBox(CComPtr<IVLContactService>& service, const CString& text,
                                                  CCallFindLMListBox* list, const AccountFacts& account)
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
    // The variant's type decides, not the call's result. VT_EMPTY counts as no match and passes
    // silently; another unexpected type is logged.
    if (answer.vt != VT_BYREF || !answer.byref) {
        if (answer.vt != VT_EMPTY)
            LogPrint(L"QPUI.dll 联系人搜索 结果类型错误 vt[0x%x]", unsigned(answer.vt));
        VariantClear(&answer);
        return 0;
    }
    CComPtr<IContactCollect> contacts;
    // Attach takes over the reference held by the answer without adding one, so the collection is
    // released once, when contacts goes out of scope.
    contacts.Attach(static_cast<IContactCollect*>(answer.byref));
    if (list) {
        const LONGLONG identity = account.identity ? account.identity() : 0;
        // Only the low 32 bits are kept, read as a signed number: 0x100000005 becomes 5 and
        // 0xFFFFFFFF becomes -1.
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
        // The row shows the name alone, or with the sub-phone in brackets: "Li" with 801 gives
        // "Li(801)".
        CString row = Text(name);
        if (!Text(sub).IsEmpty())
            row.Format(L"%s(%s)", Text(name).GetString(), Text(sub).GetString());
        list->AddItem(org, group, id, sex, row, row, contact, {}, 1);
    }
    return int(count);
}

// The low word of wParam is the code and the high word the row, so 0x00030002 means code 2 for row
// 3. Phone requests are answered before this returns; for the other codes OnResult decides what
// becomes of the record in lParam.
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

// Reads a contact's phones when the list asks for them, so filling the list needs no content call
// per match. The request stays the sender's and is not freed here.
void CFindLMPanelBase::LoadRowPhones(int row, const plexon::tagFindLMPhonesWanted* wanted)
{
    CCallFindLMListBox* list = m_pDrop ? m_pDrop->GetListBox() : nullptr;
    if (!list || !wanted)
        return;
    list->SetItemPhoneList(row, ContentPhones(wanted->pContact));
}

// Sends the typed text as a call request with one member, the text standing in the member's TName.
// The receiver must delete the request; if the post fails it is deleted here, and without a live
// window none is made.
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

BEGIN_MESSAGE_MAP(CFindLMPanel, CFindLMPanelBase)
    ON_COMMAND(IDC_FINDPANEL_ENTER, OnEnterCommand)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() : CFindLMPanelBase(L"搜索联系人") {}
// Destroys the window while the object is still a CFindLMPanel, so messages sent during
// destruction still find its handlers and m_enter.
CFindLMPanel::~CFindLMPanel()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::unique_ptr<CCallFindLMListBox> CFindLMPanel::MakeList()
{
    return nullptr; // the drop-down's own list
}

// Text in the box makes room for a second button. In a bar 200 wide the edit then ends at 139, the
// delete button takes 142 to 166 and Enter 167 to 196; without text the edit ends at 175 and the
// search button takes 177 to 198.
void CFindLMPanel::Layout(const CRect& c)
{
    if (!m_edit.GetSafeHwnd())
        return;
    m_edit.MoveWindow(c.left + 4, c.top + 4, (m_bHasText ? c.right - 61 : c.right - 25) - (c.left + 4),
                      c.bottom - 4 - (c.top + 4));
    const int y = c.top + (c.Height() - 21) / 2;
    // The Enter button is made at the first layout, not in CreateParts, which is why the other
    // methods test its handle.
    if (!m_enter.GetSafeHwnd()) {
        m_enter.Create(L"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 29, 20), this, IDC_FINDPANEL_ENTER);
        m_enter.SetBMPImages(277, 3, 4, RGB(255, 0, 255));
        m_enter.SetTooltipText(L"回车");
    }
    m_enter.MoveWindow(c.right - 33, y, 29, 20);
    m_enter.ShowWindow(m_bHasText ? SW_SHOW : SW_HIDE);
    if (m_bHasText)
        m_button.MoveWindow(c.right - 58, y, 24, 20);
    else
        m_button.MoveWindow(c.right - 23, y, 21, 19);
}

// Goes with the widths in Layout, where the edit ends 61 or 25 from the right; change both
// together.
int CFindLMPanel::BoxRight(const CRect& c) const
{
    return m_bHasText ? c.right - 60 : c.right - 21;
}

// The rectangle must be in screen coordinates, as the button's rectangle and the cursor position
// are. The Enter button is added only while the cursor is on it.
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

// A hidden bar is left alone here; Layout sets the button from m_bHasText when it next runs.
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

void CFindLMPanel::Ask(const CString& text)
{
    SetButtonMode(TRUE);
    // The old rows have to go first, because the query method adds rows and never empties the
    // list.
    m_pDrop->ResetContent();
    ShowFound(FuzzyQueryContactsToListBox(m_service, text, m_pDrop->GetListBox(), m_account));
}

// Lets the server split the typed number into its parts. The phone stays untouched when there is
// no server or no number comes back, so the caller may pass on an empty one.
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
    // Both variants only point at locals, so they need no clearing, and narrow has to live until
    // the call returns.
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

// OnEnterKey and OnEnterCommand call each other but can't loop: this one hands over only when the
// drop-down is closed, the other only when it is open.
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
    // A name without an open drop-down does nothing; only a number-like text is posted as a call.
    if (OnlyNumberCharacters(text))
        PostTypedCall(text);
}

// Call and message records pass to the notify window if the post succeeds and are otherwise
// deleted here. They travel as a bare LPARAM, so each case must cast to the type that belongs to
// its code. A chosen record ends here once its text is in the edit.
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

// Gives a tree member its phones: all of them for a known contact, only the first for a stranger,
// so three phones become one. Without phones the record stays as it is. The array comes from new[]
// and must be freed with delete[].
void CFindLMPanel::LoadMemberPhones(tagTreeItemPMData* record)
{
    if (!record || !record->pMember || !record->pMember->pContact)
        return;
    tagTreeItemMemberPart& member = *record->pMember;
    plexon::CPhoneInfoList phones = ContentPhones(member.pContact);
    if (phones.empty())
        return;
    const size_t keep = member.nContactType != eContactType_Stranger ? phones.size() : 1;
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
    // Sent, not posted, so the receiver reads the phone before this returns. The pointer leads
    // into the member's own array and must not be freed by the receiver.
    if (member.nContactType == eContactType_Stranger && m_hNotify && ::IsWindow(m_hNotify))
        ::SendMessageW(m_hNotify, WM_FINDLMLIST_NOTIFY, 9, reinterpret_cast<LPARAM>(&array[0]));
}

// ---- the chooser's bar -----------------------------------------------------------------------------------

CSpFindLMPanel::CSpFindLMPanel() : CFindLMPanelBase(L"输入分机号或姓名") {}
CSpFindLMPanel::~CSpFindLMPanel()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::unique_ptr<CCallFindLMListBox> CSpFindLMPanel::MakeList()
{
    return std::make_unique<CSpDisplyFindLMListBox>();
}

// Carries only a code and no record, so nothing has to be freed when the window is missing or the
// post fails.
void CSpFindLMPanel::PostNotice(WPARAM code)
{
    if (m_hNotify && ::IsWindow(m_hNotify))
        ::PostMessageW(m_hNotify, WM_FINDPANEL_NOTIFY, code, 0);
}

// Here one button serves both states. In a bar 200 wide the edit ends at 168 and the button takes
// 172 to 196 with text; without text they are 175 and 176 to 200.
void CSpFindLMPanel::Layout(const CRect& c)
{
    if (!m_edit.GetSafeHwnd())
        return;
    m_edit.MoveWindow(c.left + 4, c.top + 4, (m_bHasText ? c.right - 32 : c.right - 25) - (c.left + 4),
                      c.bottom - 4 - (c.top + 4));
    m_button.MoveWindow(m_bHasText ? c.right - 28 : c.right - 24, c.top + (c.Height() - 21) / 2, 24, 21);
}

int CSpFindLMPanel::BoxRight(const CRect& c) const
{
    return m_bHasText ? c.right - 31 : c.right - 22;
}

void CSpFindLMPanel::KeepRect(CRect& r) const
{
    r.bottom += 10;
}

// Two separate tests: the caller's flag decides whether the choice is dropped, the edit's raw text
// decides the notice. A text that is not usable but not empty drops the choice and still posts the
// enable notice.
void CSpFindLMPanel::TextChanged(bool usable)
{
    if (!usable)
        ResetChosenContact();
    CString text;
    m_edit.GetWindowText(text);
    PostNotice(text.IsEmpty() ? kFindPanelDisable : kFindPanelEnable);
}

// Runs before OnDeleteButton clears the edit, so it posts the disable notice outright; testing the
// text here would still find the old one.
void CSpFindLMPanel::OnDelete(bool)
{
    ResetChosenContact();
    PostNotice(kFindPanelDisable);
}

// The other methods test nKind to see whether a contact is chosen. Releasing the pointer keeps the
// old contact from being held on.
void CSpFindLMPanel::ResetChosenContact()
{
    m_chosen.nKind = kSpChosenNone;
    m_chosen.lOrgId = -1;
    m_chosen.lContactId = 0;
    m_chosen.strText.Empty();
    m_chosen.strSecondText.Empty();
    m_chosen.contact.Release();
}

// Copies the fields and holds the contact by its own reference, so the caller may delete the
// record afterwards. m_bHasText is set before the WM_SIZE is posted because Layout places the
// parts by it.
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
    m_bHasText = true;
    if (GetSafeHwnd())
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

// Tries the sub-phone first, which must equal the typed number exactly, and then marks the phone
// as a sub-phone. Otherwise one of the contact's exclusive phones has to match, and the type stays
// as analysed. An empty number never matches.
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

// Searches and, if a typed number leads to exactly one contact, picks that contact without a
// further key. The number needs at least three characters, so "80" only lists its match while
// "801" may pick it.
void CSpFindLMPanel::Ask(const CString& text)
{
    ResetChosenPhone();
    SetButtonMode(TRUE);
    m_bHasText = true;
    m_pDrop->ResetContent();
    CCallFindLMListBox* list = m_pDrop->GetListBox();
    FuzzyQueryContactsToListBox(m_service, text, list, m_account);
    // Taken from the list and not from the query's return value, which also counts contacts that
    // never became rows.
    const int rows = list && list->GetSafeHwnd() ? list->GetCount() : 0;
    if (rows == 1 && text.GetLength() > 2 && OnlyNumberCharacters(text)) {
        const CString area = m_account.areaCode ? m_account.areaCode() : CString(L"0755");
        vlpf::CPhoneInfo info;
        tagPhoneInfoNode typed;
        // If the analysis fails, typed keeps an empty number, MatchTypedPhone refuses it and the
        // choice is reset below.
        if (CPhoneHelper::AnalyzePhone(text.GetString(), area.GetString(), emPHONE_NUMBER_SOURCE_TYPE(0), info.get())) {
            typed.nPhoneType = info->nPhoneType;
            typed.strCountryCode = Wide(info->pCountryCode);
            typed.strAreaCode = Wide(info->pAreacode);
            typed.strPhoneNumber = Wide(info->pPhoneNumber);
            typed.strExtention = Wide(info->pExtention);
        }
        // The row is selected before EnterKeySendMsg, which gets only a null phone and no row to
        // work on.
        list->SetCurSel(0);
        if (MatchTypedPhone(list->GetRow(0), typed)) {
            m_phone = typed;
            list->EnterKeySendMsg(nullptr);
        } else {
            ResetChosenContact();
        }
    }
    ShowFound(rows);
}

// A hidden bar or an open drop-down leaves the key to the list; only a visible bar with the
// drop-down closed treats the text as a number to call.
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

// With the drop-down open or the bar hidden, Enter acts only on a contact already chosen.
// Otherwise it falls through to OnEnterKey, which in that state can only post the typed number.
void CSpFindLMPanel::OnEditEnter()
{
    if (!IsWindowVisible() || DropDownVisible()) {
        if (m_chosen.nKind != kSpChosenNone)
            PostNotice(kFindPanelAct);
        return;
    }
    OnEnterKey();
}

LRESULT CSpFindLMPanel::OnResult(WORD code, int, LPARAM record)
{
    const bool notify = m_hNotify && ::IsWindow(m_hNotify);
    switch (code) {
    // The chooser doesn't forward the list's call request: it tells the owner to act on the chosen
    // contact, if there is one, and always deletes the record.
    case plexon::eFindLMCall:
        if (m_chosen.nKind != kSpChosenNone)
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
            // The text goes in before the choice is stored, because a change notice from the edit
            // could lead to TextChanged, which can reset the choice. SetChosenContact copies what
            // it needs, so the record can be deleted right after.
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
