/*
 * Implements a rich edit that keeps a record for pictures embedded from files or bare bitmaps and
 * paints its own border over the standard one. Such insertions run through NewRecord, which
 * numbers a record, and KeepOrDrop, which places the picture and then files the record in m_images
 * or frees it. Reset and the destructor release those records through FreeImages. Replacing and
 * appending text work by changing the selection, so they move the caret. The mouse handlers set
 * m_bHover, and OnNcPaint picks the lit or plain border from it and the focus.
 */
#include "VLRichEdit.h"

#include "win/files.h"

#include <cstdlib>
#include <cwchar>

namespace plexon {

IMPLEMENT_DYNAMIC(CVLRichEdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CVLRichEdit, CRichEditCtrl)
    ON_WM_CREATE()
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_WM_KEYDOWN()
    ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocus)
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

void CVLRichEdit::SetEditEventMask(DWORD mask)
{
    AddRichEditEventMask(*this, mask);
}

void CVLRichEdit::Reset()
{
    FreeImages();
    if (GetSafeHwnd())
        SetWindowText(L"");
}

// Deletes the old text through the selection and then appends, so a null text just leaves the
// control empty. The records in m_images are not released here; Reset does that.
void CVLRichEdit::SetWindowTextEx(LPCWSTR text)
{
    SetSel(0, -1);
    SendMessage(WM_CLEAR, 0, 0);
    AppendWindowText(text);
}

// The result is 0 whatever was read, so take the length from the string.
int CVLRichEdit::GetWindowTextEx(CString& text)
{
    GetWindowText(text);
    return 0;
}

void CVLRichEdit::AppendWindowText(LPCWSTR text)
{
    if (!text)
        return;
    // With the caret put at the end first, EM_REPLACESEL inserts instead of overwriting what the
    // user had selected.
    SetSel(-1, -1);
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
}

// --- pictures ----------------------------------------------------------------------------------

INSERTIMGINFO* CVLRichEdit::NewRecord(HBITMAP bitmap, int position, eLWIMAGETYPE type, DWORD userData)
{
    auto* info = new (std::nothrow) INSERTIMGINFO;
    if (!info) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    // The id is used up even if the insertion fails later, so kept ids can have gaps: if record 1
    // is dropped, 0 is followed by 2.
    info->nId = m_nNextId++;
    info->eType = type;
    info->nPosition = position;
    info->dwUserData = userData;
    return info;
}

// Ends the caller's hold on both arguments: the bitmap is deleted on either path, and the record
// lives on only if it went into m_images. The InsertBitmap called here is virtual, so an override
// must leave both to this method or they would be freed twice.
int CVLRichEdit::KeepOrDrop(INSERTIMGINFO* info, HBITMAP bitmap)
{
    const int result = InsertBitmap(bitmap, info);
    if (result == -1) {
        CRichEditCtrlEx::FreeInsertImageInfoNode(info);
        if (bitmap)
            ::DeleteObject(bitmap);
        return -1;
    }
    m_images.push_back(info);
    // The embedded picture holds its own copy of the pixels.
    ::DeleteObject(bitmap);
    return result;
}

// Releases the records but not the pictures in the text, which is why Reset empties the text as
// well. Ids restart at 0, so calling this while old pictures remain would let new ids repeat
// theirs.
void CVLRichEdit::FreeImages()
{
    for (INSERTIMGINFO* info : m_images)
        CRichEditCtrlEx::FreeInsertImageInfoNode(info);
    m_images.clear();
    m_nNextId = 0;
}

int CVLRichEdit::InsertBitmap(HBITMAP bitmap, INSERTIMGINFO* info)
{
    return InsertPictureObject(*this, bitmap, info, TRUE);
}

int CVLRichEdit::InsertBitmap(HBITMAP bitmap, int position, eLWIMAGETYPE type, DWORD userData)
{
    if (!bitmap)
        return -1;
    INSERTIMGINFO* info = NewRecord(bitmap, position, type, userData);
    return info ? KeepOrDrop(info, bitmap) : -1;
}

int CVLRichEdit::InsertBitmap(LPCWSTR name, LPCWSTR path, int position, eLWIMAGETYPE type, DWORD userData)
{
    // A length of 0 turns the replacement into a plain insertion.
    return ReplaceFixPositionWithBitmap(name, path, position, 0, type, userData);
}

int CVLRichEdit::ReplaceFixPositionWithBitmap(LPCWSTR name, LPCWSTR path, int position, int length,
                                              eLWIMAGETYPE type, DWORD userData)
{
    if (!name || !path)
        return -1;
    // The picture is read before anything is replaced, so an unreadable file leaves the text.
    HBITMAP bitmap = CImageReader::LoadImageEx(path);
    if (!bitmap)
        return -1;
    INSERTIMGINFO* info = NewRecord(bitmap, position, type, userData);
    if (!info)
        return -1;
    // The name and path must be filled in before KeepOrDrop, which may have freed the record by
    // the time it returns.
    info->pszName = CopyRecordText(name);
    info->pszPath = CopyRecordText(path);
    // Nothing is removed at position 0 or with an empty length. Position 5 with length 3 clears
    // characters 5, 6 and 7, and the picture then goes in at 5.
    if (position > 0 && length > 0) {
        SetSel(position, position + length);
        ReplaceSel(L"", FALSE);
    }
    return KeepOrDrop(info, bitmap);
}

// The unnamed number has no effect here; the file is found by its path alone.
int CVLRichEdit::InsertEmotion(LPCWSTR name, LPCWSTR path, int, int position, eLWIMAGETYPE type, DWORD userData)
{
    if (!path || !vl::FileExists(path))
        return -1;
    return InsertBitmap(name, path, position, type, userData);
}

// For number 12 and the ".png" kind the record is named "12.png", while the file comes from
// GetBmpFilePath, which is given the number but not the kind.
int CVLRichEdit::InsertEmotion(int number, int position, eLWIMAGETYPE type, DWORD userData)
{
    CString name;
    name.Format(L"%d", number);
    name += CRichEditCtrlEx::GetInsertImageFileNameExt(type);
    const CString path = GetBmpFilePath(number, L"");
    if (path.IsEmpty() || !vl::FileExists(static_cast<LPCWSTR>(path)))
        return -1;
    return InsertEmotion(name, path, number, position, type, userData);
}

CString CVLRichEdit::GetGifFilePath(int number, LPCWSTR name) const
{
    return PictureInFolder(m_strGifFolder, number, name);
}

CString CVLRichEdit::GetBmpFilePath(int number, LPCWSTR name) const
{
    return PictureInFolder(m_strBmpFolder, number, name);
}

// --- text helpers ------------------------------------------------------------------------------

void CVLRichEdit::SelFixLine(int line)
{
    SelectRichEditLine(*this, line);
}

void CVLRichEdit::WantRuturn()
{
    AppendWindowText(L"\r\n");
}

// Appends blanks at the end rather than deleting anything; 0 or a negative count does nothing.
void CVLRichEdit::WantSomeBackSpace(int count)
{
    if (count > 0)
        AppendWindowText(CString(L' ', count));
}

void CVLRichEdit::ScrolToEndLine()
{
    PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

void CVLRichEdit::SetShowLineSpace(int value)
{
    PARAFORMAT2 pf;
    pf.dwMask = 0xE98D;
    pf.dxStartIndent = value;
    pf.dxOffset = value;
    pf.wAlignment = PFA_LEFT;
    pf.dySpaceBefore = value;
    pf.dyLineSpacing = 0;
    pf.bLineSpacingRule = BYTE(value);
    pf.wBorderSpace = WORD(value);
    pf.wBorders = WORD(value);
    pf.wNumberingStart = WORD(value);
    SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
}

void CVLRichEdit::SetParagraphIndentation(BOOL indent)
{
    PARAFORMAT pf;
    // The mask makes the control read just the indent and the alignment, so the other fields can
    // stay unset.
    pf.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT;
    pf.dxStartIndent = indent ? 150 : -150;
    pf.wAlignment = PFA_LEFT;
    SetParaFormat(pf);
}

void CVLRichEdit::SetTransparantBG()
{
    KeepOnlyTransparentStyle(*this);
}

long CVLRichEdit::FindSubString(LPCWSTR text)
{
    return FindInRichEdit(*this, text);
}

// The format is a private copy, so filling in the selection's offset and pitch leaves the caller's
// structure alone.
void CVLRichEdit::SetSelCharFromat(CHARFORMATW format)
{
    if (SendMessage(EM_SELECTIONTYPE, 0, 0) == SEL_EMPTY)
        return;
    CHARFORMATW current;
    GetSelectionCharFormat(current);
    format.cbSize = sizeof(CHARFORMATW);
    format.yOffset = current.yOffset;
    format.bPitchAndFamily = current.bPitchAndFamily;
    SetSelectionCharFormat(format);
}

BOOL CVLRichEdit::GetEditFont(LOGFONTW* font)
{
    if (!font)
        return FALSE;
    CHARFORMATW cf;
    GetSelectionCharFormat(cf);
    *font = LOGFONTW{};
    font->lfHeight = cf.yHeight;
    font->lfWidth = 200;
    font->lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    font->lfCharSet = cf.bCharSet;
    font->lfPitchAndFamily = cf.bPitchAndFamily;
    font->lfQuality = PROOF_QUALITY;
    font->lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font->lfOutPrecision = OUT_DEFAULT_PRECIS;
    // At most 31 characters go into the zeroed structure, so the face name stays terminated.
    std::wcsncpy(font->lfFaceName, cf.szFaceName, LF_FACESIZE - 1);
    return TRUE;
}

BOOL CVLRichEdit::SetEditFont(LOGFONTW* font)
{
    if (!font)
        return FALSE;
    // The height is in tenths of a point, at 96 dots per inch.
    LOGFONTW lf = *font;
    // Adding 360, half of 720, rounds to the nearest pixel, and the minus sign asks for a
    // character height instead of a cell height. An input of 100 (10 points) gives (9600 + 360) /
    // 720 = 13, so -13; the sign of the input is ignored.
    lf.lfHeight = -((std::abs(font->lfHeight) * 96 + 360) / 720);
    m_font.DeleteObject();
    if (!m_font.CreateFontIndirect(&lf))
        return FALSE;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(m_font)), TRUE);
    return TRUE;
}

void CVLRichEdit::ReadOnly(BOOL readOnly)
{
    SendMessage(EM_SETREADONLY, readOnly, 0);
}

void CVLRichEdit::Writable(BOOL writable)
{
    SendMessage(EM_SETREADONLY, !writable, 0);
}

void CVLRichEdit::Enable(BOOL enable)
{
    EnableByStyle(*this, enable);
}

void CVLRichEdit::Disable(BOOL enable)
{
    Enable(enable);
}

// --- frame -------------------------------------------------------------------------------------

int CVLRichEdit::OnCreate(LPCREATESTRUCT cs)
{
    return CRichEditCtrl::OnCreate(cs);
}

void CVLRichEdit::OnNcPaint()
{
    // The standard painting has to run first, since it would otherwise cover the border drawn
    // below.
    Default();
    if (!::IsWindow(m_hWnd))
        return;
    if (!(GetStyle() & WS_BORDER) && !(GetExStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
        return;
    CRect r;
    GetWindowRect(&r);
    // A window DC has its origin at the window's own corner, so the screen rectangle is moved to
    // (0, 0).
    r.OffsetRect(-r.left, -r.top);
    CWindowDC dc(this);
    auto frame = [&dc](const CRect& box, COLORREF colour) {
        CBrush brush(colour);
        dc.FrameRect(&box, &brush);
    };
    if (m_bHover || ::GetFocus() == m_hWnd) {
        frame(r, RGB(133, 228, 255));
        CRect inner = r;
        inner.DeflateRect(1, 1);
        frame(inner, RGB(84, 165, 213));
        return;
    }
    frame(r, RGB(84, 165, 213));
    dc.SetPixel(r.left, r.top, m_crCorner);
    dc.SetPixel(r.right - 1, r.top, m_crCorner);
    dc.SetPixel(r.left, r.bottom - 1, m_crCorner);
    dc.SetPixel(r.right - 1, r.bottom - 1, m_crCorner);
    CPen pen(PS_SOLID, 1, RGB(207, 222, 234));
    CPen* old = dc.SelectObject(&pen);
    // LineTo leaves out its end point: in a window 100 wide the top line stops at x = 98, just
    // inside the border at 99.
    dc.MoveTo(r.left + 1, r.bottom - 2);
    dc.LineTo(r.left + 1, r.top + 1);
    dc.LineTo(r.right - 1, r.top + 1);
    dc.SelectObject(old);
}

void CVLRichEdit::OnMouseMove(UINT flags, CPoint point)
{
    // Tracking ends with each WM_MOUSELEAVE, so it is requested again on the first move after the
    // mouse comes back. Further moves skip both the request and the repaint.
    if (!m_bHover) {
        m_bHover = TRUE;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&track);
        SendMessage(WM_NCPAINT, 1, 0);
    }
    CRichEditCtrl::OnMouseMove(flags, point);
}

// A control that still has the focus keeps its lit border, because OnNcPaint tests the focus
// separately.
LRESULT CVLRichEdit::OnMouseLeave(WPARAM, LPARAM)
{
    m_bHover = FALSE;
    SendMessage(WM_NCPAINT, 1, 0);
    return 0;
}

void CVLRichEdit::OnKeyDown(UINT ch, UINT repeat, UINT flags)
{
    CRichEditCtrl::OnKeyDown(ch, repeat, flags);
}

// The focus has already gone when EN_KILLFOCUS arrives, so this repaint gives the plain border
// unless the mouse is still over the control.
void CVLRichEdit::OnKillFocus()
{
    SendMessage(WM_NCPAINT, 1, 0);
}

} // namespace plexon
