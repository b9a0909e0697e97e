// The personal card list box of the settings window: one name row (head picture, name, sex,
// location, hometown), one birthday row, up to eight read-only direct-line rows, eight
// telephone rows, four messenger rows and six e-mail rows. Each row owns its child controls,
// placed over the row at each paint. The owner fills the box, reads it back and hears of
// changes by WM_LABASELIST_NOTIFY.
//
// Telephone numbers the box has no row for (faxes, exclusive numbers, and numbers past the
// eighth row) are kept as they were given and handed back by GetLADLinkPhone after the rows,
// so an owner that saves what it reads back loses none of them.
#pragma once

#include "ButtonBase.h"
#include "CardRecords.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "ImageReader.h"
#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>
#include <vector>

// wParam MAKEWPARAM(the box's control id, code); the content changed (posted), a phone row's
// modify button (posted, lParam the row, the box's), the location or the hometown province
// changed (posted), the calendar kind changed (sent).
constexpr UINT WM_LABASELIST_NOTIFY = 0x778;
enum eLABaseNotify : WORD {
    eLABaseNotify_Changed = 0,
    eLABaseNotify_ModifyPhone = 1,
    eLABaseNotify_Locus = 4,
    eLABaseNotify_Country = 5,
    eLABaseNotify_Calendar = 6,
};

enum eLAItemMode {
    eLAItemMode_Name = 0,
    eLAItemMode_BirthDay = 1,
    eLAItemMode_Exclusive = 2,
    eLAItemMode_LinkPhone = 3,
    eLAItemMode_IM = 4,
    eLAItemMode_Email = 5,
};

struct VL_EXPORT tagLALBItemData {
    int nIndex = -1;
    BOOL bFree = TRUE;
    BOOL bDataFree = TRUE;
    eLAItemMode eMode = eLAItemMode_Name;
    BOOL bSubItem = FALSE;
    CString strLabel;
    CImageCtrl* pHeadImage = nullptr;
    CHyperLink* pChangeHeadLink = nullptr;
    CWnd* pReserved1 = nullptr;
    CEditEx* pNameEdit = nullptr;
    CComboBoxExx* pSexCombo = nullptr;
    CComboBoxExx* pLocusProvinceCombo = nullptr;
    CComboBoxExx* pLocusCityCombo = nullptr;
    CComboBoxExx* pCountryProvinceCombo = nullptr;
    CComboBoxExx* pCountryCityCombo = nullptr;
    CWnd* pReserved2 = nullptr;
    CComboBoxExx* pGregorianCombo = nullptr;
    CComboBoxExx* pYearCombo = nullptr;
    CComboBoxExx* pMonthCombo = nullptr;
    CComboBoxExx* pDateCombo = nullptr;
    CEditEx* pExclusiveTitleEdit = nullptr;
    UINT nExclusiveTitleEditID = 0;
    CEditEx* pExclusiveNumberEdit = nullptr;
    UINT nExclusiveNumberEditID = 0;
    CComboBoxExx* pTypeCombo = nullptr;
    UINT nTypeComboID = 0;
    CButtonEx* pModifyPhoneButton = nullptr;
    UINT nModifyPhoneBtnID = 0;
    CEditEx* pInfoEdit = nullptr;
    UINT nInfoEditID = 0;
    CButtonEx* pADButton = nullptr;
    UINT nADButtonID = 0;
    tagOutPhoneInfoNode* pOutPhone = nullptr;
    tagPhoneInfoNode* pPhoneNode = nullptr;
    CWnd* pBindMark = nullptr;
    tagIMInfoNode* pIMNode = nullptr;
    tagEmailInfoNode* pEmailNode = nullptr;
    UINT nActiveLinkID = 0;
    CHyperLink* pActiveLink = nullptr;
    UINT nModifyLinkID = 0;
    CHyperLink* pModifyLink = nullptr;

    tagLALBItemData() = default;
    ~tagLALBItemData();
    tagLALBItemData(const tagLALBItemData&) = delete;
    tagLALBItemData& operator=(const tagLALBItemData&) = delete;
};

class VL_EXPORT CLABaseListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CLABaseListBox)
public:
    static constexpr UINT kHeadImageId = 3000, kChangeHeadLinkId = 3001, kNameEditId = 3003, kSexComboId = 3004;
    static constexpr UINT kLocusProvinceId = 3161, kLocusCityId = 3162, kCountryProvinceId = 3163,
                          kCountryCityId = 3140;
    static constexpr UINT kGregorianId = 3141, kYearId = 3142, kMonthId = 3143, kDateId = 3144;
    static constexpr UINT kExclusiveTitleId = 3145, kExclusiveNumberId = 3153;
    static constexpr UINT kPhoneTypeId = 3010, kPhoneModifyId = 3020, kPhoneEditId = 3030, kPhoneADId = 3040;
    static constexpr UINT kIMTypeId = 3060, kIMEditId = 3070, kIMADId = 3080;
    static constexpr UINT kEmailTypeId = 3090, kEmailEditId = 3100, kEmailADId = 3110;
    static constexpr UINT kActiveLinkId = 3120, kModifyLinkId = 3130;
    static constexpr int kExclusiveRows = 8, kPhoneRows = 8, kIMRows = 4, kEmailRows = 6;
    static constexpr int kNameRowHeight = 80;
    static constexpr int kFirstYear = 1922, kDefaultYear = 1980;

    CLABaseListBox();
    ~CLABaseListBox() override;

    void InitListBox(HWND notifyWnd, const tagLALBDisplyAttribute& attribute);
    void InitComboBoxDate();

    void SetLADNameEditLimitText(int limit, int unused);
    void SetLADLinkPhoneEditLimitText(int limit);
    void SetLADLinkIMEditLimitText(int limit);
    void SetLADLinkEmailEditLimitText(int limit);
    // Empty places show "---".
    void SetLADBaseInfo(LONG headFlag, const CString& name, int sex, const CString& locusProvince,
                        const CString& locusCity, const CString& countryProvince, const CString& countryCity);
    void SetLADSex(LONG headFlag, int sex);
    void SetLAPersonBirthday(const CString& kind, const CString& year, const CString& month, const CString& day);
    void SetOutPhoneInfoList(CString title, const std::list<tagOutPhoneInfoNode*>& outPhones);
    void SetLADLinkPhone(const std::list<tagPhoneInfoNode*>& phones);
    void SetLADLinkIM(const std::list<tagIMInfoNode*>& ims);
    void SetLADLinkEmail(const std::list<tagEmailInfoNode*>& emails);

    void GetLADBaseInfo(CString& name, int& sex, CString& locusProvince, CString& locusCity, CString& countryProvince,
                        CString& countryCity);
    // Kind 0 Gregorian, 1 lunar (converted); out-of-range parts become 1980, 1 and 1.
    void GetLAPersonBirthday(int& kind, SYSTEMTIME& date);
    // New records the caller deletes: the rows' numbers (type and typed text as the old
    // phone, parts left to the owner to analyse), then copies of the numbers kept without a
    // row, unchanged and in their order. Returns 1.
    int GetLADLinkPhone(std::list<tagPhoneInfoNode*>& phones, int unused = 0);
    void UpdateLADLinkPhone(const std::list<tagPhoneInfoNode*>& analysed);
    void GetLADLinkIM(std::list<tagIMInfoNode*>& ims);
    void GetLADLinkEmail(std::list<tagEmailInfoNode*>& emails);

    BOOL CheckChanged() const { return m_bContentChanged; }
    void CancelChanged() { m_bContentChanged = FALSE; }
    void SendContentChnagedNotifyMessage();
    void ResetListItemData(const std::list<tagLALBItemData*>& rows);
    void InitNewPhone(tagPhoneInfoNode*) {}

    // The head picture for a picture-set selector and a sex.
    static UINT HeadImageId(LONG headFlag, int sex);

    BOOL m_bNameChanged = FALSE;
    tagLALBItemData* m_pNameItemData = nullptr;
    tagLALBItemData* m_pBirthDayItemData = nullptr;

    // Read-outs for owners and tests.
    const std::vector<tagLALBItemData*>& ExclusiveRows() const { return m_listExclusiveItem; }
    const std::vector<tagLALBItemData*>& PhoneRows() const { return m_listLinkPhoneItem; }
    const std::vector<tagLALBItemData*>& IMRows() const { return m_listIMItem; }
    const std::vector<tagLALBItemData*>& EmailRows() const { return m_listEmailItem; }
    UINT GetHeadImageId() const { return m_nHeadImageId; }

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
    LRESULT OnComboBoxSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    tagLALBItemData* CreateItem(eLAItemMode mode, int n);
    std::vector<tagLALBItemData*>* ListOf(eLAItemMode mode);
    int InsertItem(eLAItemMode mode, int afterGroup, tagLALBItemData* row);
    int DeleteItem(eLAItemMode mode);
    int FindAssignedModeNextItem(eLAItemMode mode);
    int FindModeItem(eLAItemMode mode);
    tagLALBItemData* FindFreeItem(eLAItemMode mode);
    tagLALBItemData* FindDataFreeItem(eLAItemMode mode);
    tagLALBItemData* FindDataFreeEmailItem(int first);
    tagLALBItemData* FindShownItem(eLAItemMode mode, UINT id, UINT tagLALBItemData::*field);
    void RemoveLine(tagLALBItemData* row);
    void RenumberLines();
    void ResetItemData(tagLALBItemData* row);
    void ResetLinkList(std::vector<tagLALBItemData*>& rows);
    void AdjustmentCurrentTopItem(int position);
    std::vector<int> CountTypesOf(eLAItemMode mode);
    int KindCount(eLAItemMode mode);
    CButtonEx* AddButtonOf(eLAItemMode mode);
    void SetHeadImage(LONG headFlag, int sex);
    void LayoutItem(CDC* dc, int line, const CRect& rect);
    void HideItem(tagLALBItemData* row);
    void Notify(WORD code, LPARAM lParam, bool send);
    void ContentChanged();

    void OnADClick(eLAItemMode mode, UINT id);
    void OnTypeComboClicked(eLAItemMode mode, UINT id);
    void OnModifyPhoneBtnClick(UINT id);
    void OnPhoneEditChanged(UINT id);
    void OnIMEditChanged(UINT id);
    void OnEmailEditChanged(UINT id);
    void OpenChooser(CComboBoxExx* combo);

    BOOL m_bNotifyEnabled = FALSE;
    HWND m_hNotifyWnd = nullptr;
    BOOL m_bContentChanged = FALSE;
    COLORREF m_crBkgnd = 0xFFF8E9;
    CFont m_fontLabel;
    int m_nItemHeight = 25;
    std::vector<tagLALBItemData*> m_listExclusiveItem;
    std::vector<tagLALBItemData*> m_listLinkPhoneItem;
    std::vector<tagLALBItemData*> m_listIMItem;
    std::vector<tagLALBItemData*> m_listEmailItem;
    CKeyValueList m_listSexItem;
    LONG m_lHeadFlag = 0;
    tagLALBDisplyAttribute m_DisplyAttribute;
    UINT m_nHeadImageId = 1052;
    // Numbers handed in that have no row, kept for the getter.
    std::vector<tagPhoneInfoNode> m_keptPhones;
    // Set while the box writes into its own edits.
    bool m_bFilling = false;
};
