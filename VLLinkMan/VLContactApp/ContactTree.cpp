// The in-memory tree: dropped and built again from the store after every synchronisation
// (and whenever a caller asks for it).
#include "ContactApp.h"
#include "ContactSync.h"

#include "VLLogClient.h"
#include "win/kernel.h"

#include <unordered_map>

using namespace vl::contacts;

HRESULT CContactApp::CreateLinkmanMemTree()
{
    TreeGuard tree(TreeMutex());
    DropTree();
    BuildTree();
    return S_OK;
}

void CContactApp::DropTree()
{
    if (m_orgs)
        m_orgs->RemoveAll();
    m_orgs.Release();
    // Clearing from the organisations down misses departments no organisation reaches and
    // parent links that loop (a group named as its own parent by the server): every
    // department built here lets go of its parent, children and contacts, so none outlives
    // the tree.
    for (auto& dept : m_treeDepartments) {
        CComPtr<IDepartmentCollect> subs;
        CComPtr<IContactCollect> contacts;
        if (dept->GetSubDepCollect(&subs) == S_OK && subs)
            subs->RemoveAll(VARIANT_FALSE);
        if (dept->GetContactCollect(&contacts) == S_OK && contacts)
            contacts->RemoveAll();
        dept->put_ParentDepartment(nullptr);
    }
    m_treeDepartments.clear();
}

void CContactApp::BuildTree()
{
    if (m_orgs)
        return;
    auto orgs = NewObject<COrgCollect>();
    if (!orgs)
        return;
    m_orgs = static_cast<IOrgCollect*>(orgs.p);
    const std::wstring user = UserKey();
    const OwnerRef& owner = m_ownerSlot;

    // The first organisation of an id and the first department of a group id take the
    // children that name them.
    std::unordered_map<int64_t, IOrg*> orgById;
    std::unordered_map<LONG, LONG> rootGroupOf;
    m_memStore.LoadOrgObjects(user.c_str(), [&](const tagOrgInfo& row) {
        auto org = NewObject<COrg>();
        if (!org)
            return false;
        org->Init(owner, LONG(row.OrgServerID), row.GroupServerID, row.Name, row.ShortName, row.Status,
            row.Expanded);
        orgs->AddOrg(org);
        orgById.emplace(LONG(row.OrgServerID), org.p);
        rootGroupOf.emplace(LONG(row.OrgServerID), row.GroupServerID);
        return true;
    });

    std::vector<CComPtr<CComObject<CDepartment>>> departments;
    std::vector<tagGroupInfo> groupRows;
    m_memStore.LoadGroupObjects(user.c_str(), [&](const tagGroupInfo& row) {
        auto dept = NewObject<CDepartment>();
        if (!dept)
            return false;
        dept->Init(owner, row);
        departments.push_back(dept);
        m_treeDepartments.emplace_back(static_cast<IDepartment*>(dept.p));
        groupRows.push_back(row);
        return true;
    });

    std::unordered_map<LONG, size_t> deptByGroup;       // first department of a group id
    std::unordered_map<LONG, size_t> lastDeptByGroup;   // last one: the parent a child ends with
    std::unordered_map<LONG, std::vector<size_t>> childrenOf;
    for (size_t i = 0; i < departments.size(); ++i) {
        deptByGroup.emplace(groupRows[i].GroupServerID, i);
        lastDeptByGroup[groupRows[i].GroupServerID] = i;
        childrenOf[groupRows[i].ParentGroupServerID].push_back(i);
    }
    for (size_t i = 0; i < departments.size(); ++i) {
        const tagGroupInfo& row = groupRows[i];
        IDepartment* dept = departments[i];
        auto org = orgById.find(row.OrgServerID);
        if (org != orgById.end()) {
            dept->put_ParentOrg(org->second);
            if (rootGroupOf[row.OrgServerID] == row.ParentGroupServerID)
                org->second->AddDepartmentObject(dept);
        }
        // Departments pair by group ids alone, whatever their organisations.
        auto parent = lastDeptByGroup.find(row.ParentGroupServerID);
        if (parent != lastDeptByGroup.end())
            dept->put_ParentDepartment(departments[parent->second]);
        auto children = childrenOf.find(row.GroupServerID);
        if (children != childrenOf.end())
            for (size_t child : children->second)
                dept->AddSubDepartmentObject(departments[child]);
    }

    auto attach = [&](IContact* contact, LONG orgId, LONG groupId) {
        auto org = orgById.find(orgId);
        if (org != orgById.end()) {
            contact->put_Org(org->second);
            if (rootGroupOf[orgId] == groupId)
                org->second->AddContactObject(contact);
        }
        auto dept = deptByGroup.find(groupId);
        if (dept != deptByGroup.end()) {
            contact->put_Department(departments[dept->second]);
            departments[dept->second]->AddContactObject(contact);
        }
    };
    auto contactSink = [&](emContactType type, int* count) {
        return [&, type, count](tagContactLoadRow& row) {
            auto contact = NewObject<CContact>();
            if (!contact)
                return false;
            const LONG orgId = row.Info.nOrgServerID;
            const LONG groupId = row.Info.nGroupServerID;
            contact->Init(owner, row, type);
            attach(contact, orgId, groupId);
            ++*count;
            return true;
        };
    };

    int loaded = 0;
    const DWORD start = GetTickCount();
    m_memStore.LoadContacts(user.c_str(), contactSink(eContactType_Normal, &loaded));
    const Duration took = SplitDuration(GetTickCount() - start);
    VLWriteLog(L"创建 %d 个联系人的内存树消耗时间： %d小时%d分钟%d秒%d毫秒。\r\n", loaded, took.hours, took.minutes,
        took.seconds, took.millis);

    int strangers = 0;
    m_memStore.LoadStrangerObjects(user.c_str(), 0, contactSink(eContactType_Stranger, &strangers));
}
