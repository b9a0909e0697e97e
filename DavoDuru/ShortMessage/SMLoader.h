// The contacts of the group short-message window. A worker thread reads the address book
// and the organisation (contact objects, the user's own entry) into a snapshot; the window's
// thread then makes the picker trees' items and records from it, selects the department the
// window was opened for, sorts both trees and frees every record when the window closes.
#pragma once

#include "SMRecipients.h"

#include "com/atl.h"

#include <string>
#include <vector>

namespace shell {

constexpr LONG kSMSelfContactId = 134307;

struct SMLoadContact {
    CComPtr<IDispatch> object;
    std::wstring name;
    LONG contactId = 0, orgId = 0, mapUserId = 0;
    INT contactType = eContactType_Normal;
    BYTE status = 1;
    INT sex = 2;
    LONG sortOrder = 0;
    // Filled only when the snapshot carries phones (no object to read them from).
    std::vector<tagPhoneInfoNode> phones;
};

struct SMLoadGroup {
    std::wstring name;
    LONG orgId = 0, groupId = 0, parentGroupId = 0, order = 0;
    std::vector<SMLoadContact> contacts;
    std::vector<SMLoadGroup> groups;
};

struct SMLoadOrg {
    LONG orgId = 0, groupId = 0;
    std::wstring shortName;
    std::vector<SMLoadContact> contacts;
    std::vector<SMLoadGroup> departments;
};

struct SMLoadSelf {
    bool present = false;
    bool enterprise = false; // at the root of the enterprise tree
    std::wstring name;
    LONG contactId = kSMSelfContactId, orgId = 0, mapUserId = 0;
    INT sex = 2;
    std::vector<tagPhoneInfoNode> phones;
    std::wstring number; // shown form; empty without a mobile
};

struct SMLoadSnapshot {
    bool ok = false;
    std::vector<SMLoadOrg> orgs;
    SMLoadSelf self;
};

// On the worker: everything read through the contact service and the account. A failing
// call ends the reading with what was read.
SMLoadSnapshot ReadSMContacts();

// On the window's thread: the trees' items and records. The self item, when the user has an
// entry, is returned; the preselected group (department id and organisation selector) too.
struct SMFillResult {
    tagTreeItemData* self = nullptr;
    tagTreeItemData* preselected = nullptr;
    CSPMTree* preselectedTree = nullptr;
};
SMFillResult FillSMTrees(CSPMTree& personal, CSPMTree& enterprise, const SMLoadSnapshot& snapshot,
    CSMRecipients& recipients, LONG departmentId, LONG orgSelector);

// The two sort orders, applied to every level.
int CompareSMPersonalItems(const tagTreeItemData& a, const tagTreeItemData& b);
int CompareSMEnterpriseItems(const tagTreeItemData& a, const tagTreeItemData& b);
void SortSMTree(CSPMTree& tree, bool personal);

// Redrawing off; every record of the tree released (extensions, phones, object references).
void FreeSMTreeRecords(CSPMTree& tree);

// One record of each kind, as the loader makes them (the tree registers them).
HTREEITEM AddSMGroupItem(CSPMTree& tree, HTREEITEM parent, const std::wstring& name, LONG orgId, LONG groupId,
    LONG parentGroupId, LONG order);
HTREEITEM AddSMMemberItem(CSPMTree& tree, HTREEITEM parent, const SMLoadContact& contact);

} // namespace shell
