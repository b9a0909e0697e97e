#include "MultiCallRichEdit.h"

#include "SCallSessionList.h" // PlexonLoadBitmap
#include "kxhelp/DateTimeOPT.h"

namespace plexon {

IMPLEMENT_DYNAMIC(CMultiCallRichEdit, CVLRichEdit)

CMultiCallRichEdit::CMultiCallRichEdit() = default;
CMultiCallRichEdit::~CMultiCallRichEdit() = default;

void CMultiCallRichEdit::InsertActionDetailText(LPCWSTR text)
{
    if (!GetSafeHwnd())
        return;
    const std::wstring now = CDateTimeOPT::GetCurrentDTString();

    CHARFORMAT2 colour;
    colour.dwMask = CFM_COLOR;
    colour.crTextColor = m_crTime;
    SetSel(-1, -1);
    SetWordCharFormat(colour);
    // This library's mark, whatever other libraries hold under the same id.
    CBitmapEx mark;
    if (PlexonLoadBitmap(mark, kEntryMarkBitmap))
        InsertBitmap(HBITMAP(mark.Detach()), -1, eQWImageType_Bmp, 0);
    AppendWindowText(now.c_str());
    WantRuturn();

    SetSel(-1, -1);
    SetParagraphIndentation(TRUE);
    colour.crTextColor = m_crText;
    SetWordCharFormat(colour);
    AppendWindowText(text ? text : L"");
    WantRuturn();

    SetSel(-1, -1);
    SetParagraphIndentation(FALSE);
    ScrolToEndLine();
}

void CMultiCallRichEdit::AppendActionLine(COLORREF colour, LPCWSTR text)
{
    if (!GetSafeHwnd())
        return;
    // The pictures of an emptied log are gone with its text, so their records go too.
    if (GetWindowTextLength() > kMaxLogLength)
        Reset();
    SetTextColor(colour);
    InsertActionDetailText(text);
}

} // namespace plexon
