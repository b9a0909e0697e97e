// The enterprise card list box of the settings window: the signed-in user's card in one
// organisation (name, sex, department, position, company name and address, the numbers by
// which the user is reached, messenger accounts, company e-mail and web site), every value in
// a disabled edit. The settings page fills it; the box reports nothing.
#pragma once

#include "CardRecords.h"
#include "EditEx.h"
#include "ImageReader.h"
#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>
#include <vector>

// Sex, department and position have no value here; their edits sit beside pNameEdit in
// tagLACCItemData.
enum eLACorporationItemMode {
    eLACorporationItemMode_Name = 0,
    eLACorporationItemMode_CorporationName = 1,
    eLACorporationItemMode_CorporationAddress = 2,
    eLACorporationItemMode_LinkPhone = 3,
    eLACorporationItemMode_IM = 4,
    eLACorporationItemMode_CorporationEmail = 5,
    eLACorporationItemMode_CorporationWeb = 6,
};

// One record type serves all the modes, so a pointer field has to be tested before use: each one
// starts null and stays so unless the row's mode needs it. Copying is deleted because a copy would
// hold the same edit and node pointers as its source; rows are therefore passed around by address.
struct VL_EXPORT tagLACCItemData {
    int nIndex = -1;
    BOOL bFree = TRUE;
    BOOL bDataFree = TRUE;
    eLACorporationItemMode eMode = eLACorporationItemMode_Name;
    BOOL bSubItem = FALSE;
    CString strLabel;
    CImageCtrl* pHeadImage = nullptr;
    CEditEx* pNameEdit = nullptr;
    CEditEx* pDepartmentEdit = nullptr;
    CEditEx* pPositionEdit = nullptr;
    CEditEx* pSexEdit = nullptr;
    CEditEx* pCorporationNameEdit = nullptr;
    CEditEx* pCorporationAddressEdit = nullptr;
    CEditEx* pInfoEdit = nullptr;
    UINT nInfoEditID = 0;
    tagPhoneInfoNode* pPhoneNode = nullptr;
    tagIMInfoNode* pIMNode = nullptr;
    tagEmailInfoNode* pEmailNode = nullptr;
    CEditEx* pCorporationEmailEdit = nullptr;
    CEditEx* pCorporationWebEdit = nullptr;

    tagLACCItemData() = default;
    ~tagLACCItemData();
    tagLACCItemData(const tagLACCItemData&) = delete;
    tagLACCItemData& operator=(const tagLACCItemData&) = delete;
};

// CListBox has to stay the first base: MFC's message maps and runtime class support cast between
// the CObject-derived part and the whole class and expect that part at the front.
class VL_EXPORT CLACorporationCardListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CLACorporationCardListBox)
public:
    static constexpr UINT kHeadImageId = 3164, kNameEditId = 3165, kSexEditId = 3183, kDepartmentEditId = 3184,
                          kPositionEditId = 3185;
    static constexpr UINT kCorporationNameId = 3166, kCorporationAddressId = 3167, kPhoneEditId = 3168,
                          kIMEditId = 3177, kCorporationEmailId = 3181, kCorporationWebId = 3182;
    static constexpr int kPhoneRows = 12, kIMRows = 4;

    CLACorporationCardListBox();
    ~CLACorporationCardListBox() override;

    void InitListBox(HWND notifyWnd, const tagLACCDisplyAttribute& attribute);
    void SetLADBaseInfo(LONG headFlag, const CString& name, int sex, const CString& department,
                        const CString& position);
    void SetLACorporationNameInfo(const CString text);
    void SetLACorporationAddressInfo(const CString text);
    void SetLACorporationWebInfo(const CString text);
    // Const protects the list but not what it points to, so the nodes themselves can still be
    // changed through these pointers. The same holds for the other setters that take lists of
    // pointers.
    void SetLACorporationMailInfo(const std::list<tagEmailInfoNode*>& emails);
    // Replaces the phone rows: the organisation's outgoing numbers with their roles (an
    // extension row after the main numbers when more records follow), then the user's own
    // phones.
    void SetLADLinkPhone(const std::list<tagOutPhoneInfoNode*>& outPhones, const std::list<tagPhoneInfoNode*>& phones,
                         tagPhoneInfoNode* extension);
    void SetLADLinkIM(const std::list<tagIMInfoNode*>& ims);
    static int GetMainPhoneAmount(const std::list<tagOutPhoneInfoNode*>& outPhones);
    static int GetMainPhoneCount(const std::list<tagOutPhoneInfoNode*>& outPhones,
                                 const std::list<tagPhoneInfoNode*>& unused);

    // Read-outs for owners and tests: the rows in line order.
    std::vector<tagLACCItemData*> ShownRows();
    // Null until a name row has been made. The caller gets the box's own row and must not delete
    // it.
    tagLACCItemData* NameRow() const { return m_pNameItemData; }
    UINT GetHeadImageId() const { return m_nHeadImageId; }

    // Windows asks an owner-drawn list box for its items through this call. The empty body means
    // nothing is painted by this route, so the visible rows have to come from the OnPaint handler.
    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    // Zero means "equal", so comparing two rows gives no order; line order has to come from the
    // index used on insertion.
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }

protected:
    // Both this and OnCreate are needed for setup that depends on the way the window arises:
    // attaching to an existing control calls PreSubclassWindow but sends no WM_CREATE.
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnNcPaint();
    DECLARE_MESSAGE_MAP()

private:
    tagLACCItemData* CreateNameItemData();
    // The last argument is a pointer to member that names the field to receive the new edit, which
    // lets one routine build several kinds of row. Mode CorporationName, for instance, goes with
    // kCorporationNameId (3166) and &tagLACCItemData::pCorporationNameEdit.
    tagLACCItemData* CreateSingleItemData(eLACorporationItemMode mode, UINT id, CEditEx* tagLACCItemData::*edit);
    tagLACCItemData* CreatePhoneItemData(int n);
    tagLACCItemData* CreateIMItemData(int n);
    int InsertItem(eLACorporationItemMode mode, int afterGroup, tagLACCItemData* row);
    int DeleteItem(eLACorporationItemMode mode);
    int FindAssignedModeNextItem(int mode);
    int FindModeItem(eLACorporationItemMode mode);
    tagLACCItemData* FindDataFreeItem(std::vector<tagLACCItemData*>& rows);
    void RemoveLinesOf(eLACorporationItemMode mode);
    void ResetListData(std::vector<tagLACCItemData*>& rows);
    void ReleaseLinkList(std::vector<tagLACCItemData*>& rows);
    void ReleaseAll();
    void RenumberLines();
    void ShowValue(tagLACCItemData* row, const CString& text);
    void LayoutItem(CDC* dc, int line, const CRect& rect);
    void HideItem(tagLACCItemData* row);

    BOOL m_bNotifyEnabled = FALSE;
    HWND m_hNotifyWnd = nullptr;
    // COLORREF stores its bytes as blue, green, red, so 0xFFF8E9 is red 233, green 248, blue 255:
    // a pale blue, not the cream it would be as a web colour.
    COLORREF m_crBkgnd = 0xFFF8E9;
    CFont m_fontLabel;
    int m_nItemHeight = 25;
    // Kinds with a single row have a pointer each, while phones and messengers have vectors. All
    // are plain pointers, so neither clearing a vector nor nulling a field frees a row.
    tagLACCItemData* m_pNameItemData = nullptr;
    tagLACCItemData* m_pCorporationNameItemData = nullptr;
    tagLACCItemData* m_pCorporationAddressItemData = nullptr;
    tagLACCItemData* m_pCorporationEmailItemData = nullptr;
    tagLACCItemData* m_pCorporationWebItemData = nullptr;
    std::vector<tagLACCItemData*> m_listLinkPhoneItem;
    std::vector<tagLACCItemData*> m_listIMItem;
    LONG m_lHeadFlag = 0;
    tagLACCDisplyAttribute m_DisplyAttribute;
    UINT m_nHeadImageId = 1052;
};
