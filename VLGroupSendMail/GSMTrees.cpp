/*
 * Fills two check-box trees of the group-mail window, one with organisations, departments and
 * contacts and one with the stored common groups, and keeps them in step with the To and Cc lists.
 * Each tree item points to a heap record that holds a counted reference to its contact, department
 * or organisation. Loading inserts items at the end and sorts once afterwards. A recipient change
 * goes through ApplyChange to the trees and lists; saving a group runs the other way, from the
 * lists to the service and then the tree. Records are reached through the items, so they must be
 * freed while the tree windows exist.
 */
#include "GSMTrees.h"

#include "GSMFindPanel.h"
#include "GroupSendMailDlg.h"
#include "VLContactApp_records.h"

#include "win/codepage.h"

#include <cstring>
#include <mutex>
#include <random>

namespace gsm {

namespace {

// A null BSTR, which a failed or empty property call leaves behind, becomes an empty string.
CString Text(BSTR s)
{
    return CString(s ? s : L"");
}

// Copies text into COM task memory, the terminator included, so "abc" takes 4 characters. Whoever
// ends up with the pointer frees it with CoTaskMemFree; it is null when the allocation fails.
LPWSTR TaskText(const CString& text)
{
    const size_t n = size_t(text.GetLength()) + 1;
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    if (out)
        wmemcpy(out, LPCWSTR(text), n);
    return out;
}

bool IsGroupNamed(const tagGMTreeItemPMData* r, const wchar_t* name)
{
    return r->kind == ePickerItem_Group && wcscmp(r->name, name) == 0;
}

bool StatusZero(const tagGMTreeItemPMData* r)
{
    // Looks at the low byte alone: a status of 0x100 counts as zero, 0x101 does not. The compare
    // functions use this to put such members behind the others.
    return r->kind == ePickerItem_Member && r->memberData && (r->memberData->status & 0xFF) == 0;
}

int CompareGbk(const tagGMTreeItemPMData* a, const tagGMTreeItemPMData* b)
{
    // Compares the GBK bytes, not the UTF-16 values, because GBK keeps the common Chinese
    // characters in pinyin order. The result is brought down to -1, 0 or 1.
    const int c = vl::WideToGbk(a->name).compare(vl::WideToGbk(b->name));
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

int CALLBACK ContactCompare(LPARAM l1, LPARAM l2, LPARAM)
{
    // The tree control passes the item data of both items, which is the record pointer stored by
    // Register. The comparison reads it without a null test, so an item must have its record
    // before its level is sorted.
    return CompareContactRecords(reinterpret_cast<tagGMTreeItemPMData*>(l1), reinterpret_cast<tagGMTreeItemPMData*>(l2));
}

int CALLBACK GroupCompare(LPARAM l1, LPARAM l2, LPARAM)
{
    return CompareGroupRecords(reinterpret_cast<tagGMTreeItemPMData*>(l1), reinterpret_cast<tagGMTreeItemPMData*>(l2));
}

// Gives the member part of a record, and null for a missing record or a group, so callers need one
// test. The cast holds because MemberRecord creates the data as GSMMemberData.
GSMMemberData* Member(tagGMTreeItemPMData* r)
{
    return r && r->kind == ePickerItem_Member ? static_cast<GSMMemberData*>(r->memberData) : nullptr;
}

// The text of a contact's item: its name, with the extension for organisation contacts.
CString ContactText(IContact* c, CString* nameOut = nullptr)
{
    CComBSTR name, sub;
    LONG org = 0;
    c->get_Name(&name);
    c->get_SubPhone(&sub);
    c->get_OrgServerID(&org);
    if (nameOut)
        *nameOut = Text(name);
    CString text = Text(name);
    // A contact "Li" with extension 8021 shows as "Li(8021)" when it belongs to an organisation,
    // and as "Li" when its organisation ID is 0 or the extension is empty. nameOut receives the
    // bare name in both cases.
    if (org != 0 && sub && *sub)
        text.Format(L"%s(%s)", LPCWSTR(Text(name)), LPCWSTR(Text(sub)));
    return text;
}

// A member record of a contact, as both trees make it.
tagGMTreeItemPMData* MemberRecord(IContact* c, HTREEITEM parent)
{
    CString name;
    ContactText(c, &name);
    tagGMTreeItemPMData* r = NewTreeRecord(name);
    auto* m = new GSMMemberData();
    BYTE sex = 0;
    // These defaults stand when a property call fails. A status of 1 keeps such a contact from
    // sorting as one with status zero, while hasMail at 0 treats it as a contact without a
    // mailbox.
    LONG id = 0, org = 0, status = 1, order = 0, hasMail = 0;
    emContactType type = emContactType(2);
    c->get_Sex(&sex);
    c->get_LMServerID(&id);
    c->get_OrgServerID(&org);
    c->get_ContactType(&type);
    c->get_ContactStatus(&status);
    c->get_SortOrder(&order);
    c->HasMailBox(&hasMail);
    m->hParentItem = parent;
    m->headIndex = CGMPMTree::ChangeMainHead(sex);
    m->contactId = id;
    m->orgId = org;
    m->contactType = int(type);
    m->status = int(status);
    m->object = c;
    // The record holds its own reference, which FreeTreeRecord gives back, so callers may release
    // theirs as soon as the record is made.
    c->AddRef();
    r->kind = ePickerItem_Member;
    r->memberData = m;
    r->sortOrder = int(order);
    // Without a mailbox each box goes to state 3, the same state AddDepartments gives to a
    // department in which no contact has one.
    if (hasMail == 0)
        for (tagGMCheckBox& b : r->checkBox)
            b.state = 3;
    r->checkBox[kColDefault].shown = 0;
    return r;
}

void Register(CGMPMTree& tree, HTREEITEM item, tagGMTreeItemPMData* record)
{
    // Links both ways: the record knows its item, and the item leads back to the record. Sorting,
    // searching and freeing rely on the second link.
    record->hItem = item;
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(record));
}

// A group item at the end of parent with its record; the record's group info is data (owned).
tagGMTreeItemPMData* InsertGroupItem(CGMPMTree& tree, const CString& name, HTREEITEM parent, GSMGroupData* data)
{
    HTREEITEM item = tree.InsertItem(name, parent, TVI_LAST);
    tagGMTreeItemPMData* r = NewTreeRecord(name);
    // NewTreeRecord starts each record as a member, so the kind has to be changed here before the
    // tree is sorted or searched for groups.
    r->kind = ePickerItem_Group;
    r->groupData = data;
    Register(tree, item, r);
    return r;
}

// An organisation's or department's item (the group's server ID and its object, one reference
// of the record's own); the default column has no box on the contacts tree.
tagGMTreeItemPMData* InsertOrgItem(CGMPMTree& tree, const CString& name, HTREEITEM parent, LONG groupId,
                                   IDispatch* object)
{
    auto* g = new GSMGroupData();
    g->groupId = groupId;
    g->object = object;
    object->AddRef();
    tagGMTreeItemPMData* r = InsertGroupItem(tree, name, parent, g);
    r->checkBox[kColDefault].shown = 0;
    return r;
}

// Every item from first and its following siblings, depth first, a parent before its children.
template <class Visit>
void ForEachItem(CGMPMTree& tree, HTREEITEM first, const Visit& visit)
{
    for (HTREEITEM h = first; h; h = tree.GetNextSiblingItem(h)) {
        visit(h);
        // The children and the next sibling are fetched after the visit, so visit must not delete
        // the item it is given.
        ForEachItem(tree, tree.GetChildItem(h), visit);
    }
}

// The first item, in the order of ForEachItem, whose record passes the test; null when none.
template <class Test>
HTREEITEM FindItem(CGMPMTree& tree, HTREEITEM first, const Test& test)
{
    for (HTREEITEM h = first; h; h = tree.GetNextSiblingItem(h)) {
        // An item without a record cannot match, but its children are still searched.
        if (tagGMTreeItemPMData* r = tree.GetRecord(h); r && test(r))
            return h;
        if (HTREEITEM found = FindItem(tree, tree.GetChildItem(h), test))
            return found;
    }
    return nullptr;
}

// Frees the records of a tree's items; the items keep no pointer to them.
void FreeItemRecords(CGMPMTree& tree, HTREEITEM first)
{
    ForEachItem(tree, first, [&](HTREEITEM h) {
        // The pointer is taken out of the item before the record is freed, so anything that reads
        // the item afterwards finds 0 and not freed memory.
        tagGMTreeItemPMData* r = tree.GetRecord(h);
        tree.CTreeCtrl::SetItemData(h, 0);
        FreeTreeRecord(r);
    });
}

// Each tree holds a reference of its own to the window's contact service (none without one).
IVLContactService* OwnService(IVLContactService* service)
{
    IVLContactService* own = nullptr;
    // QueryInterface adds the reference that ReleaseService later drops. If it fails the pointer
    // stays null, and the trees then skip their calls to the service.
    if (service)
        service->QueryInterface(__uuidof(IVLContactService), reinterpret_cast<void**>(&own));
    return own;
}

void ReleaseService(IVLContactService* service)
{
    if (service)
        service->Release();
}

// Each item of a counted collection of the contact service, in order, until one is missing.
template <class Item, class Collection, class Visit>
void ForEachCounted(Collection* items, const Visit& visit)
{
    LONG n = 0;
    items->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
        // The item's reference ends with each turn of the loop, so a visitor that keeps the object
        // must add its own. If the count cannot be read, n stays 0 and nothing is visited.
        CComPtr<Item> item;
        if (FAILED(items->get_Item(i, &item)) || !item)
            break;
        visit(item.p);
    }
}

// A search row with its text, no head picture and no check boxes; object (when given) held
// with a reference of the row's own.
GSMFindRow* NewFindRow(const CString& text, IDispatch* object = nullptr)
{
    auto* row = new GSMFindRow();
    row->text = text;
    row->headShown = 0;
    for (tagGMCheckBox& b : row->box)
        b.shown = 0;
    row->object = object;
    if (object)
        object->AddRef();
    return row;
}

void ShowNameTaken(const CString& name)
{
    CString text;
    text.Format(L"%s分组已存在，请重新命名。", LPCWSTR(name));
    ::MessageBoxW(nullptr, text, L"系统提示", MB_ICONINFORMATION);
}

// Hands a common group (ID, name, members) to one of the service's group calls.
template <class Call>
void PassGroup(const CString& id, const CString& name, tagMemberDetailArray* members, const Call& call)
{
    // The struct lives on the stack and its two strings are freed right after the call, so they
    // are valid during the call alone. The member array still belongs to the caller, who frees it.
    tagMemberGroup group {TaskText(id), TaskText(name), members};
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF;
    v.byref = &group;
    call(&v);
    CoTaskMemFree(group.pstrID);
    CoTaskMemFree(group.pstrName);
}

} // namespace

// Gives the display order of one level; a negative result puts a first. Members come before
// groups, those with a non-zero status ahead of the rest. Among the groups 我的好友 leads, then the
// ordinary ones follow, and 未分配部门, 陌生人 and 个人 close the level in that order. The tests run from
// the strongest rule to the weakest, so moving one changes which rule wins.
int CompareContactRecords(const tagGMTreeItemPMData* a, const tagGMTreeItemPMData* b)
{
    if (IsGroupNamed(a, L"个人"))
        return 1;
    if (IsGroupNamed(b, L"个人"))
        return -1;
    // These two names are placed among groups alone; against a member the kind test further down
    // decides.
    if (a->kind == ePickerItem_Group && b->kind == ePickerItem_Group) {
        if (IsGroupNamed(a, L"我的好友"))
            return -1;
        if (IsGroupNamed(b, L"我的好友"))
            return 1;
        if (IsGroupNamed(a, L"陌生人"))
            return 1;
        if (IsGroupNamed(b, L"陌生人"))
            return -1;
    }
    if (IsGroupNamed(a, L"未分配部门"))
        return 1;
    if (IsGroupNamed(b, L"未分配部门"))
        return -1;
    if (a->kind == ePickerItem_Member && b->kind == ePickerItem_Group)
        return -1;
    if (a->kind == ePickerItem_Group && b->kind == ePickerItem_Member)
        return 1;
    if (StatusZero(a))
        return 1;
    if (StatusZero(b))
        return -1;
    // The lower number comes first whatever the names are: 2 stands before 5. Names decide between
    // equal numbers.
    if (a->sortOrder != b->sortOrder)
        return a->sortOrder < b->sortOrder ? -1 : 1;
    return CompareGbk(a, b);
}

// The order for the common groups: members before groups, 常用分组 ahead of other groups, members with
// status zero behind the rest, then by name. The sort number of a record plays no part here,
// unlike in CompareContactRecords.
int CompareGroupRecords(const tagGMTreeItemPMData* a, const tagGMTreeItemPMData* b)
{
    if (a->kind == ePickerItem_Group && b->kind == ePickerItem_Member)
        return 1;
    if (a->kind == ePickerItem_Member && b->kind == ePickerItem_Group)
        return -1;
    if (a->kind == ePickerItem_Group && b->kind == ePickerItem_Group) {
        if (IsGroupNamed(a, L"常用分组"))
            return -1;
        if (IsGroupNamed(b, L"常用分组"))
            return 1;
    }
    if (StatusZero(a))
        return 1;
    if (StatusZero(b))
        return -1;
    return CompareGbk(a, b);
}

CString NewGuidText()
{
    // A random (version 4) GUID.
    static std::mutex lock;
    static std::mt19937_64 generator {std::random_device {}()};
    GUID guid {};
    {
        // The generator is shared by all calls and changes with each number drawn, so drawing is
        // done under the lock. The formatting below works on locals and needs none.
        std::lock_guard g(lock);
        const uint64_t a = generator(), b = generator();
        // The 64 bits of a are spread over the first three fields, 32, 16 and 16, and the eight
        // bytes of b fill Data4.
        guid.Data1 = uint32_t(a);
        guid.Data2 = uint16_t(a >> 32);
        guid.Data3 = uint16_t(a >> 48);
        for (int i = 0; i < 8; ++i)
            guid.Data4[i] = uint8_t(b >> (8 * i));
    }
    // Puts the version, 4, into the top four bits, so 0xABCD becomes 0x4BCD. The next line sets
    // the two variant bits in the same way: 0xFF becomes 0xBF.
    guid.Data3 = uint16_t((guid.Data3 & 0x0FFF) | 0x4000);
    guid.Data4[0] = uint8_t((guid.Data4[0] & 0x3F) | 0x80);
    // The text form with braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    CString out(text);
    out.MakeUpper();
    return out;
}

tagGMTreeItemPMData* NewTreeRecord(const CString& name)
{
    auto* r = new tagGMTreeItemPMData();
    r->kind = ePickerItem_Member;
    // Names are cut to 63 characters. wcsncpy writes no terminator when the name fills that
    // length, so the next line sets it. The item text in the tree is set apart from this and is
    // not cut here.
    wcsncpy(r->name, LPCWSTR(name), 63);
    r->name[63] = 0;
    return r;
}

// Frees a record with its member or group part and drops the object references they hold; null is
// allowed. Both parts are deleted as the derived types, so they must have been created as
// GSMMemberData and GSMGroupData. The tree item must no longer be used to reach the record.
void FreeTreeRecord(tagGMTreeItemPMData* record)
{
    if (!record)
        return;
    if (auto* m = static_cast<GSMMemberData*>(record->memberData)) {
        if (m->object)
            m->object->Release();
        delete m;
    }
    if (auto* g = static_cast<GSMGroupData*>(record->groupData)) {
        if (g->object)
            g->object->Release();
        delete g;
    }
    delete record;
}

// ---- The contacts tree -------------------------------------------------------------------------

CGSMContactTree::CGSMContactTree(CGroupSendMailDlg* dlg, IVLContactService* service, IDispatch* preSelected,
                                 CPtrList* list)
    : m_pDlg(dlg), m_pService(OwnService(service)), m_pPreSelected(preSelected), m_pContactList(list)
{
}

// The records, with their references to contacts and departments, go before the reference to the
// service they came from.
CGSMContactTree::~CGSMContactTree()
{
    FreeRecords();
    ReleaseService(m_pService);
}

void CGSMContactTree::Load()
{
    if (!m_pDlg || !m_pService)
        return;
    VARIANT v;
    VariantInit(&v);
    m_pService->GetOrgs(0, &v);
    // The service returns a bare collection pointer in a by-reference variant. VariantClear would
    // not release it, so Release is called by hand once the items are in.
    if (v.vt == VT_BYREF && v.byref) {
        auto* orgs = static_cast<IOrgCollect*>(v.byref);
        AddOrganisations(orgs);
        orgs->Release();
    }
    CGMPMTree& tree = m_pDlg->ContactTree();
    SortTree(tree, TVI_ROOT, &ContactCompare);
    // The root is fetched after the sort. The search runs forward through siblings, so starting
    // from the item that was first before sorting could miss those now ahead of it.
    PreSelect(tree.GetRootItem());
}

void CGSMContactTree::AddOrganisations(IOrgCollect* orgs)
{
    CGMPMTree& tree = m_pDlg->ContactTree();
    for (LONG i = 0;; ++i) {
        CComPtr<IOrg> org;
        // The collection is read by index from 0, and the first failed or empty answer is the end
        // of it.
        if (FAILED(orgs->get_Item(i, &org)) || !org)
            break;
        CComBSTR name;
        LONG groupId = 0;
        org->get_OrgName(&name);
        org->get_GroupServerID(&groupId);
        tagGMTreeItemPMData* r = InsertOrgItem(tree, Text(name), TVI_ROOT, groupId, org);
        CComPtr<IDepartmentCollect> deps;
        CComPtr<IContactCollect> contacts;
        org->GetDepCollect(&deps);
        org->GetContactCollect(&contacts);
        // The item handle comes from the record, where Register stored it. The organisation's own
        // pointer is released at the end of the turn; the record keeps a separate reference.
        AddChildren(r->hItem, deps, contacts);
    }
}

void CGSMContactTree::AddDepartments(IDepartmentCollect* deps, HTREEITEM parent)
{
    CGMPMTree& tree = m_pDlg->ContactTree();
    for (LONG i = 0;; ++i) {
        CComPtr<IDepartment> dep;
        if (FAILED(deps->get_Item(i, &dep)) || !dep)
            break;
        CComBSTR name;
        LONG id = 0, pid = 0, order = 0, withMail = 0;
        dep->get_DepartmentName(&name);
        dep->get_GroupServerID(&id);
        dep->get_PGroupServerID(&pid);
        dep->get_Order(&order);
        dep->GetHaveMailboxContactCount(&withMail);
        tagGMTreeItemPMData* r = InsertOrgItem(tree, Text(name), parent, id, dep);
        static_cast<GSMGroupData*>(r->groupData)->parentGroupId = pid;
        r->sortOrder = int(order);
        // withMail starts at 0, so a failed count is treated like a department without a single
        // mailbox.
        if (withMail < 1)
            for (tagGMCheckBox& b : r->checkBox)
                b.state = 3;
        CComPtr<IDepartmentCollect> subs;
        CComPtr<IContactCollect> contacts;
        dep->GetSubDepCollect(&subs);
        dep->GetContactCollect(&contacts);
        // AddChildren calls back into AddDepartments for the sub-departments, so the recursion
        // follows the nesting down to departments that have none. Departments go in before
        // contacts here, and SortTree later puts the members first.
        AddChildren(r->hItem, subs, contacts);
    }
}

void CGSMContactTree::AddChildren(HTREEITEM item, IDepartmentCollect* deps, IContactCollect* contacts)
{
    if (deps)
        AddDepartments(deps, item);
    if (contacts)
        AddContacts(contacts, item);
}

void CGSMContactTree::AddContacts(IContactCollect* contacts, HTREEITEM parent)
{
    CGMPMTree& tree = m_pDlg->ContactTree();
    ForEachCounted<IContact>(contacts, [&](IContact* c) {
        // The item shows the name with its extension, while the record made next holds the bare
        // name, which is what sorting compares.
        HTREEITEM item = tree.InsertItem(ContactText(c), parent, TVI_LAST);
        tagGMTreeItemPMData* r = MemberRecord(c, parent);
        r->hItem = item;
        tree.UpdateGMGroupLMCount(item, 100, 1);
        Register(tree, item, r);
    });
}

// Sorts the children of item and then goes into each child that is a group; members are not
// entered. Every child on a sorted level needs a record, because the compare functions read it.
void CGSMContactTree::SortTree(CGMPMTree& tree, HTREEITEM item, PFNTVCOMPARE compare)
{
    TVSORTCB sort {};
    sort.hParent = item;
    sort.lpfnCompare = compare;
    sort.lParam = 0;
    tree.SortChildrenCB(&sort);
    // Read after the sort, so that the walk starts at the child that is now first. TVI_ROOT is no
    // real item and needs GetRootItem.
    HTREEITEM first = item == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(item);
    for (HTREEITEM child = first; child; child = tree.GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* r = tree.GetRecord(child);
        if (r && r->kind == ePickerItem_Group)
            SortTree(tree, child, compare);
    }
}

void CGSMContactTree::PreSelect(HTREEITEM first)
{
    CGMPMTree& tree = m_pDlg->ContactTree();
    if (m_pPreSelected) {
        if (HTREEITEM item = FindItemByObject(tree, first, m_pPreSelected))
            tree.ClickItem(item, kColTo, 1, 1);
    }
    if (!m_pContactList || m_pContactList->IsEmpty())
        return;
    // Every member whose contact was handed in, depth first.
    std::vector<HTREEITEM> order;
    // The walk is finished before the first click, so whatever a click changes in the tree cannot
    // disturb it.
    ForEachItem(tree, first, [&](HTREEITEM h) { order.push_back(h); });
    for (HTREEITEM h : order) {
        tagGMTreeItemPMData* r = tree.GetRecord(h);
        if (!r || r->kind != ePickerItem_Member || !r->memberData)
            continue;
        for (POSITION pos = m_pContactList->GetHeadPosition(); pos;) {
            // Compares pointers, not IDs: a contact is found only if the list holds the same
            // interface pointer as the record. The break ends the search in the list, so one tree
            // item is clicked once even if the list names its contact twice.
            if (m_pContactList->GetNext(pos) == static_cast<void*>(r->memberData->object)) {
                tree.ClickItem(h, kColTo, 1, 1);
                break;
            }
        }
    }
}

// Finds a contact, department or organisation by its object pointer. A contact that stands in two
// departments gives the first item in tree order, so callers act on that one alone. A null object
// finds nothing, which keeps records without an object from matching.
HTREEITEM CGSMContactTree::FindItemByObject(CGMPMTree& tree, HTREEITEM first, IDispatch* object)
{
    if (!object)
        return nullptr;
    return FindItem(tree, first, [object](const tagGMTreeItemPMData* r) {
        return (r->memberData && r->memberData->object == object) || (r->groupData && r->groupData->object == object);
    });
}

void CGSMContactTree::SearchContacts(const CString& text)
{
    if (!m_pService || !m_pDlg)
        return;
    // Departments and contacts go into one list, departments first. Each row holds its own
    // reference to the object, so the collections can be released before the rows are shown.
    std::vector<tagGroupMailFindLBItemData*> rows;
    CComBSTR condition {LPCWSTR(text)};
    VARIANT v;
    VariantInit(&v);
    m_pService->FuzzyQueryDepartment(condition, &v);
    if (v.vt == VT_BYREF && v.byref) {
        auto* deps = static_cast<IDepartmentCollect*>(v.byref);
        ForEachCounted<IDepartment>(deps, [&](IDepartment* d) {
            CComBSTR name;
            d->get_DepartmentName(&name);
            GSMFindRow* row = NewFindRow(Text(name), d);
            row->text2 = row->text;
            rows.push_back(row);
        });
        deps->Release();
    }
    // Without this reset a second query that returns nothing would leave the released department
    // collection in v, and it would then be read as contacts and released again.
    VariantInit(&v);
    m_pService->FuzzyQuery(condition, 1, &v);
    if (v.vt == VT_BYREF && v.byref) {
        auto* contacts = static_cast<IContactCollect*>(v.byref);
        ForEachCounted<IContact>(contacts, [&](IContact* c) {
            CString name;
            GSMFindRow* row = NewFindRow(ContactText(c, &name), c);
            row->text2 = name;
            BYTE sex = 0;
            LONG hasMail = 0;
            c->get_Sex(&sex);
            c->HasMailBox(&hasMail);
            // Shifts the value round by one: 0 gives 1, 1 gives 2 and 2 gives 0.
            row->headIndex = (sex + 1) % 3;
            if (hasMail == 0)
                for (tagGMCheckBox& b : row->box)
                    b.state = 3;
            rows.push_back(row);
        });
        contacts->Release();
    }
    // Called for an empty result as well, so that rows of an earlier search disappear. The panel's
    // list owns the rows from here on.
    m_pDlg->ContactPanel().ShowResults(rows);
}

void CGSMContactTree::OnRowChosen(tagGroupMailFindLBItemData* row)
{
    auto* detail = dynamic_cast<tagGroupMailFindLBItemDetailData*>(row);
    if (!detail || !m_pDlg)
        return;
    CGMPMTree& tree = m_pDlg->ContactTree();
    // The row is matched through the object it holds, so a department row acts on the department's
    // item. Without such an item nothing happens; otherwise the item is scrolled into view,
    // selected and clicked in the To column.
    HTREEITEM item = FindItemByObject(tree, tree.GetRootItem(), detail->object);
    if (!item)
        return;
    tree.SelectSetFirstVisible(item);
    tree.SelectItem(item);
    tree.ClickItem(item, kColTo, 1, 1);
}

// Carries a change of one contact over to the common groups. found belongs to one call, so each
// group has the contact clicked at most once, while a contact in three groups is clicked in all
// three.
void CGSMContactTree::SyncGroupMembers(CGMPMTree& groups, HTREEITEM first, int column, int mark, IDispatch* contact)
{
    bool found = false;
    for (HTREEITEM h = first; h; h = groups.GetNextSiblingItem(h)) {
        tagGMTreeItemPMData* r = groups.GetRecord(h);
        if (!r)
            continue;
        GSMMemberData* m = Member(r);
        if (m && !found && m->object == contact) {
            found = true;
            // In relation, bit 1 stands for To and bit 2 for Cc, as BuildMemberArray writes them.
            // If the changed column is one the group had stored for this member, the group's
            // default box is cleared, whichever way the mark goes.
            const bool saved = (column == kColTo && (m->relation & 1)) || (column == kColCc && (m->relation & 2));
            if (saved)
                groups.SetCheckWithMsg(groups.GetRecord(groups.GetParentItem(h)), kColDefault, 0, 0);
            if (column == kColTo || column == kColCc)
                groups.ClickItem(h, column, mark, 0);
            continue;
        }
        if (r->kind == ePickerItem_Group)
            SyncGroupMembers(groups, groups.GetChildItem(h), column, mark, contact);
    }
}

// Applies a change to one of the two lists. The list's add bit in listFlags means adding; other
// non-zero flags mean removal, and 0 leaves the list alone. A change that carries just the To bit
// therefore also takes the contact out of the Cc list when both lists are in scope.
void CGSMContactTree::ChangeList(bool toList, tagGSMRecipientChange* change, int removalMode)
{
    CSelectEditListBox& list = toList ? m_pDlg->ToList() : m_pDlg->CcList();
    const DWORD addBit = toList ? kAddTo : kAddCc;
    const int row = list.FindItem(change->contact);
    if (change->listFlags & addBit) {
        // A contact gets one row however often it is added; useCount records how many additions
        // the row stands for.
        if (row >= 0) {
            if (tagSelectEdtLBItemDetailData* r = list.GetItemData(row))
                InterlockedIncrement(&r->useCount);
            return;
        }
        CComBSTR mailbox;
        // An object that is not a contact leaves the mailbox empty, and the row then reads
        // "name()".
        CComQIPtr<IContact> contact(change->contact);
        if (contact)
            contact->GetDefaultMailBox(&mailbox);
        auto* r = new GSMRecipientRow();
        r->text.Format(L"%s(%s)", LPCWSTR(change->name), LPCWSTR(Text(mailbox)));
        r->ownerText2 = change->name;
        r->address = Text(mailbox);
        r->checkShown = 0;
        r->editShown = 0;
        r->object = change->contact;
        // The row needs a reference of its own, since ApplyChange releases the one in the change
        // when it is done.
        r->object->AddRef();
        r->useCount = 1;
        list.AppendItem(r);
        return;
    }
    if (change->listFlags == 0 || row < 0)
        return;
    // Takes the row out whatever its count is, and leaves the contacts tree as it stands.
    if (removalMode == kRemoveAtOnce) {
        list.DeleteItem(row);
        return;
    }
    tagSelectEdtLBItemDetailData* r = list.GetItemData(row);
    // With a count of 2 the first removal leaves the row at 1 and returns. The second brings it to
    // 0, deletes the row and lets the contacts tree follow.
    if (r && InterlockedDecrement(&r->useCount) > 0)
        return;
    list.DeleteItem(row);
    CGMPMTree& tree = m_pDlg->ContactTree();
    if (HTREEITEM item = FindItemByObject(tree, tree.GetRootItem(), change->contact))
        if (change->column == kColTo || change->column == kColCc)
            tree.ClickItem(item, change->column, change->mark, 0);
}

// Takes over change together with its contact reference and frees both at the end, even when there
// is no dialog to update, so the caller must not touch them afterwards. The scope bits choose
// which trees and lists follow, which lets a caller leave out the one where the change began.
void CGSMContactTree::ApplyChange(DWORD scope, tagGSMRecipientChange* change, int removalMode)
{
    if (!change)
        return;
    if (m_pDlg && change->contact) {
        if (scope & (kScopeAll | kScopeGroups)) {
            CGMPMTree& groups = m_pDlg->GroupTree();
            SyncGroupMembers(groups, groups.GetRootItem(), change->column, change->mark, change->contact);
        }
        if ((scope & (kScopeAll | kScopeContacts)) && (change->column == kColTo || change->column == kColCc)) {
            CGMPMTree& tree = m_pDlg->ContactTree();
            if (HTREEITEM item = FindItemByObject(tree, tree.GetRootItem(), change->contact))
                tree.ClickItem(item, change->column, change->mark, 0);
        }
        if (scope & (kScopeAll | kScopeToList))
            ChangeList(true, change, removalMode);
        if (scope & (kScopeAll | kScopeCcList))
            ChangeList(false, change, removalMode);
        // Posted, so the count is worked out after the whole change has been applied.
        m_pDlg->PostMessage(WM_GSM_UPDATE_COUNT, 0, 0);
    }
    if (change->contact)
        change->contact->Release();
    delete change;
}

// The tree owns the list handed to the constructor and one reference to each contact in it.
// Setting the pointer to null makes a second call harmless, as does clearing the item data in
// FreeItemRecords.
void CGSMContactTree::FreeRecords()
{
    if (m_pContactList) {
        for (POSITION pos = m_pContactList->GetHeadPosition(); pos;) {
            if (auto* c = static_cast<IUnknown*>(m_pContactList->GetNext(pos)))
                c->Release();
        }
        delete m_pContactList;
        m_pContactList = nullptr;
    }
    // The records can be reached only through the tree items, so this has to run while the tree's
    // window still exists.
    if (m_pDlg && ::IsWindow(m_pDlg->ContactTree().GetSafeHwnd()))
        FreeItemRecords(m_pDlg->ContactTree(), m_pDlg->ContactTree().GetRootItem());
}

// ---- The common groups ---------------------------------------------------------------------------

CGSMGroupTree::CGSMGroupTree(CGroupSendMailDlg* dlg, IVLContactService* service)
    : m_pDlg(dlg), m_pService(OwnService(service))
{
}

CGSMGroupTree::~CGSMGroupTree()
{
    FreeRecords();
    ReleaseService(m_pService);
}

void CGSMGroupTree::InsertRoot()
{
    // The root's group data has an empty ID, which is why FindGroupItem never returns it.
    m_hRoot = InsertGroupItem(m_pDlg->GroupTree(), L"常用分组", TVI_ROOT, new GSMGroupData())->hItem;
}

HTREEITEM CGSMGroupTree::InsertGroup(const CString& name, const CString& id)
{
    CGMPMTree& tree = m_pDlg->GroupTree();
    auto* g = new GSMGroupData();
    // The ID of a stored group is kept in editName. FindGroupItem and ModifyGroup identify the
    // group by it, so it must not be used for display text.
    g->editName = id;
    HTREEITEM item = InsertGroupItem(tree, name, m_hRoot, g)->hItem;
    tree.UpdateGMGroupLMCount(item, 1, 1);
    return item;
}

// Adds a contact under a group. relation carries the stored To and Cc bits that SyncGroupMembers
// tests later. The record takes its own reference to the contact, so the caller keeps and releases
// its own.
HTREEITEM CGSMGroupTree::InsertMember(HTREEITEM group, IContact* contact, const CString& detailId, DWORD relation)
{
    CGMPMTree& tree = m_pDlg->GroupTree();
    HTREEITEM item = tree.InsertItem(ContactText(contact), group, TVI_LAST);
    tagGMTreeItemPMData* r = MemberRecord(contact, group);
    auto* m = static_cast<GSMMemberData*>(r->memberData);
    m->detailId = detailId;
    m->relation = relation;
    r->hItem = item;
    tree.UpdateGMGroupLMCount(item, 1, 1);
    Register(tree, item, r);
    return item;
}

void CGSMGroupTree::Load()
{
    if (!m_pService)
        return;
    VARIANT v;
    VariantInit(&v);
    m_pService->GetAllNormalGroup(&v);
    // When the service hands back no array the tree stays without a root, and SaveGroup inserts
    // one along with the first group. An array with no entries still brings the root.
    if (v.vt != VT_BYREF || !v.byref)
        return;
    auto* groups = static_cast<tagMemberGroupArray*>(v.byref);
    CGMPMTree& tree = m_pDlg->GroupTree();
    InsertRoot();
    for (INT i = 0; i < groups->nCount; ++i) {
        const tagMemberGroup& g = groups->pArray[i];
        HTREEITEM item = InsertGroup(g.pstrName ? g.pstrName : L"", g.pstrID ? g.pstrID : L"");
        FillMembers(item, g.pMDArray);
    }
    // The items and records have copied the strings by now, so the array can go.
    vl::contacts::FreeMemberGroupArray(groups);
    CGSMContactTree::SortTree(tree, m_hRoot, &GroupCompare);
}

void CGSMGroupTree::FillMembers(HTREEITEM group, const tagMemberDetailArray* members)
{
    if (!members || !m_pService)
        return;
    for (INT j = 0; j < members->nCount; ++j) {
        const tagMemberDetail& d = members->pArray[j];
        VARIANT cv;
        VariantInit(&cv);
        m_pService->FindContactByLMID(d.nLMID, &cv);
        // A member whose contact the service no longer finds gets no item, but the members after
        // it are still read. The variant is initialised anew in each turn, so an earlier contact
        // cannot be taken for this one.
        if (cv.vt != VT_BYREF || !cv.byref)
            continue;
        auto* contact = static_cast<IContact*>(cv.byref);
        InsertMember(group, contact, d.pstrID ? d.pstrID : L"", d.dwState);
        contact->Release();
    }
}

// Returns 0 when the trimmed name is empty or there is no service, and 1 otherwise. A name refused
// as already taken also gives 1. Edit mode decides between changing the current group and adding a
// new one.
int CGSMGroupTree::SaveGroup(const CString& nameIn, int inPlace)
{
    CString name = nameIn;
    name.Trim();
    if (name.IsEmpty() || !m_pService)
        return 0;
    if (!m_hRoot) {
        // No group was stored yet: the root comes with the first one.
        InsertRoot();
    }
    if (m_pDlg->EditMode())
        ModifyGroup(name, inPlace);
    else
        AddGroup(name);
    CGSMContactTree::SortTree(m_pDlg->GroupTree(), m_hRoot, &GroupCompare);
    m_pDlg->GroupTree().Expand(m_hRoot, TVE_EXPAND);
    return 1;
}

void CGSMGroupTree::AddGroup(const CString& name)
{
    CComBSTR existingId;
    LONG exists = 0;
    m_pService->IsExistGroup(CComBSTR {LPCWSTR(name)}, &existingId, &exists);
    if (exists) {
        ShowNameTaken(name);
        return;
    }
    const CString id = NewGuidText();
    // The recipients are read from the lists here, before both lists are emptied further down. The
    // array then serves twice, for the service and for the new tree items, and is freed after
    // that.
    tagMemberDetailArray* members = BuildMemberArray(id, 0);
    PassGroup(id, name, members, [this](VARIANT* v) { m_pService->AddNormalGroup(v); });
    HTREEITEM item = InsertGroup(name, id);
    FillMembers(item, members);
    vl::contacts::FreeMemberDetailArray(members);
    m_pDlg->ToList().ResetContentEx();
    m_pDlg->CcList().ResetContentEx();
    // The lists were cleared first, so the click on the new group's default column starts from
    // empty lists.
    m_pDlg->GroupTree().ClickItem(item, kColDefault, 1, 1);
}

void CGSMGroupTree::ModifyGroup(const CString& name, int inPlace)
{
    tagGMTreeItemPMData* current = m_pDlg->CurrentGroup();
    const CString currentId = current && current->groupData ? current->groupData->editName : CString();
    CComBSTR existingId;
    LONG exists = 0;
    m_pService->IsExistGroup(CComBSTR {LPCWSTR(name)}, &existingId, &exists);
    // The name may already exist as long as it belongs to the group being changed, so saving under
    // the old name passes. IDs are compared without regard to case.
    if (exists && Text(existingId).CompareNoCase(currentId) != 0) {
        ShowNameTaken(name);
        return;
    }
    tagMemberDetailArray* members = BuildMemberArray(currentId, inPlace);
    PassGroup(currentId, name, members, [this](VARIANT* v) { m_pService->ModifyNormalGroup(v); });
    // With inPlace set the stored group changes but the tree is left as it is. Otherwise the
    // members are rebuilt, and the new name is handed on only if it did not exist before, since an
    // existing one is this group's own.
    if (!inPlace)
        RefreshGroup(currentId, members, exists ? nullptr : &name);
    vl::contacts::FreeMemberDetailArray(members);
}

// Turns the To and Cc lists into the member array for the service. The memory comes from the COM
// task allocator, and the caller frees it with FreeMemberDetailArray. A row without an object is
// left out.
tagMemberDetailArray* CGSMGroupTree::BuildMemberArray(const CString& groupId, int inPlace)
{
    struct Entry {
        // Borrowed: the list rows hold the references, and the entries do not outlive this call.
        IDispatch* object;
        LONG id;
        CString name, mailbox;
        DWORD relation;
    };
    std::vector<Entry> entries;
    auto find = [&](IDispatch* object) -> Entry* {
        // The pointer returned points into the vector, so it is good only until the next add.
        for (Entry& e : entries)
            if (e.object == object)
                return &e;
        return nullptr;
    };
    auto add = [&](IDispatch* object, DWORD relation) {
        // An object that is not a contact still gets an entry, with ID 0 and empty name and
        // mailbox.
        CComQIPtr<IContact> c(object);
        Entry e {object, 0, {}, {}, relation};
        if (c) {
            CComBSTR name, mail;
            c->get_LMServerID(&e.id);
            c->get_Name(&name);
            c->GetDefaultMailBox(&mail);
            e.name = Text(name);
            e.mailbox = Text(mail);
        }
        entries.push_back(e);
    };
    const int saveCcAsTo = m_pDlg->SaveCcAsTo();
    CSelectEditListBox& to = m_pDlg->ToList();
    for (int i = 0; i < to.GetCount(); ++i) {
        tagSelectEdtLBItemDetailData* r = to.GetItemData(i);
        if (r && r->object && !find(r->object))
            add(r->object, 1);
    }
    CSelectEditListBox& cc = m_pDlg->CcList();
    for (int i = 0; i < cc.GetCount(); ++i) {
        tagSelectEdtLBItemDetailData* r = cc.GetItemData(i);
        if (!r || !r->object)
            continue;
        if (Entry* e = find(r->object)) {
            // One entry per contact: a contact in both lists is To and Cc, unless Cc is
            // saved as To, which the To entry already says.
            if (inPlace || !saveCcAsTo)
                e->relation |= 2;
            continue;
        }
        // A contact in Cc alone is stored as 2, or as 1 when Cc is saved as To. With inPlace set
        // that option is ignored, so a contact in both lists then comes out as 3.
        add(r->object, !inPlace && saveCcAsTo ? 1 : 2);
    }
    auto* array = static_cast<tagMemberDetailArray*>(CoTaskMemAlloc(sizeof(tagMemberDetailArray)));
    array->nCount = INT(entries.size());
    // An empty selection is passed as a count of 0 with a null pointer.
    array->pArray = entries.empty()
                        ? nullptr
                        : static_cast<tagMemberDetail*>(CoTaskMemAlloc(sizeof(tagMemberDetail) * entries.size()));
    // Task memory is not zeroed, so a field added to the struct must be set here too. Each element
    // gets a copy of its own of every string, the group ID included, because they are freed
    // element by element.
    for (size_t i = 0; i < entries.size(); ++i) {
        tagMemberDetail& d = array->pArray[i];
        d.pstrID = TaskText(NewGuidText());
        d.pstrMGID = TaskText(groupId);
        d.nLMID = INT(entries[i].id);
        d.pstrLMName = TaskText(entries[i].name);
        d.pstrMailBox = TaskText(entries[i].mailbox);
        d.dwState = entries[i].relation;
    }
    return array;
}

void CGSMGroupTree::RemoveMembers(HTREEITEM group)
{
    CGMPMTree& tree = m_pDlg->GroupTree();
    HTREEITEM child = tree.GetChildItem(group);
    while (child) {
        // The next sibling and the record are both read before the item is deleted, as neither can
        // be reached from it afterwards. The count is updated while the item still exists, and the
        // record is freed after the item is gone.
        HTREEITEM next = tree.GetNextSiblingItem(child);
        tagGMTreeItemPMData* r = tree.GetRecord(child);
        tree.UpdateGMGroupLMCount(child, 1, 0);
        tree.DeleteItem(child);
        FreeTreeRecord(r);
        child = next;
    }
}

void CGSMGroupTree::RefreshGroup(const CString& groupId, const tagMemberDetailArray* members, const CString* newName)
{
    CGMPMTree& tree = m_pDlg->GroupTree();
    HTREEITEM item = FindGroupItem(tree.GetRootItem(), groupId);
    if (!item)
        return;
    // The old members are replaced as a whole instead of being compared with the new ones.
    RemoveMembers(item);
    FillMembers(item, members);
    tagGMTreeItemPMData* r = tree.GetRecord(item);
    // With no members there is no insertion that would update the count, so it is set to 0 here
    // and the tree is redrawn.
    if (r && r->groupData && (!members || members->nCount == 0)) {
        r->groupData->memberCount = 0;
        tree.Invalidate(FALSE);
    }
    if (newName && r) {
        // The name lives in two places: the item text is what shows, and the record's name is what
        // SaveGroup sorts by right after this. Both must change together.
        tree.SetItemText(item, *newName);
        wcsncpy(r->name, LPCWSTR(*newName), 63);
        r->name[63] = 0;
    }
}

void CGSMGroupTree::DeleteGroup(const CString& groupId)
{
    if (!m_pService)
        return;
    m_pService->DelNormalGroup(CComBSTR {LPCWSTR(groupId)});
    CGMPMTree& tree = m_pDlg->GroupTree();
    CGSMContactTree::SortTree(tree, m_hRoot, &GroupCompare);
    HTREEITEM item = FindGroupItem(tree.GetRootItem(), groupId);
    if (!item)
        return;
    // Runs before RemoveMembers, because it needs the members' check boxes and contact pointers to
    // find their rows in the recipient lists.
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* r = tree.GetRecord(child);
        GSMMemberData* m = Member(r);
        if (!m)
            continue;
        CSelectEditListBox* list = nullptr;
        if (r->checkBox[kColCc].checked)
            list = &m_pDlg->CcList();
        else if (r->checkBox[kColTo].checked)
            list = &m_pDlg->ToList();
        if (list) {
            const int row = list->FindItem(m->object);
            if (row >= 0)
                list->DeleteItemEx(row, 0);
        }
    }
    // Members go first, while the group item is still there as their parent. The group's record is
    // read before its item is deleted and freed afterwards.
    RemoveMembers(item);
    tagGMTreeItemPMData* r = tree.GetRecord(item);
    tree.UpdateGMGroupLMCount(item, 1, 0);
    tree.DeleteItem(item);
    FreeTreeRecord(r);
}

void CGSMGroupTree::SearchGroups(const CString& text)
{
    if (!m_pService)
        return;
    VARIANT v;
    VariantInit(&v);
    m_pService->FuzzyQueryNormalGroup(CComBSTR {LPCWSTR(text)}, &v);
    if (v.vt != VT_BYREF || !v.byref)
        return;
    auto* groups = static_cast<tagMemberGroupArray*>(v.byref);
    std::vector<tagGroupMailFindLBItemData*> rows;
    for (INT i = 0; i < groups->nCount; ++i) {
        GSMFindRow* row = NewFindRow(groups->pArray[i].pstrName ? groups->pArray[i].pstrName : L"");
        // A group row has no object, so the group's ID travels in ownerText, where OnRowChosen
        // picks it up. The row copies both strings, which allows the array to be freed before the
        // rows are shown.
        row->ownerText = groups->pArray[i].pstrID ? groups->pArray[i].pstrID : L"";
        rows.push_back(row);
    }
    vl::contacts::FreeMemberGroupArray(groups);
    m_pDlg->GroupPanel().ShowResults(rows);
}

void CGSMGroupTree::OnRowChosen(tagGroupMailFindLBItemData* row)
{
    auto* detail = dynamic_cast<tagGroupMailFindLBItemDetailData*>(row);
    if (!detail)
        return;
    CGMPMTree& tree = m_pDlg->GroupTree();
    // Just scrolls to the group and selects it. Unlike the contacts tree, nothing is clicked, so
    // the recipient lists stay as they are.
    if (HTREEITEM item = FindGroupItem(tree.GetRootItem(), detail->ownerText)) {
        tree.SelectSetFirstVisible(item);
        tree.SelectItem(item);
    }
}

HTREEITEM CGSMGroupTree::FindGroupItem(HTREEITEM first, const CString& groupId)
{
    return FindItem(m_pDlg->GroupTree(), first, [&groupId](const tagGMTreeItemPMData* r) {
        // An empty ID never matches, so neither the root nor an empty groupId can lead to a wrong
        // item.
        return r->kind == ePickerItem_Group && r->groupData && !r->groupData->editName.IsEmpty() &&
               r->groupData->editName.CompareNoCase(groupId) == 0;
    });
}

void CGSMGroupTree::FreeRecords()
{
    // Without the tree's window the items cannot be walked, so this must run before the window is
    // destroyed.
    if (!m_pDlg || !::IsWindow(m_pDlg->GroupTree().GetSafeHwnd()))
        return;
    FreeItemRecords(m_pDlg->GroupTree(), m_pDlg->GroupTree().GetRootItem());
}

} // namespace gsm
