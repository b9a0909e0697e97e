/*
 * Implements the tree of organisations, departments and contacts that callers use through COM
 * interfaces. Init fills an object from a store row, and the child collections made in
 * FinalConstruct receive the departments and contacts below it. View settings such as expansion
 * and order are written to the store at once, while changes to departments and server contacts
 * only go out as requests through the owner's request manager. A contact reads its phones, IM
 * accounts and e-mails from the store when they are first needed. One recursive mutex guards the
 * links, lists and contact contents, and the merge at the end combines two contact records within
 * fixed limits.
 */
#include "ContactObjects.h"

#include "ContactRecords.h"
#include "ContactRequestManager.h"

#include "VLPhoneFormat_i.h"
#include "win/block_pool.h"
#include "win/debug.h"
#include "win/format.h"

#include <cwchar>

namespace vl::contacts {

// Recursive because tree calls nest: emptying an organisation empties its departments and their
// contacts, and each of these steps locks again. As a local static it is created on first use.
std::recursive_mutex& TreeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// An empty text is returned as a null BSTR, which COM treats as an empty string. The caller owns
// the result.
HRESULT CopyBstr(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = text.empty() ? nullptr : vl::com::AllocBstr(text);
    return S_OK;
}

// Copies without locking. Getters whose value sits in the replaceable contact content, such as
// get_Sex, take the tree lock before calling it.
template <class T>
HRESULT GetValue(const T& value, T* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

bool IsEmptyText(const wchar_t* text)
{
    return !text || !*text;
}

// Null equals only null: a missing area code and an empty one count as different, so two phones
// differing just in that are not duplicates for the merge.
bool SameText(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return a == b;
    return std::wcscmp(a, b) == 0;
}

std::wstring BstrText(BSTR b)
{
    return vl::com::BstrToWString(b);
}

// The phone of a contact record as the phone-number format takes it (the record's type is a
// byte, the format's an int).
VLPhoneInfo PhoneInfoOf(const _structVLLM_PHONEINFO& phone)
{
    // The texts are borrowed, not copied, so the result is usable only as long as the phone record
    // it came from.
    VLPhoneInfo info;
    info.nPhoneType = phone.Type;
    info.pCountryCode = phone.CountryCode;
    info.pAreacode = phone.AreaCode;
    info.pPhoneNumber = phone.PhoneNumber;
    info.pExtention = phone.Extension;
    return info;
}

// Returns null when the component cannot be created. The callers cope with that: the mobile count
// becomes 0, and the merge gets an empty text for the phone.
CComPtr<IPhoneFormat> NewPhoneFormat()
{
    CComPtr<IPhoneFormat> format;
    if (FAILED(vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format)))
        return nullptr;
    return format;
}

// Runs f(content) on the contact's content with its arrays loaded: ours directly, another
// implementation through a copy.
template <class F>
bool WithContent(IContact* contact, F&& f)
{
    if (!contact)
        return false;
    // For our own class f works on the live content, so it must run under the tree lock and must
    // not free anything; CountContacts holds that lock.
    if (CContact* ours = ObjectOf<CContact>(contact))
        return f(ours->Content(), ours);
    _structVLLM_CONTACTINFO copy {};
    if (contact->GetContactContent(&copy) != S_OK)
        return false;
    const bool result = f(copy, nullptr);
    // The copy is freed right after f, so f may return a verdict but must not keep pointers into
    // the content.
    FreeContactInfo(&copy);
    return result;
}

// The running count of the contacts that pass `test`: the object's own contacts, then its
// departments depth-first (each department's contacts, then its sub-departments). Stops as
// soon as the count exceeds `limit` (no limit when negative).
template <class Test>
class ContactCounter {
public:
    ContactCounter(Test test, LONG limit) : m_test(std::move(test)), m_limit(limit) {}

    LONG Run(IContactCollect* contacts, IDepartmentCollect* departments)
    {
        Walk(contacts, departments);
        return m_count;
    }

private:
    // True only once the count has gone past the limit: with limit 5 the walk ends at 6.
    bool Done() const { return m_limit >= 0 && m_count > m_limit; }

    void Walk(IContactCollect* contacts, IDepartmentCollect* departments)
    {
        if (contacts) {
            for (auto& c : ContactsOf(contacts)) {
                if (m_test(c.p))
                    ++m_count;
                if (Done())
                    return;
            }
        }
        if (!departments)
            return;
        for (auto& d : DepartmentsOf(departments)) {
            // Both pointers are fresh for each department. If one of the calls fails its pointer
            // stays null, and Walk simply skips that part.
            CComPtr<IContactCollect> sub;
            CComPtr<IDepartmentCollect> subDeps;
            d->GetContactCollect(&sub);
            d->GetSubDepCollect(&subDeps);
            Walk(sub, subDeps);
            // Checked again after the recursion, so that reaching the limit deep down ends the
            // loops on the levels above as well.
            if (Done())
                return;
        }
    }

    Test m_test;
    LONG m_limit;
    LONG m_count = 0;
};

// Walks the tree with one test per kind, holding the tree lock for the whole count so that the
// lists and contents cannot change midway. The phone format is created once per count, and only
// for mobiles, instead of once per contact.
LONG CountContacts(IContactCollect* contacts, IDepartmentCollect* departments, ContactCount kind, bool department)
{
    TreeGuard tree(TreeMutex());
    CComPtr<IPhoneFormat> format;
    if (kind == ContactCount::Mobile)
        format = NewPhoneFormat();
    auto test = [&](IContact* contact) {
        switch (kind) {
        case ContactCount::Phone:
            // HasPhone loads the phones of our own contacts when they are still missing. Other
            // implementations are asked for a full copy of their content.
            if (CContact* ours = ObjectOf<CContact>(contact))
                return ours->HasPhone();
            return WithContent(contact, [](const _structVLLM_CONTACTINFO& c, CContact*) {
                return c.pPhoneArray && c.pPhoneArray->nPhoneCount > 0;
            });
        case ContactCount::Mobile:
            // Without the format no number can be classified, so no contact counts as having a
            // mobile.
            if (!format)
                return false;
            // Called for its side effect: HasPhone loads the missing arrays, and its result is
            // dropped. Without it a contact not yet loaded would be looked at with a null phone
            // array and be passed over.
            if (CContact* ours = ObjectOf<CContact>(contact))
                ours->HasPhone();
            return WithContent(contact, [&](const _structVLLM_CONTACTINFO& c, CContact*) {
                if (!c.pPhoneArray)
                    return false;
                for (int i = 0; i < c.pPhoneArray->nPhoneCount; ++i) {
                    VLPhoneInfo info = PhoneInfoOf(c.pPhoneArray->pPhone[i]);
                    emPHONE_NUMBER_TYPE type {};
                    // One mobile number is enough, so a contact with several still counts once.
                    if (format->GetPhoneType(&info, &type) == S_OK && type == eChineMobile)
                        return true;
                }
                return false;
            });
        case ContactCount::Mailbox: {
            LONG has = 0;
            return contact->HasMailBox(&has) == S_OK && has != 0;
        }
        }
        return false;
    };
    // A department's counts only have to tell "more than five phones" and "more than a
    // hundred mobiles"; an organisation's are exact.
    LONG limit = -1;
    // A department with 40 contacts that have a phone returns 6, which means "more than five" and
    // is not a total. The mailbox count has no limit, for departments either.
    if (department && kind == ContactCount::Phone)
        limit = 5;
    if (department && kind == ContactCount::Mobile)
        limit = 100;
    ContactCounter<decltype(test)> counter(test, limit);
    return counter.Run(contacts, departments);
}

// The owner's request manager when the owner is there and can send, else null.
ContactRequestManager* RequestsOf(const OwnerRef& slot)
{
    TreeGuard tree(TreeMutex());
    // Both the slot and the owner in it may be null, so each is tested before use.
    ContactOwner* owner = slot ? slot->owner : nullptr;
    ContactRequestManager* requests = owner ? owner->Requests() : nullptr;
    return (requests && requests->HasCtrl()) ? requests : nullptr;
}

// A tree link: got with a reference (S_FALSE when there is none), put in place of the old.
template <class T>
HRESULT GetLink(const CComPtr<T>& link, T** out)
{
    TreeGuard tree(TreeMutex());
    if (!out || !link)
        return S_FALSE;
    return link.CopyTo(out);
}

// A null value clears the link. The link holds a reference, so a child keeps its parent alive
// until the link is cleared or the child is released.
template <class T>
HRESULT PutLink(CComPtr<T>& link, T* value)
{
    TreeGuard tree(TreeMutex());
    link = value;
    return S_OK;
}

// The new value is in place before write runs, because the callbacks read the member itself when
// they store it. VARIANT_TRUE is -1 as a short and stays -1 as a LONG; setting the same value
// again writes nothing.
HRESULT PutExpand(LONG& kept, VARIANT_BOOL newVal, const std::function<void()>& write)
{
    const LONG value = LONG(newVal); // sign-extended
    const bool changed = value != kept;
    kept = value;
    if (changed && write)
        write();
    return S_OK;
}

} // namespace

namespace {

// The items of a collection: ours directly, another implementation through its interface.
template <class Ours, class Elem, class Collect>
std::vector<CComPtr<Elem>> ItemsOf(Collect* collect)
{
    // The snapshot is a vector of its own holding references, so the collection may change while
    // the caller walks the result.
    if (auto* ours = ObjectOf<Ours>(collect))
        return ours->Snapshot();
    std::vector<CComPtr<Elem>> out;
    LONG n = 0;
    if (collect && collect->get_Count(&n) == S_OK) {
        for (LONG i = 0; i < n; ++i) {
            // A fresh pointer per index; an item that cannot be fetched is skipped, so the result
            // may be shorter than the count.
            CComPtr<Elem> item;
            if (collect->get_Item(i, &item) == S_OK)
                out.push_back(item);
        }
    }
    return out;
}

} // namespace

std::vector<CComPtr<IContact>> ContactsOf(IContactCollect* collect)
{
    return ItemsOf<CContactCollect, IContact>(collect);
}

std::vector<CComPtr<IDepartment>> DepartmentsOf(IDepartmentCollect* collect)
{
    return ItemsOf<CDepartmentCollect, IDepartment>(collect);
}

std::vector<CComPtr<IOrg>> OrgsOf(IOrgCollect* collect)
{
    return ItemsOf<COrgCollect, IOrg>(collect);
}

// ---- Collections ---------------------------------------------------------------------------

HRESULT COrgCollect::Remove(LONG nIndex)
{
    TreeGuard tree(TreeMutex());
    return m_list.RemoveAt(nIndex);
}

// Empties the organisations' own collections too. Departments and contacts can hold references to
// their parents while the parents' lists hold them, so dropping the organisation list alone could
// leave such circles alive.
HRESULT COrgCollect::RemoveAll()
{
    TreeGuard tree(TreeMutex());
    for (auto& org : m_list.Take()) {
        CComPtr<IDepartmentCollect> deps;
        CComPtr<IContactCollect> contacts;
        if (org->GetDepCollect(&deps) == S_OK && deps)
            deps->RemoveAll(VARIANT_TRUE);
        if (org->GetContactCollect(&contacts) == S_OK && contacts)
            contacts->RemoveAll();
    }
    return S_OK;
}

// With bDelChild false only this list is emptied and the departments keep their contents. With it
// true the call goes down level by level, since the nested call passes VARIANT_TRUE again, and the
// references between parents and children are undone on each level.
HRESULT CDepartmentCollect::RemoveAll(VARIANT_BOOL bDelChild)
{
    TreeGuard tree(TreeMutex());
    for (auto& dept : m_list.Take()) {
        if (!bDelChild)
            continue;
        CComPtr<IDepartmentCollect> subs;
        CComPtr<IContactCollect> contacts;
        if (dept->GetSubDepCollect(&subs) == S_OK && subs)
            subs->RemoveAll(VARIANT_TRUE);
        if (dept->GetContactCollect(&contacts) == S_OK && contacts)
            contacts->RemoveAll();
    }
    return S_OK;
}

// Compares the whole name exactly, including case, and looks only at this level, not into
// sub-departments. A null name gives S_FALSE.
HRESULT CDepartmentCollect::FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment)
{
    if (!bstrName)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    const std::wstring wanted = BstrText(bstrName);
    return m_list.Find([&](IDepartment* d) {
        CComBSTR name;
        return d->get_DepartmentName(&name) == S_OK && name.str() == wanted;
    }, ppDepartment);
}

HRESULT CContactCollect::RemoveAll()
{
    TreeGuard tree(TreeMutex());
    // The list taken out is dropped at the end of this statement, with the lock still held.
    // Contacts that lose their last reference here lock again in FinalRelease, which the recursive
    // mutex permits.
    m_list.Take();
    return S_OK;
}

// ---- Children of organisations and departments ------------------------------------------

HRESULT TreeChildren::Make()
{
    // Both collections are created before either is stored, so a failure leaves the members
    // untouched.
    auto deps = NewObject<CDepartmentCollect>();
    auto contacts = NewObject<CContactCollect>();
    if (!deps || !contacts)
        return E_OUTOFMEMORY;
    m_deps = deps.p;
    m_contacts = contacts.p;
    return S_OK;
}

// From here on the members are null, and adding a child or asking for a collection gives S_FALSE.
void TreeChildren::Release()
{
    m_deps.Release();
    m_contacts.Release();
}

HRESULT TreeChildren::AddDepartment(IDepartment* department)
{
    if (!department)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    // Only puts the department in the list; its parent link is not set here and has to be set by
    // the caller through put_ParentOrg or put_ParentDepartment.
    return m_deps ? m_deps->AddDepartment(department) : S_FALSE;
}

HRESULT TreeChildren::Departments(IDepartmentCollect** out)
{
    TreeGuard tree(TreeMutex());
    if (!out || !m_deps)
        return S_FALSE;
    return m_deps.CopyTo(out);
}

HRESULT TreeChildren::AddContact(IContact* contact)
{
    if (!contact)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    return m_contacts ? m_contacts->AddContact(contact) : S_FALSE;
}

HRESULT TreeChildren::Contacts(IContactCollect** out)
{
    TreeGuard tree(TreeMutex());
    if (!out || !m_contacts)
        return S_FALSE;
    return m_contacts.CopyTo(out);
}

// departmentLimits decides whether the phone and mobile counts stop early; organisations pass
// false and get exact numbers.
HRESULT TreeChildren::Count(LONG* out, ContactCount kind, bool departmentLimits)
{
    if (!out)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    *out = CountContacts(m_contacts, m_deps, kind, departmentLimits);
    return S_OK;
}

// ---- Organisation --------------------------------------------------------------------------

HRESULT COrg::FinalConstruct()
{
    // A failure to make the collections is returned, so that creating the object fails instead of
    // yielding one without children.
    return m_children.Make();
}

void COrg::FinalRelease()
{
    // The text is built only when debug output is on, so that releasing a large tree does not
    // format a line per object.
    if (vl::DebugOutputEnabled())
        ::OutputDebugStringW(
            vl::FormatW(L"VLContactApp.dll 机构 %s(OrgID=%d) 被释放！\r\n", m_name.c_str(), m_orgId).c_str());
    TreeGuard tree(TreeMutex());
    m_children.Release();
}

// Sets the fields without taking the tree lock, so it belongs before the object is shared with
// other threads.
void COrg::Init(const OwnerRef& owner, LONG orgId, LONG rootGroupId, std::wstring name, std::wstring shortName,
    LONG status, LONG expanded)
{
    m_owner = owner;
    m_orgId = orgId;
    m_groupId = rootGroupId;
    m_name = std::move(name);
    m_shortName = std::move(shortName);
    m_status = status;
    m_expand = expanded;
}

HRESULT COrg::get_OrgName(BSTR* pVal)
{
    TreeGuard tree(TreeMutex());
    return CopyBstr(m_name, pVal);
}

HRESULT COrg::get_OrgShortName(BSTR* pVal)
{
    TreeGuard tree(TreeMutex());
    return CopyBstr(m_shortName, pVal);
}

HRESULT COrg::get_nStatus(LONG* pVal) { return GetValue(m_status, pVal); }
HRESULT COrg::get_OrgServerID(LONG* pVal) { return GetValue(m_orgId, pVal); }
HRESULT COrg::put_OrgServerID(LONG newVal)
{
    m_orgId = newVal;
    return S_OK;
}
HRESULT COrg::get_GroupServerID(LONG* pVal) { return GetValue(m_groupId, pVal); }
HRESULT COrg::put_GroupServerID(LONG newVal)
{
    m_groupId = newVal;
    return S_OK;
}

HRESULT COrg::get_Expand(VARIANT_BOOL* pVal)
{
    // Keeps the low 16 bits: a stored -1 becomes 0xFFFF, which as a VARIANT_BOOL is VARIANT_TRUE
    // again.
    return GetValue(VARIANT_BOOL(m_expand & 0xFFFF), pVal);
}

HRESULT COrg::put_Expand(VARIANT_BOOL newVal)
{
    TreeGuard tree(TreeMutex());
    // Runs only on a real change. Without an owner the new state lives in this object alone and is
    // not stored.
    return PutExpand(m_expand, newVal, [&] {
        if (ContactOwner* owner = Owner()) {
            owner->Store().UpdateOrgExpand(owner->UserKey().c_str(), m_orgId, m_expand);
            owner->LocalDataChanged();
        }
    });
}

HRESULT COrg::AddDepartmentObject(IDepartment* pDepartment)
{
    return m_children.AddDepartment(pDepartment);
}

// Only sends the request: S_OK means it was handed over, and no department is added to the tree
// here. The cookie is zeroed first, so it does not keep an old value if the request sets none.
HRESULT COrg::AddDepartment(BSTR bstrName, LONG* pCookies)
{
    if (!pCookies)
        return S_FALSE;
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    *pCookies = 0;
    const std::wstring name = BstrText(bstrName);
    requests->RequestAddGroup(static_cast<IOrg*>(this), m_orgId, name.c_str(), pCookies);
    return S_OK;
}

HRESULT COrg::GetDepCollect(IDepartmentCollect** ppCollect)
{
    return m_children.Departments(ppCollect);
}

// Searches the departments directly under the organisation; deeper ones are found through their
// own parent's collection.
HRESULT COrg::FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment)
{
    if (!bstrName || !ppDepartment)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    IDepartmentCollect* deps = m_children.DepartmentList();
    return deps ? deps->FindDepartmentByName(bstrName, ppDepartment) : S_FALSE;
}

HRESULT COrg::AddContactObject(IContact* pContact)
{
    return m_children.AddContact(pContact);
}

HRESULT COrg::GetContactCollect(IContactCollect** ppCollect)
{
    return m_children.Contacts(ppCollect);
}

HRESULT COrg::GetHavePhoneContactCount(LONG* pCount)
{
    // The exact number over the whole organisation, sub-departments included.
    return m_children.Count(pCount, ContactCount::Phone, false);
}

HRESULT COrg::GetHaveMobileContactCount(LONG* pCount)
{
    return m_children.Count(pCount, ContactCount::Mobile, false);
}

HRESULT COrg::GetHaveMailboxContactCount(LONG* pCount)
{
    return m_children.Count(pCount, ContactCount::Mailbox, false);
}

// ---- Department ----------------------------------------------------------------------------

HRESULT CDepartment::FinalConstruct()
{
    return m_children.Make();
}

void CDepartment::FinalRelease()
{
    if (vl::DebugOutputEnabled())
        ::OutputDebugStringW(vl::FormatW(L"VLContactApp.dll 部门 %s(OrgID=%d, PGroupID=%d, GroupID=%d) 被释放！\r\n",
            m_name.c_str(), m_orgId, m_parentGroupId, m_groupId)
                                 .c_str());
    TreeGuard tree(TreeMutex());
    // The parent links go together with the children, under one lock, so no other thread sees the
    // department half taken apart.
    m_parentOrg.Release();
    m_parentDept.Release();
    m_children.Release();
}

void CDepartment::Init(const OwnerRef& owner, const tagGroupInfo& group)
{
    m_owner = owner;
    m_orgId = group.OrgServerID;
    m_parentGroupId = group.ParentGroupServerID;
    m_groupId = group.GroupServerID;
    m_groupType = group.GroupType;
    m_name = group.GroupName;
    // A stored 255 becomes -1 here and so reads as VARIANT_TRUE. Widened without the signed step
    // it would stay 255, which is not VARIANT_TRUE, and the next put_Expand of true would look
    // like a change.
    m_expand = LONG(int8_t(group.Expanded)); // the store keeps the byte of the sign-extended flag
    m_order = group.Order;
    m_publicFlag = group.PublicFlag;
}

HRESULT CDepartment::get_OrgServerID(LONG* pVal) { return GetValue(m_orgId, pVal); }
HRESULT CDepartment::put_OrgServerID(LONG newVal)
{
    m_orgId = newVal;
    return S_OK;
}
HRESULT CDepartment::get_PGroupServerID(LONG* pVal) { return GetValue(m_parentGroupId, pVal); }
// The tree loader places departments by the stored parent id; a caller cannot re-parent
// one through this property.
HRESULT CDepartment::put_PGroupServerID(LONG) { return S_OK; }
HRESULT CDepartment::get_GroupServerID(LONG* pVal) { return GetValue(m_groupId, pVal); }
HRESULT CDepartment::put_GroupServerID(LONG newVal)
{
    m_groupId = newVal;
    return S_OK;
}
HRESULT CDepartment::get_GroupType(LONG* pVal) { return GetValue(m_groupType, pVal); }

HRESULT CDepartment::get_DepartmentName(BSTR* pVal)
{
    TreeGuard tree(TreeMutex());
    return CopyBstr(m_name, pVal);
}

// Changes only the name in memory; neither the store nor the server hears of it. A rename on the
// server goes through Update.
HRESULT CDepartment::put_DepartmentName(BSTR newVal)
{
    TreeGuard tree(TreeMutex());
    m_name = BstrText(newVal);
    return S_OK;
}

HRESULT CDepartment::get_Order(LONG* pVal) { return GetValue(m_order, pVal); }

// Writes to the store only when the order really changes, so setting the current order again costs
// no database access. Without an owner the change stays in memory.
HRESULT CDepartment::put_Order(LONG newVal)
{
    TreeGuard tree(TreeMutex());
    const bool changed = newVal != m_order;
    m_order = newVal;
    if (changed) {
        if (ContactOwner* owner = Owner()) {
            owner->Store().UpdateGroupOrder(owner->UserKey().c_str(), m_orgId, m_groupId, m_order);
            owner->LocalDataChanged();
        }
    }
    return S_OK;
}

HRESULT CDepartment::get_GPublicFlag(LONG* pVal) { return GetValue(m_publicFlag, pVal); }

HRESULT CDepartment::get_ParentOrg(IOrg** pVal) { return GetLink(m_parentOrg, pVal); }

HRESULT CDepartment::put_ParentOrg(IOrg* newVal) { return PutLink(m_parentOrg, newVal); }

HRESULT CDepartment::get_ParentDepartment(IDepartment** pVal) { return GetLink(m_parentDept, pVal); }

HRESULT CDepartment::put_ParentDepartment(IDepartment* newVal) { return PutLink(m_parentDept, newVal); }

HRESULT CDepartment::get_Expand(VARIANT_BOOL* pVal)
{
    return GetValue(VARIANT_BOOL(m_expand & 0xFFFF), pVal);
}

HRESULT CDepartment::put_Expand(VARIANT_BOOL newVal)
{
    TreeGuard tree(TreeMutex());
    return PutExpand(m_expand, newVal, [&] {
        if (ContactOwner* owner = Owner()) {
            owner->Store().UpdateGroupExpand(owner->UserKey().c_str(), m_orgId, m_groupId, m_expand);
            owner->LocalDataChanged();
        }
    });
}

HRESULT CDepartment::AddSubDepartmentObject(IDepartment* pDepartment)
{
    return m_children.AddDepartment(pDepartment);
}

// Asks the server to delete the group and leaves the tree and the store as they are. S_FALSE means
// there was nobody to send the request.
HRESULT CDepartment::Remove()
{
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    requests->RequestDeleteGroup(static_cast<IDepartment*>(this), m_orgId, m_groupId);
    return S_OK;
}

// Sends the rename only; m_name keeps the old text here, and put_DepartmentName is the call that
// sets it.
HRESULT CDepartment::Update(BSTR DepartmentName)
{
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    const std::wstring name = BstrText(DepartmentName);
    requests->RequestRenameGroup(static_cast<IDepartment*>(this), m_orgId, m_groupId, name.c_str());
    return S_OK;
}

HRESULT CDepartment::GetSubDepCollect(IDepartmentCollect** ppCollect)
{
    return m_children.Departments(ppCollect);
}

HRESULT CDepartment::AddContactObject(IContact* pContact)
{
    return m_children.AddContact(pContact);
}

// Hands the record to the request manager with this department's ids; the new contact is not put
// in the collection here. The cookie is written only once a manager was found.
HRESULT CDepartment::AddContact(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies)
{
    if (!pContactInfo || !pCookies)
        return S_FALSE;
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    *pCookies = 0;
    requests->RequestAddContact(static_cast<IDepartment*>(this), m_orgId, m_groupId, pContactInfo, pCookies);
    return S_OK;
}

HRESULT CDepartment::GetContactCollect(IContactCollect** ppCollect)
{
    return m_children.Contacts(ppCollect);
}

HRESULT CDepartment::GetHavePhoneContactCount(LONG* pCount)
{
    // With the department limits on, the result stops at 6 for phones; GetHaveMobileContactCount
    // likewise stops at 101.
    return m_children.Count(pCount, ContactCount::Phone, true);
}

HRESULT CDepartment::GetHaveMobileContactCount(LONG* pCount)
{
    return m_children.Count(pCount, ContactCount::Mobile, true);
}

HRESULT CDepartment::GetHaveMailboxContactCount(LONG* pCount)
{
    return m_children.Count(pCount, ContactCount::Mailbox, true);
}

// ---- Contact -------------------------------------------------------------------------------

namespace {

// The blocks are sized for CComObject<CContact>, the class that is really created, which may be
// larger than CContact itself.
vl::BlockPool& ContactPool()
{
    // Never destroyed: a contact let go while the program ends still finds its pool.
    static vl::BlockPool* const pool = new vl::BlockPool(sizeof(CComObject<CContact>));
    return *pool;
}

} // namespace

// Goes through the non-throwing form and turns its null into bad_alloc, so both forms share one
// size check and one pool.
void* CContact::operator new(size_t size)
{
    if (void* object = operator new(size, std::nothrow))
        return object;
    throw std::bad_alloc();
}

// A class derived from this one that outgrows the block gets null instead of a block that is too
// small.
void* CContact::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return size <= ContactPool().BlockSize() ? ContactPool().Allocate() : nullptr;
}

void CContact::operator delete(void* object) noexcept
{
    ContactPool().Free(object);
}

// The counterpart of the non-throwing new: the language calls it when a constructor throws after
// that form was used.
void CContact::operator delete(void* object, const std::nothrow_t&) noexcept
{
    ContactPool().Free(object);
}

void CContact::FinalRelease()
{
    // A release per contact: 100,000 of them after a large book, so the text is made only
    // when someone reads it.
    if (vl::DebugOutputEnabled())
        ::OutputDebugStringW(vl::FormatW(L"VLContactApp.dll 联系人 %s(OrgID=%d, GroupID=%d, LMID=%d) 被释放！\r\n",
            m_content.pName ? m_content.pName : L"", m_orgId, m_groupId, m_contactId)
                                 .c_str());
    // Covers the links and the content. FreeContactInfo also releases the arrays LoadMissingArrays
    // may have added.
    TreeGuard tree(TreeMutex());
    m_org.Release();
    m_dept.Release();
    FreeContactInfo(&m_content);
}

// Uses the row up: the sub-phone is moved out and the content changes owner, leaving the row's
// content zeroed. The caller can still free the row afterwards, as LoadStrangerObjects does.
void CContact::Init(const OwnerRef& owner, tagContactLoadRow& row, emContactType type)
{
    m_owner = owner;
    m_orgId = row.Info.nOrgServerID;
    m_groupId = row.Info.nGroupServerID;
    m_contactId = row.Info.nLMServerID;
    m_mapUserId = row.MapUserID;
    m_sortOrder = row.Info.nOrder;
    m_status = row.ContactStatus;
    m_publicFlag = row.Info.nPublicFlag;
    m_subPhone = std::move(row.SubPhone);
    m_type = type;
    TakeContent(row.Info.ContactContent);
}

// Takes over the pointers instead of copying the texts. The source is zeroed so that only one side
// frees them, and it must not be this contact's own content, because that is freed first.
void CContact::TakeContent(_structVLLM_CONTACTINFO& content)
{
    TreeGuard tree(TreeMutex());
    FreeContactInfo(&m_content);
    m_content = content;
    content = {};
}

HRESULT CContact::get_OrgServerID(LONG* pVal) { return GetValue(m_orgId, pVal); }
HRESULT CContact::put_OrgServerID(LONG newVal)
{
    m_orgId = newVal;
    return S_OK;
}
HRESULT CContact::get_GroupServerID(LONG* pVal) { return GetValue(m_groupId, pVal); }
HRESULT CContact::put_GroupServerID(LONG newVal)
{
    m_groupId = newVal;
    return S_OK;
}
HRESULT CContact::get_LMServerID(LONG* pVal) { return GetValue(m_contactId, pVal); }
HRESULT CContact::put_LMServerID(LONG newVal)
{
    m_contactId = newVal;
    return S_OK;
}
HRESULT CContact::get_MapUserID(LONG* pVal) { return GetValue(m_mapUserId, pVal); }
HRESULT CContact::put_MapUserID(LONG newVal)
{
    m_mapUserId = newVal;
    return S_OK;
}

HRESULT CContact::get_Name(BSTR* pVal)
{
    if (!pVal)
        return E_POINTER;
    // Needed because TakeContent on another thread could free the name while it is being copied.
    TreeGuard tree(TreeMutex());
    *pVal = m_content.pName ? SysAllocString(m_content.pName) : nullptr;
    return S_OK;
}

HRESULT CContact::get_Sex(BYTE* pVal)
{
    // The whole content is swapped by TakeContent, so even this single byte is read under the
    // lock.
    TreeGuard tree(TreeMutex());
    return GetValue(m_content.bSex, pVal);
}

HRESULT CContact::get_SortOrder(LONG* pVal) { return GetValue(m_sortOrder, pVal); }
HRESULT CContact::get_ContactStatus(LONG* pVal) { return GetValue(m_status, pVal); }
HRESULT CContact::get_PublicFlag(LONG* pVal) { return GetValue(m_publicFlag, pVal); }

HRESULT CContact::get_Org(IOrg** pVal) { return GetLink(m_org, pVal); }

HRESULT CContact::put_Org(IOrg* newVal) { return PutLink(m_org, newVal); }

HRESULT CContact::get_Department(IDepartment** pVal) { return GetLink(m_dept, pVal); }

HRESULT CContact::put_Department(IDepartment* newVal) { return PutLink(m_dept, newVal); }

HRESULT CContact::get_ContactType(emContactType* pVal) { return GetValue(m_type, pVal); }
HRESULT CContact::put_ContactType(emContactType newVal)
{
    m_type = newVal;
    return S_OK;
}

HRESULT CContact::get_SubPhone(BSTR* pVal)
{
    TreeGuard tree(TreeMutex());
    return CopyBstr(m_subPhone, pVal);
}

// Sends the new content as a request and does not touch m_content; SetContactContent is the call
// that changes the object. Combine ends in this method as well.
HRESULT CContact::Update(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies)
{
    if (!pContactInfo || !pCookies)
        return S_FALSE;
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    *pCookies = 0;
    requests->RequestModifyContact(static_cast<IContact*>(this), m_orgId, m_contactId, pContactInfo, pCookies);
    return S_OK;
}

// Has two ways. A stranger is taken out of its lists and deleted from the store under the lock,
// then reported by an event. For any other contact only a request goes to the server, and the
// object stays in the tree for now.
HRESULT CContact::Remove()
{
    ContactOwner* owner = nullptr;
    ContactRequestManager* requests = nullptr;
    tagContactEventInfo info {};
    {
        TreeGuard tree(TreeMutex());
        owner = Owner();
        if (!owner)
            return S_FALSE;
        if (m_type != eContactType_Stranger) {
            requests = owner->Requests();
        } else {
            // A stranger exists only here: it goes at once.
            CComPtr<IContact> self(static_cast<IContact*>(this));
            CComPtr<IContactCollect> list;
            if (m_org && m_org->GetContactCollect(&list) == S_OK && list)
                list->Remove(self);
            // Empties the pointer before it receives the department's collection; otherwise the
            // reference to the organisation's list would be lost or that list be used again.
            list.Release();
            if (m_dept && m_dept->GetContactCollect(&list) == S_OK && list)
                list->Remove(self);
            owner->Store().DeleteStrangerById(owner->UserKey().c_str(), m_orgId, m_contactId);
            owner->LocalDataChanged();
            info = {m_orgId, m_groupId, 0, m_contactId, eContactType_Stranger, nullptr};
        }
    }
    // Sent after the lock has been given up. S_OK is returned even when the owner has no request
    // manager.
    if (m_type != eContactType_Stranger) {
        if (requests)
            requests->RequestDeleteContact(static_cast<IContact*>(this), m_orgId, m_contactId);
        return S_OK;
    }
    // Fired outside the lock, so a listener that waits for another thread working on the tree does
    // not hold that thread up.
    owner->FireContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Succeeded,
        &info, 0);
    return S_OK;
}

// Only asks for the move: the group id, the department link and the collections keep their old
// values here.
HRESULT CContact::MoveToOtherDepartment(LONG nNewGroupServerID)
{
    ContactRequestManager* requests = RequestsOf(m_owner);
    if (!requests)
        return S_FALSE;
    requests->RequestMoveContact(static_cast<IContact*>(this), m_orgId, nNewGroupServerID, m_contactId);
    return S_OK;
}

// A null array means "not read yet", an array with count 0 means "read, and there are none", so a
// contact without phones is queried once and not at each call. Takes no lock itself; HasPhone and
// GetContactContent call it with the tree lock held. Without an owner the arrays stay null and a
// later call tries again.
void CContact::LoadMissingArrays()
{
    ContactOwner* owner = Owner();
    if (!owner)
        return;
    const std::wstring user = owner->UserKey();
    ContactDBHelper& store = owner->Store();
    // The empty array is made first and the store fills it. If it cannot be allocated the query is
    // skipped and the pointer stays null.
    if (!m_content.pPhoneArray && (m_content.pPhoneArray = NewPhoneArray(0)))
        store.SelectContactPhones(user.c_str(), m_orgId, m_contactId, m_content.pPhoneArray);
    if (!m_content.pImArray && (m_content.pImArray = NewImArray(0)))
        store.SelectContactIMs(user.c_str(), m_orgId, m_contactId, m_content.pImArray);
    if (!m_content.pEmailArray && (m_content.pEmailArray = NewEmailArray(0)))
        store.SelectContactEmails(user.c_str(), m_orgId, m_contactId, m_content.pEmailArray);
}

bool CContact::HasPhone()
{
    TreeGuard tree(TreeMutex());
    LoadMissingArrays();
    return m_content.pPhoneArray && m_content.pPhoneArray->nPhoneCount > 0;
}

// Gives the caller a copy of its own, to be freed with FreeContactInfo as WithContent and Combine
// do. The target is zeroed without being freed, so it must not still own texts or arrays.
HRESULT CContact::GetContactContent(_structVLLM_CONTACTINFO* pContactInfo)
{
    if (!pContactInfo)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    LoadMissingArrays();
    *pContactInfo = {};
    CopyContactInfo(pContactInfo, &m_content);
    return S_OK;
}

// Copies the record first and only then swaps it in, so the old content remains valid as a source
// until the copy is done. Affects this object only: nothing is stored or sent.
HRESULT CContact::SetContactContent(_structVLLM_CONTACTINFO* pContactInfo)
{
    if (!pContactInfo)
        return S_FALSE;
    _structVLLM_CONTACTINFO copy {};
    CopyContactInfo(&copy, pContactInfo);
    TakeContent(copy);
    return S_OK;
}

// Merges the given record into a copy of this contact and sends the result with Update; the
// object's own content is not changed here. S_OK does not say that a request went out, as the
// result of Update is not passed on.
HRESULT CContact::Combine(_structVLLM_CONTACTINFO* pContactInfo)
{
    if (!pContactInfo)
        return S_FALSE;
    {
        TreeGuard tree(TreeMutex());
        if (!Owner())
            return S_FALSE;
    }
    _structVLLM_CONTACTINFO merged {};
    GetContactContent(&merged);
    CComPtr<IPhoneFormat> format;
    auto phoneText = [&](const _structVLLM_PHONEINFO& phone) {
        // Created at the first phone that does not fit and reused for the others, so a merge in
        // which everything fits needs no component at all.
        if (!format)
            format = NewPhoneFormat();
        std::wstring text;
        LPWSTR shown = nullptr;
        VLPhoneInfo info = PhoneInfoOf(phone);
        if (format && format->GetPhoneShowNumber(&info, eToLinkManDataDlg, &shown) == S_OK && shown)
            text = shown;
        // Runs on the failure path too; CoTaskMemFree accepts null.
        CoTaskMemFree(shown);
        return text;
    };
    const std::wstring overflow = MergeContactContent(merged, *pContactInfo, phoneText);
    if (!overflow.empty()) {
        // The overflow text already starts with "|" when there was a remark, so plain joining is
        // enough: "vip" and "|a|b" give "vip|a|b". The new text is complete before the old remark,
        // which it is built from, is freed.
        const std::wstring remark = std::wstring(merged.pRemark ? merged.pRemark : L"") + overflow;
        CoTaskMemFree(merged.pRemark);
        merged.pRemark = TaskCopy(remark);
    }
    LONG cookie = 0;
    Update(&merged, &cookie);
    FreeContactInfo(&merged);
    return S_OK;
}

HRESULT CContact::HasMailBox(LONG* pHas)
{
    if (!pHas)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    *pHas = (m_content.pEmailArray && m_content.pEmailArray->nEmailCount > 0) ? 1 : 0;
    return S_OK;
}

// The default is simply the first e-mail in the array, and one with a null address gives an empty
// string. Without any e-mail *pMailBox is not written, so the caller should set it beforehand.
HRESULT CContact::GetDefaultMailBox(BSTR* pMailBox)
{
    if (!pMailBox)
        return S_FALSE;
    TreeGuard tree(TreeMutex());
    if (m_content.pEmailArray && m_content.pEmailArray->nEmailCount > 0)
        *pMailBox = SysAllocString(m_content.pEmailArray->pEmail[0].MailAddress
                ? m_content.pEmailArray->pEmail[0].MailAddress
                : L"");
    return S_OK;
}

// ---- Merge ---------------------------------------------------------------------------------

namespace {

// The items of one list kind during a merge: what is kept, and what did not fit.
template <class Item>
struct MergeList {
    // Starts with the items the contact already has. These are not measured against the limits, so
    // existing entries are not pushed out by the merge.
    std::vector<Item> kept;
    std::vector<Item> overflow;
};

// Takes the record's items in order: a copy of each item not yet in the list is appended
// while the list and its type are below their limits, else kept aside.
template <class Item, class Equal, class TypeLimit, class Copy>
void MergeItems(MergeList<Item>& list, const Item* items, int count, size_t totalLimit, Equal equal,
    TypeLimit typeLimit, Copy copy)
{
    for (int i = 0; i < count; ++i) {
        const Item& item = items[i];
        bool known = false;
        for (const Item& k : list.kept)
            known = known || equal(k, item);
        if (known)
            continue;
        // Counts over the kept items, the contact's own and those just added. With three phones of
        // type 0 present, a fourth of that type is set aside although the list of 8 still has
        // room.
        size_t sameType = 0;
        for (const Item& k : list.kept)
            sameType += k.Type == item.Type ? 1 : 0;
        if (list.kept.size() < totalLimit && sameType < typeLimit(item.Type))
            list.kept.push_back(copy(item));
        else
            list.overflow.push_back(copy(item));
    }
}

// The largest size_t, so the comparison with the per-type count holds in practice and only the
// total limit applies.
constexpr size_t kUnlimited = size_t(-1);

// The limits of types 0 to 3 add up to 3 + 3 + 1 + 1 = 8, the total MergeContactContent allows.
// Other types have no limit of their own but use up the same 8 places.
size_t PhoneTypeLimit(BYTE type)
{
    switch (type) {
    case 0: return 3;
    case 1: return 3;
    case 2: return 1;
    case 3: return 1;
    default: return kUnlimited;
    }
}

// One account for each of types 0 to 3, which makes the total of 4.
size_t ImTypeLimit(BYTE type)
{
    return type <= 3 ? 1 : kUnlimited;
}

// Three each for types 0 and 1, which makes the total of 6.
size_t EmailTypeLimit(BYTE type)
{
    return type <= 1 ? 3 : kUnlimited;
}

// Moves the array's items into a list (their texts change owner) and frees the array.
template <class Array, class Item>
std::vector<Item> TakeItems(Array*& array, Item* Array::*items, int Array::*count)
{
    std::vector<Item> out;
    if (array) {
        // Copies the records with their text pointers, so only the two outer blocks are freed
        // below; freeing the texts would leave the list with dangling pointers.
        for (int i = 0; i < array->*count; ++i)
            out.push_back((array->*items)[i]);
        CoTaskMemFree(array->*items);
        CoTaskMemFree(array);
        array = nullptr;
    }
    return out;
}

// A new array over the list's items (the texts change owner again).
template <class Array, class Item>
Array* MakeArray(std::vector<Item>& items, Array* (*make)(int), Item* Array::*field)
{
    Array* array = make(int(items.size()));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < items.size(); ++i)
        (array->*field)[i] = items[i];
    // Clearing the list marks the texts as handed over. If the array could not be made the list
    // stays full, and the caller's last loops free the texts.
    items.clear();
    return array;
}

// Null means "no value" and keeps the field, while an empty string does replace it. The value must
// not be the field's own text, which is freed before the copy is made.
void ReplaceText(LPWSTR& field, const wchar_t* value)
{
    if (!value)
        return;
    CoTaskMemFree(field);
    field = TaskCopy(value);
}

// Fills a gap only: a text that is already there wins over the record's.
void FillText(LPWSTR& field, const wchar_t* value)
{
    if (IsEmptyText(field) && value)
        ReplaceText(field, value);
}

} // namespace

// Merges the record into current, which owns its texts afterwards; the record is only read. For
// name and birthday the record wins when it has a value, for the other texts the current value
// does, and lists are joined up to their limits. The result holds what did not fit, and adding it
// to the remark is left to the caller.
std::wstring MergeContactContent(_structVLLM_CONTACTINFO& current, const _structVLLM_CONTACTINFO& record,
    const std::function<std::wstring(const _structVLLM_PHONEINFO&)>& phoneText)
{
    ReplaceText(current.pName, record.pName);
    ReplaceText(current.pBirthday, record.pBirthday);
    if (current.bSex != 0)
        current.bSex = record.bSex;
    // The birthday type and the trade code are taken over without a test, so a 0 in the record
    // replaces the current value.
    current.bBirthdayType = record.bBirthdayType;
    current.nTradeCode = record.nTradeCode;
    for (auto field : {&_structVLLM_CONTACTINFO::pJobTitle, &_structVLLM_CONTACTINFO::pHomeAddress,
             &_structVLLM_CONTACTINFO::pHomeZipcode, &_structVLLM_CONTACTINFO::pCompanyName,
             &_structVLLM_CONTACTINFO::pComAddress, &_structVLLM_CONTACTINFO::pComZipcode,
             &_structVLLM_CONTACTINFO::pDepartmentName, &_structVLLM_CONTACTINFO::pRemark,
             &_structVLLM_CONTACTINFO::pWebSite})
        FillText(current.*field, record.*field);

    MergeList<_structVLLM_PHONEINFO> phones;
    // Empties current.pPhoneArray; from here until MakeArray the list owns the phone texts.
    phones.kept = TakeItems(current.pPhoneArray, &_structVLLM_PHONEINFO_ARRAY::pPhone,
        &_structVLLM_PHONEINFO_ARRAY::nPhoneCount);
    if (record.pPhoneArray)
        MergeItems(phones, record.pPhoneArray->pPhone, record.pPhoneArray->nPhoneCount, 8,
            [](const _structVLLM_PHONEINFO& a, const _structVLLM_PHONEINFO& b) {
                // The type is not compared, so a number already kept under another type counts as
                // known and is not added a second time.
                return SameText(a.AreaCode, b.AreaCode) && SameText(a.CountryCode, b.CountryCode)
                    && SameText(a.Extension, b.Extension) && SameText(a.PhoneNumber, b.PhoneNumber);
            },
            PhoneTypeLimit,
            [](const _structVLLM_PHONEINFO& p) {
                // Copies the texts, because the record keeps its own and frees them separately.
                return _structVLLM_PHONEINFO {p.Type, TaskCopy(p.CountryCode), TaskCopy(p.AreaCode),
                    TaskCopy(p.PhoneNumber), TaskCopy(p.Extension)};
            });

    MergeList<_structVLLM_IMINFO> ims;
    ims.kept = TakeItems(current.pImArray, &_structVLLM_IMINFO_ARRAY::pIM, &_structVLLM_IMINFO_ARRAY::nIMCount);
    if (record.pImArray)
        MergeItems(ims, record.pImArray->pIM, record.pImArray->nIMCount, 4,
            [](const _structVLLM_IMINFO& a, const _structVLLM_IMINFO& b) { return SameText(a.ImAccount, b.ImAccount); },
            ImTypeLimit,
            [](const _structVLLM_IMINFO& m) { return _structVLLM_IMINFO {m.Type, TaskCopy(m.ImAccount)}; });

    MergeList<_structVLLM_EMAILINFO> emails;
    emails.kept = TakeItems(current.pEmailArray, &_structVLLM_EMAILINFO_ARRAY::pEmail,
        &_structVLLM_EMAILINFO_ARRAY::nEmailCount);
    if (record.pEmailArray)
        MergeItems(emails, record.pEmailArray->pEmail, record.pEmailArray->nEmailCount, 6,
            [](const _structVLLM_EMAILINFO& a, const _structVLLM_EMAILINFO& b) {
                return SameText(a.MailAddress, b.MailAddress);
            },
            EmailTypeLimit,
            [](const _structVLLM_EMAILINFO& e) { return _structVLLM_EMAILINFO {e.Type, TaskCopy(e.MailAddress)}; });

    // What did not fit goes to the remark, each piece behind "|" once there is text before it.
    std::wstring collected;
    // Read after the texts were filled in, so a remark just taken from the record counts as well.
    // With a remark, the pieces "a" and "b" give "|a|b", without one "a|b".
    const bool hadRemark = !IsEmptyText(current.pRemark);
    auto piece = [&](const std::wstring& text) {
        if (hadRemark || !collected.empty())
            collected += L"|";
        collected += text;
    };
    for (auto& p : phones.overflow) {
        piece(phoneText(p));
        // The pieces set aside are copies owned by the list, so they are freed once their text has
        // been collected.
        FreeVLLMPhoneInfo(p, &FreeTaskText);
    }
    for (auto& m : ims.overflow) {
        piece(m.ImAccount ? m.ImAccount : L"");
        CoTaskMemFree(m.ImAccount);
    }
    for (auto& e : emails.overflow) {
        piece(e.MailAddress ? e.MailAddress : L"");
        CoTaskMemFree(e.MailAddress);
    }

    // An empty list leaves the array null, as TakeItems left it.
    if (!phones.kept.empty())
        current.pPhoneArray = MakeArray(phones.kept, &NewPhoneArray, &_structVLLM_PHONEINFO_ARRAY::pPhone);
    if (!ims.kept.empty())
        current.pImArray = MakeArray(ims.kept, &NewImArray, &_structVLLM_IMINFO_ARRAY::pIM);
    if (!emails.kept.empty())
        current.pEmailArray = MakeArray(emails.kept, &NewEmailArray, &_structVLLM_EMAILINFO_ARRAY::pEmail);
    // These loops find something only when an array could not be made: MakeArray clears the list
    // on success, and the texts then belong to current.
    for (auto& p : phones.kept)
        FreeVLLMPhoneInfo(p, &FreeTaskText);
    for (auto& m : ims.kept)
        CoTaskMemFree(m.ImAccount);
    for (auto& e : emails.kept)
        CoTaskMemFree(e.MailAddress);
    return collected;
}

} // namespace vl::contacts
