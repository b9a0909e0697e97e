// The questions of IContactApp and IMemberGroup: lookups in the tree, store searches whose
// rows are turned into the tree's objects, the trade table, and the local data (strangers
// and member groups) written without the server.
#include "ContactApp.h"
#include "ContactRecords.h"

#include <cwctype>
#include <map>
#include <unordered_map>
#include <vector>

using namespace vl::contacts;

namespace {

// The range [b, e) shrinks from both ends: L"  ab " ends with b = 2 and e = 4 and yields L"ab".
// Blank text lets b reach e, so the second loop does not run and the result is empty.
std::wstring Trim(const std::wstring& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::iswspace(text[b]))
        ++b;
    while (e > b && std::iswspace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Folds one wchar_t at a time with towlower. The length test comes first so that one index is
// valid for both strings.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Asks the collection itself before descending, so a department directly in `deps` wins over a
// deeper one with the same id. A null collection ends the recursion. The caller holds the tree
// lock.
CComPtr<IDepartment> FindInDepartments(IDepartmentCollect* deps, LONG groupId)
{
    if (!deps)
        return nullptr;
    CComPtr<IDepartment> found;
    if (deps->FindDepartmentByID(groupId, &found) == S_OK && found)
        return found;
    for (auto& dept : DepartmentsOf(deps)) {
        CComPtr<IDepartmentCollect> subs;
        if (dept->GetSubDepCollect(&subs) == S_OK)
            if (auto hit = FindInDepartments(subs, groupId))
                return hit;
    }
    return nullptr;
}

// Offers the contact list of every department under `deps`, depth first, until `visit`
// answers true; true when it did.
template <class Visit>
bool VisitContactLists(IDepartmentCollect* deps, Visit& visit)
{
    if (!deps)
        return false;
    // A department's own contacts are offered before those of its sub-departments. FindContactIn
    // and CollectContacts both rely on this order to agree on which of two equal ids is found
    // first.
    for (auto& dept : DepartmentsOf(deps)) {
        CComPtr<IContactCollect> contacts;
        if (dept->GetContactCollect(&contacts) == S_OK && contacts && visit(contacts.p))
            return true;
        CComPtr<IDepartmentCollect> subs;
        if (dept->GetSubDepCollect(&subs) == S_OK && VisitContactLists(subs.p, visit))
            return true;
    }
    return false;
}

// Turns a collection lookup such as FindContactByID into a visitor for VisitContactLists: the
// first list with a match ends the walk, and null comes back when no list has one.
template <class Match>
CComPtr<IContact> FindContactInDepartments(IDepartmentCollect* deps, Match& match)
{
    CComPtr<IContact> found;
    auto visit = [&](IContactCollect* contacts) {
        CComPtr<IContact> hit;
        // S_OK with a null contact counts as a miss too, so the walk goes on to the next list.
        if (match(contacts, &hit) != S_OK || !hit)
            return false;
        found = hit;
        return true;
    };
    VisitContactLists(deps, visit);
    return found;
}

// On success the caller owns one reference through *out. A failed allocation is reported as
// S_FALSE and leaves *out alone, so callers compare with S_OK instead of using SUCCEEDED.
HRESULT NewContactCollect(IContactCollect** out)
{
    auto made = NewObject<CContactCollect>();
    if (!made)
        return S_FALSE;
    *out = static_cast<IContactCollect*>(made.p);
    (*out)->AddRef();
    return S_OK;
}

} // namespace

// ---- Tree lookups ----------------------------------------------------------------------------

CComPtr<IDepartment> CContactApp::FindDepartmentIn(IOrg* org, LONG groupId)
{
    CComPtr<IDepartmentCollect> deps;
    if (!org || org->GetDepCollect(&deps) != S_OK)
        return nullptr;
    return FindInDepartments(deps, groupId);
}

// `match` is called as (collection, out) and must return S_OK with a contact for a hit. It may be
// called once per contact list, so it is passed on as an lvalue and never moved from.
template <class Match>
CComPtr<IContact> CContactApp::FindContactIn(IOrg* org, Match&& match)
{
    if (!org)
        return nullptr;
    CComPtr<IContactCollect> own;
    CComPtr<IContact> found;
    // The organisation's own list is tried first; the departments are walked only when it has no
    // match.
    if (org->GetContactCollect(&own) == S_OK && own && match(own, &found) == S_OK && found)
        return found;
    CComPtr<IDepartmentCollect> deps;
    if (org->GetDepCollect(&deps) != S_OK)
        return nullptr;
    return FindContactInDepartments(deps, match);
}

HRESULT CContactApp::get_Orgs(IOrgCollect** ppOrgs)
{
    if (!ppOrgs)
        return E_POINTER;
    // m_orgs is replaced when the tree is dropped or rebuilt, so it is read and its reference
    // taken under the same lock.
    TreeGuard tree(TreeMutex());
    *ppOrgs = nullptr;
    if (!m_orgs)
        return S_FALSE;
    return m_orgs->QueryInterface(ppOrgs);
}

HRESULT CContactApp::GetAtiveOrg(IOrg** ppOrg)
{
    if (!ppOrg)
        return E_POINTER;
    TreeGuard tree(TreeMutex());
    *ppOrg = nullptr;
    // Having no active organisation is no error: the caller gets S_OK with a null pointer and has
    // to test the pointer.
    return m_activeOrg ? m_activeOrg.CopyTo(ppOrg) : S_OK;
}

// An unknown id keeps the present active organisation, and the result is S_OK all the same. A
// caller who needs to know reads the choice back with GetAtiveOrg.
HRESULT CContactApp::SetActiveOrg(LONG nOrg)
{
    TreeGuard tree(TreeMutex());
    CComPtr<IOrg> found;
    if (m_orgs && m_orgs->FindOrg(nOrg, &found) == S_OK && found)
        m_activeOrg = found;
    return S_OK;
}

HRESULT CContactApp::FindOrg(LONG nOrgID, IOrg** ppOrg)
{
    TreeGuard tree(TreeMutex());
    if (m_orgs && ppOrg)
        m_orgs->FindOrg(nOrgID, ppOrg);
    return S_OK;
}

HRESULT CContactApp::FindDepartment(LONG nOrgID, LONG nDepartmentID, IDepartment** ppDepartment)
{
    if (!ppDepartment)
        return E_POINTER;
    *ppDepartment = nullptr;
    TreeGuard tree(TreeMutex());
    CComPtr<IOrg> org;
    if (!m_orgs || m_orgs->FindOrg(nOrgID, &org) != S_OK)
        return S_OK;
    // Detach passes the reference on to the caller. An organisation or department that is not
    // found gives S_OK with null.
    if (auto dept = FindDepartmentIn(org, nDepartmentID))
        *ppDepartment = dept.Detach();
    return S_OK;
}

HRESULT CContactApp::FindContact(LONG nOrgID, LONG nContactID, IContact** ppContact)
{
    if (!ppContact)
        return E_POINTER;
    *ppContact = nullptr;
    TreeGuard tree(TreeMutex());
    CComPtr<IOrg> org;
    if (!m_orgs || m_orgs->FindOrg(nOrgID, &org) != S_OK)
        return S_OK;
    // The lambda holds nContactID by reference, which is enough because FindContactIn uses it only
    // during this call.
    auto byId = [&](IContactCollect* c, IContact** out) { return c->FindContactByID(nContactID, out); };
    if (auto contact = FindContactIn(org, byId))
        *ppContact = contact.Detach();
    return S_OK;
}

// Searches the organisations in collection order and stops at the first contact with this id, for
// callers who do not know the organisation.
HRESULT CContactApp::FindContactByLMID(LONG nContactID, IContact** ppContact)
{
    if (!ppContact)
        return E_POINTER;
    *ppContact = nullptr;
    TreeGuard tree(TreeMutex());
    if (!m_orgs)
        return S_OK;
    auto byId = [&](IContactCollect* c, IContact** out) { return c->FindContactByID(nContactID, out); };
    for (auto& org : OrgsOf(m_orgs)) {
        if (auto contact = FindContactIn(org, byId)) {
            *ppContact = contact.Detach();
            break;
        }
    }
    return S_OK;
}

// The organisation id is deliberately unnamed: it plays no part in the lookup, which goes through
// every organisation until one has the mapped id.
HRESULT CContactApp::FindContactByMapID(LONG, LONG nMapUserID, IContact** ppContact)
{
    if (!ppContact)
        return E_POINTER;
    *ppContact = nullptr;
    TreeGuard tree(TreeMutex());
    if (!m_orgs)
        return S_OK;
    auto byMap = [&](IContactCollect* c, IContact** out) { return c->FindContactByMapID(nMapUserID, out); };
    for (auto& org : OrgsOf(m_orgs)) {
        if (auto contact = FindContactIn(org, byMap)) {
            *ppContact = contact.Detach();
            break;
        }
    }
    return S_OK;
}

HRESULT CContactApp::GetUsrName(BSTR* pName)
{
    if (!pName)
        return E_POINTER;
    // StartupContactApp may replace the name from another thread, so the test and the copy share
    // one lock. While the name is empty the result is S_OK and *pName is not written; the caller
    // sets it to null beforehand.
    std::lock_guard user(m_userLock);
    if (m_userName.empty())
        return S_OK;
    *pName = vl::com::AllocBstr(m_userName);
    return S_OK;
}

// ---- Searches ----------------------------------------------------------------------------------

HRESULT CContactApp::CollectContacts(const ContactHitList& hits, IContactCollect** ppCollect)
{
    // The caller holds the tree lock, since m_orgs is read below. Without rows the result is S_OK
    // and *ppCollect is not written, so a caller who tests it must have cleared it first.
    if (hits.empty())
        return S_OK;
    CComPtr<IContactCollect> collect;
    if (NewContactCollect(&collect) != S_OK)
        return S_FALSE;
    // One walk of each organisation's tree finds all of its hits, in the order of a lookup by
    // id (its own list first, then its departments depth first, the first match winning): a
    // lookup per hit walked a book of many contacts once for every hit.
    std::vector<CComPtr<IContact>> found(hits.size());
    // Organisation id, then contact id, then the positions in `hits` that ask for it. Rows (5,10),
    // (5,11), (5,10) give wanted[5] = {10: [0, 2], 11: [1]}, so one sighting of contact 10 fills
    // both found[0] and found[2].
    std::map<LONG, std::unordered_map<LONG, std::vector<size_t>>> wanted;
    for (size_t i = 0; i < hits.size(); ++i)
        wanted[hits[i].nOrgServerID][hits[i].nLMServerID].push_back(i);
    for (auto& entry : wanted) {
        // Named, not a structured binding: the lambda below captures it.
        const LONG orgId = entry.first;
        auto& ids = entry.second;
        CComPtr<IOrg> org;
        // Rows of an organisation the tree does not hold keep a null entry in `found` and are left
        // out of the result.
        if (!m_orgs || m_orgs->FindOrg(orgId, &org) != S_OK || !org)
            continue;
        // Counts distinct ids, not rows: the three rows of the example above start it at 2.
        size_t left = ids.size();
        // Fills in the wanted contacts of one list and answers true once no id is left, which is
        // also what stops VisitContactLists.
        auto take = [&](IContactCollect* list) {
            for (auto& contact : ContactsOf(list)) {
                LONG id = 0;
                if (!contact || contact->get_LMServerID(&id) != S_OK)
                    continue;
                auto it = ids.find(id);
                // An id that already has its contact is passed over. This keeps the first match
                // and stops `left` from being lowered twice for one id, which would end the walk
                // with others still missing.
                if (it == ids.end() || found[it->second.front()])
                    continue;
                for (size_t i : it->second)
                    found[i] = contact;
                if (--left == 0)
                    return true;
            }
            return false;
        };
        CComPtr<IContactCollect> own;
        // When the organisation's own list covers every id, its departments are not walked at all.
        if (org->GetContactCollect(&own) == S_OK && own && take(own.p))
            continue;
        CComPtr<IDepartmentCollect> deps;
        if (org->GetDepCollect(&deps) == S_OK)
            VisitContactLists(deps.p, take);
    }
    // Contacts are added in the order of the store's rows, not of the tree. Rows without an object
    // in the tree are skipped, so the collection can be empty although there were rows.
    for (auto& contact : found)
        if (contact)
            collect->AddContact(contact);
    *ppCollect = collect.Detach();
    return S_OK;
}

// The flag is separate from the id because 0 is itself an organisation id: the strangers'
// department is looked up under organisation 0. The lock is released on return, so the answer is a
// snapshot.
LONG CContactApp::ActiveOrgId(bool* hasActive)
{
    TreeGuard tree(TreeMutex());
    LONG id = 0;
    *hasActive = m_activeOrg != nullptr;
    if (m_activeOrg)
        m_activeOrg->get_OrgServerID(&id);
    return id;
}

HRESULT CContactApp::FuzzyQuery(BSTR strCondition, LONG bSearchAll, IContactCollect** ppCollect)
{
    if (!ppCollect)
        return S_FALSE;
    *ppCollect = nullptr;
    // Every plain space goes, inner ones included: L"Li Ming" is searched as L"LiMing". Tabs and
    // other blanks stay.
    std::wstring text;
    for (wchar_t c : vl::com::BstrToWString(strCondition))
        if (c != L' ')
            text += c;
    // The prompt text of the input field is not a query. It contains no plain space, so the
    // stripping above leaves it comparable.
    if (text.empty() || EqualsIgnoringCase(text, L"添加或搜索号码，回车确认"))
        return S_FALSE;
    const std::wstring marked = ContactDBHelper::MarkLikeLiteral(text);

    bool hasActive = false;
    const LONG active = ActiveOrgId(&hasActive);
    // The search is limited to one organisation only when bSearchAll is 0 and the active id is not
    // 0. Active id 7 gives orgArg 7 and allOrgs FALSE; with bSearchAll set, or no active
    // organisation, it is 0 and TRUE.
    const int orgArg = (bSearchAll == 0 && hasActive) ? active : 0;
    const BOOL allOrgs = orgArg == 0 ? TRUE : FALSE;

    const std::wstring trimmed = Trim(text);
    bool nonAscii = false;
    for (wchar_t c : text)
        nonAscii = nonAscii || c > 0x7F;
    // Digits and dots only: L"10.5" is numeric, L"+86" is not. Trimming serves this test alone;
    // the search uses the untrimmed text.
    const bool numeric =
        !trimmed.empty() && trimmed.find_first_not_of(L"0123456789.") == std::wstring::npos;

    const std::wstring user = UserKey();
    ContactHitList hits;
    // Clears the list before each pass, so `hits` holds the rows of the last mode alone.
    auto search = [&](int mode) {
        hits.clear();
        m_memStore.SearchContacts(user.c_str(), orgArg, allOrgs, marked.c_str(), mode, &hits);
    };
    // One character above 0x7F is enough to search by name only, even when digits stand beside it.
    if (nonAscii) {
        search(eSearch_Name);
    } else if (numeric) {
        // One or two digits are matched against name and pinyin only; from the third on, as in
        // L"138", all fields are searched.
        search(text.size() < 3 ? eSearch_NameOrPinyin : eSearch_All);
    } else {
        search(eSearch_NameOrPinyin);
        // The e-mail search is a fallback: it runs only when name and pinyin found nothing, so the
        // two kinds of hit are never mixed.
        if (hits.empty())
            search(eSearch_Email);
    }
    // The tree lock is taken after the store search, so a slow query does not hold up users of the
    // tree. If the tree is rebuilt in between, CollectContacts drops the rows it can no longer
    // place.
    TreeGuard tree(TreeMutex());
    return CollectContacts(hits, ppCollect);
}

HRESULT CContactApp::FindContactByPhone(BYTE bIsCallIn, _structVLLM_PHONEINFO* pPhone, IContactCollect** ppCollect)
{
    if (!pPhone || !ppCollect)
        return S_FALSE;
    bool hasActive = false;
    const LONG active = ActiveOrgId(&hasActive);
    const std::wstring user = UserKey();
    ContactHitList hits;
    // With bIsCallIn at 1 the active organisation is preferred, and the search is repeated with
    // scope -1 only if it gave nothing. Without an active id above 0 the first search is skipped.
    if (bIsCallIn == 1) {
        if (active > 0)
            m_memStore.FindContactsByPhone(user.c_str(), active, pPhone, &hits);
        if (hits.empty())
            m_memStore.FindContactsByPhone(user.c_str(), -1, pPhone, &hits);
    } else {
        // The other direction makes a single search with no second try: no active organisation
        // gives scope 0, active id 0 gives -1, and active id 7 gives 7.
        const int scope = !hasActive ? 0 : (active == 0 ? -1 : active);
        m_memStore.FindContactsByPhone(user.c_str(), scope, pPhone, &hits);
    }
    TreeGuard tree(TreeMutex());
    return CollectContacts(hits, ppCollect);
}

HRESULT CContactApp::FindSameNameContact(BSTR strName, IContactCollect** ppCollect)
{
    if (!strName || !ppCollect)
        return S_FALSE;
    ContactHitList hits;
    m_memStore.FindSameNameContacts(UserKey().c_str(), 0, strName, &hits);
    // As in FuzzyQuery, the store is searched before the tree lock is taken.
    TreeGuard tree(TreeMutex());
    return CollectContacts(hits, ppCollect);
}

HRESULT CContactApp::FindStrangerByPhone(BSTR bstrPhone, IContactCollect** ppCollect)
{
    if (!bstrPhone || !ppCollect)
        return S_FALSE;
    ContactHitList hits;
    m_memStore.FindStrangersByNumber(UserKey().c_str(), bstrPhone, &hits);
    TreeGuard tree(TreeMutex());
    return CollectContacts(hits, ppCollect);
}

HRESULT CContactApp::FuzzyQueryDepartment(BSTR strCondition, IDepartmentCollect** ppCollect)
{
    if (!strCondition || !ppCollect)
        return S_FALSE;
    std::vector<tagGroupInfo> groups;
    m_memStore.FindGroupsByName(UserKey().c_str(), strCondition, &groups);
    if (groups.empty())
        return S_OK;
    auto made = NewObject<CDepartmentCollect>();
    if (!made)
        return S_FALSE;
    // FindDepartment takes the tree lock again on this thread, so the lock has to stay recursive.
    // Holding it around the loop makes all departments come from one state of the tree.
    TreeGuard tree(TreeMutex());
    for (const tagGroupInfo& g : groups) {
        CComPtr<IDepartment> dept;
        FindDepartment(g.OrgServerID, g.GroupServerID, &dept);
        // A group row without a department in the tree is skipped, so the collection handed out
        // can be empty.
        if (dept)
            made->AddDepartment(dept);
    }
    *ppCollect = static_cast<IDepartmentCollect*>(made.p);
    (*ppCollect)->AddRef();
    return S_OK;
}

HRESULT CContactApp::ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist)
{
    if (!bExist)
        return S_FALSE;
    *bExist = m_memStore.ContactNameExists(UserKey().c_str(), nOrgID, bstrName ? bstrName : L"") ? 1 : 0;
    return S_OK;
}

HRESULT CContactApp::GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID)
{
    if (!pLMServerID)
        return S_FALSE;
    const std::wstring key = vl::com::BstrToWString(bstrOAInternalID);
    // An id below 1 means no match and reaches the caller as 0; a store result of -1 becomes 0.
    const int id = m_memStore.SelectLMIdByMapUser(key.c_str(), nOrgServerID);
    *pLMServerID = id > 0 ? id : 0;
    return S_OK;
}

HRESULT CContactApp::GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, _structVLLM_PHONEINFO* pPhone,
    LONG* pLMServerID)
{
    if (!pLMServerID || !pPhone)
        return S_FALSE;
    const std::wstring key = vl::com::BstrToWString(bstrOAInternalID);
    const int id = m_memStore.SelectLMIdByPhone(key.c_str(), nOrgServerID, pPhone);
    *pLMServerID = id > 0 ? id : 0;
    return S_OK;
}

// ---- Trades ------------------------------------------------------------------------------------

HRESULT CContactApp::GetAllTradeInfo(tagTradeInfoArray** ppTrades)
{
    // The caller supplies the array: *ppTrades must already point to one, unlike the member group
    // queries below, which allocate theirs.
    if (!ppTrades || !*ppTrades)
        return S_FALSE;
    m_memStore.GetAllTrades(*ppTrades);
    return S_OK;
}

HRESULT CContactApp::TradeCodeToName(LONG nCode, BSTR* pName)
{
    // A negative code is not looked up and gives an empty name. Both cases go through AllocBstr,
    // so the caller treats the result alike.
    if (!pName)
        return S_FALSE;
    *pName = vl::com::AllocBstr(nCode < 0 ? std::wstring() : m_memStore.GetTradeName(nCode));
    return S_OK;
}

HRESULT CContactApp::TradeNameToCode(BSTR bstrName, LONG* pCode)
{
    if (!pCode)
        return S_FALSE;
    // A null name and a name without a positive code both give 0.
    const int code = bstrName ? m_memStore.FindTradeCodeByName(bstrName) : 0;
    *pCode = code > 0 ? code : 0;
    return S_OK;
}

HRESULT CContactApp::GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode)
{
    // Codes below 1 give -1 without asking the store.
    if (!pPCode)
        return S_FALSE;
    *pPCode = nSubCode < 1 ? -1 : m_memStore.GetTradeParentCode(nSubCode);
    return S_OK;
}

// ---- Strangers ---------------------------------------------------------------------------------

HRESULT CContactApp::AddStranger(BSTR bstrPhone, LONG* pLMServerID)
{
    if (!bstrPhone || !pLMServerID)
        return S_FALSE;
    const std::wstring number = vl::com::BstrToWString(bstrPhone);
    // Trimming only decides whether the number is blank. The number is looked up, stored and shown
    // exactly as passed, so L"123" and L" 123" are different arguments to the store.
    if (Trim(number).empty())
        return S_FALSE;
    const std::wstring user = UserKey();
    // A number that is already stored returns its id and stops here: nothing is saved, no object
    // is made and no event is sent.
    const int known = m_memStore.GetStrangerId(user.c_str(), number.c_str());
    if (known > 0) {
        *pLMServerID = known;
        return S_OK;
    }
    const int id = m_memStore.InsertStranger(user.c_str(), 0, 0, number.c_str());
    *pLMServerID = id;
    // Brings the new row into the file before the tree lock is taken, so that users of the tree do
    // not wait for the disk.
    LocalDataChanged();
    const int group = m_memStore.GetStrangerGroupId(user.c_str());

    CComPtr<IContact> made;
    {
        TreeGuard tree(TreeMutex());
        // Without a group id or a tree no object is made. The stranger is stored all the same, and
        // the event below goes out with a null contact.
        if (group > 0 && m_orgs) {
            CComPtr<IOrg> org;
            CComPtr<IDepartmentCollect> deps;
            CComPtr<IDepartment> dept;
            // The group is looked for directly under organisation 0; sub-departments are not
            // searched.
            if (m_orgs->FindOrg(0, &org) != S_OK || !org || org->GetDepCollect(&deps) != S_OK || !deps
                || deps->FindDepartmentByID(group, &dept) != S_OK || !dept)
                return S_FALSE;
            if (auto contact = NewObject<CContact>()) {
                tagContactLoadRow row;
                row.Info.nOrgServerID = 0;
                row.Info.nGroupServerID = group;
                row.Info.nLMServerID = id;
                row.Info.nPublicFlag = 7;
                _structVLLM_CONTACTINFO& content = row.Info.ContactContent;
                content.pName = TaskCopy(number);
                content.pPhoneArray = NewPhoneArray(1);
                // If the phone array cannot be allocated, the contact is still made, with a name
                // but no number.
                if (content.pPhoneArray)
                    content.pPhoneArray->pPhone[0].PhoneNumber = TaskCopy(number);
                contact->Init(m_ownerSlot, row, eContactType_Stranger);
                // The name and phone copies made above belong to this function. They may be freed
                // only after Init has read them.
                FreeContactInfo(&content);
                made = static_cast<IContact*>(contact.p);
                made->put_Org(org);
                made->put_Department(dept);
                // Organisation and department are set before the contact is listed, so anyone who
                // finds it through the department also finds its way back.
                dept->AddContactObject(made);
            }
        }
    }
    // The event is sent after the tree lock is released, because a handler may call back into the
    // application or wait for a thread that needs the tree. `made` keeps the contact alive until
    // every sink has returned.
    tagContactEventInfo info {0, group, 0, id, eContactType_Stranger, made};
    FireContactEvent(eVLCONTACT_Event_Type_AddContact, eVLCONTACT_Event_Result_AddContact_Succeeded, &info, 0);
    return S_OK;
}

HRESULT CContactApp::DelStranger(BSTR bstrPhone)
{
    const std::wstring number = vl::com::BstrToWString(bstrPhone);
    const std::wstring user = UserKey();
    if (!bstrPhone || Trim(number).empty() || Trim(user).empty())
        return S_FALSE;
    // The deletion reports the id of the removed row, which the event needs and which can no
    // longer be looked up afterwards. When no row is deleted the result is S_FALSE and nothing
    // else changes.
    int id = 0;
    if (!m_memStore.DeleteStrangerByNumber(user.c_str(), number.c_str(), &id))
        return S_FALSE;
    LocalDataChanged();
    const int group = m_memStore.GetStrangerGroupId(user.c_str());
    {
        TreeGuard tree(TreeMutex());
        // The row is gone from the store by now, so failing to find its place in the tree is still
        // S_OK. Each early return in this block also skips the event, which is sent only when an
        // object was removed.
        if (group < 1 || !m_orgs)
            return S_OK;
        CComPtr<IOrg> org;
        CComPtr<IDepartmentCollect> deps;
        CComPtr<IDepartment> dept;
        CComPtr<IContactCollect> contacts;
        if (m_orgs->FindOrg(0, &org) != S_OK || !org || org->GetDepCollect(&deps) != S_OK || !deps
            || deps->FindDepartmentByID(group, &dept) != S_OK || !dept || dept->GetContactCollect(&contacts) != S_OK
            || !contacts)
            return S_OK;
        CComPtr<IContact> match;
        for (auto& c : ContactsOf(contacts)) {
            // The number is read from the object behind the interface, and only its first phone is
            // compared, the slot AddStranger fills. The comparison is exact, blanks included.
            CContact* ours = ObjectOf<CContact>(c.p);
            const _structVLLM_PHONEINFO_ARRAY* phones = ours ? ours->Content().pPhoneArray : nullptr;
            if (phones && phones->nPhoneCount > 0 && phones->pPhone[0].PhoneNumber
                && number == phones->pPhone[0].PhoneNumber) {
                match = c;
                break;
            }
        }
        // `match` holds its own reference, so the object survives its removal from the first list
        // and can be passed to the second.
        if (!match)
            return S_OK;
        // The contact may also be in its organisation's own list. FindContactIn looks there first
        // and would go on finding the deleted stranger if it were removed from the department
        // alone.
        CComPtr<IOrg> owner;
        CComPtr<IContactCollect> list;
        if (match->get_Org(&owner) == S_OK && owner && owner->GetContactCollect(&list) == S_OK && list)
            list->Remove(match);
        contacts->Remove(match);
    }
    // Sent outside the tree lock, as in AddStranger. There is no contact to hand over any more, so
    // sinks go by the group and the id.
    tagContactEventInfo info {0, group, 0, id, eContactType_Stranger, nullptr};
    FireContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Succeeded, &info, 0);
    return S_OK;
}

// ---- Member groups -------------------------------------------------------------------------------

HRESULT CContactApp::AddNormalGroup(tagMemberGroup* pGroup)
{
    if (!pGroup)
        return S_FALSE;
    // Member groups exist in the store only: these methods touch neither the tree nor the events,
    // and need no tree lock.
    m_memStore.InsertMemberGroup(UserKey().c_str(), pGroup);
    LocalDataChanged();
    return S_OK;
}

HRESULT CContactApp::GetAllNormalGroup(tagMemberGroupArray** ppGroups)
{
    if (!ppGroups)
        return S_FALSE;
    const std::wstring user = UserKey();
    // Purging comes before reading, so that purged details do not appear in the answer. The file
    // is written only when the purge reports a change, which spares a disk write on an ordinary
    // read.
    if (m_memStore.PurgeMemberDetails(user.c_str()))
        LocalDataChanged();
    // The header passes to the caller before it is filled, and the caller owns it even when the
    // user has no groups.
    auto* header = TaskAllocItems<tagMemberGroupArray>(1);
    if (!header)
        return S_FALSE;
    *ppGroups = header;
    m_memStore.GetAllMemberGroups(user.c_str(), header);
    return S_OK;
}

HRESULT CContactApp::ModifyNormalGroup(tagMemberGroup* pGroup)
{
    if (!pGroup)
        return S_FALSE;
    m_memStore.ModifyMemberGroup(UserKey().c_str(), pGroup);
    LocalDataChanged();
    return S_OK;
}

HRESULT CContactApp::DelNormalGroup(BSTR strMGID)
{
    if (!strMGID)
        return S_FALSE;
    m_memStore.DeleteMemberGroup(UserKey().c_str(), strMGID);
    LocalDataChanged();
    return S_OK;
}

HRESULT CContactApp::IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal)
{
    if (!strName || !pVal)
        return S_FALSE;
    std::wstring id;
    // A group whose id is empty counts as not found, so a result of 1 comes with a usable id.
    const bool found = m_memStore.GetMemberGroupIdByName(UserKey().c_str(), strName, &id) && !id.empty();
    *pVal = found ? 1 : 0;
    // pID is optional. When given, it is written in both cases, with an empty string for a name
    // that is not found.
    if (pID)
        *pID = vl::com::AllocBstr(found ? id : std::wstring());
    return S_OK;
}

HRESULT CContactApp::FuzzyQueryNormalGroup(BSTR strCondition, tagMemberGroupArray** ppGroups)
{
    if (!strCondition || !ppGroups)
        return S_FALSE;
    // Allocated and handed over as in GetAllNormalGroup, but without the purge beforehand, so this
    // query changes nothing in the store.
    auto* header = TaskAllocItems<tagMemberGroupArray>(1);
    if (!header)
        return S_FALSE;
    *ppGroups = header;
    m_memStore.FindMemberGroupsByName(UserKey().c_str(), strCondition, header);
    return S_OK;
}
