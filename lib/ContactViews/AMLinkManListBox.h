// The contact editor list: the body of the add-contact and modify-contact windows. One row
// per field, each with its own child controls: the name row (name, sex, group, add-group
// link), up to eight telephone rows, four messenger rows, six e-mail rows and the remark.
// Rows are added and removed with their buttons within a quota per type; typed numbers,
// accounts and addresses are checked as they are typed; the owner hears of every edit by
// WM_AMLINKMANLIST_NOTIFY.
//
// Numbers the list has no row for (faxes, exclusive numbers, and numbers past the eighth
// row) are kept as they were given and handed back by GetLinkManLinkPhone after the rows, so
// an owner that saves what it reads back loses none of them.
#pragma once

#include "ButtonBase.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <functional>
#include <list>
#include <vector>

// Posted to the notify window: wParam MAKELONG(the list's control id, code), lParam by code.
constexpr UINT WM_AMLINKMANLIST_NOTIFY = 0x1792;
enum eAMLinkManNotify : WORD {
    eAMNotify_Changed = 0,     // lParam 0
    eAMNotify_ModifyPhone = 1, // lParam the phone row (tagAMListBoxItemData*), the list's
    eAMNotify_AddGroup = 2,    // lParam the name row
};

enum eAMItemMode { eAMItem_Name = 0, eAMItem_Phone = 1, eAMItem_IM = 2, eAMItem_Email = 3, eAMItem_Remark = 4 };

// One row and its controls; owned by the list.
struct VL_EXPORT tagAMListBoxItemData {
    int nListIndex = -1;
    BOOL bFree = TRUE;     // not in the list box
    BOOL bDataFree = TRUE; // holds no value given by a set call
    eAMItemMode eMode = eAMItem_Name;
    int nSubIndex = 0;     // 0: the first row of its kind (label and add button)
    CString strValue;
    CString strLabel;
    CComboBoxExx* pTypeCombo = nullptr;
    UINT nTypeComboID = 0;
    CButtonEx* pModifyButton = nullptr;
    UINT nModifyButtonID = 0;
    CEditEx* pEdit = nullptr;
    UINT nEditID = 0;
    CString strSpare;
    CButtonEx* pADButton = nullptr;
    UINT nADButtonID = 0;
    CComboBoxExx* pSexCombo = nullptr;
    CComboBoxExx* pGroupCombo = nullptr;
    CHyperLink* pAddGroupLink = nullptr;
    tagPhoneInfoNode* pPhoneNode = nullptr;
    tagIMInfoNode* pIMNode = nullptr;
    tagEmailInfoNode* pEmailNode = nullptr;

    tagAMListBoxItemData() = default;
    ~tagAMListBoxItemData();
    tagAMListBoxItemData(const tagAMListBoxItemData&) = delete;
    tagAMListBoxItemData& operator=(const tagAMListBoxItemData&) = delete;
};

class VL_EXPORT CAMLinkManListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CAMLinkManListBox)
public:
    // Control ids of the rows.
    static constexpr UINT kNameEditId = 1845, kSexComboId = 1846, kGroupComboId = 1847, kAddGroupLinkId = 1848;
    static constexpr UINT kRemarkEditId = 1849;
    static constexpr UINT kPhoneTypeId = 1850, kPhoneModifyId = 1860, kPhoneEditId = 1870, kPhoneADId = 1880;
    static constexpr UINT kIMTypeId = 1890, kIMEditId = 1900, kIMADId = 1910;
    static constexpr UINT kEmailTypeId = 1920, kEmailEditId = 1930, kEmailADId = 1940;
    static constexpr int kPhoneRows = 8, kIMRows = 4, kEmailRows = 6;
    static constexpr int kRowHeight = 25, kRemarkHeight = 60;

    CAMLinkManListBox();
    ~CAMLinkManListBox() override;

    void InitListBox(CWnd* notifyWnd);
    void SetLinkManNameEditLimitText(int limit);
    void SetLinkManLinkPhoneEditLimitText(int limit);
    void SetLinkManLinkIMEditLimitText(int limit);
    void SetLinkManLinkEmailEditLimitText(int limit);
    void SetLinkManReMarkEditLimitText(int limit);

    // With a current group the former groups are let go first; the entries' object
    // references pass to the list.
    void SetLinkManGroup(const CKeyValueList& groups, IDispatch* current);
    void AddLinkManNewGroup(const tagKeyValue& group);
    void SetLinkManName(const CString& name, int sexKey);
    void SetLinkManName(const CString& name);
    void SetLinkManLinkPhone(const std::list<tagPhoneInfoNode>& phones);
    void SetLinkManLinkIM(const std::list<tagIMInfoNode>& ims);
    void SetLinkManLinkEmail(const std::list<tagEmailInfoNode>& emails);
    void SetLinkManReMark(const CString& remark);

    // The group object comes with a reference of the caller's (null when none matches).
    void GetLinkManName(CString& name, int& sexKey, IDispatch*& group);
    void GetLinkManName(CString& name);
    void GetLinkGroupName(CString& text);
    // The rows' numbers (type and typed text as the old phone; parts left to the owner to
    // analyse), then the numbers kept without a row, unchanged and in their order.
    void GetLinkManLinkPhone(std::list<tagPhoneInfoNode>& phones, int unused = 0);
    void GetLinkManLinkIM(std::list<tagIMInfoNode>& ims);
    void GetLinkManLinkEmail(std::list<tagEmailInfoNode>& emails);
    // New records the caller deletes.
    void GetEmail(std::list<tagEmailInfoNode*>& emails);
    void GetLinkManReMark(CString& remark);
    void UpdateLinkManLinkPhone(const std::list<tagPhoneInfoNode>& analysed);

    BOOL CheckChanged() const { return m_bChanged; }
    void CancelChanged() { m_bChanged = FALSE; }
    void SendContentChnagedNotifyMessage();
    void Reset();
    void FreeLinkmanGroup();

    // Read-outs for owners and tests.
    const std::vector<tagAMListBoxItemData*>& PhoneRows() const { return m_phoneRows; }
    const std::vector<tagAMListBoxItemData*>& IMRows() const { return m_imRows; }
    const std::vector<tagAMListBoxItemData*>& EmailRows() const { return m_emailRows; }
    tagAMListBoxItemData* NameRow() const { return m_pNameItem; }
    tagAMListBoxItemData* RemarkRow() const { return m_pRemarkItem; }
    const std::vector<tagPhoneInfoNode>& KeptPhones() const { return m_keptPhones; }

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnNcPaint();
    void OnSetFocus(CWnd* oldWnd);
    LRESULT OnComboSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    tagAMListBoxItemData* CreateRow(eAMItemMode mode, int number);
    void DestroyRows();
    std::vector<tagAMListBoxItemData*>* RowsOf(eAMItemMode mode);
    bool InsertRow(tagAMListBoxItemData* row);
    void RemoveRow(tagAMListBoxItemData* row);
    void RenumberLines();
    tagAMListBoxItemData* FirstNotShown(eAMItemMode mode);
    tagAMListBoxItemData* FirstWithoutValue(eAMItemMode mode);
    tagAMListBoxItemData* ShownRowByControl(eAMItemMode mode, UINT id, UINT tagAMListBoxItemData::*field);
    int ShownCount(eAMItemMode mode);
    std::vector<int> CountTypesOf(eAMItemMode mode);
    void UpdateAddButton(eAMItemMode mode);
    // Runs `fill` with the notices held and the edits' changes not taken as typing; the add
    // button of the kind follows what was filled.
    void FillRows(eAMItemMode mode, const std::function<void()>& fill);
    // A filled row keeps its value and shows.
    void ShowFilled(tagAMListBoxItemData* row);
    // The first rows of a kind without a value take `nodes`, one each: the type chooser shows
    // type(node), the edit node.*text; nodes past the last row are dropped.
    template <class Node>
    void FillTypedRows(eAMItemMode mode, const std::list<Node>& nodes, Node* tagAMListBoxItemData::*node,
                       CString (*type)(const Node&), std::wstring Node::*text);
    void LayoutRow(CDC* dc, int line, const CRect& rect);
    void HideRow(tagAMListBoxItemData* row);
    void Notify(WORD code, LPARAM lParam);
    void Changed();

    void OnAddOrDelete(eAMItemMode mode, UINT id);
    void OnTypeClicked(eAMItemMode mode, UINT id);
    void OnPhoneEditChanged(UINT id);
    void OnIMEditChanged(UINT id);
    void OnEmailEditChanged(UINT id);
    void OnModifyPhone(UINT id);

    BOOL m_bNotifyEnabled = FALSE;
    HWND m_hNotifyWnd = nullptr;
    BOOL m_bChanged = FALSE;
    CFont m_font;
    int m_nItemHeight = kRowHeight;
    tagAMListBoxItemData* m_pNameItem = nullptr;
    tagAMListBoxItemData* m_pRemarkItem = nullptr;
    std::vector<tagAMListBoxItemData*> m_phoneRows;
    std::vector<tagAMListBoxItemData*> m_imRows;
    std::vector<tagAMListBoxItemData*> m_emailRows;
    CKeyValueList m_sexList;
    CKeyValueList m_groupList;
    // Numbers handed in that have no row, kept for the getter.
    std::vector<tagPhoneInfoNode> m_keptPhones;
    // Set while the list itself writes into a row's edit, so the edit's change is not a
    // user's edit.
    bool m_bFilling = false;
};
