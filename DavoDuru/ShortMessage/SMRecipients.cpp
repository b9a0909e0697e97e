/*
 * Builds the list of people a group message goes to and keeps the check boxes of the two trees in
 * step with it. A tree member's number comes from SMMemberNumber, which reads the phones from the
 * contact object when the record has none yet; Append then stores a copy of the member extension,
 * so a row lives on independently of the tree record. Ticks, typed text, search results and
 * imported lines all end as entries in m_rows, and deleting a row unticks its contact again.
 * SetTrees and SetReady have to come before tree clicks, because TreeClick refuses them until the
 * ready value is non-zero.
 */
#include "SMRecipients.h"

#include "ContactAccess.h"
#include "TreeItemKinds.h"
#include "VLContactApp_records.h"
#include "win/codepage.h"
#include "SMessagePages.h"

#include <algorithm>

namespace shell {

const wchar_t* const kSMTextDuplicate = L"您已经添加了此联系人的号码，请不要重复添加！";
const wchar_t* const kSMTextNoMobile = L"联系人手机号码为空！";
// The 100 is written into the text, so it has to change together with kSMMaxRecipients.
const wchar_t* const kSMTextFull = L"最多只能添加100个号码，不能再添加了！";

namespace {

// Text of nothing but blanks leaves at the npos test, before the length is worked out. For " 12 "
// first is 1 and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Unlike Trim this also drops blanks inside the text, so "138 00" becomes "13800", and it takes
// out U+3000, the full-width space of Chinese text input.
std::wstring WithoutBlanks(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n' && c != 0x3000)
            out += c;
    return out;
}

// The call has to succeed and also set its flag; either one alone does not make the phone a
// mobile.
bool IsMobile(const tagPhoneInfoNode& p)
{
    int mobile = 0;
    return CPhoneHelper::IsMobilePhone(p.strCountryCode, p.strAreaCode, p.strPhoneNumber, L"", mobile) && mobile;
}

std::wstring Shown(const tagPhoneInfoNode& p)
{
    std::wstring text;
    CPhoneHelper::ShowPhoneNumber(p.strCountryCode, p.strAreaCode, p.strPhoneNumber, L"", p.nPhoneType, text,
        eToTelrecords);
    return text;
}

// The phones of a member's contact object; for a stranger only the first, as analysed.
void LoadPhones(tagTreeItemData& record)
{
    // The caller must have checked memberData; it is dereferenced here without a test.
    tagSTreeMemberData& ext = *record.memberData;
    // When the record's object does not provide IContact, the member simply stays without phones.
    CComQIPtr<IContact> contact(record.object);
    if (!contact)
        return;
    // Zeroed before the call, because the failure path also passes it to FreeVLLMContactInfo.
    _structVLLM_CONTACTINFO content {};
    std::vector<tagPhoneInfoNode> phones;
    try {
        lmcall::GetContactContent(contact, &content);
    } catch (const _com_error&) {
        FreeVLLMContactInfo(&content);
        return;
    }
    // Both pointers are tested as part of the loop condition, so a contact without a phone array
    // gives an empty list.
    for (INT i = 0; content.pPhoneArray && content.pPhoneArray->pPhone && i < content.pPhoneArray->nPhoneCount; ++i) {
        tagPhoneInfoNode node = vl::contacts::PhoneRow(content.pPhoneArray->pPhone[i]);
        if (ext.contactType == eContactType_Stranger) {
            // The three parts are joined and split anew by the analysis. If that fails, the phone
            // is kept as it was read.
            tagPhoneInfoNode analysed;
            if (CPhoneHelper::AnalyzePhone(node.strCountryCode + node.strAreaCode + node.strPhoneNumber, &analysed,
                    eInputFromMoreMessage))
                node = analysed;
            phones.push_back(node);
            break;
        }
        phones.push_back(node);
    }
    FreeVLLMContactInfo(&content);
    SetSMMemberPhones(ext, phones);
}

} // namespace

// The caller owns the result and releases it with FreeSMMemberExt, which also frees the phone
// array; a plain delete would leave that array behind.
tagSTreeMemberData* NewSMMemberExt()
{
    auto* ext = new tagSTreeMemberData;
    ext->contactType = eContactType_Normal;
    ext->status = 1;
    return ext;
}

tagSTreeMemberData* CopySMMemberExt(const tagSTreeMemberData& from)
{
    auto* ext = new tagSTreeMemberData(from);
    ext->status = 1;
    // The copy constructor has copied the source's array pointer. It must be cleared before
    // SetSMMemberPhones runs, since that deletes the array it finds and would free the phones of
    // the tree record.
    ext->phone = nullptr;
    ext->reserved = 0;
    std::vector<tagPhoneInfoNode> phones;
    for (int i = 0; i < SMPhoneCount(from); ++i) {
        // As nPhoneType is left out, code working on a row's phones has to tell mobiles by their
        // texts, as NumberMenu does through IsMobile.
        tagPhoneInfoNode p;
        p.strCountryCode = from.phone[i].strCountryCode;
        p.strAreaCode = from.phone[i].strAreaCode;
        p.strPhoneNumber = from.phone[i].strPhoneNumber;
        p.strExtention = from.phone[i].strExtention;
        phones.push_back(p);
    }
    SetSMMemberPhones(*ext, phones);
    return ext;
}

void FreeSMMemberExt(tagSTreeMemberData* ext)
{
    if (!ext)
        return;
    delete[] ext->phone;
    delete ext;
}

// Keeps the array and its count in step: both are reset first, and an empty list leaves null and
// 0. The old array is deleted, so pointers into it are dead after the call. SMMemberNumber takes a
// null array to mean that the phones still have to be read.
void SetSMMemberPhones(tagSTreeMemberData& ext, const std::vector<tagPhoneInfoNode>& phones)
{
    delete[] ext.phone;
    ext.phone = nullptr;
    ext.reserved = 0;
    if (phones.empty())
        return;
    ext.phone = new tagPhoneInfoNode[phones.size()];
    std::copy(phones.begin(), phones.end(), ext.phone);
    ext.reserved = INT(phones.size());
}

// An ordinary member is listed with the last mobile of its phones: for landline, mobile A, mobile
// B the result is B. A stranger's phones are analysed again from the front, and the first one that
// proves to be a Chinese mobile is taken.
std::wstring SMMemberNumber(tagTreeItemData& record)
{
    if (!record.memberData)
        return {};
    tagSTreeMemberData& ext = *record.memberData;
    // The phones stay in the tree record, so later calls skip the contact service. A member for
    // whom none were found keeps a null array and is asked for again next time.
    if (!ext.phone)
        LoadPhones(record);
    if (ext.contactType != eContactType_Stranger) {
        for (int i = SMPhoneCount(ext) - 1; i >= 0; --i)
            if (IsMobile(ext.phone[i]))
                return Shown(ext.phone[i]);
        return {};
    }
    for (int i = 0; i < SMPhoneCount(ext); ++i) {
        const tagPhoneInfoNode& p = ext.phone[i];
        tagPhoneInfoNode analysed;
        if (CPhoneHelper::AnalyzePhone(p.strCountryCode + p.strAreaCode + p.strPhoneNumber, &analysed,
                eInputFromMoreMessage) &&
            analysed.nPhoneType == eChineMobile)
            return Shown(analysed);
    }
    return {};
}

CSMRecipients::CSMRecipients() = default;
CSMRecipients::~CSMRecipients() = default;

// The trees are borrowed, not owned. Either may be null, as the users of TreeOf and m_personal
// test for it. Organisation 0 belongs to the personal tree and any other to the enterprise tree.
void CSMRecipients::SetTrees(CSPMTree* personal, CSPMTree* enterprise)
{
    m_personal = personal;
    m_enterprise = enterprise;
}

void CSMRecipients::Tip(const std::wstring& text)
{
    if (m_tip)
        m_tip(text);
    else
        ShowSMessageTip(text);
}

void CSMRecipients::Changed()
{
    if (m_changed)
        m_changed();
}

// Numbers are compared as exact text. `except` is a row index to leave out, which lets
// ChooseNumber test a row's new number against the other rows; the default -1 matches no index.
bool CSMRecipients::Contains(const std::wstring& number, long except) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (long(i) != except && m_rows[i].number == number)
            return true;
    return false;
}

std::vector<std::wstring> CSMRecipients::Names() const
{
    std::vector<std::wstring> names;
    for (const Row& r : m_rows)
        names.push_back(r.name);
    return names;
}

// Tests neither the limit nor duplicates and does not report the change, so callers do what they
// need of that themselves. This lets TickGroup add many rows while TreeClick reports once at the
// end.
void CSMRecipients::Append(const std::wstring& name, const std::wstring& number, const tagSTreeMemberData* ext)
{
    Row row;
    row.name = name;
    row.number = number;
    row.ext.reset(ext ? CopySMMemberExt(*ext) : NewSMMemberExt());
    m_rows.push_back(std::move(row));
}

void CSMRecipients::AppendRow(const std::wstring& name, const std::wstring& number, const tagSTreeMemberData* ext)
{
    Append(name, number, ext);
    Changed();
}

// Organisation and contact id must both match. It stops at the first match, as the erase shifts
// the rows behind it, and leaves both the tick and the change report to the caller.
void CSMRecipients::DeleteByContact(LONG orgId, LONG contactId)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const tagSTreeMemberData& e = *m_rows[i].ext;
        if (e.orgId == orgId && e.contactId == contactId) {
            m_rows.erase(m_rows.begin() + long(i));
            return;
        }
    }
}

// Refusing a click for lack of room takes ticks away in the tree; this puts back those of contacts
// that are still listed. Typed numbers are skipped, because their contact id of -1 names no tree
// member.
void CSMRecipients::RetickListed()
{
    for (const Row& r : m_rows) {
        if (r.ext->contactType == eContactType_Stranger && r.ext->contactId == -1)
            continue;
        if (CSPMTree* tree = TreeOf(r.ext->orgId))
            tree->SetItemSelect(r.ext->orgId, ULONG(r.ext->contactId), 1);
    }
}

// Walks the group depth first and adds the members that have a number not yet listed. There is no
// limit test in here; TreeClick compares the group's member count with the free room beforehand.
int CSMRecipients::TickGroup(CSPMTree* tree, HTREEITEM group)
{
    for (HTREEITEM child = tree->GetChildItem(group); child; child = tree->GetNextSiblingItem(child)) {
        tagTreeItemData* r = tree->GetRecord(child);
        if (!r)
            continue;
        if (r->kind == ePickerItem_Group) {
            // A group without children has no members to go through, so it is ticked directly.
            if (!tree->GetChildItem(child))
                tree->SetItemSelect(child, 1);
            else
                TickGroup(tree, child);
            continue;
        }
        if (!r->memberData)
            continue;
        std::wstring number = SMMemberNumber(*r);
        // Ticked first and taken back below when the member adds no row. If two members share a
        // number, the first is listed and keeps its tick, and the second loses it.
        tree->SetItemSelect(child, 1);
        if (!number.empty() && !Contains(number)) {
            // Set before Append, so that the row's copy of the extension carries the item too.
            r->memberData->hItem = child;
            Append(r->name, number, r->memberData);
        } else if (!number.empty()) {
            // Listed already: for this very contact it stays ticked.
            bool same = false;
            for (const Row& row : m_rows)
                if (row.number == number && row.ext->orgId == r->memberData->orgId &&
                    row.ext->contactId == r->memberData->contactId)
                    same = true;
            if (!same)
                tree->SetItemSelect(child, 0);
        } else {
            tree->SetItemSelect(child, 0);
        }
    }
    return Done;
}

// Removes the rows of the members below the group at any depth and does not touch the check boxes.
// Members without a row are passed over by DeleteByContact.
void CSMRecipients::UntickGroup(CSPMTree* tree, HTREEITEM group)
{
    for (HTREEITEM child = tree->GetChildItem(group); child; child = tree->GetNextSiblingItem(child)) {
        tagTreeItemData* r = tree->GetRecord(child);
        if (!r)
            continue;
        if (r->kind == ePickerItem_Group)
            UntickGroup(tree, child);
        else if (r->memberData)
            DeleteByContact(r->memberData->orgId, r->memberData->contactId);
    }
}

int CSMRecipients::TreeClick(CSPMTree* tree, tagTreeItemData* record)
{
    if (!record) {
        Tip(L"数据为空");
        return -1;
    }
    // The ready value is read through the pointer at each click, so its owner can change it at any
    // time. The box has already changed by now, which is why the record's state is set back.
    if (!m_pReady || !*m_pReady || !tree) {
        record->checkState = 0;
        Tip(L"联系人树尚未初始化完毕");
        return -1;
    }
    int result = Done;
    HTREEITEM item = record->hItem;
    if (record->kind == ePickerItem_Member && record->memberData) {
        tagSTreeMemberData& ext = *record->memberData;
        if (record->checkState) {
            std::wstring number = SMMemberNumber(*record);
            // Room is tested before duplicates, so with 100 rows even a number that is already
            // listed gives Full.
            if (m_rows.size() >= size_t(kSMMaxRecipients)) {
                record->checkState = 0;
                tree->ClickItem(item, 0);
                result = Full;
            } else if (!number.empty() && !Contains(number)) {
                Append(record->name, number, &ext);
            } else {
                tree->SetItemSelect(ext.orgId, ULONG(ext.contactId), 0);
                result = number.empty() ? NoMobile : Duplicate;
            }
        } else {
            DeleteByContact(ext.orgId, ext.contactId);
        }
        // Another record of the user's own entry follows this one.
        if (m_self && m_self->memberData && m_self != record && m_self->memberData->orgId == ext.orgId &&
            m_self->memberData->contactId == ext.contactId)
            m_self->checkState = record->checkState;
        else if (m_self == record)
            if (tagTreeItemData* next = tree->FindNextMemberById(record))
                next->checkState = record->checkState;
    } else if (record->kind == ePickerItem_Group) {
        int members = record->groupData ? record->groupData->memberCount : 0;
        if (record->checkState) {
            // With 95 rows a group of 5 fits (100) and a group of 6 is refused whole (101); a
            // group is not added in part. Members already listed are not subtracted. A negative
            // count is raised to 0 first, since as size_t it would become a huge number.
            if (m_rows.size() + size_t(std::max(0, members)) > size_t(kSMMaxRecipients)) {
                record->checkState = 0;
                tree->ClickItem(item, 0);
                tree->VerifFullParents(item);
                result = Full;
            } else {
                TickGroup(tree, item);
            }
        } else {
            UntickGroup(tree, item);
        }
    }
    if (result == Duplicate)
        Tip(kSMTextDuplicate);
    else if (result == NoMobile)
        Tip(kSMTextNoMobile);
    else if (result == Full) {
        Tip(kSMTextFull);
        // Comes after the refused item has been cleared, otherwise the restored ticks would be
        // lost again.
        RetickListed();
    }
    if (tree->m_hWnd)
        tree->Invalidate(FALSE);
    // Also reached after a refused click, so the callback must cope with rows that have not
    // changed.
    Changed();
    return result;
}

// A full list is the one refusal that shows a message. Text that is not a mobile number and
// numbers already listed return 0 silently, so callers that want to tell the user have to test
// first.
int CSMRecipients::AddTyped(const std::wstring& givenName, const std::wstring& number)
{
    if (m_rows.size() >= size_t(kSMMaxRecipients)) {
        Tip(kSMTextFull);
        return 0;
    }
    // Cut before trimming, so leading blanks count towards the 30: two blanks and 30 letters leave
    // 28 letters.
    std::wstring name = givenName.size() > 30 ? givenName.substr(0, 30) : givenName;
    tagPhoneInfoNode analysed;
    if (!CPhoneHelper::AnalyzePhone(number, &analysed, eInputFromMoreMessage))
        return 0;
    int mobile = 0;
    if (!CPhoneHelper::IsMobilePhone(analysed.strCountryCode, analysed.strAreaCode, analysed.strPhoneNumber,
            analysed.strExtention, mobile) ||
        !mobile)
        return 0;
    // The row shows the number part alone, without country or area code. The reference points into
    // `analysed`, which lives until the function ends.
    const std::wstring& digits = analysed.strPhoneNumber;
    // The second test looks at the stored phone of a personal stranger's row, because the shown
    // number of such a row may be formatted and differ from the plain digits.
    for (const Row& r : m_rows) {
        const tagSTreeMemberData& e = *r.ext;
        if (r.number == digits ||
            (e.orgId == 0 && e.contactType == eContactType_Stranger && SMPhoneCount(e) == 1 && e.phone[0].strPhoneNumber == digits))
            return 0;
    }
    SMMemberExtPtr ext(NewSMMemberExt());
    // These values mark a typed row: organisation 0 leads to the personal tree, the -1 makes
    // RetickListed skip it, and the stranger type makes Delete look for its tree items by phone
    // number.
    ext->contactId = -1;
    ext->orgId = 0;
    ext->contactType = eContactType_Stranger;
    tagPhoneInfoNode phone;
    phone.strCountryCode = analysed.strCountryCode;
    phone.strAreaCode = analysed.strAreaCode;
    phone.strPhoneNumber = analysed.strPhoneNumber;
    phone.strExtention = analysed.strExtention;
    SetSMMemberPhones(*ext, {phone});
    name = Trim(name);
    Row row;
    row.name = name.empty() ? L"--" : name;
    row.number = digits;
    row.ext = std::move(ext);
    m_rows.push_back(std::move(row));
    // Ticks the personal members whose single phone is this number. SMPhoneCount is 0 for a member
    // whose phones have not been read, so such members are passed over.
    if (m_personal)
        for (tagTreeItemData* r : m_personal->Registry())
            if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->orgId == 0 && SMPhoneCount(*r->memberData) == 1 &&
                r->memberData->phone[0].strPhoneNumber == digits)
                m_personal->SetItemSelect(r->hItem, 1);
    Changed();
    return 1;
}

void CSMRecipients::AddImported(const Node* list, int usable, int told)
{
    for (const Node* n = list; n; n = n->pNext) {
        // Rejected lines and lines without data take no room in the list.
        if (n->nCheckState == eRowRejected || !n->pInfo)
            continue;
        if (m_rows.size() >= size_t(kSMMaxRecipients)) {
            // With 60 usable lines and 50 rows told the sum is 110, so the message appears; at a
            // sum of 100 or less the import stops quietly.
            if (usable + told > kSMMaxRecipients)
                Tip(kSMTextFull);
            break;
        }
        // The import node holds the person's name in strGroup and the number in strName.
        const std::wstring name = vl::Utf8ToWide(n->pInfo->strGroup);
        const std::wstring number = vl::Utf8ToWide(n->pInfo->strName);
        tagLinkManInfo contact;
        if (m_lookUp && m_lookUp(number, contact))
            AddSearched(contact, number);
        else
            AddTyped(name, number);
    }
}

// Does not test the limit; AddImported and AddSearchResult do so before they call it.
int CSMRecipients::AddSearched(const tagLinkManInfo& contact, const std::wstring& preferred)
{
    SMMemberExtPtr ext(NewSMMemberExt());
    ext->contactId = contact.lLMServerId;
    ext->orgId = contact.lOrgServerId;
    ext->mapUserId = 0;
    // Just the mobiles go into the row's extension, so the number menu of this row has no other
    // phones to go through.
    std::vector<tagPhoneInfoNode> mobiles;
    for (const tagPhoneInfoNode& p : contact.Phones)
        if (p.nPhoneType == eSYSTEM_PType_MobilePhone)
            mobiles.push_back(p);
    SetSMMemberPhones(*ext, mobiles);
    // The display texts are built in a copy, as the caller's contact is const.
    tagLinkManInfo shown = contact;
    std::wstring number;
    try {
        tagLinkManInfo::BuildDisplayNumbers(&shown, preferred.c_str());
        number = Trim(shown.strMobileShow);
    } catch (const _com_error&) {
        number.clear();  // the number format could not answer: the contact has no number to list
    }
    if (number.empty())
        return 0;
    if (Contains(number)) {
        Tip(kSMTextDuplicate);
        return 0;
    }
    Append(contact.strName, number, ext.get());
    if (CSPMTree* tree = TreeOf(ext->orgId)) {
        tree->SetItemSelect(ext->orgId, ULONG(ext->contactId), 1);
        if (tree->m_hWnd)
            tree->Invalidate(FALSE);
    }
    Changed();
    return 1;
}

// With a contact the work passes to AddSearched. Without one the last phone is trimmed and listed
// as it stands, with no analysis.
int CSMRecipients::AddSearchResult(const tagLinkManInfo* contact, const std::wstring& lastPhone,
    const std::wstring& entryText)
{
    if (m_rows.size() >= size_t(kSMMaxRecipients)) {
        Tip(kSMTextFull);
        return 0;
    }
    if (contact) {
        // A typed mobile picks which of the contact's mobiles is listed; anything else, such
        // as part of a name, leaves the choice to the contact's own order.
        std::wstring preferred;
        tagPhoneInfoNode analysed;
        const std::wstring typed = WithoutBlanks(entryText);
        if (!typed.empty() && CPhoneHelper::AnalyzePhone(typed, &analysed, eInputFromMoreMessage) &&
            analysed.nPhoneType == eChineMobile)
            preferred = analysed.strPhoneNumber;
        return AddSearched(*contact, preferred);
    }
    const std::wstring number = Trim(lastPhone);
    if (number.empty())
        return 0;
    if (Contains(number)) {
        Tip(kSMTextDuplicate);
        return 0;
    }
    SMMemberExtPtr ext(NewSMMemberExt());
    ext->contactId = -1;
    ext->orgId = 0;
    tagPhoneInfoNode phone;
    phone.strPhoneNumber = number;
    SetSMMemberPhones(*ext, {phone});
    Append(L"--", number, ext.get());
    Changed();
    return 1;
}

// The duplicate test is made here because AddTyped would refuse the number without a message. The
// empty name ends up as "--" in the row.
void CSMRecipients::AddEntryText(const std::wstring& text)
{
    if (m_rows.size() >= size_t(kSMMaxRecipients)) {
        Tip(kSMTextFull);
        return;
    }
    std::wstring number = WithoutBlanks(text);
    if (number.empty())
        return;
    if (Contains(number)) {
        Tip(kSMTextDuplicate);
        return;
    }
    AddTyped(L"", number);
}

int CSMRecipients::AddContactById(LONG contactId, LONG orgId)
{
    if (m_rows.size() >= size_t(kSMMaxRecipients)) {
        Tip(kSMTextFull);
        return 0;
    }
    // A null tree and a contact that is not in it end the same way: 0 is returned and no message
    // is shown.
    CSPMTree* tree = TreeOf(orgId);
    tagTreeItemData* r = tree ? tree->FindMemberById(contactId, -1) : nullptr;
    if (!r || !r->memberData)
        return 0;
    std::wstring number = SMMemberNumber(*r);
    if (!number.empty() && !Contains(number)) {
        Append(r->name, number, r->memberData);
        tree->SetItemSelect(r->memberData->orgId, ULONG(contactId), 1);
        Changed();
        return 1;
    }
    // Reached when the number is empty or already listed, so the empty test alone decides between
    // the two messages.
    Tip(number.empty() ? kSMTextNoMobile : kSMTextDuplicate);
    return 0;
}

void CSMRecipients::Delete(size_t index)
{
    if (index >= m_rows.size())
        return;
    // The row is moved out before the erase because its extension is still needed to find the tree
    // items to untick; it is freed when the function returns.
    Row row = std::move(m_rows[index]);
    m_rows.erase(m_rows.begin() + long(index));
    const tagSTreeMemberData& e = *row.ext;
    if (CSPMTree* tree = TreeOf(e.orgId)) {
        if (e.contactType != eContactType_Stranger) {
            tree->SetItemSelect(e.orgId, ULONG(e.contactId), 0);
        } else if (SMPhoneCount(e) > 0) {
            // A stranger is matched by organisation and first phone instead of id, and all
            // matching items lose their tick.
            for (tagTreeItemData* r : tree->Registry())
                if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->orgId == e.orgId &&
                    r->memberData->contactType == eContactType_Stranger && SMPhoneCount(*r->memberData) > 0 &&
                    r->memberData->phone[0].strPhoneNumber == e.phone[0].strPhoneNumber)
                    tree->SetItemSelect(r->hItem, 0);
        }
        if (tree->m_hWnd)
            tree->Invalidate(FALSE);
    }
    Changed();
}

void CSMRecipients::Clear()
{
    if (m_rows.empty()) {
        Tip(L"接收列表已经为空");
        return;
    }
    // Goes from the end, so no remaining row has to move: three rows are deleted as 2, 1, 0.
    // Delete unticks the contact and reports the change for each of them.
    while (!m_rows.empty())
        Delete(m_rows.size() - 1);
}

// The int in a pair is the phone's index in the record, not its place in the menu, and is what
// ChooseNumber expects. Phones landline, A, A, B give (1, A) and (3, B). Indexes 0 to 10 are
// looked at, so at most eleven phones.
std::vector<std::pair<int, std::wstring>> CSMRecipients::NumberMenu(size_t index)
{
    std::vector<std::pair<int, std::wstring>> items;
    if (index >= m_rows.size())
        return items;
    const tagSTreeMemberData& e = *m_rows[index].ext;
    std::vector<std::wstring> seen;
    for (int i = 0; i < SMPhoneCount(e) && i <= 10; ++i) {
        std::wstring number = Trim(e.phone[i].strPhoneNumber);
        if (!IsMobile(e.phone[i]) || std::find(seen.begin(), seen.end(), number) != seen.end())
            continue;
        seen.push_back(number);
        items.emplace_back(i, number);
    }
    return items;
}

// Checks the index range but not whether the phone is a mobile; NumberMenu has filtered for that.
int CSMRecipients::ChooseNumber(size_t index, int phone)
{
    if (index >= m_rows.size() || phone < 0 || phone >= SMPhoneCount(*m_rows[index].ext))
        return 0;
    std::wstring number = Trim(m_rows[index].ext->phone[phone].strPhoneNumber);
    // The row itself is left out, so choosing the number it already shows succeeds.
    if (Contains(number, long(index))) {
        Tip(kSMTextDuplicate);
        return 0;
    }
    m_rows[index].number = number;
    Changed();
    return 1;
}

// Unlike Clear this neither unticks tree items nor reports a change; it just frees the rows with
// their extension copies.
void CSMRecipients::Release()
{
    m_rows.clear();
}

} // namespace shell
