// The contact detail list: the read-only twin of the contact editor list, with the same rows
// and layout and read-only edits in place of choosers and buttons; used by the
// contact-detail window.
#pragma once

#include "EditEx.h"
#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>
#include <vector>

enum eLMDLISTBOXITEMMode {
    eLMDItem_Name = 0,
    eLMDItem_Phone = 1,
    eLMDItem_IM = 2,
    eLMDItem_Email = 3,
    eLMDItem_Remark = 4,
};

struct VL_EXPORT tagLMDetailListBoxItemData {
    BOOL bFree = TRUE;
    BOOL bDataFree = TRUE;
    eLMDLISTBOXITEMMode eMode = eLMDItem_Name;
    int nSubIndex = 0;
    CString strLabel;
    CEditEx* pTypeEdit = nullptr;
    UINT nTypeEditID = 0;
    CEditEx* pValueEdit = nullptr;
    CEditEx* pSecondEdit = nullptr; // the name row's sex
    CEditEx* pThirdEdit = nullptr;  // the name row's group
    CString strValue;

    tagLMDetailListBoxItemData() = default;
    ~tagLMDetailListBoxItemData();
    tagLMDetailListBoxItemData(const tagLMDetailListBoxItemData&) = delete;
    tagLMDetailListBoxItemData& operator=(const tagLMDetailListBoxItemData&) = delete;
};

class VL_EXPORT CLMDetailListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CLMDetailListBox)
public:
    static constexpr UINT kNameEditId = 1845, kSexEditId = 1846, kGroupEditId = 1847, kRemarkEditId = 1849;
    static constexpr UINT kPhoneTypeId = 1850, kPhoneEditId = 1870;
    static constexpr UINT kIMTypeId = 1890, kIMEditId = 1900;
    static constexpr UINT kEmailTypeId = 1920, kEmailEditId = 1930;
    static constexpr int kPhoneRows = 15, kIMRows = 4, kEmailRows = 6;
    static constexpr int kRowHeight = 25, kRemarkHeight = 60;

    CLMDetailListBox();
    ~CLMDetailListBox() override;

    void InitListBox(CWnd* owner);
    void SetLinkManName(const CString& name, const CString& sex);
    void SetLinkManGroup(const CString& group);
    // With `mainFirst` non-zero the main phones, numbered when there are several, and then
    // the sub phones come first; faxes, sub and main phones are otherwise not shown.
    void SetLinkManLinkPhone(const std::list<tagPhoneInfoNode>& phones, int mainFirst);
    void SetLinkManLinkIM(const std::list<tagIMInfoNode>& ims);
    void SetLinkManLinkEmail(const std::list<tagEmailInfoNode>& emails);
    void SetLinkManReMark(const CString& remark);
    static int GetMainPhoneCount(const std::list<tagPhoneInfoNode>& phones);

    // Read-outs for owners and tests: the rows in line order.
    std::vector<tagLMDetailListBoxItemData*> ShownRows();
    tagLMDetailListBoxItemData* NameRow() const { return m_pNameItem; }

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnNcPaint();
    void OnSetFocus(CWnd* oldWnd);
    DECLARE_MESSAGE_MAP()

private:
    tagLMDetailListBoxItemData* CreateRow(eLMDLISTBOXITEMMode mode, int number);
    std::vector<tagLMDetailListBoxItemData*>* RowsOf(eLMDLISTBOXITEMMode mode);
    tagLMDetailListBoxItemData* FirstWithoutValue(eLMDLISTBOXITEMMode mode);
    bool InsertRow(tagLMDetailListBoxItemData* row);
    void FillPhone(tagLMDetailListBoxItemData* row, const tagPhoneInfoNode& phone, const CString& typeText);
    void DestroyRows();
    void LayoutRow(CDC* dc, int line, const CRect& rect);
    void HideRow(tagLMDetailListBoxItemData* row);

    CFont m_font;
    tagLMDetailListBoxItemData* m_pNameItem = nullptr;
    tagLMDetailListBoxItemData* m_pRemarkItem = nullptr;
    std::vector<tagLMDetailListBoxItemData*> m_phoneRows;
    std::vector<tagLMDetailListBoxItemData*> m_imRows;
    std::vector<tagLMDetailListBoxItemData*> m_emailRows;
};
