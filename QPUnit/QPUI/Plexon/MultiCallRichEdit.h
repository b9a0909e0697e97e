// The multi-party page's action log: each call action is one entry, a small mark, the local
// time ("%Y-%m-%d %H:%M:%S", following TZ) in the time colour, a break, the text indented
// 150 twips in the text colour, a break; the view then follows the last line.
#pragma once

#include "VLRichEdit.h"

namespace plexon {

class VL_EXPORT CMultiCallRichEdit : public CVLRichEdit {
    DECLARE_DYNAMIC(CMultiCallRichEdit)
public:
    // The log holds at most this many characters of window text before it starts again.
    static constexpr int kMaxLogLength = 10240;
    // The entry's mark (14 x 14).
    static constexpr UINT kEntryMarkBitmap = 1038;

    CMultiCallRichEdit();
    ~CMultiCallRichEdit() override;

    // Appends one entry with the current colours.
    void InsertActionDetailText(LPCWSTR text);
    void SetTTextCorlor(COLORREF colour) { m_crTime = colour; }
    COLORREF GetTTextCorlor() const { return m_crTime; }

    // What the call window's log line does: a log past kMaxLogLength characters is emptied
    // first, then the text colour is set and the entry appended.
    void AppendActionLine(COLORREF colour, LPCWSTR text);

protected:
    COLORREF m_crTime = RGB(0, 0, 0);
};

} // namespace plexon
