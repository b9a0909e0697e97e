/*
 * Loads the contacts of the group short-message window into two trees, personal and enterprise.
 * ReadSMContacts copies the user, organisations, departments and contacts from the service into a
 * snapshot, and FillSMTrees turns it into tree items. The user's own entry goes in first, so that
 * the organisation's entry of the same person can be matched with it. SortSMTree then orders every
 * level. Each item's data points to a heap record, which FreeSMTreeRecords has to free before the
 * items are deleted.
 */
#include "SMLoader.h"

#include "SMessagePages.h"

#include "AppLog.h"
#include "ContactAccess.h"
#include "TreeItemKinds.h"
#include "ServiceMAgent.h"
#include "VLServiceLayer.h"
#include "win/codepage.h"

#include <algorithm>

namespace shell {

namespace {

// Cuts the name to fit and ends it with a null: an array of 64 takes 63 characters at most.
template <size_t N>
void CopyName(WCHAR (&to)[N], const std::wstring& from)
{
    const size_t n = std::min(from.size(), N - 1);
    std::wmemcpy(to, from.c_str(), n);
    to[n] = 0;
}

// The call has to succeed and also set its flag; one of the two is not enough.
bool IsMobile(const tagPhoneInfoNode& p)
{
    int mobile = 0;
    return CPhoneHelper::IsMobilePhone(p.strCountryCode, p.strAreaCode, p.strPhoneNumber, L"", mobile) && mobile;
}

std::wstring ShownNumber(const tagPhoneInfoNode& p)
{
    std::wstring text;
    CPhoneHelper::ShowPhoneNumber(p.strCountryCode, p.strAreaCode, p.strPhoneNumber, L"", p.nPhoneType, text,
        eToTelrecords);
    return text;
}

SMLoadContact ReadContact(IContact* c)
{
    SMLoadContact out;
    out.object = CComQIPtr<IDispatch>(c);
    out.name = lmcall::Name(c);
    out.contactId = lmcall::LMServerID(c);
    out.orgId = lmcall::OrgServerID(c);
    LONG mapped = 0;
    if (SUCCEEDED(c->get_MapUserID(&mapped)))
        out.mapUserId = mapped;
    out.contactType = INT(lmcall::ContactType(c));
    out.status = BYTE(lmcall::ContactStatus(c));
    out.sex = lmcall::Sex(c);
    out.sortOrder = lmcall::SortOrder(c);
    return out;
}

void ReadContacts(IContactCollect* contacts, std::vector<SMLoadContact>& out)
{
    if (!contacts)
        return;
    for (LONG i = 0, n = lmcall::Count(contacts); i < n; ++i)
        if (CComPtr<IContact> c = lmcall::Item(contacts, i))
            out.push_back(ReadContact(c));
}

void ReadDepartments(IDepartmentCollect* departments, std::vector<SMLoadGroup>& out)
{
    if (!departments)
        return;
    for (LONG i = 0, n = lmcall::Count(departments); i < n; ++i) {
        CComPtr<IDepartment> d = lmcall::Item(departments, i);
        if (!d)
            continue;
        SMLoadGroup g;
        g.name = lmcall::DepartmentName(d);
        g.orgId = lmcall::OrgServerID(d);
        g.groupId = lmcall::GroupServerID(d);
        g.parentGroupId = lmcall::PGroupServerID(d);
        g.order = lmcall::Order(d);
        ReadContacts(lmcall::GetContactCollect(d), g.contacts);
        // The subtree is read completely before the group is moved into the list. A department
        // without a collection below it ends the recursion.
        ReadDepartments(lmcall::GetSubDepCollect(d), g.groups);
        out.push_back(std::move(g));
    }
}

// Collects the user's name and ids, the contact id in the current organisation, the phones, and
// from these the number to send to. If the user's details can't be had, `present` is not set and
// FillSMTrees adds no entry for the user.
void ReadSelf(SMLoadSnapshot& snap, LONGLONG org, const std::wstring& userId)
{
    auto* agent = CVLServiceMAgent::GetInstance();
    vlau::CLayerDetail detail;
    if (!SMessageAsk([&] { return agent->GetCurrentUserDetail(detail.get()); }, 0))
        return;
    SMLoadSelf& self = snap.self;
    self.present = true;
    self.name = detail->pstrName ? detail->pstrName : L"";
    self.sex = detail->nSex;
    self.orgId = LONG(detail->llOrgId);
    self.mapUserId = LONG(detail->llUserId);
    if (org != 0) {
        // On -1 no contact was found for the user, `enterprise` is not set, and the entry later
        // goes into the personal tree.
        LONG found = QueryLMServerIdByOAInternalId(userId, LONG(org));
        if (found != -1) {
            self.contactId = found;
            self.enterprise = true;
        }
    }
    std::vector<tagPhoneInfoNode> seats;
    vlau::CPhoneArray list;
    int receiver = -1;
    if (SMessageAsk([&] { return agent->GetSeatPhoneList(org, list.get()); }, 0)) {
        for (INT i = 0; i < list->nSize && list->pArray; ++i) {
            const tagVLALayerPhoneNode& s = list->pArray[i];
            tagPhoneInfoNode p;
            p.nPhoneType = s.nType;
            p.strCountryCode = s.TCountryCode;
            p.strAreaCode = s.TAreaCode;
            p.strPhoneNumber = s.TPhoneNumber;
            p.strExtention = s.TExtention;
            p.bUPSMessageRecver = s.bUPSMessageRecver;
            // The index is taken before the push and so names the phone about to be added. If
            // several seats carry the flag, the last one wins.
            if (s.bUPSMessageRecver)
                receiver = int(self.phones.size());
            self.phones.push_back(p);
        }
    }
    // Marks where the seat phones end and the user's own begin. With 2 seat phones and 3 own ones,
    // the search below tries indexes 4, 3 and 2.
    size_t seatCount = self.phones.size();
    for (INT i = 0; i < detail->PhoneArray.nSize && detail->PhoneArray.pArray; ++i) {
        const tagVLALayerPhoneNode& s = detail->PhoneArray.pArray[i];
        tagPhoneInfoNode p;
        p.nPhoneType = s.nType;
        p.strCountryCode = s.TCountryCode;
        p.strAreaCode = s.TAreaCode;
        p.strPhoneNumber = s.TPhoneNumber;
        p.strExtention = s.TExtention;
        self.phones.push_back(p);
    }
    // The flagged seat gives the number unless the strategy is 1. In the other cases it is the
    // last mobile among the user's own phones, and without one the number stays empty.
    USHORT strategy = SMessageAsk([&] { return agent->GetOrgUPSMRecvStrategy(org); }, USHORT(0));
    if (strategy != 1 && receiver >= 0) {
        self.number = ShownNumber(self.phones[size_t(receiver)]);
    } else {
        for (size_t i = self.phones.size(); i > seatCount; --i)
            if (IsMobile(self.phones[i - 1])) {
                self.number = ShownNumber(self.phones[i - 1]);
                break;
            }
    }
}

tagTreeItemData* NewRecord(int kind, const std::wstring& name, LONG order)
{
    auto* r = new tagTreeItemData;
    r->kind = kind;
    r->sortOrder = order;
    CopyName(r->name, name);
    return r;
}

// Frees all that the record owns, including the reference AddSMMemberItem or AddMembers took on
// the contact object.
void FreeRecord(tagTreeItemData* r)
{
    if (!r)
        return;
    FreeSMMemberExt(r->memberData);
    delete r->groupData;
    if (r->object)
        r->object->Release();
    delete r;
}

HTREEITEM AddMembers(CSPMTree& tree, HTREEITEM parent, const std::vector<SMLoadContact>& contacts,
    SMFillResult& result)
{
    for (const SMLoadContact& c : contacts) {
        HTREEITEM item = AddSMMemberItem(tree, parent, c);
        tagTreeItemData* r = tree.GetRecord(item);
        tagTreeItemData* self = result.self;
        if (self && r && self->memberData && self->memberData->orgId == c.orgId &&
            self->memberData->contactId == c.contactId) {
            // The organisation's entry of the user shares the self entry's phones and state.
            FreeSMMemberExt(r->memberData);
            r->memberData = CopySMMemberExt(*self->memberData);
            // The copy brought along the parent of the self entry, so this item's parent is set
            // again.
            r->memberData->hItem = parent;
            if (c.object && !self->object) {
                self->object = c.object;
                // Both records release their object when they are freed, so the self entry needs a
                // reference of its own.
                self->object->AddRef();
            }
            r->checkState = self->checkState;
        }
    }
    return parent;
}

void AddGroups(CSPMTree& tree, HTREEITEM parent, const std::vector<SMLoadGroup>& groups, SMFillResult& result,
    LONG departmentId, LONG orgSelector)
{
    for (const SMLoadGroup& g : groups) {
        HTREEITEM item = AddSMGroupItem(tree, parent, g.name, g.orgId, g.groupId, g.parentGroupId, g.order);
        // Department and organisation must both match. A later match replaces an earlier one.
        if (g.groupId == departmentId && g.orgId == orgSelector) {
            result.preselected = tree.GetRecord(item);
            result.preselectedTree = &tree;
        }
        AddMembers(tree, item, g.contacts, result);
        AddGroups(tree, item, g.groups, result, departmentId, orgSelector);
    }
}

// The tree control passes the items' data, which here are record pointers. An item without a
// record compares as equal.
int CALLBACK ComparePersonal(LPARAM a, LPARAM b, LPARAM)
{
    auto* x = reinterpret_cast<tagTreeItemData*>(a);
    auto* y = reinterpret_cast<tagTreeItemData*>(b);
    return x && y ? CompareSMPersonalItems(*x, *y) : 0;
}

int CALLBACK CompareEnterprise(LPARAM a, LPARAM b, LPARAM)
{
    auto* x = reinterpret_cast<tagTreeItemData*>(a);
    auto* y = reinterpret_cast<tagTreeItemData*>(b);
    return x && y ? CompareSMEnterpriseItems(*x, *y) : 0;
}

// Sorts the direct children of `parent`, then goes into each child that has children itself, so a
// call with TVI_ROOT covers the whole tree.
void SortLevel(CSPMTree& tree, HTREEITEM parent, bool personal)
{
    TVSORTCB sort {parent, personal ? ComparePersonal : CompareEnterprise, 0};
    tree.SortChildrenCB(&sort);
    for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child))
        if (tree.ItemHasChildren(child))
            SortLevel(tree, child, personal);
}

// Goes depth first and sets each item's data to 0 after freeing its record. The items can then
// remain in the tree without dangling pointers, and a second run finds nothing to free.
void FreeLevel(CSPMTree& tree, HTREEITEM parent)
{
    for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child)) {
        FreeLevel(tree, child);
        auto* r = reinterpret_cast<tagTreeItemData*>(tree.CTreeCtrl::GetItemData(child));
        FreeRecord(r);
        tree.CTreeCtrl::SetItemData(child, 0);
    }
}

// Ranks GBK names by how they begin: "Anna" gives 0, a name starting with a Chinese character
// gives 1 because its first byte lies above "~", and one starting with a digit gives 2.
int NameClass(const std::string& a)
{
    if ((a >= "A" && a <= "Z") || (a >= "a" && a <= "z"))
        return 0;
    if (a > "~")
        return 1;
    return 2;
}

int Sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

SMLoadSnapshot ReadSMContacts()
{
    SMLoadSnapshot snap;
    auto* layer = CVLServiceLayer::GetInstance();
    CComPtr<IVLContactService> service = layer ? layer->m_pContact : nullptr;
    if (!service)
        return snap;
    auto* agent = CVLServiceMAgent::GetInstance();
    LONGLONG org = SMessageAsk([&] { return agent->GetCurrentOrgId(); }, LONGLONG(0));
    std::wstring userId = SMessageAsk([&] { return agent->FormatUserId(); }, std::wstring());
    // Trailing blanks are cut because ReadSelf uses the id as a lookup key.
    while (!userId.empty() && userId.back() == L' ')
        userId.pop_back();
    try {
        CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(service);
        if (!orgs)
            return snap;
        // Set before the reading starts, so that FillSMTrees uses a partial snapshot if a call
        // throws. The organisation being read at that moment is lost, as it is added only when
        // complete.
        snap.ok = true;
        ReadSelf(snap, org, userId);
        for (LONG i = 0, n = lmcall::Count(orgs); i < n; ++i) {
            CComPtr<IOrg> o = lmcall::Item(orgs, i);
            if (!o)
                continue;
            SMLoadOrg out;
            out.orgId = lmcall::OrgServerID(o);
            // For a user in organisation 7, this lets organisations 0 and 7 pass and skips 9. With
            // a current organisation of 0 nothing is skipped.
            if (org > 0 && out.orgId > 0 && out.orgId != org)
                continue;
            out.groupId = lmcall::GroupServerID(o);
            out.shortName = lmcall::OrgShortName(o);
            ReadContacts(lmcall::GetContactCollect(o), out.contacts);
            ReadDepartments(lmcall::GetDepCollect(o), out.departments);
            snap.orgs.push_back(std::move(out));
        }
    } catch (const _com_error& e) {
        // What was read stays; the window becomes ready all the same.
        AppLogWriteF(L"群发短信读取联系人失败：0x%08X", unsigned(e.Error()));
    }
    return snap;
}

HTREEITEM AddSMGroupItem(CSPMTree& tree, HTREEITEM parent, const std::wstring& name, LONG orgId, LONG groupId,
    LONG parentGroupId, LONG order)
{
    HTREEITEM item = tree.InsertItem(name.c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
    tagTreeItemData* r = NewRecord(0, name, order);
    r->groupData = new tagSTreeGroupData;
    // The field named `reserved` carries the organisation id, and hItem below holds the parent
    // item, not this one.
    r->groupData->reserved = orgId;
    r->groupData->groupId = groupId;
    r->groupData->hItem = parent;
    (void)parentGroupId;
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(r));
    return item;
}

HTREEITEM AddSMMemberItem(CSPMTree& tree, HTREEITEM parent, const SMLoadContact& c)
{
    HTREEITEM item = tree.InsertItem(c.name.c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
    tagTreeItemData* r = NewRecord(1, c.name, c.sortOrder);
    if (c.object) {
        r->object = c.object;
        r->object->AddRef();
    }
    tagSTreeMemberData* m = NewSMMemberExt();
    m->hItem = parent;
    m->headIndex = CSPMTree::ChangeMainHead(c.sex);
    m->contactId = c.contactId;
    m->orgId = c.orgId;
    m->mapUserId = c.mapUserId;
    m->contactType = c.contactType;
    m->status = c.status;
    // ReadContact fills in no phones, so during a fill this serves the user's own entry.
    if (!c.phones.empty())
        SetSMMemberPhones(*m, c.phones);
    r->memberData = m;
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(r));
    // A member at the top level has no group whose count could change.
    if (parent)
        tree.UpdateGroupLMCount(item, 1);
    return item;
}

// Puts the user's entry in before the organisations, because AddMembers compares each contact with
// result.self. A snapshot that is not ok leaves both trees as they are.
SMFillResult FillSMTrees(CSPMTree& personal, CSPMTree& enterprise, const SMLoadSnapshot& snap,
    CSMRecipients& recipients, LONG departmentId, LONG orgSelector)
{
    SMFillResult result;
    if (!snap.ok)
        return result;
    if (snap.self.present) {
        CSPMTree& tree = snap.self.enterprise ? enterprise : personal;
        SMLoadContact self;
        self.name = snap.self.name;
        self.contactId = snap.self.contactId;
        self.orgId = snap.self.orgId;
        self.mapUserId = snap.self.mapUserId;
        self.contactType = eContactType_Normal;
        self.sex = snap.self.sex;
        self.phones = snap.self.phones;
        HTREEITEM item = AddSMMemberItem(tree, nullptr, self);
        tagTreeItemData* r = tree.GetRecord(item);
        r->checkState = 1;
        // An entry with kSMSelfContactId is not passed on in result.self, so AddMembers ties no
        // contact to it.
        if (snap.self.contactId != kSMSelfContactId)
            result.self = r;
        // The check mark and the recipient row go together: without a number, or with one already
        // in the list, no row is added and the mark is taken back.
        if (!snap.self.number.empty() && !recipients.Contains(snap.self.number))
            recipients.AppendRow(snap.self.name, snap.self.number, r->memberData);
        else
            r->checkState = 0;
    }
    for (const SMLoadOrg& o : snap.orgs) {
        // Organisation 0 gets no node of its own; its contacts and departments sit directly under
        // the personal tree's root. The others each get a root node in the enterprise tree.
        if (o.orgId == 0) {
            AddMembers(personal, nullptr, o.contacts, result);
            AddGroups(personal, nullptr, o.departments, result, departmentId, orgSelector);
            continue;
        }
        HTREEITEM root = AddSMGroupItem(enterprise, nullptr, o.shortName, o.orgId, o.groupId, 0, 0);
        if (o.groupId == departmentId && o.orgId == orgSelector) {
            result.preselected = enterprise.GetRecord(root);
            result.preselectedTree = &enterprise;
        }
        AddMembers(enterprise, root, o.contacts, result);
        AddGroups(enterprise, root, o.departments, result, departmentId, orgSelector);
    }
    return result;
}

// Members come before groups. Among groups "我的好友" is first and "陌生人" last, with sortOrder deciding
// between the rest. Members go by NameClass and then by GBK bytes, which puts common Chinese
// characters in pinyin order.
int CompareSMPersonalItems(const tagTreeItemData& a, const tagTreeItemData& b)
{
    if (a.kind != b.kind)
        return a.kind == ePickerItem_Member ? -1 : 1;
    if (a.kind == ePickerItem_Group) {
        std::wstring x = a.name, y = b.name;
        if (x == y)
            return 0;
        if (x == L"我的好友" || y == L"陌生人")
            return -1;
        if (y == L"我的好友" || x == L"陌生人")
            return 1;
        return a.sortOrder < b.sortOrder ? -1 : a.sortOrder > b.sortOrder ? 1 : 0;
    }
    std::string x = vl::WideToGbk(a.name), y = vl::WideToGbk(b.name);
    int cx = NameClass(x), cy = NameClass(y);
    if (cx != cy)
        return cx < cy ? -1 : 1;
    return Sign(x.compare(y));
}

// "未分配部门" is tested first and so lands behind everything on its level, members included. Then
// members precede groups, members with status 0 follow the other members, and sortOrder and
// finally the GBK name decide.
int CompareSMEnterpriseItems(const tagTreeItemData& a, const tagTreeItemData& b)
{
    bool ua = a.kind == ePickerItem_Group && std::wstring(a.name) == L"未分配部门";
    bool ub = b.kind == ePickerItem_Group && std::wstring(b.name) == L"未分配部门";
    if (ua != ub)
        return ua ? 1 : -1;
    if (a.kind != b.kind)
        return a.kind == ePickerItem_Member ? -1 : 1;
    if (a.kind == ePickerItem_Member && a.memberData && b.memberData) {
        bool za = a.memberData->status == 0, zb = b.memberData->status == 0;
        if (za != zb)
            return za ? 1 : -1;
    }
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder ? -1 : 1;
    return Sign(vl::WideToGbk(a.name).compare(vl::WideToGbk(b.name)));
}

// Also turns drawing back on, which FreeSMTreeRecords switches off, so a refill runs free, fill,
// sort and is painted once at the end.
void SortSMTree(CSPMTree& tree, bool personal)
{
    if (!tree.m_hWnd)
        return;
    SortLevel(tree, TVI_ROOT, personal);
    tree.SetRedraw(TRUE);
}

// Leaves drawing off and the emptied items in place. Whoever calls this for a refill has to end
// with SortSMTree or turn drawing on again.
void FreeSMTreeRecords(CSPMTree& tree)
{
    if (!tree.m_hWnd)
        return;
    tree.SetRedraw(FALSE);
    FreeLevel(tree, TVI_ROOT);
}

} // namespace shell
