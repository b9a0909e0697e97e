// The contact trees filled from the contacts application the way their panels fill them: the
// personal book's groups with their contacts, or an organisation as a top-level group with
// its departments (nested) and members; numbers and addresses are left for the trees' lazy
// loads. Shared by the trees' tests, their benchmark and their example.
#pragma once

#include "LMTreeBase.h"
#include "VLContactAppCom_i.h"
#include "com/atl.h"

namespace lmtreefill {

inline CString Text(BSTR s)
{
    return CString(s ? s : L"");
}

// Organisation members not yet confirmed are marked; the personal book has no such state.
inline void FillContacts(CLMTreeBase& tree, IContactCollect* contacts, LONG orgId, LONG groupId)
{
    LONG n = 0;
    if (!contacts || FAILED(contacts->get_Count(&n)))
        return;
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IContact> c;
        if (FAILED(contacts->get_Item(i, &c)) || !c)
            continue;
        LONG id = 0, order = 0, status = 0, publicFlag = 0;
        BYTE sex = 2;
        emContactType type = eContactType_Normal;
        CComBSTR name;
        c->get_LMServerID(&id);
        c->get_Name(&name);
        c->get_Sex(&sex);
        c->get_SortOrder(&order);
        c->get_ContactStatus(&status);
        c->get_PublicFlag(&publicFlag);
        c->get_ContactType(&type);
        tree.InsertItemEx(orgId, groupId, id, Text(name), sex, {}, {}, 0, publicFlag, 0, order, kLMItemDefault, type,
                          c, orgId == 0 || status == 0 ? 1 : 0);
    }
}

inline void FillDepartments(CLMTreeBase& tree, IDepartmentCollect* departments, LONG orgId, LONG parentId)
{
    LONG n = 0;
    if (!departments || FAILED(departments->get_Count(&n)))
        return;
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IDepartment> d;
        if (FAILED(departments->get_Item(i, &d)) || !d)
            continue;
        LONG id = 0, type = 0, order = 0, publicFlag = 0;
        VARIANT_BOOL expand = VARIANT_FALSE;
        CComBSTR name;
        d->get_GroupServerID(&id);
        d->get_GroupType(&type);
        d->get_Order(&order);
        d->get_GPublicFlag(&publicFlag);
        d->get_Expand(&expand);
        d->get_DepartmentName(&name);
        tree.InsertGroup(orgId, parentId, id, type, Text(name), 0, publicFlag, 0, order,
                         expand ? kLMItemDefault | kLMItemExpanded : kLMItemDefault, d);
        CComPtr<IContactCollect> contacts;
        d->GetContactCollect(&contacts);
        FillContacts(tree, contacts, orgId, id);
        CComPtr<IDepartmentCollect> subs;
        d->GetSubDepCollect(&subs);
        FillDepartments(tree, subs, orgId, id);
    }
}

// The personal book: its groups at the top level.
inline void FillPersonal(CLMTreeBase& tree, IOrg* personal)
{
    CComPtr<IDepartmentCollect> groups;
    if (personal && SUCCEEDED(personal->GetDepCollect(&groups)))
        FillDepartments(tree, groups, 0, -1);
}

// An organisation: one top-level group for it (its root group id), its departments below.
inline void FillOrganisation(CLMTreeBase& tree, IOrg* org)
{
    if (!org)
        return;
    LONG orgId = 0, root = 0;
    CComBSTR name;
    org->get_OrgServerID(&orgId);
    org->get_GroupServerID(&root);
    org->get_OrgName(&name);
    tree.InsertGroup(orgId, -1, root, 0, Text(name), 0, 1, 0, 0, kLMItemDefault, org);
    CComPtr<IContactCollect> contacts;
    org->GetContactCollect(&contacts);
    FillContacts(tree, contacts, orgId, root);
    CComPtr<IDepartmentCollect> departments;
    org->GetDepCollect(&departments);
    FillDepartments(tree, departments, orgId, root);
}

} // namespace lmtreefill
