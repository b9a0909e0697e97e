// The contact trees of the call windows. CBaseTree paints group and member rows itself over
// the layer's tree view and keeps every record it was handed for lookups by contact id, name,
// phone or contact object. CPMTree (the multi-party page's personal and enterprise trees)
// and CSPLMTree (the transfer chooser's organisation tree) add check marks, tips for cut
// names, a drag source and notices to an owner window.
//
// The owner makes every item, allocates one tagTreeItemPMData per item with its member or
// group part and hands it over with SetItemData; the records stay the owner's and must live
// as long as the tree object.
//
// The lookups, the phone comparison, the head-picture mapping and the item menu are plain
// functions over records (namespace lmtree), usable without a window.
#pragma once

#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"
#include "mfc/strarray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMenuEx;
struct IDispatch;

// Notices to the notify window of CPMTree and CSPLMTree.
constexpr UINT WM_LMTREE_MAKEPHONE = 0x465;  // sent: wParam the right-clicked record, lParam the phone index
constexpr UINT WM_LMTREE_LOOKDETAIL = 0x466; // sent: wParam the right-clicked record, lParam 0
constexpr UINT WM_LMTREE_GETPHONES = 0x467;  // sent: wParam 0, lParam the member record (fill its phones)
constexpr UINT WM_LMTREE_DBLCLK = 0x468;     // posted: wParam the tree's control id, lParam the member record
constexpr UINT WM_LMTREE_CLICK = 0x469;      // posted by CSPLMTree: wParam the control id, lParam the record

// Commands of the item menu.
constexpr UINT ID_LMTREE_PHONE_FIRST = 32921, ID_LMTREE_PHONE_LAST = 32936;
constexpr UINT ID_LMTREE_LOOKDETAIL = 32940;

// The member part of a record (the owner's).
struct tagTreeItemMemberPart {
    HTREEITEM hParent = nullptr; // the group item the member is under
    int nHeadImage = 0;          // 0, 1 or 2 (ChangeMainHead of the contact's sex)
    LONG lContactId = 0;         // LMServerID
    LONG lOrgId = 0;             // OrgServerID
    LONG nContactType = 0;       // 0 a stranger, else a saved contact
    LONG nStatus = 1;
    int nPhoneCount = 0;
    tagPhoneInfo* pPhones = nullptr; // nPhoneCount phones; null until the owner fills them
    IDispatch* pContact = nullptr;   // one reference held by the owner
};

// The group part of a record (the owner's).
struct tagTreeItemGroupPart {
    int nMemberCount = 0;     // shown as "[n]" after the name
    LONG lGroupId = 0;        // GroupServerID
    LONG lParentGroupId = 0;  // PGroupServerID, 0 for an organisation
    IDispatch* pGroup = nullptr; // one reference held by the owner
};

enum : int { eTreeItemGroup = 0, eTreeItemMember = 1 };

// One record per tree item, allocated, filled and freed by the owner.
struct tagTreeItemPMData {
    int nKind = eTreeItemGroup;
    int nReserved = 0;
    int nOrder = 0;
    WCHAR szName[64]{};
    tagTreeItemMemberPart* pMember = nullptr;
    tagTreeItemGroupPart* pGroup = nullptr;
    BOOL bNameCut = FALSE; // set by the painting when the name did not fit
    HTREEITEM hItem = nullptr;
    int nMark = 0;         // check mark of a member
};

namespace lmtree {

// The name field filled from a text, cut to fit and always terminated.
VL_EXPORT void SetRecordName(tagTreeItemPMData& record, std::wstring_view name);

// Whether two phones are the same number: matching country codes (the longer contains the
// shorter, b's counting as the longer when at least as long; an empty code in b matches only
// a code in a that holds "86"), then area code, number and extension all equal, or a's
// number longer than 10 characters and equal to b's.
VL_EXPORT bool CmpPhone(const tagPhoneInfo& a, const tagPhoneInfo& b);

// The head picture of a contact's sex: 0 -> 1, 1 -> 2, 2 -> 0, anything else 0.
VL_EXPORT int ChangeMainHead(int sex);

// Lookups over a record list, first match in list order; null when nothing matches.
// The second id of FindMemberById does not narrow the search.
VL_EXPORT tagTreeItemPMData* FindMemberById(const std::vector<tagTreeItemPMData*>& records, LONG contactId, LONG secondId);
VL_EXPORT tagTreeItemPMData* FindStrangerByName(const std::vector<tagTreeItemPMData*>& records, std::wstring_view name);
VL_EXPORT tagTreeItemPMData* FindMemberByLMObject(const std::vector<tagTreeItemPMData*>& records, const IDispatch* contact);
VL_EXPORT tagTreeItemPMData* FindGroupById(const std::vector<tagTreeItemPMData*>& records, LONG groupId);
// The one contact record holding the phone (country, area, number, extension at 4i..4i+3 of
// `parts`); else the one stranger when no contact holds it; else null (none or ambiguous).
VL_EXPORT tagTreeItemPMData* FindMemberByPhone(const std::vector<tagTreeItemPMData*>& records,
                                     const std::vector<std::wstring>& parts, int i);

// One entry of the item menu.
struct MenuEntry {
    std::wstring text; // empty for the separator
    UINT id = 0;       // 0 for the separator
    bool operator==(const MenuEntry&) const = default;
};
// Writes a phone in its menu form; false when it cannot.
using PhoneFormatter = std::function<bool(const tagPhoneInfo&, std::wstring&)>;
// The menu form of the phone-number server (the right-button menu destination).
VL_EXPORT bool FormatMenuPhone(const tagPhoneInfo& phone, std::wstring& text);
// The item menu of a member: "加入会议" + number per phone (id 32921 + its index; extensions
// left out while the organisation id is 0, repeated numbers and numbers that cannot be
// written left out, and phones past the command range left out), a separator after the
// phones, then "查看资料" (32940) unless the member's group is "陌生人". `groupName` is the
// name of the member's parent group record (empty when it has none).
VL_EXPORT std::vector<MenuEntry> BuildItemMenu(const tagTreeItemPMData& member, std::wstring_view groupName, LONG curOrgId,
                                     const PhoneFormatter& format);

// What a drag from a tree carries, under the application-private clipboard format
// DragFormat(): this process's id and a token that names the dragged item inside it.
// Records and their pointers never leave the process.
struct DragPayload {
    uint32_t processId = 0;
    uint64_t token = 0;
};
VL_EXPORT UINT DragFormat();

} // namespace lmtree

class VL_EXPORT CBaseTree : public CTreeCtrl {
    DECLARE_DYNAMIC(CBaseTree)
public:
    CBaseTree();
    ~CBaseTree() override;

    // Keeps the record for the lookups and sets it as the item's data.
    void SetItemData(HTREEITEM item, DWORD_PTR record);
    tagTreeItemPMData* FindMemberById(LONG contactId, LONG secondId = -1);
    tagTreeItemPMData* FindStrangerByName(const CString& name);
    tagTreeItemPMData* FindMemberByPhone(const tagPhoneInfo* phone);
    tagTreeItemPMData* FindMemberByPhone(const CStringArray& parts, int i);
    tagTreeItemPMData* FindMemberByLMObject(IDispatch* contact);
    tagTreeItemPMData* FindGroupById(LONG groupId);
    static BOOL CmpPhone(const tagPhoneInfo& a, const tagPhoneInfo& b) { return lmtree::CmpPhone(a, b); }
    BOOL SetGroupImage(UINT bitmapId, int count, COLORREF mask);
    BOOL SetMemberImage(UINT bitmapId, int count, COLORREF mask);
    void SetGroupPos(int pixels) { m_nGroupPos = pixels; }
    void SetMemberPos(int pixels) { m_nMemberPos = pixels; }
    void SetSelMovePaint(BOOL on) { m_bSelMovePaint = on; }
    void OnDeleteditem(NMHDR*, LRESULT* result) { if (result) *result = 0; }

    tagTreeItemPMData* GetRecord(HTREEITEM item) const;
    const std::vector<tagTreeItemPMData*>& Records() const { return m_records; }
    // The record a drag payload names, while its tree and item live in this process; null
    // otherwise.
    static tagTreeItemPMData* ResolveDragPayload(const lmtree::DragPayload& payload);

    virtual void DrawItem(CDC* dc, HTREEITEM item);
    virtual void DrawGroup(CDC* dc, HTREEITEM item);
    virtual void DrawMember(CDC* dc, HTREEITEM item);
    virtual void DrawSelect(CDC* dc, HTREEITEM item);
    virtual void DrawMouseMove(CDC* dc, HTREEITEM item);
    virtual void DrawOther(CDC*, HTREEITEM) {}
    virtual BOOL IsItemSelected(HTREEITEM item);
    virtual BOOL IsItemHover(HTREEITEM item);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    LRESULT OnVScrollMessage(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

protected:
    // The left edge of the parent's text + 3, minus 3 per ancestor above the parent.
    int NestedLeft(HTREEITEM item);
    bool ScrollBarShown() const;
    // A new drag token for the item of this tree.
    uint64_t RegisterDrag(HTREEITEM item);

    CFont m_font;
    BOOL m_bScrolling = FALSE;
    CImageList m_groupImages;
    CImageList m_memberImages;
    int m_nGroupPos = 15;
    int m_nMemberPos = 15;
    BOOL m_bSelMovePaint = FALSE;
    std::vector<tagTreeItemPMData*> m_records;
};

// What CPMTree and CSPLMTree share: marks, notices, the item menu, the drag source and the tips.
class VL_EXPORT CLMMarkTree : public CBaseTree {
    DECLARE_DYNAMIC(CLMMarkTree)
public:
    CLMMarkTree();
    ~CLMMarkTree() override;

    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    HWND GetNotifyWnd() const { return m_hNotify; }
    void SetCurOrgID(LONG orgId) { m_lCurOrgId = orgId; }
    LONG GetCurOrgID() const { return m_lCurOrgId; }
    void SetItemSelect(HTREEITEM item, int mark);
    void SetItemSelect(LONG contactId, int mark);
    // Every group above the item gains one member (add) or loses one, never below 0.
    void UpdateGroupLMCount(HTREEITEM item, BOOL add);
    static int ChangeMainHead(int sex) { return lmtree::ChangeMainHead(sex); }
    // How the item menu writes numbers (the phone-number server unless replaced).
    void SetPhoneFormatter(lmtree::PhoneFormatter format) { m_format = std::move(format); }

    BOOL IsItemSelected(HTREEITEM item) override;
    void DrawSelect(CDC* dc, HTREEITEM item) override;
    virtual void DisplyGroupItemMenu(HTREEITEM) {}
    virtual void DisplyItemMenu(HTREEITEM item);
    virtual void DisplySpaceMenu() {}

    // Read-outs for the owner's tests.
    CMenuEx* GetPopupMenu() const { return m_pMenu.get(); }
    tagTreeItemPMData* GetRightClicked() const { return m_pRightClicked; }
    const std::vector<lmtree::MenuEntry>& GetMenuEntries() const { return m_menuEntries; }
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;
    // The payload a drag of the item would carry (what TVN_BEGINDRAG offers).
    bool MakeDragPayload(HTREEITEM item, lmtree::DragPayload& payload);

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnBeginDrag(NMHDR* nm, LRESULT* result);
    void OnPhoneCommand(UINT id);
    void OnLookDetail();
    BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

protected:
    tagTreeItemPMData* MemberAt(CPoint point, HTREEITEM* item = nullptr);

    CImageList m_checkImage;
    int m_nCheckX = 13;
    HWND m_hNotify = nullptr;
    LONG m_lCurOrgId = 0;
    std::unique_ptr<CMenuEx> m_pMenu;
    tagTreeItemPMData* m_pRightClicked = nullptr;
    std::vector<lmtree::MenuEntry> m_menuEntries;
    lmtree::PhoneFormatter m_format;
    CString m_strTip;
};

class VL_EXPORT CPMTree : public CLMMarkTree {
    DECLARE_DYNAMIC(CPMTree)
protected:
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class VL_EXPORT CSPLMTree : public CLMMarkTree {
    DECLARE_DYNAMIC(CSPLMTree)
protected:
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT, CPoint) {}
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
