/*
 * Wraps the address book's COM objects in typed functions and builds the contact search and id
 * lookups on them. The lmcall functions turn failed results into exceptions, while the creation
 * functions return the HRESULT. Searches and lookups share one service pointer in the service
 * layer: they take ContactQueryLock first, then let QueryService create the service if the pointer
 * is empty, and keep the lock until they are done with it. The last functions copy the program's
 * phone, messenger and e-mail lists into arrays sized by the caller.
 */
#include "ContactAccess.h"

#include "DisplyFindLMListBox.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "com/variant.h"

#include <algorithm>
#include <type_traits>

namespace shell {

namespace {

// Hands its argument back, so the check can stand right in front of the arrow and a null pointer
// throws before the interface call is made.
template <class T>
T* Checked(T* p)
{
    if (!p)
        throw _com_error(E_POINTER);
    return p;
}

// Takes ownership of the string: it is copied and then freed, so the caller must not use it again.
// A null BSTR gives an empty text, and SysFreeString accepts null.
std::wstring TakeBstr(BSTR text)
{
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    return out;
}

// Creates a class through the shell's object factory as IUnknown, runs it and asks it for
// the interface.
template <class T>
HRESULT CreateRunning(const CLSID& clsid, CComPtr<T>& out)
{
    // Emptied before anything can fail, so each error return below leaves the caller with a null
    // pointer and not the old object.
    out.Release();
    CComPtr<IUnknown> unk;
    HRESULT hr = Shell().create(clsid, __uuidof(IUnknown), reinterpret_cast<void**>(&unk.p));
    // A success code without an object is also an error here; it is reported as E_NOINTERFACE so
    // that callers can rely on the result alone.
    if (FAILED(hr) || !unk)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // An object living in a local server may have to be put into the running state before it can
    // answer for its own interfaces.
    hr = OleRun(unk);
    if (FAILED(hr))
        return hr;
    T* p = nullptr;
    hr = unk->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&p));
    if (FAILED(hr))
        return hr;
    // QueryInterface has already counted this reference, so Attach takes it over without adding a
    // second one.
    out.Attach(p);
    return S_OK;
}

// The search pointer of the service layer, created when empty; null when it cannot be.
IVLContactService* QueryService()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The result of the creation is not looked at, because a failure leaves the pointer empty and
    // callers test for null. What is returned is a raw pointer without a reference of its own,
    // valid only while the caller holds ContactQueryLock.
    if (!layer->m_pContactForSearch)
        CreateContactService(layer->m_pContactForSearch);
    return layer->m_pContactForSearch;
}

LONGLONG CurrentIdentity()
{
    // The identity the service layer's utility interface holds once logged in; an account
    // service made for the question only when the layer has none.
    if (CVLServiceLayer::GetInstance()->m_pUtility)
        return CVLServiceMAgent::GetInstance()->GetIdentify();
    CComPtr<IVLAccountService> account;
    // Both steps may fail quietly: without the account service or its utility interface the
    // identity stays 0. Only a failing GetIdentify throws.
    Shell().create(CLSID_VLAccountService, __uuidof(IVLAccountService), reinterpret_cast<void**>(&account.p));
    CComPtr<IVLAuthUtility> utility;
    if (account)
        account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility.p));
    LONGLONG identity = 0;
    if (utility)
        ThrowIfFailed(utility->GetIdentify(&identity));
    return identity;
}

} // namespace

namespace lmcall {

void FuzzyQuery(IVLContactService* service, const std::wstring& condition, LONG searchAll, VARIANT* contacts)
{
    // The service wants a BSTR; this copy is freed when the function ends, also when the call
    // throws.
    CComBSTR text(condition.c_str());
    ThrowIfFailed(Checked(service)->FuzzyQuery(text, searchAll, contacts));
}

CComPtr<IOrgCollect> GetOrgs(IVLContactService* service, LONG reserved)
{
    VARIANT v;
    VariantInit(&v);
    ThrowIfFailed(Checked(service)->GetOrgs(reserved, &v));
    CComPtr<IOrgCollect> orgs;
    // The collection comes with one reference of the caller's.
    if (void* p = vl::com::ByRefAddress(&v))
        orgs.Attach(static_cast<IOrgCollect*>(p));
    return orgs;
}

LONG GetLMServerIDByOAInternalID(IVLContactService* service, const std::wstring& internalId, LONG orgId)
{
    CComBSTR id(internalId.c_str());
    LONG contact = 0;
    ThrowIfFailed(Checked(service)->GetLMServerIDByOAInternalID(id, orgId, &contact));
    return contact;
}

LONG GetLMServerIDByPhone(IVLContactService* service, const std::wstring& internalId, LONG orgId, VARIANT* phone)
{
    CComBSTR id(internalId.c_str());
    LONG contact = 0;
    ThrowIfFailed(Checked(service)->GetLMServerIDByPhone(id, orgId, phone, &contact));
    return contact;
}

// Each use defines a function named after the property that calls its get_ method, so
// VL_LONG_PROPERTY(IOrg, OrgServerID) gives OrgServerID(IOrg*). The same name can be used for
// several interfaces, since the parameter type tells the overloads apart.
#define VL_LONG_PROPERTY(Iface, Name)                                                                                 \
    LONG Name(Iface* p)                                                                                               \
    {                                                                                                                 \
        LONG v = 0;                                                                                                   \
        ThrowIfFailed(Checked(p)->get_##Name(&v));                                                                    \
        return v;                                                                                                     \
    }
// The text variant passes the getter's BSTR to TakeBstr, which frees it.
#define VL_TEXT_PROPERTY(Iface, Name)                                                                                 \
    std::wstring Name(Iface* p)                                                                                       \
    {                                                                                                                 \
        BSTR v = nullptr;                                                                                             \
        ThrowIfFailed(Checked(p)->get_##Name(&v));                                                                    \
        return TakeBstr(v);                                                                                           \
    }

LONG Count(IOrgCollect* p)
{
    LONG v = 0;
    ThrowIfFailed(Checked(p)->get_Count(&v));
    return v;
}
LONG Count(IDepartmentCollect* p)
{
    LONG v = 0;
    ThrowIfFailed(Checked(p)->get_Count(&v));
    return v;
}
LONG Count(IContactCollect* p)
{
    LONG v = 0;
    ThrowIfFailed(Checked(p)->get_Count(&v));
    return v;
}

// The getter writes straight into the empty smart pointer, which then owns the reference it
// received. The result can still be null after a successful call, so callers should test it.
CComPtr<IOrg> Item(IOrgCollect* p, LONG index)
{
    CComPtr<IOrg> out;
    ThrowIfFailed(Checked(p)->get_Item(index, &out.p));
    return out;
}
CComPtr<IDepartment> Item(IDepartmentCollect* p, LONG index)
{
    CComPtr<IDepartment> out;
    ThrowIfFailed(Checked(p)->get_Item(index, &out.p));
    return out;
}
CComPtr<IContact> Item(IContactCollect* p, LONG index)
{
    CComPtr<IContact> out;
    ThrowIfFailed(Checked(p)->get_Item(index, &out.p));
    return out;
}
// Searches by organisation id, whereas Item takes a position in the collection.
CComPtr<IOrg> FindOrg(IOrgCollect* p, LONG orgId)
{
    CComPtr<IOrg> out;
    ThrowIfFailed(Checked(p)->FindOrg(orgId, &out.p));
    return out;
}

VL_TEXT_PROPERTY(IOrg, OrgShortName)
VL_TEXT_PROPERTY(IOrg, OrgName)
VL_LONG_PROPERTY(IOrg, OrgServerID)
VL_LONG_PROPERTY(IOrg, GroupServerID)

bool Expand(IOrg* p)
{
    VARIANT_BOOL v = VARIANT_FALSE;
    ThrowIfFailed(Checked(p)->get_Expand(&v));
    return v != VARIANT_FALSE;
}
// COM's VARIANT_TRUE is -1 and not 1, so the bool is translated explicitly in both directions.
void PutExpand(IOrg* p, bool expand)
{
    ThrowIfFailed(Checked(p)->put_Expand(expand ? VARIANT_TRUE : VARIANT_FALSE));
}
LONG AddDepartment(IOrg* p, const std::wstring& name)
{
    CComBSTR text(name.c_str());
    LONG cookie = 0;
    ThrowIfFailed(Checked(p)->AddDepartment(text, &cookie));
    return cookie;
}
CComPtr<IDepartmentCollect> GetDepCollect(IOrg* p)
{
    CComPtr<IDepartmentCollect> out;
    ThrowIfFailed(Checked(p)->GetDepCollect(&out.p));
    return out;
}
CComPtr<IContactCollect> GetContactCollect(IOrg* p)
{
    CComPtr<IContactCollect> out;
    ThrowIfFailed(Checked(p)->GetContactCollect(&out.p));
    return out;
}

VL_LONG_PROPERTY(IDepartment, OrgServerID)
VL_LONG_PROPERTY(IDepartment, PGroupServerID)
VL_LONG_PROPERTY(IDepartment, GroupServerID)
VL_LONG_PROPERTY(IDepartment, GroupType)
VL_TEXT_PROPERTY(IDepartment, DepartmentName)
VL_LONG_PROPERTY(IDepartment, Order)
VL_LONG_PROPERTY(IDepartment, GPublicFlag)

bool Expand(IDepartment* p)
{
    VARIANT_BOOL v = VARIANT_FALSE;
    ThrowIfFailed(Checked(p)->get_Expand(&v));
    return v != VARIANT_FALSE;
}
void PutExpand(IDepartment* p, bool expand)
{
    ThrowIfFailed(Checked(p)->put_Expand(expand ? VARIANT_TRUE : VARIANT_FALSE));
}
void Remove(IDepartment* p)
{
    ThrowIfFailed(Checked(p)->Remove());
}
void Update(IDepartment* p, const std::wstring& name)
{
    CComBSTR text(name.c_str());
    ThrowIfFailed(Checked(p)->Update(text));
}
CComPtr<IDepartmentCollect> GetSubDepCollect(IDepartment* p)
{
    CComPtr<IDepartmentCollect> out;
    ThrowIfFailed(Checked(p)->GetSubDepCollect(&out.p));
    return out;
}
CComPtr<IContactCollect> GetContactCollect(IDepartment* p)
{
    CComPtr<IContactCollect> out;
    ThrowIfFailed(Checked(p)->GetContactCollect(&out.p));
    return out;
}

VL_LONG_PROPERTY(IContact, OrgServerID)
VL_LONG_PROPERTY(IContact, GroupServerID)
VL_LONG_PROPERTY(IContact, LMServerID)
VL_TEXT_PROPERTY(IContact, Name)
VL_LONG_PROPERTY(IContact, SortOrder)
VL_LONG_PROPERTY(IContact, ContactStatus)
VL_LONG_PROPERTY(IContact, PublicFlag)
VL_TEXT_PROPERTY(IContact, SubPhone)

BYTE Sex(IContact* p)
{
    BYTE v = 0;
    ThrowIfFailed(Checked(p)->get_Sex(&v));
    return v;
}
emContactType ContactType(IContact* p)
{
    emContactType v {};
    ThrowIfFailed(Checked(p)->get_ContactType(&v));
    return v;
}
CComPtr<IOrg> Org(IContact* p)
{
    CComPtr<IOrg> out;
    ThrowIfFailed(Checked(p)->get_Org(&out.p));
    return out;
}
CComPtr<IDepartment> Department(IContact* p)
{
    CComPtr<IDepartment> out;
    ThrowIfFailed(Checked(p)->get_Department(&out.p));
    return out;
}
void Remove(IContact* p)
{
    ThrowIfFailed(Checked(p)->Remove());
}
void MoveToOtherDepartment(IContact* p, LONG newGroupId)
{
    ThrowIfFailed(Checked(p)->MoveToOtherDepartment(newGroupId));
}
void GetContactContent(IContact* p, _structVLLM_CONTACTINFO* content)
{
    ThrowIfFailed(Checked(p)->GetContactContent(content));
}

#undef VL_LONG_PROPERTY
#undef VL_TEXT_PROPERTY

void OpenDlg(IImExportMan* p, const std::wstring& templateUrl, emDlgType type)
{
    CComBSTR url(templateUrl.c_str());
    ThrowIfFailed(Checked(p)->OpenDlg(url, type));
}
emContactIOState ContactIOState(IImExportMan* p)
{
    emContactIOState v = eContactIOState_Stop;
    ThrowIfFailed(Checked(p)->get_ContactIOState(&v));
    return v;
}

} // namespace lmcall

// The static is built on the first call, which the language makes thread-safe. The mutex is
// recursive, so a thread already holding it can enter a search or lookup without blocking itself.
std::recursive_mutex& ContactQueryLock()
{
    static std::recursive_mutex lock;
    return lock;
}

HRESULT CreateContactService(CComPtr<IVLContactService>& service)
{
    return CreateRunning(CLSID_VLContactService, service);
}

HRESULT CreateImExportMan(CComPtr<IImExportMan>& imExport)
{
    return CreateRunning(CLSID_ImExportMan, imExport);
}

LONG FuzzyQueryContactsToListBox(const std::wstring& text, CDisplyFindLMListBox* list)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Held until the function returns, because `service` is a raw pointer and a lookup on another
    // thread may release the shared one.
    std::lock_guard<std::recursive_mutex> hold(ContactQueryLock());
    IVLContactService* service = QueryService();
    if (!service)
        return 0;
    VARIANT answer;
    VariantInit(&answer);
    // A failure of the query itself throws out of this function; only errors on single contacts
    // are caught, in the loop below.
    lmcall::FuzzyQuery(service, text, 0, &answer);
    if (answer.vt != VT_BYREF || !answer.byref)
        return 0;
    CComPtr<IContactCollect> contacts;
    contacts.Attach(static_cast<IContactCollect*>(answer.byref));

    // The list learns the current identity before it receives rows. Without a list the search
    // still runs and returns its count.
    if (list)
        list->SetCurOrgID(LONG(CurrentIdentity()));
    const LONG count = lmcall::Count(contacts);
    for (LONG i = 0; i < count; ++i) {
        // A contact that cannot be read makes no row.
        try {
            CComPtr<IContact> contact = lmcall::Item(contacts, i);
            if (!contact)
                continue;
            std::wstring display = lmcall::Name(contact);
            const std::wstring sub = lmcall::SubPhone(contact);
            // Name "Li" with sub-phone "801" is shown as "Li(801)"; without a sub-phone the name
            // stands alone.
            if (!sub.empty())
                display += L"(" + sub + L")";
            // All values are read before AddItem is called, so a getter that throws skips the
            // contact and leaves no half-filled row.
            const LONG org = lmcall::OrgServerID(contact);
            const LONG group = lmcall::GroupServerID(contact);
            const LONG id = lmcall::LMServerID(contact);
            const BYTE sex = lmcall::Sex(contact);
            if (list)
                list->AddItem(org, group, id, sex, CString(display.c_str()), CString(display.c_str()), contact,
                    CPhoneInfoList {}, 1);
        } catch (const _com_error& e) {
            AppLogWriteF(L"搜索结果中的联系人 %d 无法读取：0x%08X", int(i), unsigned(e.Error()));
        }
    }
    // This is the size of the collection, not the number of rows: with 5 contacts found and one
    // unreadable, the list gets 4 rows and the result is 5.
    return count;
}

namespace {

// One contact-id question to the search's contact service: -1 when there is no service.
// `letGo` empties the search pointer afterwards, whether the question was answered or threw.
template <class Ask>
LONG QueryLMServerId(bool letGo, Ask&& ask)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::lock_guard<std::recursive_mutex> hold(ContactQueryLock());
    IVLContactService* service = QueryService();
    if (!service)
        return -1;
    // Declared after `hold` and so destroyed before it: the shared pointer is released while the
    // lock is still held, and after `ask` has produced its result or thrown.
    struct LetGo {
        bool on;
        ~LetGo()
        {
            if (on)
                CVLServiceLayer::GetInstance()->m_pContactForSearch.Release();
        }
    } after {letGo};
    return ask(service);
}

} // namespace

LONG QueryLMServerIdByOAInternalId(const std::wstring& internalId, LONG orgId)
{
    return QueryLMServerId(true, [&](IVLContactService* service) {
        return lmcall::GetLMServerIDByOAInternalID(service, internalId, orgId);
    });
}

LONG QueryLMServerIdByPhone(const std::wstring& internalId, LONG orgId, const std::wstring& number)
{
    return QueryLMServerId(false, [&](IVLContactService* service) {
        // The structure takes writable text pointers, so country code and number are copied into
        // local strings. The variant only refers to `info`, and all of them must live until the
        // call returns.
        std::wstring country = L"86", phone = number;
        VLSV_PHONE_INFO info {0, country.data(), nullptr, phone.data(), nullptr};
        VARIANT v = vl::com::ByRefVariant(&info);
        return lmcall::GetLMServerIDByPhone(service, internalId, orgId, &v);
    });
}

int PhoneListToContactPhoneArray(const std::vector<tagPhoneInfoNode>& phones, _structVLLM_PHONEINFO_ARRAY* array)
{
    if (!array)
        return 0;
    // nPhoneCount is read as the room in the array. A negative count is raised to 0 first, since
    // -1 as size_t would be a huge capacity; a missing pPhone also counts as no room.
    const size_t capacity = array->pPhone ? size_t(std::max<INT>(array->nPhoneCount, 0)) : 0;
    size_t i = 0;
    for (; i < phones.size() && i < capacity; ++i) {
        _structVLLM_PHONEINFO& item = array->pPhone[i];
        item.Type = BYTE(phones[i].nPhoneType);
        // Pointers already in the entry are overwritten without being freed, so the array should
        // arrive without texts of its own.
        item.CountryCode = vl::com::TaskStrDup(phones[i].strCountryCode);
        item.AreaCode = vl::com::TaskStrDup(phones[i].strAreaCode);
        item.PhoneNumber = vl::com::TaskStrDup(phones[i].strPhoneNumber);
        item.Extension = vl::com::TaskStrDup(phones[i].strExtention);
    }
    // Three nodes for an array of two convert two and return 0. An empty list returns 1.
    // nPhoneCount is left as it was, so entries beyond the last node stay untouched.
    return i == phones.size() ? 1 : 0;
}

namespace {
// The messenger and e-mail arrays differ only in their member names, so the count, the items and
// the node's text are passed as pointers to members and one loop serves both. Capacity and result
// follow the same rules as in PhoneListToContactPhoneArray.
template <class Node, class Array, class Item>
int TextListToArray(const std::vector<Node>& nodes, Array* array, INT Array::*count, Item* Array::*items,
    std::wstring Node::*text)
{
    if (!array)
        return 0;
    const size_t capacity = (array->*items) ? size_t(std::max<INT>(array->*count, 0)) : 0;
    size_t i = 0;
    for (; i < nodes.size() && i < capacity; ++i) {
        (array->*items)[i].Type = BYTE(nodes[i].nType);
        LPWSTR copy = vl::com::TaskStrDup(nodes[i].*text);
        // The choice has to be made at compile time: each item type has only one of the two text
        // members, and an ordinary if would have to compile both branches.
        if constexpr (std::is_same_v<Item, _structVLLM_IMINFO>)
            (array->*items)[i].ImAccount = copy;
        else
            (array->*items)[i].MailAddress = copy;
    }
    return i == nodes.size() ? 1 : 0;
}
} // namespace

int InfoListToContactInfoArray(const std::vector<tagIMInfoNode>& accounts, _structVLLM_IMINFO_ARRAY* array)
{
    return TextListToArray(accounts, array, &_structVLLM_IMINFO_ARRAY::nIMCount, &_structVLLM_IMINFO_ARRAY::pIM,
        &tagIMInfoNode::strAccount);
}

int InfoListToContactInfoArray(const std::vector<tagEmailInfoNode>& addresses, _structVLLM_EMAILINFO_ARRAY* array)
{
    return TextListToArray(addresses, array, &_structVLLM_EMAILINFO_ARRAY::nEmailCount,
        &_structVLLM_EMAILINFO_ARRAY::pEmail, &tagEmailInfoNode::strEmail);
}

} // namespace shell
