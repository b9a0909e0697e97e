/*
 * Extends a rich edit with text helpers, inline pictures, emotion codes and a coloured frame. A
 * picture goes through one path: InsertBitmap or InsertEmotion loads the file and fills a record,
 * InsertRecord hands both to InsertPictureObject, and on success the record joins
 * m_listInsertImage. The record's id is stored in the embedded object, which ties the two
 * together. The list owns its records until ReleaseAllInsertImageNode frees them. The free
 * functions take the control as a parameter and keep no state of their own.
 */
#include "RichEditCtrlEx.h"

#include "RichEditCommands.h"
#include "com/runtime.h"
#include "win/files.h"

#include <algorithm>
#include <cwchar>

// A code's position is its number: FindEmotion returns it, and the path functions turn a number
// into a file name. Reordering would therefore change which picture a code stands for. Each of the
// kEmotionCodeCount places needs a string, since FindEmotion reads them all.
const wchar_t* const CRichEditCtrlEx::EmotionArrow[kEmotionCodeCount] = {
    L"/:O",   L"/:-/",  L"/:*",  L"/>:",  L"/8-)", L"/:(",  L"/:$",  L"/:-X", L"/:-Z", L"/:'(",
    L"/:-|",  L"/:@",   L"/:P",  L"/:D",  L"/:)",  L"/<D>", L"/<J>", L"/<H>", L"/<M>", L"/<QQ>",
    L"/<MM>", L"/<L>",  L"/<S>", L"/<K>", L"/<T>", L"/<$>", L"/<O>", L"/<&>", L"/<B>", L"/<F>",
    L"/<U>",  L"/<V>",  L"/<W>", L"/<Y1>", L"/<Y2>", L"/<%>", L"/<@@>", L"/<X>", L"/<I>", L"/<G>",
    L"/<!!>", L"/<~>",  L"/<C>", L"/<Z>", L"/<*>", L"/<)>", L"/<OK>", L"/<NO>", L"/<00>", L"/<11>",
};

BEGIN_MESSAGE_MAP(CRichEditCtrlEx, CRichEditCtrl)
    ON_WM_CREATE()
    ON_WM_NCPAINT()
END_MESSAGE_MAP()

CRichEditCtrlEx::CRichEditCtrlEx() = default;

CRichEditCtrlEx::~CRichEditCtrlEx()
{
    ReleaseAllInsertImageNode();
}

BOOL CRichEditCtrlEx::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The window class exists only once the rich edit library is loaded, so that must happen
    // before this call.
    return CWnd::Create(RICHEDIT_CLASSW, nullptr, style, rect, parent, id);
}

void CRichEditCtrlEx::PreSubclassWindow()
{
    // Covers a control attached to an existing window, while OnCreate covers one whose WM_CREATE
    // passes through here.
    m_hSkinWnd = m_hWnd;
    CRichEditCtrl::PreSubclassWindow();
}

int CRichEditCtrlEx::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CRichEditCtrl::OnCreate(cs);
    if (result != -1)
        m_hSkinWnd = m_hWnd;
    return result;
}

// --- window and text operations ----------------------------------------------------------------

void EnableByStyle(CWnd& window, BOOL enable)
{
    // Changes the style bit directly instead of calling EnableWindow, so no WM_ENABLE is sent.
    if (enable)
        window.ModifyStyle(WS_DISABLED, 0);
    else
        window.ModifyStyle(0, WS_DISABLED);
}

void CRichEditCtrlEx::Enable(BOOL enable)
{
    EnableByStyle(*this, enable);
}

void CRichEditCtrlEx::Disable(BOOL enable)
{
    Enable(enable);
}

void CRichEditCtrlEx::ReadOnly(BOOL readOnly)
{
    SendMessage(EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void AddRichEditEventMask(CRichEditCtrl& edit, DWORD mask)
{
    // The new bits are added to the old mask, so notifications asked for earlier keep coming.
    // Automatic link detection is switched on as well, whatever the mask.
    const DWORD old = DWORD(edit.SendMessage(EM_GETEVENTMASK, 0, 0));
    edit.SendMessage(EM_SETEVENTMASK, 0, LPARAM(old | mask));
    edit.SendMessage(EM_AUTOURLDETECT, TRUE, 0);
}

void CRichEditCtrlEx::SetEditEventMask(DWORD mask)
{
    AddRichEditEventMask(*this, mask);
}

void CRichEditCtrlEx::SetEmotionCount(int count)
{
    // A negative count is ignored and the old one stays.
    if (count >= 0)
        m_nEmotionCount = count;
}

void CRichEditCtrlEx::InsertText(LPCWSTR text)
{
    if (!text)
        return;
    // Moves the caret to the end first, so the text is appended and does not replace a selection.
    // FALSE keeps the insertion out of the undo history.
    SetSel(-1, -1);
    ReplaceSel(text, FALSE);
}

void CRichEditCtrlEx::SetText(LPCWSTR text)
{
    // Selects and clears everything, then appends; null text therefore just empties the control.
    // The picture records are not touched here, unlike in CleanEditContent.
    SetSel(0, -1);
    SendMessage(WM_CLEAR, 0, 0);
    InsertText(text);
}

int CRichEditCtrlEx::GetText(CString& text)
{
    GetWindowText(text);
    return 0;
}

void CRichEditCtrlEx::CleanEditContent()
{
    ReleaseAllInsertImageNode();
    SetWindowText(L"");
}

void CRichEditCtrlEx::WantRuturn()
{
    ReplaceSel(L"\r\n", FALSE);
}

void CRichEditCtrlEx::WantSomeBackSpace(int count)
{
    SetSel(-1, -1);
    // A negative count is raised to 0, as it would otherwise turn into a huge size_t.
    ReplaceSel(std::wstring(size_t(std::max(count, 0)), L' ').c_str(), FALSE);
}

void CRichEditCtrlEx::ScrolToEndLine()
{
    const int first = GetFirstVisibleLine();
    if (first > 0)
        LineScroll(-first);
}

void SelectRichEditLine(CRichEditCtrl& edit, int line)
{
    // Runs from the start of the line to the start of the next, so the line break is part of the
    // selection.
    edit.SetSel(edit.LineIndex(line), edit.LineIndex(line + 1));
}

void CRichEditCtrlEx::SelFixLine(int line)
{
    SelectRichEditLine(*this, line);
}

long FindInRichEdit(CRichEditCtrl& edit, LPCWSTR text)
{
    if (!text)
        return -1;
    FINDTEXTEXW find;
    find.chrg = CHARRANGE{0, -1};
    find.lpstrText = text;
    return edit.FindText(0, &find);
}

long CRichEditCtrlEx::FindSubString(LPCWSTR text)
{
    return FindInRichEdit(*this, text);
}

// Applies the caller's format but keeps the selection's size, offset and pitch. The parameter is a
// copy, so the caller's struct is unchanged. With nothing selected, nothing is applied.
void CRichEditCtrlEx::SetSelCharFromat(CHARFORMAT format)
{
    CHARFORMAT current;
    if (GetSelectionType() != SEL_EMPTY)
        GetSelectionCharFormat(current);
    else
        GetDefaultCharFormat(current);
    format.yHeight = current.yHeight;
    format.yOffset = current.yOffset;
    format.bPitchAndFamily = current.bPitchAndFamily;
    if (GetSelectionType() != SEL_EMPTY)
        SetSelectionCharFormat(format);
}

void CRichEditCtrlEx::SetShowLineSpace(int value)
{
    // The value goes into the indents and every spacing field. As a line-spacing rule it is
    // no rule a rich edit knows, so the line spacing stays as it was; the space before is not
    // in the mask and the space after is 0: what shows is the paragraph's indent.
    PARAFORMAT2 pf;
    pf.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_SPACEAFTER | PFM_LINESPACING | PFM_BORDER |
                PFM_NUMBERINGSTYLE | PFM_NUMBERINGTAB | PFM_NUMBERINGSTART;
    pf.wAlignment = PFA_LEFT;
    pf.dxStartIndent = value;
    pf.dxOffset = value;
    pf.dySpaceBefore = value;
    pf.bLineSpacingRule = BYTE(value);
    pf.wNumberingStart = WORD(value);
    pf.wBorderSpace = WORD(value);
    pf.wBorderWidth = WORD(value);
    pf.wBorders = WORD(value);
    pf.dyLineSpacing = 0;
    SetParaFormat(pf);
}

void KeepOnlyTransparentStyle(CWnd& window)
{
    const HWND hwnd = window.GetSafeHwnd();
    // A mask, not a set: WS_EX_TRANSPARENT survives if it was there, and every other extended
    // style is cleared. With the edge styles gone, OnNcPaint draws its outline only for WS_BORDER.
    const DWORD ex = DWORD(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, LONG_PTR(ex & WS_EX_TRANSPARENT));
}

void CRichEditCtrlEx::SetTransparantBG()
{
    KeepOnlyTransparentStyle(*this);
}

// --- pictures ----------------------------------------------------------------------------------

LPWSTR CopyRecordText(LPCWSTR text)
{
    // The copy comes from new[] and is freed by FreeInsertImageInfoNode with delete[]. Null comes
    // back for null text and also when memory runs out, so a record's strings may be null.
    if (!text)
        return nullptr;
    const size_t n = std::wcslen(text);
    auto* copy = new (std::nothrow) wchar_t[n + 1];
    if (copy)
        std::wmemcpy(copy, text, n + 1);
    return copy;
}

INSERTIMGINFO* CRichEditCtrlEx::MakeInsertInfoStru()
{
    auto* info = new (std::nothrow) INSERTIMGINFO;
    if (!info)
        return nullptr;
    // Ids count up from 0 and are not reused when an insertion fails, so gaps can occur. The
    // record is not in the list yet; InsertRecord adds it or frees it.
    info->nId = m_nNextImageId++;
    return info;
}

void CRichEditCtrlEx::FreeInsertImageInfoNode(INSERTIMGINFO* info)
{
    // Does not take the record out of the list, so a listed one must be removed by the caller, as
    // ReleaseAllInsertImageNode does.
    if (!info)
        return;
    delete[] info->pszName;
    delete[] info->pszPath;
    delete info;
}

INSERTIMGINFO* CRichEditCtrlEx::FindInsertItemNodeByIndex(DWORD id) const
{
    for (INSERTIMGINFO* info : m_listInsertImage)
        if (info->nId == id)
            return info;
    return nullptr;
}

eQWIMAGETYPE CRichEditCtrlEx::FindInsertImageTypeByInsertIndex(DWORD id) const
{
    const INSERTIMGINFO* info = FindInsertItemNodeByIndex(id);
    // An unknown id gives the enum value 0 and no error.
    return info ? info->eType : eQWIMAGETYPE(0);
}

void CRichEditCtrlEx::ReleaseAllInsertImageNode()
{
    while (!m_listInsertImage.empty()) {
        FreeInsertImageInfoNode(m_listInsertImage.back());
        m_listInsertImage.pop_back();
    }
    // Numbering starts again at 0, so objects still in the control could share an id with new
    // ones; CleanEditContent empties the text right after.
    m_nNextImageId = 0;
}

CString CRichEditCtrlEx::GetInsertImageFileNameExt(eQWIMAGETYPE type)
{
    switch (type) {
    case eQWImageType_Jpg:
        return L".jpg";
    case eQWImageType_Png:
        return L".png";
    case eQWImageType_Gif:
        return L".gif";
    case eQWImageType_Dib:
        return L".dib";
    default:
        return L".bmp";
    }
}

CString PictureInFolder(const CString& folder, int index, LPCWSTR name)
{
    CString path;
    // An index other than -1 wins over the name. Folder "emo" with 14 gives "emo/14.gif", with -1
    // and "a.gif" it gives "emo/a.gif", and with -1 and no name the path is empty, which callers
    // must check.
    if (index != -1)
        path.Format(L"%s/%u.gif", static_cast<LPCWSTR>(folder), unsigned(index));
    else if (name && *name)
        path.Format(L"%s/%s", static_cast<LPCWSTR>(folder), name);
    return path;
}

CString CRichEditCtrlEx::GetGifFilePath(int index, LPCWSTR name) const
{
    return PictureInFolder(m_strGifEmotionFolder, index, name);
}

CString CRichEditCtrlEx::GetBmpFilePath(int index, LPCWSTR name) const
{
    return PictureInFolder(m_strBmpEmotionFolder, index, name);
}

// Tests whether the text begins with a code, so "/:)hello" returns 14. The first character is
// skipped on both sides without being compared, so the caller must pass a pointer to the code's
// slash. The first match in table order wins, which matters if one code ever begins with another.
int CRichEditCtrlEx::FindEmotion(LPCWSTR text) const
{
    if (!text || !*text)
        return -1;
    for (int i = 0; i < kEmotionCodeCount; ++i) {
        const wchar_t* code = EmotionArrow[i] + 1;
        const wchar_t* at = text + 1;
        // The end of the text stops the comparison too, since its zero never equals a remaining
        // code character.
        while (*code && *at == *code) {
            ++code;
            ++at;
        }
        if (!*code)
            return i;
    }
    return -1;
}

// Returns the picture's position or -1. The bitmap and the record stay the caller's in both cases.
int InsertPictureObject(CRichEditCtrl& edit, HBITMAP bitmap, INSERTIMGINFO* info, BOOL atEnd)
{
    if (!bitmap || !info || !edit.GetSafeHwnd())
        return -1;
    // Its destructor runs at each return below, after the interfaces have been released by hand;
    // they must not outlive CoUninitialize.
    struct ComScope {
        ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~ComScope() { CoUninitialize(); }
    } com;

    // The picture keeps its own copy of the pixels; the bitmap stays the caller's.
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    desc.bmp.hpal = nullptr;
    IPicture* picture = nullptr;
    if (FAILED(OleCreatePictureIndirect(&desc, __uuidof(IPicture), FALSE, reinterpret_cast<void**>(&picture))) ||
        !picture)
        return -1;
    IRichEditOle* ole = edit.GetIRichEditOle();
    IOleClientSite* site = nullptr;
    if (!ole || FAILED(ole->GetClientSite(&site))) {
        if (ole)
            ole->Release();
        picture->Release();
        return -1;
    }
    REOBJECT object;
    object.cp = REO_CP_SELECTION;
    object.poleobj = picture;
    object.polesite = site;
    object.sizel = RE_SIZEL{0, 0};
    object.dvaspect = DVASPECT_CONTENT;
    object.dwFlags = REO_BELOWBASELINE;
    // Links the object in the control to its record in the list.
    object.dwUser = info->nId;

    int result = -1;
    // A position above 0 is used as given and returned. Otherwise the picture goes to the current
    // selection, or to the end if atEnd is set, and the result is the character count afterwards:
    // a picture added to 10 characters gives 11, which is also stored in the record.
    if (info->nPosition > 0) {
        edit.SetSel(info->nPosition, info->nPosition);
        edit.ReplaceSel(L"", FALSE);
        if (SUCCEEDED(ole->InsertObject(&object)))
            result = info->nPosition;
    } else {
        if (atEnd)
            edit.SetSel(-1, -1);
        if (SUCCEEDED(ole->InsertObject(&object))) {
            result = int(edit.GetTextLengthEx(GTL_NUMCHARS, 1200));
            info->nPosition = result;
        }
    }
    if (result != -1) {
        edit.SendMessage(EM_SCROLLCARET, 0, 0);
        edit.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // These are this function's own references and are released whether or not the insertion
    // worked.
    site->Release();
    ole->Release();
    picture->Release();
    return result;
}

int CRichEditCtrlEx::InsertBitmapEx(HBITMAP bitmap, INSERTIMGINFO* info)
{
    const int result = InsertPictureObject(*this, bitmap, info, FALSE);
    // The bitmap is used up on success and failure alike, so callers must not use or delete it
    // afterwards.
    if (bitmap)
        ::DeleteObject(bitmap);
    return result;
}

// Takes over the record: on success the list owns it, on failure it is already freed. After -1 the
// caller must not touch it.
int CRichEditCtrlEx::InsertRecord(INSERTIMGINFO* info, HBITMAP bitmap)
{
    const int result = InsertBitmapEx(bitmap, info);
    if (result == -1) {
        FreeInsertImageInfoNode(info);
        return -1;
    }
    m_listInsertImage.push_back(info);
    return result;
}

int CRichEditCtrlEx::InsertBitmap(LPCWSTR name, LPCWSTR path, int position, eQWIMAGETYPE type, DWORD userData)
{
    if (!name || !path)
        return -1;
    HBITMAP bitmap = m_imageReader.LoadImageEx(path);
    if (!bitmap)
        return -1;
    INSERTIMGINFO* info = MakeInsertInfoStru();
    // InsertRecord has not been reached, so the bitmap must be deleted here.
    if (!info) {
        ::DeleteObject(bitmap);
        return -1;
    }
    info->eType = type;
    info->pszName = CopyRecordText(name);
    info->pszPath = CopyRecordText(path);
    info->nPosition = position;
    info->dwUserData = userData;
    return InsertRecord(info, bitmap);
}

int CRichEditCtrlEx::ReplaceFixPositionWithBitmap(LPCWSTR name, LPCWSTR path, int position, int length,
                                                  eQWIMAGETYPE type, DWORD userData)
{
    if (position > 0) {
        // The old text goes first: position 5 and length 3 remove characters 5 to 7, and the
        // picture then goes in at 5.
        SetSel(position, position + length);
        ReplaceSel(L"", FALSE);
    }
    return InsertBitmap(name, path, position, type, userData);
}

// The unnamed parameter, where the other overload passes the index, is not used. Unlike in
// InsertBitmap the name may be null, and the record then has none.
int CRichEditCtrlEx::InsertEmotion(LPCWSTR name, LPCWSTR path, int, int position, eQWIMAGETYPE type,
                                   DWORD userData)
{
    if (!path || !vl::FileExists(path))
        return -1;
    INSERTIMGINFO* info = MakeInsertInfoStru();
    if (!info)
        return -1;
    HBITMAP bitmap = m_imageReader.LoadImageEx(path);
    if (!bitmap) {
        FreeInsertImageInfoNode(info);
        return -1;
    }
    info->eType = type;
    info->pszName = CopyRecordText(name);
    info->pszPath = CopyRecordText(path);
    info->nPosition = position;
    info->dwUserData = userData;
    return InsertRecord(info, bitmap);
}

int CRichEditCtrlEx::InsertEmotion(int index, int position, eQWIMAGETYPE type, DWORD userData)
{
    CString name;
    // The name takes its extension from the type, while the path always ends in .gif: index 14
    // with the PNG type gives the name "14.png" and the file "14.gif".
    name.Format(L"%d", index);
    name += GetInsertImageFileNameExt(type);
    const CString path = GetBmpFilePath(index, L"");
    // Index -1 ends here, because with an empty name it yields no path.
    if (path.IsEmpty() || !vl::FileExists(static_cast<LPCWSTR>(path)))
        return -1;
    return InsertEmotion(name, path, index, position, type, userData);
}

// --- frame -------------------------------------------------------------------------------------

COLORREF CRichEditCtrlEx::GetFrameBorderColor() const
{
    // The skin's colour needs both the matching type and a record; otherwise the control's own
    // colour is used.
    if (m_nResourceType == eSRT_RichEditControl && m_pRichEditControlResource)
        return m_pRichEditControlResource->crFrameInUse;
    return m_crFrameBorder;
}

void CRichEditCtrlEx::OnNcPaint()
{
    CRichEditCtrl::OnNcPaint();
    // The base call runs first so that the outline lies on top of what it draws.
    if (!::IsWindow(m_hWnd))
        return;
    const DWORD style = GetStyle();
    const DWORD ex = GetExStyle();
    if (!(style & WS_BORDER) && !(ex & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
        return;
    CRect r;
    GetWindowRect(&r);
    // Now relative to the client area, so left and top are negative by the border's thickness,
    // while the window DC counts from the window's corner. The offsets below bridge the two: with
    // a 2 pixel border, a 200 by 100 window gives -2,-2 to 198,98, so the coloured outline runs
    // from 0,0 to 199,99 and the white one from 1,1 to 198,98.
    ScreenToClient(&r);
    CWindowDC dc(this);
    auto outline = [&dc](COLORREF colour, int left, int top, int right, int bottom) {
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(left, top);
        dc.LineTo(right, top);
        dc.LineTo(right, bottom);
        dc.LineTo(left, bottom);
        dc.LineTo(left, top);
        // The pen must be out of the DC before it is destroyed at the end of the lambda.
        dc.SelectObject(old);
    };
    outline(GetFrameBorderColor(), r.left + 2, r.top + 2, r.right + 1, r.bottom + 1);
    outline(RGB(255, 255, 255), r.left + 3, r.top + 3, r.right, r.bottom);
}

// --- editing commands --------------------------------------------------------------------------

void CRichEditCtrlEx::OnEditCopy()
{
    Copy();
}

void CRichEditCtrlEx::OnEditClear()
{
    Clear();
}

void CRichEditCtrlEx::OnEditSelectAll()
{
    // From 0 to -1 is the whole text, whatever its length.
    SetSel(0, -1);
}

void CRichEditCtrlEx::OnEditFont()
{
    varnex_richedit::ChooseSelectionFont(*this);
}
