// The contact tree's items: the records, the registry, the item operations the owner calls,
// the searches, the group counts, the lazy loads of numbers and addresses, the sort and the
// write-back of group state when the tree is reset.
#include "LMTreeBase.h"

#include "ContactTreeServices.h"
#include "MenuEx.h"
#include "VLContactApp_records.h"
#include "com/atl.h"
#include "win/codepage.h"
#include "win/debug.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <set>

// Each tree item is tied to one heap record, reachable from the item data and from a registry that
// indexes records by ids, group type and group name. Inserts create the control item first, fill
// the record, register it and then raise the ancestors' counts; deletes lower the counts,
// unregister and free while the item can still be walked. The registry only points at records: the
// tree owns them, together with one COM reference for each object stored in them. Index keys are
// copies, so a change to an id, type or group name must be followed by Reindex or lookups go on
// using the old value. Sorting works from keys cached in the records, and phone numbers and
// addresses are read from the COM object when first asked for.
IMPLEMENT_DYNAMIC(CLMTreeBase, CTreeCtrl)

namespace {

// Folds case one wchar_t at a time. Index keys and lookup names both pass through here, which is
// what makes GroupByName ignore case; folding only one side would make names miss.
std::wstring Lower(const CString& text)
{
    std::wstring s(text.GetString());
    for (wchar_t& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

bool SameNoCase(const CString& a, const wchar_t* b)
{
    return a.CompareNoCase(b) == 0;
}

// Three ids as one map key. Contacts use org, group and contact; the index that ignores the group
// uses org and contact with a constant 0 in the last place.
struct Key3 {
    INT a, b, c;
    bool operator==(const Key3&) const = default;
};
struct Key3Hash {
    size_t operator()(const Key3& k) const
    {
        // The casts to uint32_t stop a negative id from sign-extending over the other fields.
        // Large ids can still overlap: {0, 1, 0} and {0, 0, 1048576} both give 1048576 before
        // hashing. That costs only a shared slot, because operator== compares the full ids.
        return std::hash<uint64_t>()((uint64_t(uint32_t(k.a)) << 40) ^ (uint64_t(uint32_t(k.b)) << 20) ^
                                     uint64_t(uint32_t(k.c)));
    }
};

// The class of a name in the personal order: letter names and wide names first, every other
// name after them.
int NameClass(const std::string& bytes)
{
    auto cmp = [&](const char* bound) { return std::string_view(bytes).compare(bound); };
    const bool letter = (cmp("A") >= 0 && cmp("Z") <= 0) || (cmp("a") >= 0 && cmp("z") <= 0);
    // The test works on GBK bytes compared as unsigned, so a name starting with a Chinese
    // character, whose lead byte is 0x81 or more, lies above "~" (0x7E). "李" and "Bob" get class
    // 0; "7up" and an empty name get class 1.
    const bool wide = cmp("~") > 0;
    return letter || wide ? 0 : 1;
}

int CompareBytes(const std::string& a, const std::string& b)
{
    // std::string compares through char_traits<char>, which orders as unsigned char.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

// --- the registry ------------------------------------------------------------------------------

struct CLMTreeRegistry::Impl {
    using Bucket = std::map<uint64_t, LMTREEITEMDATA*>;
    // The values a record was filed under, copied at the time of filing. The record's own fields
    // may change afterwards, so removal from the indexes has to use this copy to find the right
    // buckets.
    struct Keys {
        INT kind = 0;
        INT groupId = 0;
        INT groupType = 0;
        std::wstring name;
        INT orgId = 0;
        INT contactId = 0;
    };
    struct Entry {
        uint64_t seq = 0;
        LMTREEITEMDATA* record = nullptr;
        Keys keys;
    };

    // Sequence number for the next Add. It only grows, so ordering by it gives registration order,
    // and an item that is removed and added again moves to the end.
    uint64_t next = 0;
    std::unordered_map<HTREEITEM, Entry> items;
    std::map<uint64_t, HTREEITEM> order;
    std::unordered_map<LMTREEITEMDATA*, HTREEITEM> itemOf;
    // Several records may share a key, so each key leads to a bucket ordered by sequence number
    // rather than to a single record.
    std::unordered_map<INT, Bucket> groupsById, groupsByType;
    std::unordered_map<std::wstring, Bucket> groupsByName;
    std::unordered_map<Key3, Bucket, Key3Hash> contacts;
    std::unordered_map<Key3, Bucket, Key3Hash> contactsByOrg;

    static Keys KeysOf(const LMTREEITEMDATA* r)
    {
        Keys k;
        k.kind = r->kind;
        k.groupId = r->groupId;
        k.groupType = r->groupType;
        // Only groups are indexed by name; for a contact the name stays empty and the folding is
        // skipped.
        if (r->kind == eLMItem_Group)
            k.name = Lower(r->groupName);
        k.orgId = r->orgId;
        k.contactId = r->contactId;
        return k;
    }
    template <class Map, class K>
    static void Put(Map& map, const K& key, uint64_t seq, LMTREEITEMDATA* r)
    {
        map[key][seq] = r;
    }
    template <class Map, class K>
    static void Drop(Map& map, const K& key, uint64_t seq)
    {
        auto it = map.find(key);
        if (it == map.end())
            return;
        it->second.erase(seq);
        // Empty buckets are erased so that keys no longer in use do not pile up in the map.
        if (it->second.empty())
            map.erase(it);
    }
    template <class Map, class K>
    static LMTREEITEMDATA* First(const Map& map, const K& key)
    {
        auto it = map.find(key);
        // The lowest sequence number wins among duplicates. With records 4 and 9 under one group
        // id the lookup gives 4, and once 4 is removed it gives 9.
        return it == map.end() || it->second.empty() ? nullptr : it->second.begin()->second;
    }
    void Index(const Entry& e)
    {
        const Keys& k = e.keys;
        // Whatever is not a group is filed as a contact, so group lookups never return a contact
        // and contact lookups never return a group. Unindex must mirror these branches exactly, or
        // stale pointers stay behind in a bucket.
        if (k.kind == eLMItem_Group) {
            Put(groupsById, k.groupId, e.seq, e.record);
            Put(groupsByType, k.groupType, e.seq, e.record);
            Put(groupsByName, k.name, e.seq, e.record);
        } else {
            Put(contacts, Key3{k.orgId, k.groupId, k.contactId}, e.seq, e.record);
            Put(contactsByOrg, Key3{k.orgId, k.contactId, 0}, e.seq, e.record);
        }
    }
    void Unindex(const Entry& e)
    {
        const Keys& k = e.keys;
        if (k.kind == eLMItem_Group) {
            Drop(groupsById, k.groupId, e.seq);
            Drop(groupsByType, k.groupType, e.seq);
            Drop(groupsByName, k.name, e.seq);
        } else {
            Drop(contacts, Key3{k.orgId, k.groupId, k.contactId}, e.seq);
            Drop(contactsByOrg, Key3{k.orgId, k.contactId, 0}, e.seq);
        }
    }
};

CLMTreeRegistry::CLMTreeRegistry() : d(std::make_unique<Impl>()) {}
CLMTreeRegistry::~CLMTreeRegistry() = default;

// The record's key fields must be filled in before this call, because KeysOf copies them here. A
// null item or record is ignored.
void CLMTreeRegistry::Add(HTREEITEM item, LMTREEITEMDATA* record)
{
    if (!item || !record)
        return;
    // An item has at most one entry. Any earlier one is taken out of all indexes first; its record
    // is not deleted, so the caller must still hold it.
    Remove(item);
    Impl::Entry e;
    e.seq = d->next++;
    e.record = record;
    e.keys = Impl::KeysOf(record);
    d->Index(e);
    d->order[e.seq] = item;
    d->itemOf[record] = item;
    d->items[item] = std::move(e);
}

// Moves an entry to a new handle while keeping its sequence number. The buckets need no change
// because they hold the sequence number and record, not the handle. The record's own hItem is not
// touched here and is the caller's to update.
void CLMTreeRegistry::Rekey(HTREEITEM oldItem, HTREEITEM newItem)
{
    auto it = d->items.find(oldItem);
    if (it == d->items.end() || oldItem == newItem)
        return;
    Impl::Entry e = std::move(it->second);
    d->items.erase(it);
    d->order[e.seq] = newItem;
    d->itemOf[e.record] = newItem;
    d->items[newItem] = std::move(e);
}

// Hands the record back without deleting it, or null when the item is unknown. The stored keys are
// used for unindexing, so this works even if the record's fields were changed without a Reindex.
LMTREEITEMDATA* CLMTreeRegistry::Remove(HTREEITEM item)
{
    auto it = d->items.find(item);
    if (it == d->items.end())
        return nullptr;
    LMTREEITEMDATA* r = it->second.record;
    d->Unindex(it->second);
    d->order.erase(it->second.seq);
    d->itemOf.erase(r);
    d->items.erase(it);
    return r;
}

LMTREEITEMDATA* CLMTreeRegistry::Lookup(HTREEITEM item) const
{
    auto it = d->items.find(item);
    return it == d->items.end() ? nullptr : it->second.record;
}

// Call this after changing a registered record's ids, type or group name. The old keys must be
// dropped before they are overwritten, since they are the only way back to the old buckets. The
// sequence number stays, so the record keeps its place among duplicates. An unregistered record is
// ignored.
void CLMTreeRegistry::Reindex(LMTREEITEMDATA* record)
{
    auto at = d->itemOf.find(record);
    if (at == d->itemOf.end())
        return;
    Impl::Entry& e = d->items[at->second];
    d->Unindex(e);
    e.keys = Impl::KeysOf(record);
    d->Index(e);
}

size_t CLMTreeRegistry::Size() const
{
    return d->items.size();
}

bool CLMTreeRegistry::Empty() const
{
    return d->items.empty();
}

// Returns a copy in registration order, which lets callers remove entries while they walk the
// result.
std::vector<std::pair<HTREEITEM, LMTREEITEMDATA*>> CLMTreeRegistry::Entries() const
{
    std::vector<std::pair<HTREEITEM, LMTREEITEMDATA*>> out;
    out.reserve(d->order.size());
    for (const auto& [seq, item] : d->order)
        out.emplace_back(item, d->items.at(item).record);
    return out;
}

std::vector<LMTREEITEMDATA*> CLMTreeRegistry::Groups() const
{
    // The hash map yields its buckets in no useful order, so they are merged by sequence number to
    // give registration order. Each group sits in exactly one groupsById bucket and so appears
    // once.
    std::map<uint64_t, LMTREEITEMDATA*> all;
    for (const auto& [id, bucket] : d->groupsById)
        all.insert(bucket.begin(), bucket.end());
    std::vector<LMTREEITEMDATA*> out;
    out.reserve(all.size());
    for (const auto& [seq, r] : all)
        out.push_back(r);
    return out;
}

LMTREEITEMDATA* CLMTreeRegistry::GroupById(INT groupId) const
{
    return Impl::First(d->groupsById, groupId);
}

LMTREEITEMDATA* CLMTreeRegistry::GroupByName(const CString& name) const
{
    return Impl::First(d->groupsByName, Lower(name));
}

LMTREEITEMDATA* CLMTreeRegistry::GroupByType(INT type) const
{
    return Impl::First(d->groupsByType, type);
}

LMTREEITEMDATA* CLMTreeRegistry::ContactById(INT orgId, INT groupId, INT contactId) const
{
    return Impl::First(d->contacts, Key3{orgId, groupId, contactId});
}

LMTREEITEMDATA* CLMTreeRegistry::ContactByOrgAndId(INT orgId, INT contactId) const
{
    return Impl::First(d->contactsByOrg, Key3{orgId, contactId, 0});
}

// --- packets -----------------------------------------------------------------------------------

tagLMTreeDelGroup::~tagLMTreeDelGroup()
{
    // The packet drops one COM reference when it is destroyed, so whoever fills in object must
    // hand over a reference with it.
    if (object)
        object->Release();
}

tagLMTreeMoveLinkMan::~tagLMTreeMoveLinkMan()
{
    if (object)
        object->Release();
}

// --- construction ------------------------------------------------------------------------------

CLMTreeBase::CLMTreeBase()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    m_ImageList.Create(8, 8, ILC_COLOR24 | ILC_MASK, 0, 8);
    CBitmap cells;
    // White pixels become the transparent mask. If the bitmap cannot be loaded, the image list
    // simply stays empty.
    if (cells.LoadBitmap(1019))
        m_ImageList.Add(&cells, RGB(255, 255, 255));
}

CLMTreeBase::~CLMTreeBase()
{
    DeletePopupMenu();
    if (m_pGroupSendMail)
        m_pGroupSendMail->Release();
    delete m_pTrackMouse;
    delete m_pDragImage;
    if (m_pGroupEdit) {
        // The edit's window is destroyed while its C++ object still exists, so messages sent
        // during destruction reach a live object.
        if (m_pGroupEdit->GetSafeHwnd())
            m_pGroupEdit->DestroyWindow();
        delete m_pGroupEdit;
    }
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.DestroyWindow();
    // A tree destroyed without its window still owns its records.
    for (auto& [item, record] : m_Registry.Entries()) {
        // The entry leaves the registry before its record is freed, so no index is left pointing
        // at freed memory.
        m_Registry.Remove(item);
        ReleaseRecord(record);
    }
}

// Gives null instead of throwing when memory runs out; callers test for it.
LMTREEITEMDATA* CLMTreeBase::NewRecord()
{
    return new (std::nothrow) LMTREEITEMDATA;
}

// Final disposal of a record: the tree's own pointers to it are cleared, its COM reference is
// dropped and the memory is freed. The registry and the control are not touched, so the record
// must already be out of the registry. Null is accepted.
void CLMTreeBase::ReleaseRecord(LMTREEITEMDATA* record)
{
    if (!record)
        return;
    if (m_pMenuItem == record)
        m_pMenuItem = nullptr;
    if (m_pButtonMenuItem == record)
        m_pButtonMenuItem = nullptr;
    if (m_pPlaceholder == record)
        m_pPlaceholder = nullptr;
    if (m_pEditedGroup == record)
        m_pEditedGroup = nullptr;
    if (record->object)
        record->object->Release();
    delete record;
}

// Links the three sides: the record learns its handle, the control's item data points to the
// record, and the registry files it. The sort callback receives exactly this item data. Fill in
// kind, ids and group name beforehand, as they become the index keys.
void CLMTreeBase::Register(HTREEITEM item, LMTREEITEMDATA* record)
{
    record->hItem = item;
    SetItemData(item, reinterpret_cast<DWORD_PTR>(record));
    m_Registry.Add(item, record);
}

// The GBK bytes and the name class are computed once here, so a sort does not convert names at
// every comparison. Setting contactName directly would leave the contact sorted under its old
// name. Contact names are not index keys, so no Reindex is needed.
void CLMTreeBase::SetContactName(LMTREEITEMDATA* record, const CString& name)
{
    record->contactName = name;
    record->sortKey = vl::WideToGbk(std::wstring_view(name.GetString(), size_t(name.GetLength())));
    record->sortClass = NameClass(record->sortKey);
}

void CLMTreeBase::SetGroupName(LMTREEITEMDATA* record, const CString& name)
{
    record->groupName = name;
    // A contact's sort key belongs to its own name and must not be replaced by its group's. This
    // also means kind has to be set before this call, or a new group is left without a sort key.
    // For a registered group the caller must then Reindex.
    if (record->kind == eLMItem_Group)
        record->sortKey = vl::WideToGbk(std::wstring_view(name.GetString(), size_t(name.GetLength())));
}

// Goes through the registry instead of reading the item data, so an item that is not registered,
// or no longer is, gives null rather than a raw pointer.
LMTREEITEMDATA* CLMTreeBase::GetRecord(HTREEITEM item) const
{
    return item ? m_Registry.Lookup(item) : nullptr;
}

// Every paint draws the whole client through one memory bitmap, so a row's repaint is the
// tree's: marking it needs no row measure (a fill of many contacts repaints their groups once
// per contact).
void CLMTreeBase::RepaintItem(HTREEITEM item)
{
    if (m_hWnd && item)
        InvalidateRect(nullptr, FALSE);
}

void CLMTreeBase::RefreshInterface()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// --- the phone rule and the lazy loads -------------------------------------------------------

void CLMTreeBase::ApplyPhoneRule(LMTREEITEMDATA* record)
{
    for (tagPhoneInfoNode& phone : record->phones) {
        // A number of length 2 is marked invalid and is not tested for being a mobile; length 3,
        // such as "110", is enough to be valid.
        if (phone.strPhoneNumber.size() < 3) {
            phone.bValidationPhone = 0;
            continue;
        }
        phone.bValidationPhone = 1;
        record->hasPhone = 1;
        int mobile = 0;
        // The return value and the out parameter must both be non-zero before the number counts as
        // a mobile.
        if (CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile) {
            phone.bMobilePhone = 1;
            record->hasMobile = 1;
        } else {
            phone.bMobilePhone = 0;
        }
    }
}

void CLMTreeBase::CopyPhones(LMTREEITEMDATA* record, const CLMPhoneList& phones)
{
    record->phones = phones;
    ApplyPhoneRule(record);
}

// Reads the contact's content from its object; true when the object answered IContact.
bool CLMTreeBase::LoadContent(LMTREEITEMDATA* record, bool phones)
{
    // One call loads either the numbers or the addresses, as the flag selects. A record without an
    // object has nothing to read from.
    if (!record->object)
        return false;
    CComPtr<IContact> contact;
    if (FAILED(record->object->QueryInterface(__uuidof(IContact), reinterpret_cast<void**>(&contact))) || !contact)
        return false;
    auto* info = static_cast<_structVLLM_CONTACTINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_CONTACTINFO)));
    if (!info)
        return true;
    *info = {};
    if (SUCCEEDED(contact->GetContactContent(info))) {
        // The pending mark is cleared only when rows actually arrived. A failed or empty answer
        // leaves it set, so the next request asks the object again.
        if (phones && info->pPhoneArray && info->pPhoneArray->nPhoneCount > 0) {
            record->phonesPending = 0;
            vl::contacts::AppendPhoneRows(info->pPhoneArray, record->phones);
        }
        if (!phones && info->pEmailArray && info->pEmailArray->nEmailCount > 0) {
            record->emailsPending = 0;
            vl::contacts::AppendEmailRows(info->pEmailArray, record->emails);
        }
    }
    // This runs whether or not the content call succeeded, which is why the block is zeroed before
    // that call. The block itself is freed last, because the content is reached through it.
    FreeVLLMContactInfo(info);
    CoTaskMemFree(info);
    return true;
}

INT CLMTreeBase::GetItemPhoneList(LMTREEITEMDATA* record)
{
    if (!record)
        return 0;
    if (record->phonesPending == 1)
        LoadContent(record, true);
    // The rule has to run after the load, since freshly appended rows have not been judged yet.
    // The result is 1 when at least one number is valid, else 0.
    ApplyPhoneRule(record);
    for (const tagPhoneInfoNode& phone : record->phones)
        if (phone.bValidationPhone)
            return 1;
    return 0;
}

void CLMTreeBase::GetItemEmailList(LMTREEITEMDATA* record)
{
    if (record && record->emailsPending == 1)
        LoadContent(record, false);
}

// Walks the branch depth first and loads the addresses of every contact that is not a stranger.
// Phone numbers are not loaded here; they wait for GetItemPhoneList.
void CLMTreeBase::GetAllItemPhoneAndEmail(HTREEITEM item)
{
    if (!item)
        return;
    LMTREEITEMDATA* record = GetRecord(item);
    if (record && record->kind == eLMItem_Contact && record->contactType != eContactType_Stranger)
        GetItemEmailList(record);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        GetAllItemPhoneAndEmail(child);
}

// --- counts ----------------------------------------------------------------------------------

void CLMTreeBase::RaiseCounts(HTREEITEM item, int delta, bool online)
{
    // Starts at the parent, so the item's own record is unchanged, and continues to the root. A
    // contact added to group B inside group A adds 1 to both. The item must still be in the
    // control, because the path is read from it.
    for (HTREEITEM p = item ? GetParentItem(item) : nullptr; p; p = GetParentItem(p)) {
        if (LMTREEITEMDATA* group = GetRecord(p)) {
            (online ? group->onlineCount : group->contactCount) += delta;
            RepaintItem(p);
        }
    }
}

void CLMTreeBase::UpdateFGroupLMCount(HTREEITEM item, BOOL raise)
{
    RaiseCounts(item, raise ? 1 : -1, false);
}

// The last two arguments have no effect; only the contact count moves, as in UpdateFGroupLMCount.
void CLMTreeBase::UpdateFGroupLMCountAndPhoneCountAndMobilePhoneCount(HTREEITEM item, BOOL raise, INT, INT)
{
    RaiseCounts(item, raise ? 1 : -1, false);
}

void CLMTreeBase::UpdateFGroupLMOnlineCount(HTREEITEM item, BOOL raise)
{
    RaiseCounts(item, raise ? 1 : -1, true);
}

int CLMTreeBase::GetLMGroupAllCount() const
{
    return int(m_Registry.Groups().size());
}

int CLMTreeBase::GetShareLMGroupAllCount() const
{
    int n = 0;
    for (const LMTREEITEMDATA* g : m_Registry.Groups())
        n += g->publicFlag == 1 ? 1 : 0;
    return n;
}

// Every flag value other than 1 counts here, so this and GetShareLMGroupAllCount always add up to
// GetLMGroupAllCount.
int CLMTreeBase::GetLMGroupWithoutShareAllCount() const
{
    int n = 0;
    for (const LMTREEITEMDATA* g : m_Registry.Groups())
        n += g->publicFlag != 1 ? 1 : 0;
    return n;
}

// Gives the 1-based place among the top-level items, comparing the text shown in the control. With
// roots A, B and C, "b" gives 2. A name that is not there gives the number of roots, here 3, and
// an empty tree gives 0.
int CLMTreeBase::QueryGroupOrderByName(const CString& name)
{
    int position = 0;
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) {
        ++position;
        if (GetItemText(item).CompareNoCase(name) == 0)
            return position;
    }
    return position;
}

// --- searches --------------------------------------------------------------------------------

LMTREEITEMDATA* CLMTreeBase::FindGroupById(INT groupId) const
{
    return m_Registry.GroupById(groupId);
}

LMTREEITEMDATA* CLMTreeBase::FindGroupByName(const CString& name) const
{
    return m_Registry.GroupByName(name);
}

LMTREEITEMDATA* CLMTreeBase::FindGroupByType(INT type) const
{
    return m_Registry.GroupByType(type);
}

// The unnamed last parameter plays no part in the match.
LMTREEITEMDATA* CLMTreeBase::FindItemById(INT orgId, INT groupId, INT contactId, INT) const
{
    return m_Registry.ContactById(orgId, groupId, contactId);
}

// Ignores the group, so for a contact listed in several groups this finds the one registered
// first.
LMTREEITEMDATA* CLMTreeBase::FindItemByOrgIdAndLMIdAndKLMType(INT orgId, INT contactId, INT) const
{
    return m_Registry.ContactByOrgAndId(orgId, contactId);
}

// --- groups ----------------------------------------------------------------------------------

LMTREEITEMDATA* CLMTreeBase::InsertRoot(INT orgId, INT parentGroupId, INT groupId, const CString& name, INT extra1,
                                        INT publicFlag, INT extra2, INT)
{
    // An empty name or a missing window inserts nothing. The new group goes last at the top level
    // with type 0 and order 0, and its id is not checked against existing groups.
    if (name.IsEmpty() || !m_hWnd)
        return nullptr;
    return InsertGroupItem(TVI_ROOT, TVI_LAST, orgId, parentGroupId, groupId, 0, name, extra1, publicFlag, extra2, 0,
                           kLMItemDefault);
}

LMTREEITEMDATA* CLMTreeBase::InsertGroupItem(HTREEITEM parent, HTREEITEM after, INT orgId, INT parentGroupId,
                                             INT groupId, INT groupType, const CString& name, INT extra1,
                                             INT publicFlag, INT extra2, INT order, DWORD flags)
{
    LMTREEITEMDATA* record = NewRecord();
    if (!record)
        return nullptr;
    HTREEITEM item = InsertItem(name, parent, after);
    if (!item) {
        // Nothing refers to the record yet, so a plain delete is enough here.
        delete record;
        return nullptr;
    }
    // kind comes before SetGroupName, which checks it, and Register comes last because it copies
    // the keys. Until then GetRecord gives null for the new item.
    record->kind = eLMItem_Group;
    record->flags = flags;
    record->orgId = orgId;
    record->groupType = groupType;
    record->parentGroupId = parentGroupId;
    record->groupId = groupId;
    SetGroupName(record, name);
    record->extra1 = extra1;
    record->publicFlag = publicFlag;
    record->extra2 = extra2;
    record->order = order;
    Register(item, record);
    return record;
}

LMTREEITEMDATA* CLMTreeBase::InternalAddNewGroup(INT orgId, INT parentGroupId, INT groupId, INT groupType,
                                                 const CString& name, INT extra1, INT publicFlag, INT extra2,
                                                 INT order, DWORD flags)
{
    if (!m_hWnd)
        return nullptr;
    // Before the group of type 1 when there is one, else first.
    HTREEITEM after = TVI_FIRST;
    // The control can only insert after a given item, so "before type 1" becomes "after its
    // predecessor". With roots A, B and T, where T has type 1, the new group lands between B and
    // T; if T is first, TVI_FIRST is used.
    if (LMTREEITEMDATA* typeOne = FindGroupByType(1)) {
        HTREEITEM prev = GetPrevSiblingItem(typeOne->hItem);
        after = prev ? prev : TVI_FIRST;
    }
    return InsertGroupItem(TVI_ROOT, after, orgId, parentGroupId, groupId, groupType, name, extra1, publicFlag, extra2,
                           order, flags);
}

LMTREEITEMDATA* CLMTreeBase::InsertGroup(INT orgId, INT parentGroupId, INT groupId, INT groupType,
                                         const CString& name, INT extra1, INT publicFlag, INT extra2, INT order,
                                         DWORD flags, IDispatch* object)
{
    // A known id turns the insert into an update. The existing group keeps its parent, type, flags
    // and object, as UpdateGroup does not receive them.
    if (LMTREEITEMDATA* existing = FindGroupById(groupId)) {
        UpdateGroup(orgId, groupId, name, extra1, publicFlag, extra2, order);
        return existing;
    }
    if (!m_hWnd)
        return nullptr;
    HTREEITEM parent = TVI_ROOT;
    // Parents must be inserted before their children: a positive parent id that is not found fails
    // the insert. Zero or a negative id means the top level.
    if (parentGroupId > 0) {
        LMTREEITEMDATA* p = FindGroupById(parentGroupId);
        if (!p) {
            CString text;
            text.Format(L"组:%s的父组尚未插入，插入小组失败！\r\n", name.GetString());
            OutputDebugStringW(text);
            return nullptr;
        }
        parent = p->hItem;
    }
    HTREEITEM after = TVI_LAST;
    if (groupType == 0) {
        if (LMTREEITEMDATA* typeOne = FindGroupByType(1)) {
            HTREEITEM prev = GetPrevSiblingItem(typeOne->hItem);
            after = prev ? prev : TVI_FIRST;
        }
    }
    LMTREEITEMDATA* record = InsertGroupItem(parent, after, orgId, parentGroupId, groupId, groupType, name, extra1,
                                             publicFlag, extra2, order, flags);
    if (!record)
        return nullptr;
    // The record takes its own reference, which ReleaseRecord gives back.
    record->object = object;
    if (object)
        object->AddRef();
    // The state bit is set directly because the group has no children yet and Expand would have
    // nothing to open. Children inserted later then show at once.
    if (flags & kLMItemExpanded)
        SetItemState(record->hItem, TVIS_EXPANDED, TVIS_EXPANDED);
    return record;
}

BOOL CLMTreeBase::UpdateGroup(INT orgId, INT groupId, const CString& name, INT extra1, INT publicFlag, INT extra2,
                              INT order)
{
    LMTREEITEMDATA* record = FindGroupById(groupId);
    if (!record) {
        CString text;
        text.Format(L"没有找到组:%s，更新组失败！", name.GetString());
        ::MessageBoxW(m_hWnd, text, L"修改联系人组名", MB_OK);
        return FALSE;
    }
    record->orgId = orgId;
    SetGroupName(record, name);
    record->extra1 = extra1;
    record->publicFlag = publicFlag;
    record->extra2 = extra2;
    record->order = order;
    // The name is an index key, so without this the group would still be found under its old name.
    m_Registry.Reindex(record);
    SetItemText(record->hItem, name);
    RepaintItem(record->hItem);
    return TRUE;
}

BOOL CLMTreeBase::UpdateGroupName(INT groupId, const CString& name)
{
    LMTREEITEMDATA* record = FindGroupById(groupId);
    if (!record) {
        CString text;
        text.Format(L"没有找到组:%s，更新组失败！", name.GetString());
        ::MessageBoxW(m_hWnd, text, L"修改联系人组名", MB_OK);
        return FALSE;
    }
    SetGroupName(record, name);
    m_Registry.Reindex(record);
    SetItemText(record->hItem, name);
    return TRUE;
}

BOOL CLMTreeBase::DeleteGroup(INT orgId, INT, INT groupId)
{
    std::vector<HTREEITEM> members;
    for (auto& [item, record] : m_Registry.Entries())
        if (record->kind == eLMItem_Contact && record->orgId == orgId && record->groupId == groupId)
            members.push_back(item);
    // Contacts are removed one by one so that each lowers the counts of its ancestors. The group
    // item goes afterwards; if no group has this id, the call still returns TRUE.
    for (HTREEITEM item : members)
        DelItem(item, TRUE);
    if (LMTREEITEMDATA* group = FindGroupById(groupId))
        DelItem(group->hItem, TRUE);
    return TRUE;
}

// --- contacts --------------------------------------------------------------------------------

LMTREEITEMDATA* CLMTreeBase::InsertItemEx(INT orgId, INT groupId, INT contactId, const CString& name, INT sex,
                                          const CLMPhoneList& phones, const CLMEmailList& emails, INT extra1,
                                          INT publicFlag, INT extra2, INT sortOrder, DWORD flags, INT contactType,
                                          IDispatch* object, BYTE confirmed, const CString& extraText)
{
    if (LMTREEITEMDATA* existing = FindItemById(orgId, groupId, contactId)) {
        // Passing the same group twice keeps UpdateItem on its in-place path, so the two methods
        // cannot call each other endlessly. The existing record keeps its object, contact type,
        // confirmed value and extra text.
        UpdateItem(orgId, groupId, groupId, contactId, name, sex, phones, emails, extra1, publicFlag, extra2,
                   sortOrder, flags, contactType, object);
        return existing;
    }
    LMTREEITEMDATA* group = FindGroupById(groupId);
    if (!group || !m_hWnd)
        return nullptr;
    LMTREEITEMDATA* record = NewRecord();
    if (!record)
        return nullptr;
    HTREEITEM item = InsertItem(name, group->hItem, TVI_FIRST);
    if (!item) {
        delete record;
        return nullptr;
    }
    record->kind = eLMItem_Contact;
    record->flags = flags;
    record->orgId = orgId;
    record->groupId = groupId;
    record->groupName = group->groupName;
    record->contactId = contactId;
    record->contactType = contactType;
    SetContactName(record, name);
    record->sex = sex;
    CopyPhones(record, phones);
    record->emails = emails;
    record->extra1 = extra1;
    record->publicFlag = publicFlag;
    record->extra2 = extra2;
    record->sortOrder = sortOrder;
    record->confirmed = confirmed;
    record->object = object;
    if (object)
        object->AddRef();
    if (!extraText.IsEmpty())
        record->extraText = extraText;
    Register(item, record);
    RaiseCounts(item, 1, false);
    RepaintItem(group->hItem);
    return record;
}

// Places an existing record under another group and keeps everything but its three ids. On failure
// it returns null and the record still belongs to the caller. The ids are set before Register,
// which indexes by them.
LMTREEITEMDATA* CLMTreeBase::InsertItemEx(INT orgId, INT groupId, INT contactId, LMTREEITEMDATA* record)
{
    LMTREEITEMDATA* group = FindGroupById(groupId);
    if (!group || !record || !m_hWnd)
        return nullptr;
    HTREEITEM item = InsertItem(record->contactName, group->hItem, TVI_FIRST);
    if (!item)
        return nullptr;
    record->orgId = orgId;
    record->groupId = groupId;
    record->contactId = contactId;
    Register(item, record);
    RaiseCounts(item, 1, false);
    RepaintItem(group->hItem);
    SetFocus();
    return record;
}

BOOL CLMTreeBase::UpdateItem(INT orgId, INT oldGroupId, INT newGroupId, INT contactId, const CString& name, INT sex,
                             const CLMPhoneList& phones, const CLMEmailList& emails, INT extra1, INT publicFlag,
                             INT extra2, INT sortOrder, DWORD flags, INT contactType, IDispatch* object)
{
    if (oldGroupId != newGroupId) {
        // A change of group frees the old record and builds a new one, so pointers to the old one
        // become invalid. The name, lists and object passed in must not depend on the old record
        // to stay alive. A contact missing from the old group is still inserted in the new one.
        DeleteItemEx(orgId, oldGroupId, contactId, contactType, 0);
        return InsertItemEx(orgId, newGroupId, contactId, name, sex, phones, emails, extra1, publicFlag, extra2,
                            sortOrder, flags, contactType, object, 1, CString()) != nullptr;
    }
    LMTREEITEMDATA* record = FindItemById(orgId, newGroupId, contactId);
    if (!record)
        return FALSE;
    // None of the fields set from here on is an index key, so no Reindex follows.
    record->flags = flags;
    record->sex = sex;
    SetContactName(record, name);
    CopyPhones(record, phones);
    if (!phones.empty())
        record->hasPhone = 1;
    record->emails = emails;
    // An empty address list leaves the pending mark alone, so addresses may still be loaded later.
    // The phone list is treated as final even when empty: its mark is cleared below in every case.
    if (!emails.empty())
        record->emailsPending = 0;
    record->sortOrder = sortOrder;
    record->extra1 = extra1;
    record->publicFlag = publicFlag;
    record->extra2 = extra2;
    record->phonesPending = 0;
    SetItemText(record->hItem, name);
    RefreshInterface();
    return TRUE;
}

BOOL CLMTreeBase::DeleteItemEx(INT orgId, INT groupId, INT contactId, INT, INT)
{
    LMTREEITEMDATA* record = FindItemById(orgId, groupId, contactId);
    if (!record)
        return FALSE;
    DelItem(record->hItem, TRUE);
    return TRUE;
}

BOOL CLMTreeBase::ChangeItemGroup(INT orgId, INT oldGroupId, INT newGroupId, INT contactId, INT)
{
    if (oldGroupId == newGroupId)
        return TRUE;
    LMTREEITEMDATA* record = FindItemById(orgId, oldGroupId, contactId);
    if (!record)
        return FALSE;
    // FALSE keeps the record alive for reinsertion, so pointers to it stay valid after a
    // successful move. The old branch's counts drop here and the new branch's rise in
    // InsertItemEx.
    DelItem(record->hItem, FALSE);
    if (!InsertItemEx(orgId, newGroupId, contactId, record)) {
        // Nowhere to put it: the record would be lost otherwise.
        ReleaseRecord(record);
        return FALSE;
    }
    return TRUE;
}

void CLMTreeBase::DelItem(HTREEITEM item, BOOL release)
{
    if (!item)
        return;
    LMTREEITEMDATA* record = GetRecord(item);
    // The counts go first, while the item still has a parent to climb from.
    if (record && record->kind == eLMItem_Contact)
        RaiseCounts(item, -1, false);
    // Records below a deleted group leave the registry with it.
    std::vector<HTREEITEM> below;
    // Handles of all descendants are gathered before anything is deleted, because the control
    // drops the whole subtree at once and it could not be walked afterwards. The item itself is
    // not in the list.
    std::vector<HTREEITEM> stack{item};
    while (!stack.empty()) {
        HTREEITEM h = stack.back();
        stack.pop_back();
        for (HTREEITEM c = GetChildItem(h); c; c = GetNextSiblingItem(c)) {
            below.push_back(c);
            stack.push_back(c);
        }
    }
    for (HTREEITEM c : below)
        if (LMTREEITEMDATA* r = m_Registry.Remove(c))
            ReleaseRecord(r);
    m_Registry.Remove(item);
    if (m_hWnd)
        DeleteItem(item);
    if (record) {
        // The handle is dead now. With release FALSE the record passes to the caller, who must
        // register it again or release it.
        record->hItem = nullptr;
        if (release)
            ReleaseRecord(record);
    }
}

void CLMTreeBase::ResetItemData(LMTREEITEMDATA* record)
{
    if (!record)
        return;
    // The object pointer is carried across the wipe without AddRef or Release, so the record still
    // holds its one reference. The handle and ids are cleared too, while the registry keeps the
    // old keys until Reindex is called.
    IDispatch* object = record->object;
    CString extraText = record->extraText;
    const INT phonesPending = record->phonesPending, emailsPending = record->emailsPending;
    *record = LMTREEITEMDATA();
    record->object = object;
    record->extraText = extraText;
    record->phonesPending = phonesPending;
    record->emailsPending = emailsPending;
}

void CLMTreeBase::SelTreeItemByLMOrgIdAndLMIdAndLMType(INT orgId, INT contactId, INT contactType)
{
    if (orgId < 0 || contactId <= 0)
        return;
    LMTREEITEMDATA* record = FindItemByOrgIdAndLMIdAndKLMType(orgId, contactId, contactType);
    if (!record)
        return;
    EnsureVisible(record->hItem);
    SelAssignedItem(record->hItem);
}

void CLMTreeBase::SelAssignedItem(HTREEITEM item)
{
    if (!GetRecord(item))
        return;
    m_pMenuItem = nullptr;
    m_pButtonMenuItem = nullptr;
    SelectItem(item);
    RefreshInterface();
}

// --- sorting ---------------------------------------------------------------------------------

void CLMTreeBase::MakeSort(HTREEITEM parent, ELMTreeSortMode mode)
{
    // The comparison reads the mode from the tree, so it must be set before sorting starts.
    m_eSortMode = mode;
    MakeSortItemByOrder(parent);
}

void CLMTreeBase::MakeSortItemByOrder(HTREEITEM parent)
{
    if (!m_hWnd)
        return;
    TVSORTCB sort{};
    sort.hParent = parent;
    sort.lpfnCompare = &CLMTreeBase::ItemSortCompareProc;
    sort.lParam = reinterpret_cast<LPARAM>(this);
    SortChildrenCB(&sort);
    // The control sorts one level per call, so each child group is sorted in turn. The walk is not
    // disturbed, because the recursion reorders only the items below a child. Null and TVI_ROOT
    // both mean the top level.
    const HTREEITEM first = (parent == nullptr || parent == TVI_ROOT) ? GetRootItem() : GetChildItem(parent);
    for (HTREEITEM child = first; child; child = GetNextSiblingItem(child))
        if (LMTREEITEMDATA* r = GetRecord(child); r && r->kind == eLMItem_Group)
            MakeSortItemByOrder(child);
}

// The first two arguments are the item data, that is the record pointers set by Register, and the
// third is the tree. Records are only read.
int CALLBACK CLMTreeBase::ItemSortCompareProc(LPARAM first, LPARAM second, LPARAM tree)
{
    auto* a = reinterpret_cast<const LMTREEITEMDATA*>(first);
    auto* b = reinterpret_cast<const LMTREEITEMDATA*>(second);
    auto* self = reinterpret_cast<const CLMTreeBase*>(tree);
    if (!a || !b || !self)
        return 0;
    if (self->m_eSortMode == eLMTreeSort_Personal) {
        // Contacts come before subgroups on the same level.
        if (a->kind != b->kind)
            return a->kind == eLMItem_Group ? 1 : -1;
        if (a->kind == eLMItem_Group) {
            // Two groups of one special name are equal (the sort needs a consistent order).
            const bool sameSpecial = a->groupName.CompareNoCase(b->groupName) == 0 &&
                                     (SameNoCase(a->groupName, L"我的好友") || SameNoCase(a->groupName, L"陌生人"));
            if (sameSpecial)
                return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
            // One special group is always first and the other always last, whatever their order
            // values. With 我的好友 (9), A (2), B (1) and 陌生人 (0), the result is 我的好友, B, A, 陌生人. Both
            // sides are tested so that swapping the arguments flips the sign.
            if (SameNoCase(a->groupName, L"我的好友"))
                return -1;
            if (SameNoCase(b->groupName, L"我的好友"))
                return 1;
            if (SameNoCase(a->groupName, L"陌生人"))
                return 1;
            if (SameNoCase(b->groupName, L"陌生人"))
                return -1;
            return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
        }
        // The class decides before the bytes: "Bob", "李" and "7up" come out in that order,
        // although "7" is the smallest byte. Within a class the GBK bytes put common Chinese
        // characters roughly in pinyin order.
        if (a->sortClass != b->sortClass)
            return a->sortClass < b->sortClass ? -1 : 1;
        return CompareBytes(a->sortKey, b->sortKey);
    }
    if (self->m_eSortMode == eLMTreeSort_Enterprise) {
        if (a->kind == eLMItem_Group && SameNoCase(a->groupName, L"未分配部门"))
            return 1;
        if (b->kind == eLMItem_Group && SameNoCase(b->groupName, L"未分配部门"))
            return -1;
        if (a->kind != b->kind)
            return a->kind == eLMItem_Group ? 1 : -1;
        if (a->confirmed == 0)
            return 1;
        if (b->confirmed == 0)
            return -1;
        if (a->kind == eLMItem_Group) {
            if (a->order != b->order)
                return a->order < b->order ? -1 : 1;
            return CompareBytes(a->sortKey, b->sortKey);
        }
        // The assigned number comes first and the name bytes only break ties: "B" with 1 precedes
        // "A" with 2, while two contacts with 1 go by name.
        if (a->sortOrder != b->sortOrder)
            return a->sortOrder < b->sortOrder ? -1 : 1;
        return CompareBytes(a->sortKey, b->sortKey);
    }
    return 0;
}

// --- expansion -------------------------------------------------------------------------------

void CLMTreeBase::AllItemExpand(HTREEITEM item, UINT code)
{
    if (!item || !ItemHasChildren(item))
        return;
    Expand(item, code);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        if (ItemHasChildren(child))
            AllItemExpand(child, code);
}

void CLMTreeBase::DoAllCollapseOrExpandGroup()
{
    for (LMTREEITEMDATA* group : m_Registry.Groups()) {
        // The value 1 means the next call expands. The value is flipped after all groups are done,
        // so successive calls alternate. Nested groups are reached more than once, which has no
        // further effect, and the record flag follows the state applied.
        if (m_bExpandAll == 1) {
            AllItemExpand(group->hItem, TVE_EXPAND);
            group->flags |= kLMItemExpanded;
        } else {
            AllItemExpand(group->hItem, TVE_COLLAPSE);
            group->flags &= ~kLMItemExpanded;
        }
    }
    m_bExpandAll = m_bExpandAll == 1 ? 0 : 1;
}

// --- reset -----------------------------------------------------------------------------------

void CLMTreeBase::WriteBackGroup(LMTREEITEMDATA* record, HTREEITEM item)
{
    // The expansion state is read from the control, so the item must still exist there. The
    // record's object must not be null; ResetTree checks this before calling.
    const VARIANT_BOOL expanded =
        (m_hWnd && item && (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) ? VARIANT_TRUE : VARIANT_FALSE;
    CComPtr<IDepartment> department;
    if (SUCCEEDED(record->object->QueryInterface(__uuidof(IDepartment), reinterpret_cast<void**>(&department))) &&
        department) {
        department->put_Expand(expanded);
        // Starting from -1 keeps a failed read from passing for organisation 0, the only one whose
        // position is written back. A group shown third at the top level stores 3.
        LONG org = -1;
        department->get_OrgServerID(&org);
        if (org == 0)
            department->put_Order(QueryGroupOrderByName(record->groupName));
        return;
    }
    CComPtr<IOrg> org;
    if (SUCCEEDED(record->object->QueryInterface(__uuidof(IOrg), reinterpret_cast<void**>(&org))) && org)
        org->put_Expand(expanded);
}

void CLMTreeBase::ResetTree()
{
    for (auto& [item, record] : m_Registry.Entries()) {
        m_Registry.Remove(item);
        // The write-back needs the object, the expansion state and the position on screen. It
        // therefore comes before the record is released, and the control is emptied only after the
        // loop.
        if (record->object && record->kind != eLMItem_Contact)
            WriteBackGroup(record, item);
        ReleaseRecord(record);
    }
    m_pMenuItem = m_pButtonMenuItem = nullptr;
    if (m_hWnd)
        DeleteAllItems();
}
