/*
 * Shows memos in a rich edit as coloured lines. InsertTimeText and InsertContentText each choose a
 * colour and go through AppendColouredLine, which sets the caret's format, appends the text and
 * then ends the line; the format has to be in place before the text it colours. The right button
 * runs an edit menu whose commands the message map routes to handlers.
 */
#include "MemdumRichEdit.h"

using varnex_richedit::MenuEntry;

IMPLEMENT_DYNCREATE(CMemdumRichEdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CMemdumRichEdit, CRichEditCtrlEx)
    ON_WM_RBUTTONDOWN()
    ON_COMMAND(eRichEditCopy, OnEditCopy)
    ON_COMMAND(eRichEditPaste, OnEditPasteCommand)
    ON_COMMAND(eRichEditClear, OnEditClear)
    ON_COMMAND(eRichEditSelectAll, OnEditSelectAll)
    ON_COMMAND(eRichEditFont, OnEditFont)
END_MESSAGE_MAP()

CMemdumRichEdit::CMemdumRichEdit() = default;

CMemdumRichEdit::~CMemdumRichEdit() = default;

BOOL CMemdumRichEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, DWORD exStyle)
{
    return CWnd::CreateEx(exStyle, RICHEDIT_CLASSW, nullptr, style, rect, parent, id);
}

void CMemdumRichEdit::OnRButtonDown(UINT flags, CPoint point)
{
    varnex_richedit::RunEditMenu(*this, {MenuEntry{eRichEditCopy, L"复制"}, MenuEntry{eRichEditPaste, L"粘贴"},
                                         MenuEntry{eRichEditSelectAll, L"全选"}});
    // The window can be destroyed while the edit menu runs, so the base handler is reached only if
    // it still exists.
    if (::IsWindow(m_hWnd))
        CRichEditCtrlEx::OnRButtonDown(flags, point);
}

void CMemdumRichEdit::OnEditPasteCommand()
{
    SendMessage(WM_PASTE, 0, 0);
}

void CMemdumRichEdit::AppendWindowText(LPCWSTR text)
{
    SetSel(-1, -1);
    ReplaceSel(text ? text : L"", FALSE);
}

void CMemdumRichEdit::AppendColouredLine(COLORREF colour, LPCWSTR text)
{
    // The colour goes to the caret before it moves to the end; every append of this view
    // leaves the caret there, so the text takes it.
    CHARFORMAT2 cf;
    // The mask limits the change to the colour; font, size and weight stay as they were.
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour;
    SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&cf));
    AppendWindowText(text);
    WantRuturn();
}

void CMemdumRichEdit::InsertTimeText(LPCWSTR time)
{
    // For the time "10:30" the line reads "添加时间: 10:30"; a null time leaves only the label.
    CString line = L"添加时间: ";
    line += time ? time : L"";
    AppendColouredLine(GetTitleTextColor(), line);
}

void CMemdumRichEdit::InsertContentText(LPCWSTR text)
{
    // A null text still appends an empty line.
    AppendColouredLine(GetContentTextColor(), text ? text : L"");
}

void CMemdumRichEdit::SetRowHeight(int height)
{
    PARAFORMAT2 pf;
    pf.dwMask = PFM_LINESPACING | PFM_SPACEAFTER;
    pf.bLineSpacingRule = 1;
    pf.dyLineSpacing = height;
    pf.dySpaceAfter = 0;
    SetParaFormat(pf);
}

void CMemdumRichEdit::SetCharFmt(CHARFORMAT2& format)
{
    SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&format));
}

CHARFORMAT2 CMemdumRichEdit::GetCharFmt(LPCWSTR) const
{
    return varnex_richedit::LineFormat(200, 180, false, m_crContentText);
}

void CMemdumRichEdit::SetParagraphIndentation(BOOL indent)
{
    PARAFORMAT2 pf;
    pf.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT;
    pf.wAlignment = PFA_LEFT;
    pf.dxStartIndent = indent ? 150 : -150;
    SetParaFormat(pf);
}
