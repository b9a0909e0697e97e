/*
 * Runs the window that adds a contact or edits an existing one. OnInitDialog fills the list and
 * the second page from the target; Save reads them back, validates them, builds one record in
 * m_content, checks it for conflicts and sends it. Sending only starts the request: the result
 * comes back later as a router event, which OnRouterMsg matches against the waiting save before it
 * calls FinishSave. m_bSaving covers the work up to the send and m_bPending the wait for the
 * answer, while m_nConflict tells Send and OnRouterMsg whether the save became a merge.
 */
#include "LMEditDlg.h"

#include "ContactAccess.h"
#include "LMGroupDlg.h"
#include "LinkManInfo.h"

#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "VLContactApp_records.h"

#include "SkinResourceManager.h"
#include "com/variant.h"
#include "win/debug.h"

#include <algorithm>
#include <cstring>

namespace shell {

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so this is RGB(8, 132, 194), a blue.
constexpr COLORREF kButtonColour = 0xC28408;
constexpr UINT kInfoIcon = 0x40;
constexpr UINT kTabId = 10000;
const wchar_t kAddCaption[] = L"添加联系人";
const wchar_t kModifyCaption[] = L"修改联系人";

// Returns a zeroed task-memory copy of the text, cut to capacity - 1 characters so that it is
// always terminated; a capacity of 500 keeps at most 499. The capacity must be at least 1, because
// the subtraction is unsigned. The caller owns the buffer and must release it with CoTaskMemFree.
LPWSTR TaskBuffer(const std::wstring& text, size_t capacity)
{
    auto* buffer = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(wchar_t) * capacity));
    if (!buffer)
        return nullptr;
    std::memset(buffer, 0, sizeof(wchar_t) * capacity);
    std::wmemcpy(buffer, text.c_str(), std::min(text.size(), capacity - 1));
    return buffer;
}

// Allocates an array header and a separate zeroed block of items, and stores both through the
// member pointers, so one body serves phones, e-mails and messenger accounts. The count is written
// only once the block exists: if that allocation fails, the header reads as an empty array rather
// than as a count without items.
template <class Array, class Item>
Array* NewArray(size_t count, INT Array::*size, Item* Array::*items)
{
    auto* array = static_cast<Array*>(CoTaskMemAlloc(sizeof(Array)));
    if (!array)
        return nullptr;
    std::memset(array, 0, sizeof(Array));
    if (count > 0) {
        auto* block = static_cast<Item*>(CoTaskMemAlloc(sizeof(Item) * count));
        if (block) {
            std::memset(block, 0, sizeof(Item) * count);
            array->*items = block;
            array->*size = INT(count);
        }
    }
    return array;
}

// Every format takes two strings in the same order, the number and then the owner's name, because
// CheckConflicts passes them that way for each kind.
const wchar_t* ConflictFormat(LONG kind)
{
    switch (kind) {
    case eSYSTEM_PType_MobilePhone: return L"手机号码（%s）\r\n已经被联系人 %s 占用，请确认！";
    case eSYSTEM_PType_WorkPhone: return L"办公电话（%s）\r\n已经被联系人 %s 占用，请确认！";
    case eSYSTEM_PType_FamilyPhone: return L"家庭电话（%s）\r\n已经被联系人 %s 占用，请确认！";
    case eSYSTEM_PType_OtherPhone: return L"其它电话（%s）\r\n已经被联系人 %s 占用，请确认！";
    default: return L"号码（%s）\r\n已经被联系人 %s 占用，请确认！";
    }
}

// A save whose request could not go to the contacts application.
const wchar_t kNotSentTip[] = L"联系人保存失败，请稍后重试！";

// The tip for the first number the analyser could not read; empty when it read them all.
std::wstring InvalidPhoneTip(const std::vector<tagPhoneInfoNode>& rows)
{
    // The flag is set by AnalysePhones, so the rows must have gone through it first.
    for (const tagPhoneInfoNode& phone : rows)
        if (!phone.bValidationPhone)
            return L"您输入的电话号码 " + phone.strOldPhone + L" 无效，请重新输入！";
    return {};
}

} // namespace

BEGIN_MESSAGE_MAP(CAMLinkManDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_AMLINKMAN_APPLY, OnApply)
    ON_MESSAGE(WM_CLOSE_AMLINKMAN, OnCloseRequest)
    ON_MESSAGE(WM_AMTAB_SELCHANGE, OnTabChanged)
    ON_MESSAGE(WM_AMLINKMANLIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CAMLinkManDlg::CAMLinkManDlg(tagAMLinkManTarget& target, CWnd* parent)
    : CDialog(IDD_AMLINKMAN, parent), m_target(target)
{
    m_nObserverKind = eObserver_MidPanel;
}

CAMLinkManDlg::~CAMLinkManDlg()
{
    // The record outlives each single save; it is released here or by the next BuildContent.
    FreeVLLMContactInfo(&m_content);
}

BOOL CAMLinkManDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CreateNotifyWindow();
    // Paired with the UnregisterObserver call in OnDestroy.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    CreateContactService(m_pService);
    m_pDataBase = CVLServiceLayer::GetInstance()->GetDataBase();

    if (m_tab.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kTabId)) {
        m_tab.SetTabType(0);
        m_tab.SetNotifyWnd(m_hWnd);
        m_tab.AddPage(L"常规", 2);
        m_tab.AddPage(L"其它", 1);
    }
    m_list.SubclassDlgItem(IDC_AMLINKMAN_LIST, this);
    m_list.InitListBox(this);
    m_list.SetLinkManNameEditLimitText(30);
    m_list.SetLinkManLinkPhoneEditLimitText(20);
    m_list.SetLinkManLinkIMEditLimitText(30);
    m_list.SetLinkManLinkEmailEditLimitText(30);
    m_list.SetLinkManReMarkEditLimitText(100);
    CSkinResourceManager::SkinControl(eSRT_AMLinkManListBox, &m_list);
    m_panel.Create(this, m_hWnd);
    m_panel.SetDlgCtrlID(IDD_AMLINKMAN_OTHER);
    for (auto [button, id] : {std::pair{&m_btnOK, UINT(IDOK)}, std::pair{&m_btnCancel, UINT(IDCANCEL)},
             std::pair{&m_btnApply, UINT(IDC_AMLINKMAN_APPLY)}}) {
        button->SubclassDlgItem(id, this);
        button->SetBkgndColor(kButtonColour);
        CSkinResourceManager::SkinControl(eSRT_Button, button);
    }
    // Nothing has been edited yet; OnListNotify enables both buttons at the first change notice.
    m_btnOK.EnableWindow(FALSE);
    m_btnApply.EnableWindow(FALSE);
    // Posted, so the layout runs after this method has finished. The zero size does no harm
    // because OnSize measures the client area itself.
    PostMessage(WM_SIZE, 0, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);

    if (m_target.nMode == eAMMode_Modify) {
        SetWindowText(kModifyCaption);
        FillFromContact();
    } else {
        SetWindowText(kAddCaption);
        PostMessage(WM_NCPAINT, 0, 0);
        if (!m_target.phones.empty())
            m_list.SetLinkManLinkPhone(m_target.phones);
        // When adding, the target object is the group to preselect. If it is null or no
        // department, the list is filled without a selection.
        CComQIPtr<IDepartment> group(m_target.object.p);
        FillGroups(group);
    }
    CenterWindow();
    return TRUE;
}

// Loads the edited contact into both pages. The content record belongs to this method, which frees
// it on the error path as well as after use.
void CAMLinkManDlg::FillFromContact()
{
    CComQIPtr<IContact> contact(m_target.object.p);
    if (!contact)
        return;
    _structVLLM_CONTACTINFO content {};
    try {
        lmcall::GetContactContent(contact, &content);
    } catch (const _com_error&) {
        FreeVLLMContactInfo(&content);
        return;
    }
    m_list.SetLinkManName(content.pName ? content.pName : L"", content.bSex);
    m_list.SetLinkManReMark(content.pRemark ? content.pRemark : L"");
    std::list<tagPhoneInfoNode> phones;
    vl::contacts::AppendPhoneRows(content.pPhoneArray, phones);
    m_list.SetLinkManLinkPhone(phones);
    std::list<tagIMInfoNode> ims;
    vl::contacts::AppendImRows(content.pImArray, ims);
    m_list.SetLinkManLinkIM(ims);
    std::list<tagEmailInfoNode> emails;
    vl::contacts::AppendEmailRows(content.pEmailArray, emails);
    m_list.SetLinkManLinkEmail(emails);
    // The names are looked up apart from the rest, so a failing lookup costs only these texts and
    // the other fields are still shown.
    CString category, trade;
    try {
        category = ContactService_TradeCodeToName(ContactService_GetTradePCodeBySubCode(content.nTradeCode)).c_str();
        trade = ContactService_TradeCodeToName(content.nTradeCode).c_str();
    } catch (const _com_error&) {
    }
    // A trade code of 0 or less counts as none set, and both names are passed empty.
    m_panel.SetContent(content.nTradeCode > 0 ? category : CString(), content.nTradeCode > 0 ? trade : CString(),
        content);
    FreeVLLMContactInfo(&content);
    CComPtr<IDepartment> department;
    contact->get_Department(&department);
    if (department)
        FillGroups(department);
    // Must come after all the filling: Save asks both pages whether they changed, and only edits
    // made from here on should count.
    m_list.CancelChanged();
    m_panel.CancelChanged();
}

// Offers the groups of the first organisation in the service's list and selects the one given. If
// a call throws halfway, the groups collected so far are still shown.
void CAMLinkManDlg::FillGroups(IDispatch* selected)
{
    if (!m_pService)
        return;
    CKeyValueList groups;
    try {
        CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(m_pService);
        CComPtr<IOrg> personal = orgs && lmcall::Count(orgs) > 0 ? lmcall::Item(orgs, 0) : nullptr;
        CComPtr<IDepartmentCollect> departments = personal ? lmcall::GetDepCollect(personal) : nullptr;
        const LONG count = departments ? lmcall::Count(departments) : 0;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IDepartment> d = lmcall::Item(departments, i);
            if (!d)
                continue;
            const CString name = lmcall::DepartmentName(d).c_str();
            // The groups for strangers and for blocked contacts cannot be chosen for a contact
            // here.
            if (name.CompareNoCase(L"陌生人") == 0 || name.CompareNoCase(L"黑名单") == 0)
                continue;
            tagKeyValue kv;
            kv.lKey = lmcall::GroupServerID(d);
            kv.strDescription = name;
            kv.pObject = d.Detach(); // the list keeps the reference
            groups.push_back(kv);
        }
    } catch (const _com_error&) {
    }
    // Compare the objects as the list does: the same department object.
    IDispatch* current = nullptr;
    if (selected)
        for (const tagKeyValue& kv : groups) {
            // COM guarantees a stable pointer per object only for IUnknown, so two dispatch
            // pointers to one department may differ while these are equal. Both references are
            // released at the end of each round.
            CComPtr<IUnknown> a, b;
            kv.pObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a.p));
            selected->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p));
            if (a == b)
                current = kv.pObject;
        }
    m_list.SetLinkManGroup(groups, current);
}

void CAMLinkManDlg::Tip(const wchar_t* text)
{
    ShowSystemTip(text, kInfoIcon, 340, 151, this);
}

void CAMLinkManDlg::ShowPage(int page)
{
    if (page == m_nPage)
        return;
    // Set before the tab is switched, so that a selection message from the tab finds the page
    // already current and OnTabChanged does nothing.
    m_nPage = page;
    m_tab.SetCurrentSelPage(page);
    PostMessage(WM_SIZE, 0, 0);
}

void CAMLinkManDlg::EnableSaving(bool on)
{
    m_btnOK.EnableWindow(on);
    m_btnApply.EnableWindow(on);
}

// Splits the list's numbers into those in editable rows and those the list merely keeps, which
// stand at the end. With five numbers of which two are kept, the first three go to rows and the
// last two to kept.
void CAMLinkManDlg::ReadPhones(std::vector<tagPhoneInfoNode>& rows, std::vector<tagPhoneInfoNode>& kept)
{
    std::list<tagPhoneInfoNode> all;
    m_list.GetLinkManLinkPhone(all);
    // The limit keeps the unsigned subtraction below from wrapping if the list returns fewer
    // numbers than it keeps.
    const size_t keptCount = std::min(m_list.KeptPhones().size(), all.size());
    const size_t rowCount = all.size() - keptCount;
    size_t i = 0;
    for (const tagPhoneInfoNode& p : all)
        (i++ < rowCount ? rows : kept).push_back(p);
}

// Turns the typed text of each row into its parts, in place. Rows already marked as validated are
// left alone, and a row that cannot be read keeps its flags, by which InvalidPhoneTip finds it.
void CAMLinkManDlg::AnalysePhones(std::vector<tagPhoneInfoNode>& rows)
{
    for (tagPhoneInfoNode& phone : rows) {
        if (phone.bValidation)
            continue;
        // The kind and the typed text are set aside because the analyser writes into the same
        // node; both are put back after it succeeds.
        const LONG kind = phone.nPhoneType;
        const std::wstring typed = phone.strOldPhone;
        if (!AnalyzePhoneToNode(typed, &phone))
            continue;
        phone.strOldPhone = typed;
        phone.bValidation = 1;
        phone.bValidationPhone = 1;
        phone.strShowNumber =
            FormatPhoneNumberText(phone.strCountryCode, phone.strAreaCode, phone.strPhoneNumber, phone.strExtention);
        CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescription, eToPhoneStringResult);
        CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescriptionWithoutFlag, eToPurePhoneStringResult);
        phone.nPhoneType = kind;
    }
}

// Tells whether a number fits the kind chosen for it. The mobile kind needs a Chinese number that
// is not a fixed line; every other kind refuses only a Chinese mobile. A foreign number is
// therefore refused as mobile but accepted as a work phone.
bool CAMLinkManDlg::KindMatches(const tagPhoneInfoNode& phone)
{
    int mobile = 0, fixed = 0;
    CPhoneHelper::IsMobilePhone(phone, mobile);
    const bool china = CPhoneHelper::JudgeCountryNuberIsChina(phone.strCountryCode, 1) != FALSE;
    if (phone.nPhoneType != eSYSTEM_PType_MobilePhone)
        return !(mobile && china);
    CPhoneHelper::IsFixPhone(&phone, fixed);
    return !fixed && china;
}

// Checks name, group, phones and e-mails in that order and stops at the first failure with a
// single tip. The rows are analysed in place, so after success the caller holds the parsed numbers
// that it goes on to send.
bool CAMLinkManDlg::Validate(std::vector<tagPhoneInfoNode>& rows)
{
    CString name;
    int sex = 0;
    IDispatch* group = nullptr;
    m_list.GetLinkManName(name, sex, group);
    // The list hands out a reference with the group, which is given back at once. From here on the
    // pointer serves only as a null test and must not be called through.
    if (group)
        group->Release();
    if (lmedit::Trim(name.GetString()).empty()) {
        Tip(L"姓名不能为空！");
        ShowPage(0);
        return false;
    }
    if (!group) {
        Tip(L"请选择一个联系人分组！");
        ShowPage(0);
        return false;
    }
    if (!rows.empty()) {
        // Has to run before the checks below, since KindMatches judges a number by its parsed
        // country code.
        AnalysePhones(rows);
        if (const std::wstring tip = InvalidPhoneTip(rows); !tip.empty()) {
            Tip(tip.c_str());
            return false;
        }
        if (HasDuplicatePhoneNode(rows)) {
            Tip(L"联系电话不能相同！");
            return false;
        }
        for (const tagPhoneInfoNode& phone : rows)
            if (!KindMatches(phone)) {
                Tip((L"您输入的电话号码 " + phone.strOldPhone + L" 与电话号码类型不符合，请重新输入！").c_str());
                return false;
            }
    }
    std::list<tagEmailInfoNode*> emails;
    m_list.GetEmail(emails);
    int check = 0;
    if (!emails.empty()) {
        std::vector<tagEmailInfoNode*> list(emails.begin(), emails.end());
        check = CVLServiceMAgent::GetInstance()->CheckEmailList(list);
    }
    // The list hands over heap nodes, so they are deleted here, ahead of the early returns; only
    // the result code is needed afterwards.
    for (tagEmailInfoNode* e : emails)
        delete e;
    // 2 means that an address occurs twice and 1 that one is malformed; 0, also the value for an
    // empty list, lets the save go on.
    if (check == 2) {
        Tip(L"邮箱地址不能相同！");
        return false;
    }
    if (check == 1) {
        Tip(L"邮箱地址格式错误，请输入正确的邮箱地址！");
        return false;
    }
    return true;
}

// Builds the record to send from both pages, freeing the one left by an earlier attempt. The
// phones come from the caller because they include the kept numbers, whereas e-mails and messenger
// accounts are read from the list. No array is allocated for an empty list.
void CAMLinkManDlg::BuildContent(const std::vector<tagPhoneInfoNode>& phones)
{
    FreeVLLMContactInfo(&m_content);
    CString name, groupName, remark;
    int sex = 0;
    IDispatch* group = nullptr;
    m_list.GetLinkManName(name, sex, group);
    if (group)
        group->Release();
    m_list.GetLinkGroupName(groupName);
    m_list.GetLinkManReMark(remark);
    // The name buffer has a fixed size whatever the length of the text, and CheckConflicts uses
    // the same size when it replaces the name.
    m_content.pName = TaskBuffer(lmedit::Trim(name.GetString()), lmedit::kNameCapacity + 1);
    m_content.bSex = BYTE(sex);
    m_content.pDepartmentName = TaskBuffer(groupName.GetString(), size_t(groupName.GetLength()) + 1);
    m_content.pRemark = TaskBuffer(lmedit::Trim(remark.GetString()), 500);
    if (!phones.empty()) {
        m_content.pPhoneArray = NewArray(phones.size(), &_structVLLM_PHONEINFO_ARRAY::nPhoneCount,
            &_structVLLM_PHONEINFO_ARRAY::pPhone);
        PhoneListToContactPhoneArray(phones, m_content.pPhoneArray);
    }
    std::list<tagEmailInfoNode> emailList;
    m_list.GetLinkManLinkEmail(emailList);
    const std::vector<tagEmailInfoNode> emails(emailList.begin(), emailList.end());
    if (!emails.empty()) {
        m_content.pEmailArray = NewArray(emails.size(), &_structVLLM_EMAILINFO_ARRAY::nEmailCount,
            &_structVLLM_EMAILINFO_ARRAY::pEmail);
        InfoListToContactInfoArray(emails, m_content.pEmailArray);
    }
    std::list<tagIMInfoNode> imList;
    m_list.GetLinkManLinkIM(imList);
    const std::vector<tagIMInfoNode> ims(imList.begin(), imList.end());
    if (!ims.empty()) {
        m_content.pImArray = NewArray(ims.size(), &_structVLLM_IMINFO_ARRAY::nIMCount, &_structVLLM_IMINFO_ARRAY::pIM);
        InfoListToContactInfoArray(ims, m_content.pImArray);
    }
    // The second page adds its own fields to the same record.
    m_panel.GetContent(m_content);
}

// Returns 1 when the save may go on and 0 when it must stop, which includes having no service at
// all. Numbers are checked in both modes, the name only when adding. It can change the record: a
// new name chosen by the user replaces pName, and a merge is carried out right here.
int CAMLinkManDlg::CheckConflicts()
{
    CComPtr<IVLContactService> service = CVLServiceLayer::GetInstance()->m_pContact;
    if (!service)
        service = m_pService;
    if (!service)
        return 0;
    CComQIPtr<IContact> mine;
    // Stays null when adding, as there is no existing contact to give to the phone search.
    if (m_target.nMode == eAMMode_Modify)
        mine = m_target.object.p;
    const std::wstring entered = m_content.pName ? m_content.pName : L"";
    for (int i = 0; m_content.pPhoneArray && i < m_content.pPhoneArray->nPhoneCount; ++i) {
        _structVLLM_PHONEINFO& p = m_content.pPhoneArray->pPhone[i];
        VLSV_PHONE_INFO query {p.Type, p.CountryCode, p.AreaCode, p.PhoneNumber, p.Extension};
        std::wstring owner;
        if (ContactService_FindContactByPhone(&query, service, mine, owner) <= 0)
            continue;
        // A mobile number blocks the save whoever owns it. Any other number may be shared, so it
        // blocks only when the owner has the entered name or no name was entered: a work phone
        // held by A does not stop a contact named B.
        if (p.Type != eSYSTEM_PType_MobilePhone && !entered.empty() && owner != entered)
            continue;
        tagPhoneInfoNode node;
        node.strCountryCode = p.CountryCode ? p.CountryCode : L"";
        node.strAreaCode = p.AreaCode ? p.AreaCode : L"";
        node.strPhoneNumber = p.PhoneNumber ? p.PhoneNumber : L"";
        node.strExtention = p.Extension ? p.Extension : L"";
        std::wstring shown;
        CPhoneHelper::ShowPhoneNumber(&node, shown, eToPersonCard);
        CString text;
        text.Format(ConflictFormat(p.Type), shown.c_str(), owner.c_str());
        Tip(text);
        return 0;
    }
    if (m_target.nMode != eAMMode_Add)
        return 1;
    VARIANT v;
    VariantInit(&v);
    CComBSTR name(entered.c_str());
    service->FindSameNameContact(name, &v);
    CComPtr<IContactCollect> same;
    // Takes over the reference returned through the variant without adding one, so the smart
    // pointer does the only release.
    same.Attach(static_cast<IContactCollect*>(vl::com::ByRefAddress(&v)));
    const LONG count = same ? lmcall::Count(same) : 0;
    if (count <= 0)
        return 1;
    CAddLMConflictTipDlg dialog(this);
    dialog.SetConflictName(entered.c_str());
    CString suggestion;
    // Counts the new contact in: if two contacts already have the name X, the suggestion is X(3).
    suggestion.Format(L"%s(%d)", entered.c_str(), int(count + 1));
    dialog.SetSuggestion(suggestion);
    if (RunNested(dialog) != IDOK)
        return 0;
    if (dialog.GetChoice() == CAddLMConflictTipDlg::eChoice_Merge) {
        // With several contacts of that name, the content goes into the first one found.
        CComPtr<IContact> existing = lmcall::Item(same, 0);
        if (!existing)
            return 0;
        m_nConflict = eConflict_Merged;
        existing->Combine(&m_content);
        return 1;
    }
    // The old name came from TaskBuffer, so it is released with the matching call before the
    // pointer is overwritten.
    CoTaskMemFree(m_content.pName);
    m_content.pName = TaskBuffer(dialog.GetNewName().GetString(), lmedit::kNameCapacity + 1);
    m_nConflict = eConflict_NewName;
    return 1;
}

// Sends m_content and returns true only if an answering event is to be expected; on false, Save
// gives the buttons back and shows a tip. COM errors may pass through to Save, which treats them
// as not sent.
bool CAMLinkManDlg::Send(bool apply)
{
    LONG cookie = 0;
    // Kept for FinishSave, which writes this name to the local database once the answer has
    // arrived.
    m_strSavedName = m_content.pName ? m_content.pName : L"";
    if (m_target.nMode == eAMMode_Modify) {
        CComQIPtr<IContact> contact(m_target.object.p);
        if (!contact)
            return false;
        // The cookie stays 0 when the request could not be sent: nothing will answer it.
        if (contact->Update(&m_content, &cookie) != S_OK || cookie == 0)
            return false;
        if (apply) {
            CString name;
            int sex = 0;
            IDispatch* chosen = nullptr;
            m_list.GetLinkManName(name, sex, chosen);
            CComPtr<IDepartment> group;
            if (chosen) {
                chosen->QueryInterface(__uuidof(IDepartment), reinterpret_cast<void**>(&group.p));
                chosen->Release();
            }
            CComPtr<IDepartment> current;
            contact->get_Department(&current);
            // Compared by server id, so leaving the contact in its present group requests no move.
            if (group && current && lmcall::GroupServerID(group) != lmcall::GroupServerID(current))
                contact->MoveToOtherDepartment(lmcall::GroupServerID(group));
        }
        return true;
    }
    // Combine has already passed the content on in CheckConflicts; adding it here would create a
    // second contact.
    if (m_nConflict == eConflict_Merged)
        return true;
    CString name;
    int sex = 0;
    IDispatch* chosen = nullptr;
    m_list.GetLinkManName(name, sex, chosen);
    // Holds a reference of its own, so the one handed out by the list is still released
    // separately.
    CComQIPtr<IDepartment> group(chosen);
    if (chosen)
        chosen->Release();
    if (!group)
        return false;
    return group->AddContact(&m_content, &cookie) == S_OK && cookie != 0;
}

// Carries out OK (apply false) and Apply (apply true). Every early return after m_bSaving is set
// has to clear it again, or later Apply clicks would be refused.
void CAMLinkManDlg::Save(bool apply)
{
    if (m_bPending)
        return;
    if (apply && m_bSaving) {
        OutputDebugString(L"哦喔!你点击太快了，重复在添加联系人");
        return;
    }
    const bool listChanged = m_list.CheckChanged() != FALSE, panelChanged = m_panel.IsChanged() != FALSE;
    // Without any edit there is nothing to send: OK simply closes the window and Apply does
    // nothing.
    if (!listChanged && !panelChanged) {
        if (!apply)
            EndDialog(IDOK);
        return;
    }
    // When adding, an untouched list is taken to mean that no name was entered, even if the second
    // page was filled in.
    if (m_target.nMode == eAMMode_Add && !listChanged) {
        Tip(L"姓名不能为空！");
        ShowPage(0);
        return;
    }
    m_bSaving = true;
    std::vector<tagPhoneInfoNode> rows, kept;
    ReadPhones(rows, kept);
    if (listChanged) {
        if (!Validate(rows)) {
            m_bSaving = false;
            return;
        }
        // The window stays open after Apply, so its rows receive the analysed numbers.
        if (apply)
            m_list.UpdateLinkManLinkPhone(std::list<tagPhoneInfoNode>(rows.begin(), rows.end()));
    } else {
        // Only the other page changed: the numbers are sent again as they are read, and one
        // the analyser refuses would go out without its parts and blank the stored number.
        AnalysePhones(rows);
        if (const std::wstring tip = InvalidPhoneTip(rows); !tip.empty()) {
            Tip(tip.c_str());
            m_bSaving = false;
            return;
        }
    }
    // The kept numbers skip the checks but must be sent too, since the record takes its phones
    // from this list alone.
    std::vector<tagPhoneInfoNode> phones = rows;
    phones.insert(phones.end(), kept.begin(), kept.end());
    BuildContent(phones);
    if (CheckConflicts() == 0) {
        m_bSaving = false;
        return;
    }
    // Remembered because FinishSave runs only when the answer arrives, and then has to know
    // whether to close the window.
    if (apply)
        m_nApply = 1;
    bool sent = false;
    try {
        sent = Send(apply);
    } catch (const _com_error&) {
        sent = false;
    }
    if (sent) {
        // Until the answer arrives, Save returns at once and change notices no longer enable the
        // buttons.
        m_bPending = true;
        EnableSaving(false);
    } else {
        // The request did not leave: nothing typed is lost, the user may try again.
        EnableSaving(true);
        Tip(kNotSentTip);
    }
    m_bSaving = false;
}

// Runs after a successful answer. Following OK it closes the window; following Apply it makes the
// present content the new unchanged state and turns an adding window into a modifying one, so that
// the next save updates the contact instead of adding another.
void CAMLinkManDlg::FinishSave()
{
    m_bPending = false;
    if (m_target.nMode == eAMMode_Modify && m_pDataBase) {
        CComBSTR account(CVLServiceMAgent::GetInstance()->GetUserIdString().c_str());
        CComBSTR name(m_strSavedName.GetString());
        // Done before the mode changes below, so the database name is updated only for a contact
        // that was already being edited.
        m_pDataBase->UpdateCRLMNameByLMID(account, m_target.lOrgId, m_target.lContactId, eLinkmanType_Register, name);
    }
    if (m_nApply != 1) {
        EndDialog(IDOK);
        return;
    }
    m_list.CancelChanged();
    m_panel.CancelChanged();
    m_btnOK.EnableWindow(TRUE);
    m_btnCancel.EnableWindow(TRUE);
    m_btnApply.EnableWindow(FALSE);
    if (m_target.nMode == eAMMode_Add) {
        SetWindowText(kModifyCaption);
        m_target.nMode = eAMMode_Modify;
    }
}

// Receives the events of the contacts application, with the result code in nParam. A new group
// refills the group list; a contact event is matched step by step against the save this window is
// waiting for.
void CAMLinkManDlg::OnRouterMsg(tagRouterMessage* msg)
{
    const INT result = msg->nParam;
    switch (msg->nType) {
    case eRouterMsg_GroupAdded: {
        const auto* group = static_cast<const tagDepartmentEventInfo*>(msg->pPayload);
        // The list is filled again from the service, with the group named in the event selected.
        if (result == eVLCONTACT_Event_Result_AddGroup_Succeeded && group && group->pDepartment)
            FillGroups(group->pDepartment);
        break;
    }
    case eRouterMsg_ContactAdded:
    case eRouterMsg_ContactModified:
    case eRouterMsg_ContactMoved: {
        // Events carry no request id: only the answer this window waits for counts.
        if (!m_bPending)
            break;
        const auto* event = static_cast<const tagContactEventInfo*>(msg->pPayload);
        // A merge starts in add mode but changes an existing contact, so it is not answered by an
        // added event.
        const bool adding = m_target.nMode == eAMMode_Add && m_nConflict != eConflict_Merged;
        if (adding != (msg->nType == eRouterMsg_ContactAdded))
            break;
        // An event about another contact is ignored. A merge is exempt, because the contact it
        // went into is not the one in m_target.
        if (!adding && m_nConflict != eConflict_Merged && event && event->nLMServerID != m_target.lContactId)
            break;
        const INT success = msg->nType == eRouterMsg_ContactAdded  ? eVLCONTACT_Event_Result_AddContact_Succeeded
                            : msg->nType == eRouterMsg_ContactModified ? eVLCONTACT_Event_Result_ModifyContact_Succeeded
                                                                       : eVLCONTACT_Event_Result_MoveContact_Succeeded;
        if (result != success) {
            // A failed save: everything typed stays, and the user may send it again.
            m_bPending = false;
            EnableSaving(true);
            break;
        }
        // After Apply the window goes on with the contact the content went into: the new
        // one, or the one it was merged into.
        const bool retarget = msg->nType == eRouterMsg_ContactAdded || m_nConflict == eConflict_Merged;
        // Must be read before FinishSave, which switches the mode to modify.
        const bool wasAdd = m_target.nMode == eAMMode_Add;
        const int apply = m_nApply;
        FinishSave();
        if (retarget && wasAdd && apply == 1 && event && event->pContact) {
            // Points the window at the stored contact, so the next save goes through Update with
            // the right ids.
            m_target.object = event->pContact;
            m_target.lOrgId = event->nOrgServerID;
            m_target.lGroupId = event->nGroupServerID;
            m_target.lContactId = event->nLMServerID;
        }
        break;
    }
    default:
        break;
    }
}

void CAMLinkManDlg::OnOK()
{
    Save(false);
}

void CAMLinkManDlg::OnApply()
{
    Save(true);
}

void CAMLinkManDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}

// Swallows Enter and Escape, which a dialog would otherwise turn into OK and Cancel, so a key
// pressed in an edit field neither saves nor closes.
BOOL CAMLinkManDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Runs a child dialog while m_pNested points to it, so that OnCloseRequest can end it. The pointer
// is cleared afterwards because the dialog lives on the caller's stack.
INT_PTR CAMLinkManDlg::RunNested(CDialog& dialog)
{
    m_pNested = &dialog;
    const INT_PTR result = dialog.DoModal();
    m_pNested = nullptr;
    return result;
}

LRESULT CAMLinkManDlg::OnCloseRequest(WPARAM, LPARAM)
{
    // A dialog this window opened ends first: the window's own modal loop can only end after it.
    if (m_pNested && ::IsWindow(m_pNested->GetSafeHwnd()))
        m_pNested->EndDialog(IDCANCEL);
    EndDialog(0);
    return 0;
}

LRESULT CAMLinkManDlg::OnTabChanged(WPARAM wParam, LPARAM)
{
    const int page = int(wParam) == 1 ? 1 : 0;
    if (page != m_nPage) {
        m_nPage = page;
        PostMessage(WM_SIZE, 0, 0);
    }
    return 0;
}

// The high word of wParam is the notice. lParam depends on it: the address of the row for a phone
// edit, and for a new group a flag that must not be zero.
LRESULT CAMLinkManDlg::OnListNotify(WPARAM wParam, LPARAM lParam)
{
    switch (HIWORD(wParam)) {
    case eAMNotify_Changed:
        if (!m_bPending)
            EnableSaving(true);
        break;
    case eAMNotify_ModifyPhone:
        OnEditPhone(lParam);
        break;
    case eAMNotify_AddGroup:
        if (lParam)
            OnAddGroup();
        break;
    default:
        break;
    }
    return 0;
}

// Opens the phone dialog for one row, starting from the text as typed. If it is cancelled, the
// edit field stays as it was.
void CAMLinkManDlg::OnEditPhone(LPARAM rowParam)
{
    auto* row = reinterpret_cast<tagAMListBoxItemData*>(rowParam);
    if (!row || !row->pPhoneNode || !row->pEdit)
        return;
    CString typed;
    row->pEdit->GetWindowText(typed);
    row->pPhoneNode->strShowNumber = typed.GetString();
    if (shell::RunEditLinkPhoneDialog(this, row->pPhoneNode) != IDOK)
        return;
    // A Chinese number is shown in its short form, any other with its full description.
    const bool china = CPhoneHelper::JudgeCountryNuberIsChina(row->pPhoneNode->strCountryCode, 1) != FALSE;
    row->pEdit->SetWindowText(
        (china ? row->pPhoneNode->strShowNumber : row->pPhoneNode->strPhoneFullDescriptionWithoutFlag).c_str());
    // Reports the new number as a change, which enables OK and Apply through OnListNotify.
    m_list.SendContentChnagedNotifyMessage();
}

// Asks for a group name and requests the group if the trimmed name is neither empty nor taken. The
// list is not refilled here: that happens in OnRouterMsg when the added event arrives.
void CAMLinkManDlg::OnAddGroup()
{
    CAddNewLMGroupDlg dialog(this, m_pService);
    if (RunNested(dialog) != IDOK)
        return;
    const std::wstring name = lmedit::Trim(dialog.m_strName.GetString());
    if (name.empty()) {
        Tip(L"请输入分组名称！");
        return;
    }
    CComPtr<IOrgCollect> orgs = m_pService ? lmcall::GetOrgs(m_pService) : nullptr;
    CComPtr<IOrg> personal = orgs ? lmcall::FindOrg(orgs, 0) : nullptr;
    if (!personal)
        return;
    if (lmedit::PersonalGroupExists(m_pService, name)) {
        Tip(L"该分组名称已存在，请重新输入！");
        return;
    }
    m_strNewGroup = name.c_str();
    lmcall::AddDepartment(personal, name);
    m_list.SendContentChnagedNotifyMessage();
}

void CAMLinkManDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    LayoutEditPages(client, m_nPage, m_tab, m_list, m_panel);
    const int top = client.bottom - 24;
    // A size message can arrive before the buttons are attached. The three are 72 wide at steps of
    // 77, leaving gaps of 5: in a client area 400 wide they start at 169, 246 and 323.
    if (m_btnOK.GetSafeHwnd()) {
        m_btnOK.MoveWindow(client.right - 231, top, 72, 22);
        m_btnCancel.MoveWindow(client.right - 154, top, 72, 22);
        m_btnApply.MoveWindow(client.right - 77, top, 72, 22);
    }
    Invalidate();
}

void CAMLinkManDlg::OnPaint()
{
    PaintFramedBackground(this, RGB(255, 255, 255), RGB(255, 255, 255));
}

void CAMLinkManDlg::OnDestroy()
{
    // Unregistered first, so no router message is delivered to a window that is being taken down.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd))
        ::DestroyWindow(m_hNotifyWnd);
    m_hNotifyWnd = nullptr;
    CDialog::OnDestroy();
}

} // namespace shell
