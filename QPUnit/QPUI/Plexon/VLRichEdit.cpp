#include "VLRichEdit.h"

IMPLEMENT_DYNAMIC(CVLRichEdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CVLRichEdit, CRichEditCtrl)
END_MESSAGE_MAP()

CVLRichEdit::CVLRichEdit() = default;

CVLRichEdit::~CVLRichEdit()
{
    FreeImages();
}

BOOL CVLRichEdit::CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return Create(style, rect, parent, id);
}

void CVLRichEdit::SetEditEventMask(DWORD) {}
void CVLRichEdit::Reset()
{
    FreeImages();
}
void CVLRichEdit::SetWindowTextEx(LPCWSTR) {}
int CVLRichEdit::GetWindowTextEx(CString& text)
{
    GetWindowText(text);
    return 0;
}
void CVLRichEdit::AppendWindowText(LPCWSTR) {}
int CVLRichEdit::InsertBitmap(HBITMAP, INSERTIMGINFO*)
{
    return -1;
}
int CVLRichEdit::InsertBitmap(HBITMAP, int, eLWIMAGETYPE, DWORD)
{
    return -1;
}
int CVLRichEdit::InsertBitmap(LPCWSTR, LPCWSTR, int, eLWIMAGETYPE, DWORD)
{
    return -1;
}
int CVLRichEdit::ReplaceFixPositionWithBitmap(LPCWSTR, LPCWSTR, int, int, eLWIMAGETYPE, DWORD)
{
    return -1;
}
int CVLRichEdit::InsertEmotion(LPCWSTR, LPCWSTR, int, int, eLWIMAGETYPE, DWORD)
{
    return -1;
}
int CVLRichEdit::InsertEmotion(int, int, eLWIMAGETYPE, DWORD)
{
    return -1;
}
CString CVLRichEdit::GetGifFilePath(int, LPCWSTR) const
{
    return CString();
}
CString CVLRichEdit::GetBmpFilePath(int, LPCWSTR) const
{
    return CString();
}
void CVLRichEdit::SelFixLine(int) {}
void CVLRichEdit::WantRuturn() {}
void CVLRichEdit::WantSomeBackSpace(int) {}
void CVLRichEdit::ScrolToEndLine() {}
void CVLRichEdit::SetShowLineSpace(int) {}
void CVLRichEdit::SetParagraphIndentation(BOOL) {}
void CVLRichEdit::SetTransparantBG() {}
long CVLRichEdit::FindSubString(LPCWSTR)
{
    return -1;
}
void CVLRichEdit::SetSelCharFromat(CHARFORMATW) {}
BOOL CVLRichEdit::GetEditFont(LOGFONTW*)
{
    return FALSE;
}
BOOL CVLRichEdit::SetEditFont(LOGFONTW*)
{
    return FALSE;
}
void CVLRichEdit::ReadOnly(BOOL) {}
void CVLRichEdit::Writable(BOOL) {}
void CVLRichEdit::Enable(BOOL) {}
void CVLRichEdit::Disable(BOOL) {}
int CVLRichEdit::OnCreate(LPCREATESTRUCT)
{
    return 0;
}
void CVLRichEdit::OnNcPaint() {}
void CVLRichEdit::OnMouseMove(UINT, CPoint) {}
LRESULT CVLRichEdit::OnMouseLeave(WPARAM, LPARAM)
{
    return 0;
}
void CVLRichEdit::OnKeyDown(UINT, UINT, UINT) {}
void CVLRichEdit::OnKillFocus() {}
INSERTIMGINFO* CVLRichEdit::NewRecord(int, eLWIMAGETYPE, DWORD)
{
    return nullptr;
}
int CVLRichEdit::KeepOrDrop(INSERTIMGINFO*, HBITMAP)
{
    return -1;
}
void CVLRichEdit::FreeImages()
{
    for (INSERTIMGINFO* info : m_images)
        CRichEditCtrlEx::FreeInsertImageInfoNode(info);
    m_images.clear();
    m_nNextId = 0;
}
