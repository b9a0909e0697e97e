// The group-mail window's two tree managers: the contacts tree (organisations, departments
// and contacts, with the searches and the recipient change engine that keeps both trees and
// both lists in step) and the common-groups tree (saved recipient sets).
#pragma once

#include "DisplyGroupMailFindListBox.h"
#include "GMPMTree.h"
#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "mfc/afxcoll.h"

#include <string>
#include <vector>

struct tagGroupMailFindLBItemData;

namespace gsm {

class CGroupSendMailDlg;

// Tree columns and list ids the engine speaks of.
constexpr int kColCc = 0, kColTo = 1, kColDefault = 2;

// A member's extension: the contact (one reference), and for members of common groups the
// member entry's ID and its saved relation (bit 1 To, bit 2 Cc).
struct GSMMemberData : tagGMTreeMemberData {
    CString detailId;
    DWORD relation = 0;
};

// A group's extension: editName holds a common group's ID (the tree lets such groups be
// renamed); object an organisation or department (one reference).
struct GSMGroupData : tagGMTreeGroupData {
    LONG parentGroupId = 0;
};

struct tagGSMRecipientChange {
    IDispatch* contact = nullptr;  // one reference
    CString name;
    DWORD listFlags = 0;  // 1 add To, 2 add Cc, ~1 remove To, ~2 remove Cc, 0 none
    int column = -1;      // 1 To, 0 Cc
    int mark = 0;
};

enum : DWORD {
    kScopeAll = 1,
    kScopeGroups = 2,
    kScopeContacts = 4,
    kScopeToList = 8,
    kScopeCcList = 0x10,
};
constexpr DWORD kAddTo = 1, kAddCc = 2, kRemoveTo = 0xFFFFFFFE, kRemoveCc = 0xFFFFFFFD;
constexpr int kRemoveAtOnce = 4;

// Search rows: the object they stand for (one reference) and a common group's ID.
struct GSMFindRow : tagGroupMailFindLBItemDetailData {
    ~GSMFindRow() override
    {
        if (object)
            object->Release();
    }
};

// The comparators of the two trees (negative: a first). Names compare as GBK bytes.
int CompareContactRecords(const tagGMTreeItemPMData* a, const tagGMTreeItemPMData* b);
int CompareGroupRecords(const tagGMTreeItemPMData* a, const tagGMTreeItemPMData* b);

// A new braced upper-case GUID text.
CString NewGuidText();

// Records of the trees: made, registered with the tree and freed by these helpers.
tagGMTreeItemPMData* NewTreeRecord(const CString& name);
void FreeTreeRecord(tagGMTreeItemPMData* record);

class CGSMContactTree {
public:
    CGSMContactTree(CGroupSendMailDlg* dlg, IVLContactService* service, IDispatch* preSelected, CPtrList* list);
    ~CGSMContactTree();

    void Load();
    void SearchContacts(const CString& text);
    void OnRowChosen(tagGroupMailFindLBItemData* row);
    HTREEITEM FindItemByObject(CGMPMTree& tree, HTREEITEM first, IDispatch* object);
    void ApplyChange(DWORD scope, tagGSMRecipientChange* change, int removalMode);
    void SyncGroupMembers(CGMPMTree& groups, HTREEITEM first, int column, int mark, IDispatch* contact);
    void FreeRecords();
    static void SortTree(CGMPMTree& tree, HTREEITEM item, PFNTVCOMPARE compare);

private:
    void AddOrganisations(IOrgCollect* orgs);
    void AddDepartments(IDepartmentCollect* deps, HTREEITEM parent);
    void AddContacts(IContactCollect* contacts, HTREEITEM parent);
    void AddChildren(HTREEITEM item, IDepartmentCollect* deps, IContactCollect* contacts);
    void PreSelect(HTREEITEM first);
    void ChangeList(bool toList, tagGSMRecipientChange* change, int removalMode);

    CGroupSendMailDlg* m_pDlg;
    IVLContactService* m_pService = nullptr;
    IDispatch* m_pPreSelected;
    CPtrList* m_pContactList;
};

class CGSMGroupTree {
public:
    CGSMGroupTree(CGroupSendMailDlg* dlg, IVLContactService* service);
    ~CGSMGroupTree();

    void Load();
    int SaveGroup(const CString& name, int inPlace);
    void AddGroup(const CString& name);
    void ModifyGroup(const CString& name, int inPlace);
    // The entries of the current lists, each contact once; the caller frees the array.
    tagMemberDetailArray* BuildMemberArray(const CString& groupId, int inPlace);
    void FillMembers(HTREEITEM group, const tagMemberDetailArray* members);
    void RemoveMembers(HTREEITEM group);
    void RefreshGroup(const CString& groupId, const tagMemberDetailArray* members, const CString* newName);
    void DeleteGroup(const CString& groupId);
    void SearchGroups(const CString& text);
    void OnRowChosen(tagGroupMailFindLBItemData* row);
    HTREEITEM FindGroupItem(HTREEITEM first, const CString& groupId);
    void FreeRecords();
    HTREEITEM Root() const { return m_hRoot; }
    HTREEITEM InsertGroup(const CString& name, const CString& id);

private:
    void InsertRoot();
    HTREEITEM InsertMember(HTREEITEM group, IContact* contact, const CString& detailId, DWORD relation);

    CGroupSendMailDlg* m_pDlg;
    IVLContactService* m_pService = nullptr;
    HTREEITEM m_hRoot = nullptr;
};

} // namespace gsm
