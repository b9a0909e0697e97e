// The recipients of the group short-message window: at most 100 rows of a name and one
// mobile number, added by ticking contacts or groups in the two picker trees, by typing, by
// the contact search, by id and by import, and removed by unticking, deleting or clearing.
// The rows are the window's list in order; each owns a copy of the member extension it came
// from. The window mirrors the rows into its list control after every change.
#pragma once

#include "MessageRecords.h"
#include "Profile.h"
#include "SPMTree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// Member extensions of the group window: `reserved` holds the phone count and `phone` an
// owned array of that many phones.
tagSTreeMemberData* NewSMMemberExt();
// Every field but the status (the copy has 1); the phones' texts are copied, not their kind.
tagSTreeMemberData* CopySMMemberExt(const tagSTreeMemberData& from);
void FreeSMMemberExt(tagSTreeMemberData* ext);
void SetSMMemberPhones(tagSTreeMemberData& ext, const std::vector<tagPhoneInfoNode>& phones);
inline int SMPhoneCount(const tagSTreeMemberData& ext)
{
    return ext.phone ? ext.reserved : 0;
}

struct SMMemberExtDeleter {
    void operator()(tagSTreeMemberData* p) const { FreeSMMemberExt(p); }
};
using SMMemberExtPtr = std::unique_ptr<tagSTreeMemberData, SMMemberExtDeleter>;

// The number a member is listed with (empty without a mobile); a member without phones gets
// them from its contact object first.
std::wstring SMMemberNumber(tagTreeItemData& record);

constexpr int kSMMaxRecipients = 100;
extern const wchar_t* const kSMTextDuplicate;
extern const wchar_t* const kSMTextNoMobile;
extern const wchar_t* const kSMTextFull;

class CSMRecipients {
public:
    struct Row {
        std::wstring name, number;
        SMMemberExtPtr ext;
    };
    enum Result { Done = 0, Duplicate = 1, NoMobile = 2, Full = 3 };

    CSMRecipients();
    ~CSMRecipients();

    void SetTrees(CSPMTree* personal, CSPMTree* enterprise);
    void SetTip(std::function<void(const std::wstring&)> tip) { m_tip = std::move(tip); }
    // Told after every change of the rows.
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    void SetReady(const int* ready) { m_pReady = ready; }
    void SetSelfItem(tagTreeItemData* self) { m_self = self; }
    // Who owns an imported number: false when no contact does. Without one every imported
    // number comes as typed.
    using ContactLookUp = std::function<bool(const std::wstring& number, tagLinkManInfo& contact)>;
    void SetContactLookUp(ContactLookUp lookUp) { m_lookUp = std::move(lookUp); }

    // A check-box click in a tree (the record's state already changed). The result code.
    int TreeClick(CSPMTree* tree, tagTreeItemData* record);
    // A typed, imported or call participant's number; 1 when a row was added.
    int AddTyped(const std::wstring& name, const std::wstring& number);
    // Enter in the number entry without a search result.
    void AddEntryText(const std::wstring& text);
    // The valid lines of an import, in order, until the list is full; the limit message when
    // the dialog's usable count and the rows it was told of exceed 100. A number that belongs
    // to a contact comes as that contact.
    void AddImported(const Node* list, int usable, int told);
    // A contact found for a number, listed with its mobile that matches `preferred` (else its
    // first); 1 when a row was added.
    int AddSearched(const tagLinkManInfo& contact, const std::wstring& preferred);
    // Enter in the number entry on a search result. With the result's contact: listed as a
    // searched contact, with the mobile typed in the entry when the entry holds one. Without
    // a contact object: the result's last phone as an unnamed row. 1 when a row was added.
    int AddSearchResult(const tagLinkManInfo* contact, const std::wstring& lastPhone, const std::wstring& entryText);
    // A contact found by id in its tree; 1 when a row was added.
    int AddContactById(LONG contactId, LONG orgId);
    // A row as it comes (the user's own entry at load).
    void AppendRow(const std::wstring& name, const std::wstring& number, const tagSTreeMemberData* ext);
    void Delete(size_t row);
    void Clear();
    // The number menu of a row: (index of the phone, its number) for each distinct mobile.
    std::vector<std::pair<int, std::wstring>> NumberMenu(size_t row);
    // Shows phone `index` of the row's record in the row; 0 when refused.
    int ChooseNumber(size_t row, int index);

    bool Contains(const std::wstring& number, long except = -1) const;
    const std::vector<Row>& Rows() const { return m_rows; }
    size_t Count() const { return m_rows.size(); }
    std::vector<std::wstring> Names() const;
    // The rows freed (the window closes).
    void Release();

    CSPMTree* TreeOf(LONG orgId) const { return orgId == 0 ? m_personal : m_enterprise; }

private:
    void Tip(const std::wstring& text);
    void Changed();
    void Append(const std::wstring& name, const std::wstring& number, const tagSTreeMemberData* ext);
    void DeleteByContact(LONG orgId, LONG contactId);
    void RetickListed();
    int TickGroup(CSPMTree* tree, HTREEITEM group);
    void UntickGroup(CSPMTree* tree, HTREEITEM group);

    std::vector<Row> m_rows;
    CSPMTree* m_personal = nullptr;
    CSPMTree* m_enterprise = nullptr;
    tagTreeItemData* m_self = nullptr;
    const int* m_pReady = nullptr;
    std::function<void(const std::wstring&)> m_tip;
    std::function<void()> m_changed;
    ContactLookUp m_lookUp;
};

} // namespace shell
