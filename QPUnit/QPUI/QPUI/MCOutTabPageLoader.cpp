// The multi-party page's contact loader: the directory read on a thread of its own and handed
// to the page in posted batches.
#include "MCOutTabPage.h"

#include "DataProc.h"
#include "QPUILog.h"

#include "com/runtime.h"
#include "com/variant.h"

namespace qpui {

namespace {

// A null BSTR counts as an empty string and becomes one here, since building a wstring from a null
// pointer is undefined. The explicit length keeps characters that follow an embedded null.
std::wstring Text(const CComBSTR& b)
{
    return b.m_str ? std::wstring(b.m_str, b.Length()) : std::wstring();
}

} // namespace

// Cancel goes first so that Join waits for the current item and not for the rest of the directory.
// Both are done here and not left to the base: the thread runs Read and writes m_facts, which
// belong to this class and are gone once its destructor ends.
CMCContactLoader::~CMCContactLoader()
{
    Cancel();
    Join();
}

// The lambda's smart pointers hold references to both services for as long as the reading needs
// them, whatever the caller releases meanwhile. `this` is captured plainly, so the loader must
// outlive its thread.
void CMCContactLoader::Start(IQPSUI* server, IVLContactService* contacts, bool createMainSession,
    std::function<void(bool)> ready)
{
    CComPtr<IQPSUI> keepServer(server);
    CComPtr<IVLContactService> keepContacts(contacts);
    Run([this, keepServer, keepContacts, createMainSession] { Read(keepServer, keepContacts, createMainSession); },
        L"QPUI.dll 多方通话读取联系人失败", std::move(ready));
}

CMCContactLoader::Facts CMCContactLoader::GetFacts() const
{
    // Copied out under the lock because Read stores the facts from the loader thread; llCurOrg and
    // bOrgKnown are written together and so are seen together.
    std::lock_guard lock(m_lock);
    return m_facts;
}

void CMCContactLoader::ReadContacts(IContactCollect* contacts, int tree, int parent)
{
    // A contact that cannot be fetched is skipped and the rest are still read; a missing
    // collection or a failing count adds nothing.
    LONG n = 0;
    if (!contacts || FAILED(contacts->get_Count(&n)))
        return;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IContact> c;
        if (FAILED(contacts->get_Item(i, &c)) || !c)
            continue;
        auto record = std::make_unique<tagMCTreeRecord>();
        record->data.nKind = eTreeItemMember;
        // The results of the getters below are not checked, so these start values stand in for
        // whatever a getter does not deliver.
        CComBSTR name, extension;
        BYTE sex = 0;
        emContactType type {};
        LONG order = 0;
        c->get_Name(&name);
        c->get_Sex(&sex);
        c->get_SortOrder(&order);
        c->get_LMServerID(&record->member.lContactId);
        c->get_OrgServerID(&record->member.lOrgId);
        c->get_ContactType(&type);
        c->get_ContactStatus(&record->member.nStatus);
        c->get_SubPhone(&extension);
        record->data.nOrder = int(order);
        lmtree::SetRecordName(record->data, Text(name));
        record->member.nHeadImage = lmtree::ChangeMainHead(sex);
        record->member.nContactType = LONG(type);
        c->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&record->member.pContact));
        // Made before the Queue call, which moves the record away.
        std::wstring text = MemberTreeText(record->data.szName, extension);
        Queue({tree, parent, std::move(record), std::move(text), false});
    }
}

// Goes depth first: the department itself, then its contacts, then its subdepartments by
// recursion.
void CMCContactLoader::ReadDepartment(IDepartment* d, int tree, int parent)
{
    if (!d || m_cancel)
        return;
    auto record = std::make_unique<tagMCTreeRecord>();
    CComBSTR name;
    LONG order = 0;
    d->get_DepartmentName(&name);
    d->get_Order(&order);
    d->get_GroupServerID(&record->group.lGroupId);
    d->get_PGroupServerID(&record->group.lParentGroupId);
    record->data.nOrder = int(order);
    lmtree::SetRecordName(record->data, Text(name));
    d->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&record->group.pGroup));
    std::wstring text = record->data.szName;
    // The department must be queued before its children, because its index is their parent. If
    // Queue returns 5, the department's contacts and direct subdepartments carry nParent 5.
    const int self = Queue({tree, parent, std::move(record), std::move(text), false});
    CComPtr<IContactCollect> contacts;
    if (SUCCEEDED(d->GetContactCollect(&contacts)))
        ReadContacts(contacts, tree, self);
    CComPtr<IDepartmentCollect> subs;
    LONG n = 0;
    if (FAILED(d->GetSubDepCollect(&subs)) || !subs || FAILED(subs->get_Count(&n)))
        return;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IDepartment> sub;
        if (SUCCEEDED(subs->get_Item(i, &sub)) && sub)
            ReadDepartment(sub, tree, self);
    }
}

void CMCContactLoader::Read(IQPSUI* server, IVLContactService* contacts, bool createMainSession)
{
    if (server && createMainSession) {
        LONG session = -1;
        if (SUCCEEDED(server->CreateMainSession(&session))) {
            // The lock covers the store and not the call to the server, so GetFacts does not wait
            // for a slow answer.
            std::lock_guard lock(m_lock);
            m_facts.lMainSession = session;
        }
    }
    if (!server || m_cancel)
        return;
    LONGLONG current = 0;
    CComPtr<IVLAccountService> account;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account) {
        tagVLAC_ACCOUNT_SIMPLE_INFO info {};
        if (account->GetSimpleDisplayInfo(&info) != S_FALSE) {
            current = info.curllOrgId;
            std::lock_guard lock(m_lock);
            m_facts.llCurOrg = current;
            m_facts.bOrgKnown = true;
        }
        vlsm::FreeAccountSimpleInfo(&info);
    }
    // A second attempt at the main session, made after the account was read, if the first one left
    // the session at -1.
    bool sessionMissing;
    {
        std::lock_guard lock(m_lock);
        sessionMissing = m_facts.lMainSession == -1 && createMainSession;
    }
    if (sessionMissing) {
        LONG session = -1;
        if (SUCCEEDED(server->CreateMainSession(&session))) {
            std::lock_guard lock(m_lock);
            m_facts.lMainSession = session;
        }
    }
    if (!contacts || m_cancel)
        return;
    CComPtr<IOrgCollect> orgs = TakeOrgCollect(contacts);
    LONG n = 0;
    if (!orgs || FAILED(orgs->get_Count(&n)))
        return;
    bool firstEnterprise = true;
    for (LONG i = 0; i < n && !m_cancel; ++i) {
        CComPtr<IOrg> org;
        LONG id = 0;
        // The id decides both whether the organisation is shown and in which tree, so one without
        // a readable id is skipped. With current 7, ids 7 and 0 pass and 3 is dropped; with
        // current 0 the filter is off.
        if (FAILED(orgs->get_Item(i, &org)) || !org || FAILED(org->get_OrgServerID(&id)))
            continue;
        // Working for one organisation, the user sees only its directory and the personal one.
        if (current > 0 && id >= 1 && id != current)
            continue;
        // Id 0 gets no item of its own: its contacts and departments go straight to the root of
        // the personal tree with parent -1. Other ids first queue an organisation item in the
        // enterprise tree and hang their content below it.
        int tree = ePersonal;
        int parent = -1;
        if (id != 0) {
            tree = eEnterprise;
            auto record = std::make_unique<tagMCTreeRecord>();
            CComBSTR name;
            org->get_OrgName(&name);
            org->get_GroupServerID(&record->group.lGroupId);
            lmtree::SetRecordName(record->data, Text(name));
            org->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&record->group.pGroup));
            std::wstring text = record->data.szName;
            // An organisation with a negative id is neither expanded nor does it use up the flag,
            // so the first positive id still opens.
            parent = Queue({tree, -1, std::move(record), std::move(text), id > 0 && firstEnterprise});
            if (id > 0)
                firstEnterprise = false;
        }
        CComPtr<IContactCollect> members;
        if (SUCCEEDED(org->GetContactCollect(&members)))
            ReadContacts(members, tree, parent);
        CComPtr<IDepartmentCollect> departments;
        LONG count = 0;
        // Gives up this organisation's departments alone; its members are already queued and the
        // next organisation follows.
        if (FAILED(org->GetDepCollect(&departments)) || !departments || FAILED(departments->get_Count(&count)))
            continue;
        for (LONG k = 0; k < count && !m_cancel; ++k) {
            CComPtr<IDepartment> d;
            if (SUCCEEDED(departments->get_Item(k, &d)) && d)
                ReadDepartment(d, tree, parent);
        }
    }
}

} // namespace qpui
