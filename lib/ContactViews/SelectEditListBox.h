// The recipient list of the group-mail window: one 28-pixel row per recipient with its text
// at the left and up to three small controls at the right (a check box, an edit button and
// a delete button). Clicks on the controls go to the notify window as
// WM_SELECTEDITLIST_NOTIFY packets; a row whose delete button is clicked removes itself.
// An empty list can show a grey hint. The list owns every record handed to it: records of
// removed rows wait in a released-later list and are destroyed with the list.
#pragma once

#include "ButtonStates.h"
#include "RowListBox.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Sent (never posted); the packet is the list's and is deleted as soon as the call returns.
// wParam is the code as well.
constexpr UINT WM_SELECTEDITLIST_NOTIFY = 0x60B;

enum eSelectEditListNotify : int {
    eSelEdit_Ticked = 0,
    eSelEdit_Cleared = 1,
    eSelEdit_Edit = 2,
    eSelEdit_Removing = 3,  // the record is still valid during the call
    eSelEdit_Inserted = 4,
};

constexpr UINT IDB_LIST_EDIT = 1053;    // four 13 x 13: normal, hover, pressed, disabled
constexpr UINT IDB_LIST_DELETE = 1054;  // four 14 x 14
// Row flags: 1 set by the owner on every row, 2 the mouse is over the row, 4 ticked.
constexpr DWORD kSelEditRowOwned = 1, kSelEditRowHover = 2, kSelEditRowTicked = 4;

// A row; its three buttons' visual states are EBTNSTATUS values (a disabled one ignores the mouse).
struct VL_EXPORT tagSelectEdtLBItemData {
    virtual ~tagSelectEdtLBItemData() = default;
    INT index = -1;
    DWORD flags = kSelEditRowOwned;
    INT owner = 0;
    INT ctrlId = 0;
    INT checkShown = 1, checkState = eBtnNormal, checkTicked = 0;
    CString text;
    INT editShown = 1, editState = eBtnNormal;
    INT delShown = 1, delState = eBtnNormal;
};

// What the group-mail window hands the list: the row and the recipient's address, contact
// object (no reference taken) and use count.
struct VL_EXPORT tagSelectEdtLBItemDetailData : tagSelectEdtLBItemData {
    CString ownerText1, ownerText2;
    CString address;
    IDispatch* object = nullptr;
    INT owner2 = 0;
    LONG useCount = 0;
};

struct tagSelectEditListNotify {
    INT code = 0;
    INT ctrlId = 0;
    tagSelectEdtLBItemDetailData* record = nullptr;
};

class VL_EXPORT CSelectEditListBox : public CRowListBox {
    DECLARE_DYNAMIC(CSelectEditListBox)
public:
    CSelectEditListBox();
    ~CSelectEditListBox() override;

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetEnableInitShowItem(int on, LPCWSTR text);

    // The list owns the record from then on (also when -1 comes back for a refused row,
    // which destroys it). Position -1: the end.
    int InsertItem(int position, tagSelectEdtLBItemDetailData* record, int notify);
    int AppendItem(tagSelectEdtLBItemDetailData* record) { return InsertItem(-1, record, 0); }
    int AddItem(tagSelectEdtLBItemDetailData* record) { return InsertItem(0, record, 0); }
    int AddSortItem(tagSelectEdtLBItemDetailData* record);
    tagSelectEdtLBItemDetailData* GetItemData(int row) const;
    CString GetItemText(int row) const;
    BOOL SetItemText(int row, const CString& text);
    BOOL GetItemTextRect(int row, CRect& rect);
    int FindItem(IDispatch* object) const;
    int IsExist(IDispatch* object) const;
    int IsExist(LPCWSTR text) const;
    int EnableItemCheckBox(int row, int flag);
    int EnableItemEdtBtn(int row, int flag);
    int EnableItemDelBtn(int row, int flag);
    int ShowItemCtrl(int row, int check, int edit, int del);
    using CListBox::DeleteItem;
    int DeleteItem(int row);
    int DeleteItemEx(int row, int force);
    void ResetContentEx();
    size_t ReleasedCount() const { return m_Released.size(); }

    int CompareItem(LPCOMPAREITEMSTRUCT cis) override;

    // The controls' places in a row rectangle (empty when hidden).
    struct RowParts {
        CRect del, edit, check, text, hover;
    };
    static RowParts Layout(const tagSelectEdtLBItemData& record, const CRect& row);

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // Every row's record and every released one; the rows themselves stay.
    void DestroyRecords() override;
    void PaintRow(CDC* dc, int row, const CRect& r) override;
    void PaintOverRows(CDC* dc, const CRect& client, int rows) override;
    void LeaveRow(int row) override;

private:
    void Notify(int code, tagSelectEdtLBItemDetailData* record);
    void Renumber(int from);
    void InvalidateArea(const CRect& rect);
    int RowOf(const tagSelectEdtLBItemDetailData* record) const;
    // The rows' records in row order and the records by contact object, kept in step with the
    // list so that finding a recipient does not ask the list for every row (a large
    // organisation marked at once made that quadratic). Checked against the list on use and
    // rebuilt from it when something changed the rows behind the list's back.
    void TrackRow(int row, tagSelectEdtLBItemDetailData* record);
    void UntrackRow(int row, tagSelectEdtLBItemDetailData* record);
    void ForgetRows();
    bool RowsInStep() const;
    void RebuildRows() const;

    HWND m_hNotifyWnd = nullptr;
    int m_bHint = 0;
    CString m_strHint = L"暂无数据";
    CFont m_fontHint;
    CImageList m_DelImages, m_EditImages;
    std::vector<std::unique_ptr<tagSelectEdtLBItemDetailData>> m_Released;
    mutable std::vector<tagSelectEdtLBItemDetailData*> m_rows;
    mutable std::unordered_multimap<IDispatch*, tagSelectEdtLBItemDetailData*> m_byObject;
};
