// The chooser's decisions: the target it stores, the directory's order, the loader and the
// account's transfer type.
#include "SelectPhoneDlg.h"

#include "DataBase_records.h"
#include "DataProc.h"
#include "QPUILog.h"

#include "VLContactApp_records.h"
#include "VLPhoneFormat_i.h"
#include "com/variant.h"
#include "win/codepage.h"

#include <cstring>

namespace qpui {

namespace {

// Returns a strdup copy, so the caller owns it and free releases it. Null input gives an allocated
// empty string.
char* NarrowCopy(LPCWSTR text)
{
    const std::string narrow = CDataProc::WideToAnsi(text ? text : L"");
    return strdup(narrow.c_str());
}

// This overload is picked for text that is already narrow and copies it byte for byte, with null
// again becoming an empty string.
char* NarrowCopy(const char* text)
{
    return strdup(text ? text : "");
}

std::wstring Text(BSTR s)
{
    // A null BSTR is a legal empty string, but building a std::wstring from a null pointer is
    // undefined, hence the test.
    return s ? std::wstring(s) : std::wstring();
}

// A name as the tree keeps it: at most 63 characters.
std::wstring Cut(std::wstring s)
{
    if (s.size() > 63)
        s.resize(63);
    return s;
}

} // namespace

// ---- the target -------------------------------------------------------------------------------------

void CTransferTarget::ClearPhone()
{
    vlqp::ClearPhoneInfo(&phone);
}

// Picks the phone in a fixed order: the given one, then the contact's extension, then its
// exclusive phone. The choice is built in a local, and the stored target changes only once a
// number is found, so a return of 0 leaves the earlier target as it was.
int CTransferTarget::Set(IContact* contact, const std::wstring& name, const PHONE_INFO* given, int type)
{
    if (!contact)
        return 0;
    // Zeroed first because the extension branch fills only the type and the number; the country,
    // area and extension parts then stay null.
    PHONE_INFO next {};
    // A given phone without a number counts as not given, and the contact's own phones are tried
    // instead.
    if (given && given->pstrPhone && *given->pstrPhone) {
        next.nPhoneType = given->nPhoneType;
        next.pstrCountry = NarrowCopy(given->pstrCountry);
        next.pstrArea = NarrowCopy(given->pstrArea);
        next.pstrPhone = NarrowCopy(given->pstrPhone);
        next.pstrExtend = NarrowCopy(given->pstrExtend);
    } else {
        CComBSTR extension;
        contact->get_SubPhone(&extension);
        if (extension.Length() > 0) {
            // An extension is dialled as it is, even when the contact also has an exclusive phone.
            next.nPhoneType = eSYSTEM_PType_SubPhone;
            next.pstrPhone = NarrowCopy(LPCWSTR(extension));
        } else {
            vl::contacts::CContactInfo content;
            if (FAILED(contact->GetContactContent(content.get())))
                return 0;
            // This points into the array held by content, so the strings are copied below while
            // content is still in scope. The first exclusive entry ends the search.
            const _structVLLM_PHONEINFO* exclusive = nullptr;
            if (const auto* phones = content->pPhoneArray)
                for (INT i = 0; i < phones->nPhoneCount && !exclusive; ++i)
                    if (phones->pPhone[i].Type == eSYSTEM_PType_Exclusive)
                        exclusive = &phones->pPhone[i];
            if (!exclusive)
                return 0;
            next.nPhoneType = eSYSTEM_PType_Exclusive;
            next.pstrCountry = NarrowCopy(exclusive->CountryCode);
            next.pstrArea = NarrowCopy(exclusive->AreaCode);
            next.pstrPhone = NarrowCopy(exclusive->PhoneNumber);
            next.pstrExtend = NarrowCopy(exclusive->Extension);
        }
    }
    // The old phone must be cleared before the assignment overwrites its pointers. The struct copy
    // then hands the new strings to phone, so next must not be freed here.
    ClearPhone();
    phone = next;
    strName = name;
    nType = type;
    contact->get_LMServerID(&lContactId);
    contact->get_OrgServerID(&lOrgId);
    return 1;
}

// ---- order ----------------------------------------------------------------------------------------------

int CompareTransferTreeItems(const tagTreeItemPMData* a, const tagTreeItemPMData* b)
{
    // A missing item compares as equal to anything.
    if (!a || !b)
        return 0;
    static constexpr std::wstring_view unassigned = L"未分配部门";
    // The unassigned department goes to the end, so it is tested before kind, order and name. A
    // member who happens to have that name is not affected, because the kind must be a group.
    if (a->nKind == eTreeItemGroup && std::wstring_view(a->szName) == unassigned)
        return 1;
    if (b->nKind == eTreeItemGroup && std::wstring_view(b->szName) == unassigned)
        return -1;
    // Members come ahead of groups, whatever their order numbers are.
    if (a->nKind != b->nKind)
        return a->nKind == eTreeItemMember ? -1 : 1;
    if (a->nOrder != b->nOrder)
        return a->nOrder < b->nOrder ? -1 : 1;
    // Names are compared as GBK bytes, where the common characters run in pinyin order. For
    // example 安 is B0 B2 and 北 is B1 B1, so 安 comes first; by UTF-16 value (5B89 against 5317) it
    // would come second.
    const std::string x = vl::WideToGbk(a->szName), y = vl::WideToGbk(b->szName);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        // GBK lead bytes are 0x81 and above. As signed chars they would be negative and sort
        // before ASCII letters.
        const auto p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    // With equal leading bytes the shorter name comes first.
    return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

int TransferHeadImage(int sex)
{
    return CSPLMTree::ChangeMainHead(sex);
}

// Turns a loaded item into the record the tree keeps. The kind decides which part is filled and
// which of pMember and pGroup is set; parent is used for members only.
std::unique_ptr<tagTransferTreeRecord> MakeTransferTreeRecord(const tagTransferTreeItem& item, HTREEITEM parent)
{
    auto record = std::make_unique<tagTransferTreeRecord>();
    record->nKind = item.nKind;
    record->nOrder = item.nOrder;
    lmtree::SetRecordName(*record, item.strName);
    record->object = item.object;
    if (item.nKind == eTreeItemMember) {
        tagTreeItemMemberPart& m = record->member;
        m.hParent = parent;
        m.nHeadImage = item.nHead;
        m.lContactId = item.lContactId;
        m.lOrgId = item.lOrgId;
        m.nContactType = item.nContactType;
        m.nStatus = 1;
        m.pContact = record->object;
        // This points into the record itself, so the record must stay at its heap address. Moving
        // the unique_ptr is fine, copying the record would leave the pointer aimed at the old one.
        record->pMember = &m;
    } else {
        tagTreeItemGroupPart& g = record->group;
        g.lGroupId = item.lGroupId;
        g.lParentGroupId = item.lParentGroupId;
        g.pGroup = record->object;
        record->pGroup = &g;
    }
    return record;
}

// ---- the loader ------------------------------------------------------------------------------------------

CDirectoryLoader::~CDirectoryLoader()
{
    // The running read uses this object through its captured this. Cancel comes first so that the
    // loops testing m_cancel can stop early and Join has less to wait for.
    Cancel();
    Join();
}

void CDirectoryLoader::Start(IVLContactService* service, LONG orgId, std::function<void()> ready)
{
    // The lambda captures this smart pointer by value, which keeps the service referenced for as
    // long as the read needs it.
    CComPtr<IVLContactService> keep(service);
    Run([this, keep, orgId] { Read(keep, orgId); }, L"QPUI.dll 转接选择联系人读取失败",
        [ready = std::move(ready)](bool) {
            // Calling an empty std::function throws, so a caller that wants no notice may pass
            // none.
            if (ready)
                ready();
        });
}

// Queues one record for each readable contact under parent, the index an earlier Queue call
// returned. An item that cannot be fetched is skipped and the rest still load.
void CDirectoryLoader::ReadContacts(IContactCollect* contacts, int parent)
{
    LONG n = 0;
    if (!contacts || FAILED(contacts->get_Count(&n)))
        return;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IContact> c;
        if (FAILED(contacts->get_Item(i, &c)) || !c)
            continue;
        auto record = std::make_unique<tagTransferTreeItem>();
        record->nKind = 1;
        CComBSTR name, extension;
        BYTE sex = 0;
        emContactType type {};
        c->get_Name(&name);
        c->get_Sex(&sex);
        c->get_LMServerID(&record->lContactId);
        c->get_OrgServerID(&record->lOrgId);
        c->get_ContactType(&type);
        c->get_SubPhone(&extension);
        record->strName = Cut(Text(name));
        record->nHead = TransferHeadImage(sex);
        record->nContactType = int(type);
        record->object = c;
        // Built before the call below, because that call moves record away and its name could no
        // longer be read.
        std::wstring text = MemberTreeText(record->strName, extension);
        Queue({parent, std::move(record), std::move(text)});
    }
}

// Walks depth first: the department is queued, then its contacts, then each subdepartment by
// recursion. A parent therefore has its index before anything refers to it.
void CDirectoryLoader::ReadDepartment(IDepartment* d, int parent)
{
    if (!d || m_cancel)
        return;
    auto record = std::make_unique<tagTransferTreeItem>();
    CComBSTR name;
    d->get_DepartmentName(&name);
    d->get_Order(&record->nOrder);
    d->get_GroupServerID(&record->lGroupId);
    d->get_PGroupServerID(&record->lParentGroupId);
    record->strName = Cut(Text(name));
    record->object = d;
    std::wstring text = record->strName;
    const int self = Queue({parent, std::move(record), std::move(text)});
    CComPtr<IContactCollect> contacts;
    if (SUCCEEDED(d->GetContactCollect(&contacts)))
        ReadContacts(contacts, self);
    CComPtr<IDepartmentCollect> subs;
    LONG n = 0;
    if (FAILED(d->GetSubDepCollect(&subs)) || !subs || FAILED(subs->get_Count(&n)))
        return;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IDepartment> sub;
        if (SUCCEEDED(subs->get_Item(i, &sub)) && sub)
            ReadDepartment(sub, self);
    }
}

void CDirectoryLoader::Read(IVLContactService* service, LONG orgId)
{
    if (!service || orgId == 0)
        return;
    CComPtr<IOrgCollect> orgs = TakeOrgCollect(service);
    LONG n = 0;
    if (!orgs || FAILED(orgs->get_Count(&n)))
        return;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IOrg> org;
        LONG id = 0;
        // Only the organisation with the requested id is loaded; entries that cannot be read are
        // passed over in the same way.
        if (FAILED(orgs->get_Item(i, &org)) || !org || FAILED(org->get_OrgServerID(&id)) || id != orgId)
            continue;
        auto record = std::make_unique<tagTransferTreeItem>();
        CComBSTR name;
        org->get_OrgName(&name);
        org->get_GroupServerID(&record->lGroupId);
        record->strName = Cut(Text(name));
        record->object = org;
        std::wstring text = record->strName;
        // The parent index -1 marks a root, and the returned index becomes the parent of the
        // contacts and top departments.
        const int self = Queue({-1, std::move(record), std::move(text)});
        CComPtr<IContactCollect> contacts;
        if (SUCCEEDED(org->GetContactCollect(&contacts)))
            ReadContacts(contacts, self);
        CComPtr<IDepartmentCollect> departments;
        LONG count = 0;
        if (FAILED(org->GetDepCollect(&departments)) || !departments || FAILED(departments->get_Count(&count)))
            continue;
        for (LONG k = 0; k < count && !m_cancel; ++k) {
            CComPtr<IDepartment> d;
            if (SUCCEEDED(departments->get_Item(k, &d)) && d)
                ReadDepartment(d, self);
        }
    }
}

// ---- the account's transfer type ---------------------------------------------------------------------

int ReadTransferType(IDataBase* db, const std::wstring& userId)
{
    // Without a database the type reads as 0.
    if (!db)
        return 0;
    vldb::CAccountConfig config;
    CComBSTR id(userId.c_str());
    db->GetAccountConfig(id, config.get());
    return config->nChangeCallMode;
}

void StoreTransferType(IDataBase* db, const std::wstring& userId, int type)
{
    if (!db)
        return;
    CComBSTR id(userId.c_str());
    db->UpdateChangeCallMode(id, type);
}

} // namespace qpui
