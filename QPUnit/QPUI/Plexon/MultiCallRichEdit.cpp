#include "MultiCallRichEdit.h"

IMPLEMENT_DYNAMIC(CMultiCallRichEdit, CVLRichEdit)

CMultiCallRichEdit::CMultiCallRichEdit() = default;
CMultiCallRichEdit::~CMultiCallRichEdit() = default;

void CMultiCallRichEdit::InsertActionDetailText(LPCWSTR) {}

void CMultiCallRichEdit::AppendActionLine(COLORREF colour, LPCWSTR text)
{
    SetTextColor(colour);
    InsertActionDetailText(text);
}
