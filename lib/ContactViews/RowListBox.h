// What the recipient lists share: 28-pixel owner-painted rows, each holding a record the
// list owns as the row's data, painted through an off-screen bitmap on the list's background,
// with the hovered and pressed rows and the mouse-leave tracking kept here. A list paints its
// rows and says how a row is left; the rest is common.
#pragma once

#include "SkinResourceManager.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CRowListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CRowListBox)
public:
    static constexpr int kRowHeight = 28;

    CRowListBox();
    ~CRowListBox() override;

    void EnableLine(int on) { m_bLines = on; }

    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void DrawItem(LPDRAWITEMSTRUCT) override {}

protected:
    // The record kept as the data of `row`, null for none or a row out of range.
    void* RowRecord(int row) const;
    // Deletes each row's record as a `Record` and clears the row's data; the rows stay.
    template <class Record>
    void DeleteRowRecords()
    {
        if (!m_hWnd)
            return;
        for (int i = 0, n = GetCount(); i < n; ++i) {
            delete static_cast<Record*>(RowRecord(i));
            CListBox::SetItemDataPtr(i, nullptr);
        }
    }
    // Called when the window goes, with the object still whole.
    virtual void DestroyRecords() = 0;
    virtual void PaintRow(CDC* dc, int row, const CRect& r) = 0;
    // What a list draws over its rows (a hint on an empty list), into the same bitmap.
    virtual void PaintOverRows(CDC*, const CRect& /*client*/, int /*rows*/) {}
    // The mouse left `row` (-1 for none): its hover looks go.
    virtual void LeaveRow(int row) = 0;
    void TrackLeave();

    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint() {}
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

protected:
    int m_bLines = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    int m_nPressed = -1;
    int m_nHover = -1;
    CImageList m_CheckImages;  // the pickers' 15 x 15 boxes: four states, clear then ticked

private:
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
};
