// The group-mail window's search results: one 28-pixel row per found recipient with an
// optional head picture, the found text and up to three check boxes at the right edge (one
// per recipient column). A box click ticks or clears it; a click elsewhere on a row, or
// Enter through EnterKeySendMsg, chooses the row. Each event goes to the notify window as
// a WM_FINDLMLIST_NOTIFY packet. The list owns every record handed to it.
#pragma once

#include "DisplyFindLMListBox.h"
#include "GMBaseTree.h"
#include "RowListBox.h"

#include <memory>

enum eGroupMailFindNotify : int {
    eGMFind_Ticked = 0,   // value: the box 0..2
    eGMFind_Cleared = 1,  // value: the box
    eGMFind_Chosen = 2,   // value 0
};

// Row flags: 1 set by the owner on every row, 2 the mouse is over the row, 4 the chosen row.
constexpr DWORD kGMFindRowOwned = 1, kGMFindRowHover = 2, kGMFindRowChosen = 4;

struct VL_EXPORT tagGroupMailFindLBItemData {
    virtual ~tagGroupMailFindLBItemData() = default;
    INT index = -1;
    DWORD flags = kGMFindRowOwned;
    INT owner = 0;
    CString text;
    CString text2;
    INT headShown = 1;
    INT headIndex = 0;  // 0 grey, 1 blue, 2 pink figure
    tagGMCheckBox box[3];
};

// The group-mail window's rows: the contact object and a text of its own (the window's).
struct VL_EXPORT tagGroupMailFindLBItemDetailData : tagGroupMailFindLBItemData {
    IDispatch* object = nullptr;
    CString ownerText;
};

// Sent only with a notify window and deleted by the list as soon as the call returns.
struct tagGroupMailFindNotify {
    INT code = 0;
    INT value = -1;
    INT ctrlValue = 0;
    tagGroupMailFindLBItemData* record = nullptr;
};

class VL_EXPORT CDisplyGroupMailFindListBox : public CRowListBox {
    DECLARE_DYNAMIC(CDisplyGroupMailFindListBox)
public:
    CDisplyGroupMailFindListBox();
    ~CDisplyGroupMailFindListBox() override;

    void SetNotifyWnd(HWND hwnd, int ctrlValue)
    {
        m_hNotifyWnd = hwnd;
        m_nCtrlValue = ctrlValue;
    }
    // The list owns the record from then on; -1 for a null record (or a refused row).
    int AddItem(tagGroupMailFindLBItemData* record);
    int AppendItem(tagGroupMailFindLBItemData* record);
    void ResetContentEx();
    tagGroupMailFindLBItemData* GetItemData(int row) const;
    void EnterKeySendMsg();
    void NextItem() {}
    void PreItem() {}
    int EnableItemCheckBox(int row, int box, int flag);
    int ShowItemCheckBox(int row, int box, int shown);
    int SetItemCheckBox(int row, int box, int ticked);

    struct RowParts {
        CRect box[3];  // empty when hidden
        CRect head, text, hover;
    };
    RowParts Layout(const tagGroupMailFindLBItemData& record, const CRect& row) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    void DestroyRecords() override;
    void PaintRow(CDC* dc, int row, const CRect& r) override;
    void LeaveRow(int row) override;

private:
    int Insert(int position, tagGroupMailFindLBItemData* record, bool sorted);
    void Notify(int code, int value, tagGroupMailFindLBItemData* record);
    void InvalidateRow(int row);
    void Unchoose(int row);
    void ResetBox(int row, int box);

    HWND m_hNotifyWnd = nullptr;
    int m_nCtrlValue = 0;
    CImageList m_HeadImages;
};
