/*
 * Turns the item stream of an answer or push into record lists for the receiver, which has already
 * consumed the result word. The two contact kinds share one loop, DecodeContactRecords, which
 * fills each record in place. Groups and departments go through DecodeHeadedRecords, which hands
 * finished records to a keep step, while organisations and ids have loops of their own. The
 * ItemReader is the shared state: a container head is stepped over without its value, so that the
 * items inside come up next in the same stream. Once it reports Malformed, HasHead turns false and
 * the loops end with the records completed before that point.
 */
#include "ContactDecoder.h"

#include "VLLogClient.h"

#include "win/codepage.h"

namespace vl::contactproto {

namespace {

// The private group the client never shows.
constexpr std::string_view kBlacklistGroup = "黑名单";

// Takes the field as an array reference, so its width N stays part of the type; a pointer
// parameter would lose the size the value is cut to.
template <size_t N>
void Set(char (&field)[N], const Item& item)
{
    CopyField(field, item.value);
}

// The fields private and organisation contacts share; false for any other tag.
bool ApplyCommon(ProtoContactCommon& r, const Item& item)
{
    // Ids and the order number are four binary bytes, sex and birthday type are single bytes, and
    // the rest is text. A tag handled here never reaches the switch of the calling Apply, so a
    // field that differs between the two contact kinds must stay out of this one.
    switch (item.tag) {
    case kTagName: Set(r.name, item); return true;
    case kTagContactId: r.contactId = item.U32(); return true;
    case kTagSex: r.sex = item.Byte(); return true;
    case kTagJobTitle: Set(r.jobTitle, item); return true;
    case kTagTitle2: Set(r.title2, item); return true;
    case kTagBirthdayType: r.birthdayType = item.Byte(); return true;
    case kTagBirthday: Set(r.birthday, item); return true;
    case kTagHomeAddress: Set(r.homeAddress, item); return true;
    case kTagHomePostCode: Set(r.homePostCode, item); return true;
    case kTagCompanyName: Set(r.companyName, item); return true;
    case kTagTradeCode: Set(r.tradeCode, item); return true;
    case kTagCompanyAddress: Set(r.companyAddress, item); return true;
    case kTagCompanyPostCode: Set(r.companyPostCode, item); return true;
    case kTagDepartmentName: Set(r.departmentName, item); return true;
    case kTagFurtherText: Set(r.furtherText, item); return true;
    case kTagWebSite: Set(r.webSite, item); return true;
    case kTagOrder: r.order = item.U32(); return true;
    case kTagRemark:
        // The remark block holds 1000 chars with its terminator.
        r.remark.assign(item.value.substr(0, vl::Utf8CutLength(item.value, 999)));
        return true;
    default: return false;
    }
}

void Apply(ProtoContactRecord& r, const Item& item)
{
    if (ApplyCommon(r, item))
        return;
    // Unknown tags are ignored but still count towards the record's item limit, because the caller
    // counts items read, not fields set.
    switch (item.tag) {
    case kTagGroupId: r.groupId = item.U32(); break;
    case kTagPublic: r.publicFlag = item.Byte(); break;
    case kTagLastUpdate: Set(r.lastUpdate, item); break;
    default: break;
    }
}

void Apply(ProtoOrgContactRecord& r, const Item& item)
{
    if (ApplyCommon(r, item))
        return;
    switch (item.tag) {
    case kTagParentDeptId: Set(r.deptId, item); break;
    // The organisation id travels as text and becomes a number here, unlike the contact id, which
    // is binary. DecodeOrgs and DecodeDepartments keep the same tag as text.
    case kTagOrgId: r.orgId = TextToInt(item.value); break;
    case kTagMapUserId: Set(r.mapUserId, item); break;
    case kTagStatus: r.status = item.Byte(); break;
    case kTagPublic: r.publicFlag = item.Byte(); break;
    case kTagLastUpdate: Set(r.lastUpdate, item); break;
    default: break;
    }
}

// Decides where a phone, email or IM entry ends: the first tag outside its kind's set belongs to
// the record again. For phones the set is the run 69 to 73, from the type to the extension, so tag
// 80 after a phone's number closes that phone.
bool IsInnerTag(uint16_t kind, uint16_t tag)
{
    switch (kind) {
    case kTagPhoneItem: return tag >= kTagItemType && tag <= kTagExtension;
    case kTagEmailItem: return tag == kTagItemType || tag == kTagEmailAddress;
    case kTagImItem: return tag == kTagItemType || tag == kTagImAccount;
    default: return false;
    }
}

// Writes into the last element of the kind's list, so DecodeItemList must have added one first.
// The default branches rely on IsInnerTag having filtered the tag: for a phone only the extension
// is left there, and for the outer switch only the IM kind.
void ApplyInner(ProtoContactCommon& r, uint16_t kind, const Item& item)
{
    switch (kind) {
    case kTagPhoneItem: {
        ProtoPhoneItem& p = r.phones.back();
        switch (item.tag) {
        case kTagItemType: Set(p.type, item); break;
        case kTagCountryCode: Set(p.countryCode, item); break;
        case kTagAreaCode: Set(p.areaCode, item); break;
        case kTagNumber: Set(p.number, item); break;
        default: Set(p.extension, item); break;
        }
        break;
    }
    case kTagEmailItem:
        item.tag == kTagItemType ? Set(r.emails.back().type, item) : Set(r.emails.back().address, item);
        break;
    default:
        item.tag == kTagItemType ? Set(r.ims.back().type, item) : Set(r.ims.back().account, item);
        break;
    }
}

// A run of items of one kind, each introduced by its container head and taking the inner tags
// of its kind that follow it.
void DecodeItemList(ItemReader& reader, ProtoContactCommon& r, uint16_t kind)
{
    // For example, heads 4116 and 4116 followed by tags 69, 72 and 2 give one phone: the first
    // head has nothing after it and is taken back, the second gets type and number, and tag 2 ends
    // the run and goes back to the record loop.
    while (reader.HasHead() && reader.PeekTag() == kind) {
        reader.SkipHead();
        switch (kind) {
        case kTagPhoneItem: r.phones.emplace_back(); break;
        case kTagEmailItem: r.emails.emplace_back(); break;
        default: r.ims.emplace_back(); break;
        }
        bool any = false;
        Item item;
        // The tag is tested before Next, since Next would consume an item that belongs to the
        // enclosing record.
        while (reader.HasHead() && IsInnerTag(kind, reader.PeekTag()) && reader.Next(&item)) {
            ApplyInner(r, kind, item);
            any = true;
        }
        if (!any) { // a container with nothing in it gives no item
            switch (kind) {
            case kTagPhoneItem: r.phones.pop_back(); break;
            case kTagEmailItem: r.emails.pop_back(); break;
            default: r.ims.pop_back(); break;
            }
        }
    }
}

// Splits a page into records of either contact type; the type of Record selects the matching
// Apply. New records are appended to whatever the list already holds.
template <class Record>
void DecodeContactRecords(ItemReader& reader, std::vector<Record>& out, int maxItems)
{
    while (reader.HasHead()) {
        // Decoded where it is kept: a record holds over a kilobyte of fixed fields, and a page of
        // them copied once more each is measurable in a synchronisation of many pages.
        Record& record = out.emplace_back();
        int items = 0;
        // Reaching the limit ends the record without consuming a head. If the next head follows
        // directly, the next pass adds a record, steps over that head, counts no items and removes
        // the record again, so no blank entry stays between the two.
        while (items < maxItems && reader.HasHead()) {
            const uint16_t tag = reader.PeekTag();
            if (tag == kTagPrivateContact || tag == kTagOrgContact) {
                reader.SkipHead(); // the next record's head ends this one
                break;
            }
            // These three must not go to Next, which would take the container's whole value as one
            // item and lose the entries inside.
            if (tag == kTagPhoneItem || tag == kTagEmailItem || tag == kTagImItem) {
                DecodeItemList(reader, record, tag);
            } else {
                Item item;
                if (!reader.Next(&item))
                    break;
                Apply(record, item);
            }
            // A whole run of phone, email or IM containers counts as one item: three phones in a
            // row use up one of the 24 or 27.
            ++items;
        }
        if (reader.Malformed() || items == 0)
            out.pop_back(); // the record the packet cut off is not handed on, nor an empty one
        if (reader.Malformed())
            return;
    }
}

// Records that each start at a container head and take at most `maxItems` items, stopping
// early at the next container head; items outside any record are passed over.
template <class Record, class Apply, class Keep>
void DecodeHeadedRecords(ItemReader& reader, int maxItems, Apply&& apply, Keep&& keep)
{
    // One Item serves both the passed-over items and the record's items; its value is only a view
    // into the packet, so `apply` has to copy what it wants to keep.
    Item item;
    while (reader.HasHead()) {
        if (!IsContainerTag(reader.PeekTag())) {
            reader.Next(&item);
            continue;
        }
        reader.SkipHead();
        Record record;
        int items = 0;
        // The order of the tests matters. The limit comes first so that an item over it is left
        // unread; the outer loop then passes over it until the next head. The container test comes
        // before Next, which would otherwise swallow the next record whole. With a limit of 7, a
        // record of 9 items keeps the first 7.
        while (items < maxItems && reader.HasHead() && !IsContainerTag(reader.PeekTag()) && reader.Next(&item)) {
            apply(record, item);
            ++items;
        }
        if (reader.Malformed())
            return; // the record the packet cut off is not handed on
        if (items > 0)
            keep(record);
    }
}

} // namespace

ProtoGroupList DecodeGroups(ItemReader& reader)
{
    ProtoGroupList out;
    DecodeHeadedRecords<ProtoGroupRecord>(reader, 7, [](ProtoGroupRecord& g, const Item& item) {
        switch (item.tag) {
        case kTagName: Set(g.name, item); break;
        case kTagGroupId: g.groupId = item.U32(); break;
        case kTagLastUpdate: Set(g.lastUpdate, item); break;
        case kTagPublic: g.publicFlag = item.Byte(); break;
        case kTagGroupType: g.groupType = item.Byte(); break;
        case kTagDelContactTime: Set(g.delContactTime, item); break;
        default: break;
        }
    }, [&](const ProtoGroupRecord& g) {
        // Only an exact match of the whole name is left out; a longer name that merely contains it
        // stays in the list.
        if (FieldText(g.name) != kBlacklistGroup)
            out.push_back(g);
    });
    return out;
}

ProtoOrgList DecodeOrgs(ItemReader& reader)
{
    ProtoOrgList out;
    // The first head is dropped whatever its tag. Without this, a leading container head would
    // only produce an empty round, which the check for zero items passes over.
    reader.SkipHead();
    Item item;
    while (reader.HasHead()) {
        ProtoOrgRecord o;
        int items = 0;
        // Every round of the outer loop makes progress: it consumes a head, reads at least one
        // item or sets Malformed. Items beyond the thirteenth open a new record, unlike in
        // DecodeHeadedRecords, which skips them.
        while (reader.HasHead()) {
            if (IsContainerTag(reader.PeekTag())) {
                reader.SkipHead();
                break;
            }
            if (items == 13 || !reader.Next(&item))
                break;
            ++items;
            switch (item.tag) {
            case kTagName: Set(o.name, item); break;
            case kTagOrgId: Set(o.orgId, item); break;
            case kTagDeptId: Set(o.rootGroupId, item); break;
            case kTagFurtherText: Set(o.shortName, item); break;
            case kTagCompanyAddress: Set(o.text18, item); break;
            case kTagOrgText88: Set(o.text88, item); break;
            case kTagOrgText89: Set(o.text89, item); break;
            case kTagOrgText96: Set(o.text96, item); break;
            case kTagCompanyPostCode: Set(o.text19, item); break;
            case kTagWebSite: Set(o.text68, item); break;
            case kTagLastUpdate: Set(o.lastUpdate, item); break;
            case kTagDelContactTime: Set(o.delContactTime, item); break;
            case kTagPublic: o.publicFlag = item.Byte(); break;
            case kTagOrgEnabled: o.enabled = (item.value == "N" || item.value == "n") ? 1 : 0; break;
            default: break;
            }
        }
        // Comes before the other checks so that a half-read organisation is neither logged nor
        // added.
        if (reader.Malformed())
            break;
        if (items == 0)
            continue;
        if (!o.enabled) {
            VLWriteLog(L"组织“%s”被禁用过滤掉，组织ID = %s", vl::Utf8ToWide(FieldText(o.name)).c_str(),
                vl::Utf8ToWide(FieldText(o.orgId)).c_str());
            continue;
        }
        out.push_back(o);
    }
    return out;
}

ProtoDeptList DecodeDepartments(ItemReader& reader)
{
    ProtoDeptList out;
    DecodeHeadedRecords<ProtoDeptRecord>(reader, 8, [](ProtoDeptRecord& d, const Item& item) {
        switch (item.tag) {
        case kTagName: Set(d.name, item); break;
        case kTagDeptId: Set(d.deptId, item); break;
        case kTagParentDeptId: Set(d.parentId, item); break;
        case kTagOrgId: Set(d.orgId, item); break;
        case kTagOrder: d.order = item.U32(); break;
        case kTagPublic: d.publicFlag = 1; break; // present means public, whatever it holds
        case kTagLastUpdate: Set(d.lastUpdate, item); break;
        case kTagDelContactTime: Set(d.delContactTime, item); break;
        default: break;
        }
    }, [&](const ProtoDeptRecord& d) { out.push_back(d); });
    return out;
}

// Collects the ids in packet order, with duplicates kept. Container heads are stepped over so that
// ids inside them are found as well.
ProtoIdList DecodeIds(ItemReader& reader)
{
    ProtoIdList out;
    Item item;
    while (reader.HasHead()) {
        if (IsContainerTag(reader.PeekTag())) {
            reader.SkipHead();
            continue;
        }
        if (!reader.Next(&item))
            break;
        if (item.tag == kTagContactId)
            out.push_back(item.U32());
    }
    return out;
}

void DecodeContacts(ItemReader& reader, ProtoContactList& out)
{
    // The caller has already stepped over the head of the first record, so the reader stands at
    // that record's first item.
    DecodeContactRecords(reader, out, 24);
}

void DecodeContacts(ItemReader& reader, ProtoOrgContactList& out)
{
    DecodeContactRecords(reader, out, 27);
}

} // namespace vl::contactproto
