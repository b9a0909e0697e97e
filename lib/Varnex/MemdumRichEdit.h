// The memo view: a rich edit listing memos, each as a line "添加时间: " with the time it was
// added, in the title colour, then the memo's text in the content colour.
#pragma once

#include "RichEditCtrlEx.h"
#include "RichEditCommands.h"

class VL_EXPORT CMemdumRichEdit : public CRichEditCtrlEx {
    DECLARE_DYNCREATE(CMemdumRichEdit)
public:
    CMemdumRichEdit();
    ~CMemdumRichEdit() override;

    using CRichEditCtrlEx::Create;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, DWORD exStyle);

    void SetTitleTextColor(COLORREF colour) { m_crTitleText = colour; }
    void SetTimeTipTextColor(COLORREF colour) { m_crTimeTipText = colour; }
    void SetContentTextColor(COLORREF colour) { m_crContentText = colour; }
    COLORREF GetTitleTextColor() const { return m_crTitleText; }
    COLORREF GetContentTextColor() const { return m_crContentText; }

    // Appends at the end, without undo.
    void AppendWindowText(LPCWSTR text);
    void InsertTimeText(LPCWSTR time);
    void InsertContentText(LPCWSTR text);
    // Line spacing rule 1 (one and a half lines, which leaves the height unused) and no space
    // after the selection's paragraphs.
    void SetRowHeight(int height);

protected:
    void OnRButtonDown(UINT flags, CPoint point);
    void OnEditPasteCommand();
    DECLARE_MESSAGE_MAP()

private:
    void AppendColouredLine(COLORREF colour, LPCWSTR text);
    // Kept beside the conversation display's; nothing here calls them.
    void SetCharFmt(CHARFORMAT2& format);
    CHARFORMAT2 GetCharFmt(LPCWSTR text = nullptr) const;
    void SetParagraphIndentation(BOOL indent);

    COLORREF m_crTitleText = RGB(51, 51, 51);
    COLORREF m_crTimeTipText = RGB(129, 51, 51);
    COLORREF m_crContentText = RGB(51, 51, 51);
};
