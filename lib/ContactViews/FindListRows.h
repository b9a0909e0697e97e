// The row keeping and painting frame of the search result list (CDisplyFindLMListBox, the
// contacts' and the call windows' one list): each row's record is the list box item's data,
// owned by the list, freed with its row.
#pragma once

#include "kxhelp/paint/Painter.h"
#include "mfc/afxcmn.h"
#include "mfc/memdc.h"

#include <algorithm>

namespace findlist {

// The record of a row; null for a row out of range or one without a record.
template <class Row, class List>
Row* RowAt(const List& list, int row)
{
    if (!list.GetSafeHwnd() || row < 0 || row >= list.GetCount())
        return nullptr;
    void* data = list.GetItemDataPtr(row);
    return data == reinterpret_cast<void*>(LB_ERR) ? nullptr : static_cast<Row*>(data);
}

// A row with text at index (at the end when negative) holding the record; the new row's
// index, or the list box's refusal (the record freed then).
template <class Row, class List>
int AddRow(List& list, int index, Row* record, const CString& text)
{
    if (!record || !list.GetSafeHwnd()) {
        delete record;
        return LB_ERR;
    }
    const int row = index < 0 ? list.AddString(text) : list.InsertString(index, text);
    if (row < 0) {
        delete record;
        return row;
    }
    list.SetItemDataPtr(row, record);
    return row;
}

// Every row gone with its record.
template <class Row, class List>
void FreeRows(List& list)
{
    if (!list.GetSafeHwnd())
        return;
    for (int i = 0; i < list.GetCount(); ++i) {
        delete RowAt<Row>(list, i);
        list.SetItemDataPtr(i, nullptr);
    }
    list.ResetContent();
}

// The first row whose record matches gone with its record; its former index, or -1.
template <class Row, class List, class Match>
int DeleteRowWhere(List& list, const Match& match)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        Row* record = RowAt<Row>(list, i);
        if (!record || !match(*record))
            continue;
        list.SetItemDataPtr(i, nullptr);
        list.DeleteString(UINT(i));
        delete record;
        return i;
    }
    return -1;
}

// The phone of a row whose menu item `id` is, by the item field of its kind (the call or the
// message item); null when none is.
template <class Phones, class Field>
const typename Phones::value_type* PhoneOfMenuItem(const Phones& phones, Field field, UINT id)
{
    for (const auto& phone : phones)
        if (phone.*field == id)
            return &phone;
    return nullptr;
}

// The visible row under a client point, or -1.
template <class List>
int HitRow(const List& list, CPoint point)
{
    CRect client;
    list.GetClientRect(&client);
    const int n = list.GetCount();
    for (int i = std::max(list.GetTopIndex(), 0); i < n; ++i) {
        CRect r;
        if (list.GetItemRect(i, &r) == LB_ERR || r.top > client.bottom)
            break;
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

// Where the current row's message and call buttons stand, from the row's right edge.
constexpr int kRowButtonSize = 16, kRowButtonTop = 5, kMessageButtonFromRight = 55, kCallButtonFromRight = 34;

// The rows from the top one down to the foot of the client area on the background, each
// drawn by drawRow(dc, row, client), which answers the height it took; drawn in a memory
// bitmap and copied to dc in one go.
template <class List, class DrawRow>
void PaintRows(List& list, CDC& dc, COLORREF background, CFont& font, const DrawRow& drawRow)
{
    CRect client;
    list.GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, background);
    CFont* oldFont = mem.SelectObject(&font);
    const int n = list.GetCount();
    int drawn = 0;
    for (int i = std::max(list.GetTopIndex(), 0); i < n && drawn < client.Height(); ++i)
        drawn += drawRow(&mem, i, client);
    mem.SelectObject(oldFont);
}

// A row's text in black from left: as wide as it needs, never into the buttons' place nor
// past the client area's last 30 pixels.
template <class List>
void DrawRowText(List& list, CDC* dc, CFont& font, const CString& text, int left, const CRect& row,
                 const CRect& client, UINT format)
{
    CRect box(left, row.top, row.right - 30, row.bottom);
    if (!text.IsEmpty()) {
        CSize ext;
        CPainter::GetStringRect(&list, dc, static_cast<HFONT>(font.GetSafeHandle()), text, ext);
        box.right = box.left + ext.cx + 5;
    }
    if (box.Width() > client.Width() - 30)
        box.right = client.Width() - 30;
    dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(text, &box, format);
    dc->SetTextColor(oldColour);
}

} // namespace findlist
