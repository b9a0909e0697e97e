// The rich edit control ("RichEdit20W") and CRichEditCtrl, over a Qt text document.
//
// Positions are those of Win32 rich edits: one position per line break and one per embedded
// object, in UTF-16 units, while the window text (WM_GETTEXT, GetWindowText) holds "\r\n" for
// each break and U+FFFC for each object. Embedded objects are pictures (an IPicture, see
// OleCreatePictureIndirect and OleLoadPicture) inserted through IRichEditOle with a user value
// that stays with the picture whatever is edited around it.
//
// Differences from Windows: streams read and write plain text (SF_TEXT, with or without
// SF_UNICODE); SF_RTF is refused with dwError set. IRichEditOle and REOBJECT are the
// layer's form of the interfaces: objects are pictures, not arbitrary OLE servers, and there is
// no storage or in-place activation.
#pragma once

#include "mfc/ole.h"
#include "mfc/wnd.h"

// --- messages -----------------------------------------------------------------------------------------

#define RICHEDIT_CLASSW L"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSW

#define EM_CANPASTE (WM_USER + 50)
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_PASTESPECIAL (WM_USER + 64)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETOLECALLBACK (WM_USER + 70)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDWORDBREAK (WM_USER + 76)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_FINDTEXTEX (WM_USER + 79)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_REDO (WM_USER + 84)
#define EM_CANREDO (WM_USER + 85)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_FINDTEXTW (WM_USER + 123)
#define EM_FINDTEXTEXW (WM_USER + 124)
#define EM_GETSCROLLPOS (WM_USER + 221)
#define EM_SETSCROLLPOS (WM_USER + 222)

// Event mask (EM_SETEVENTMASK) and notifications.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_SCROLLEVENTS 0x00000008
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_DROPFILES 0x00100000
#define ENM_PROTECTED 0x00200000
#define ENM_LINK 0x04000000

#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_PROTECTED 0x0704
#define EN_LINK 0x070B

// Options (EM_SETOPTIONS).
#define ECOOP_SET 0x0001
#define ECOOP_OR 0x0002
#define ECOOP_AND 0x0003
#define ECOOP_XOR 0x0004
#define ECO_AUTOWORDSELECTION 0x00000001
#define ECO_AUTOVSCROLL 0x00000040
#define ECO_AUTOHSCROLL 0x00000080
#define ECO_NOHIDESEL 0x00000100
#define ECO_READONLY 0x00000800
#define ECO_WANTRETURN 0x00001000
#define ECO_SELECTIONBAR 0x01000000

// Selection types (EM_SELECTIONTYPE).
#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
#define SEL_OBJECT 0x0002
#define SEL_MULTICHAR 0x0004
#define SEL_MULTIOBJECT 0x0008

// Character formats.
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_WEIGHT 0x00400000
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_OFFSET 0x10000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFM_EFFECTS (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFE_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR
#define CFE_AUTOCOLOR CFM_COLOR

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

#define LF_FACESIZE_RE 32

struct CHARFORMATW {
    UINT cbSize = sizeof(CHARFORMATW);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0;  // twips
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    WCHAR szFaceName[LF_FACESIZE_RE] = {};
};
using CHARFORMAT = CHARFORMATW;

struct CHARFORMAT2W : CHARFORMATW {
    CHARFORMAT2W() { cbSize = sizeof(CHARFORMAT2W); }
    WORD wWeight = 0;
    SHORT sSpacing = 0;
    COLORREF crBackColor = 0;
    DWORD lcid = 0;
    DWORD dwReserved = 0;
    SHORT sStyle = 0;
    WORD wKerning = 0;
    BYTE bUnderlineType = 0;
    BYTE bAnimation = 0;
    BYTE bRevAuthor = 0;
    BYTE bReserved1 = 0;
};
using CHARFORMAT2 = CHARFORMAT2W;

// Paragraph formats.
#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFM_NUMBERING 0x00000020
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFM_LINESPACING 0x00000100
#define PFM_STYLE 0x00000400
#define PFM_BORDER 0x00000800
#define PFM_SHADING 0x00001000
#define PFM_NUMBERINGSTYLE 0x00002000
#define PFM_NUMBERINGTAB 0x00004000
#define PFM_NUMBERINGSTART 0x00008000
#define PFM_OFFSETINDENT 0x80000000

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4

#define MAX_TAB_STOPS 32

struct PARAFORMAT {
    UINT cbSize = sizeof(PARAFORMAT);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wEffects = 0;
    LONG dxStartIndent = 0;  // twips
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;
    WORD wAlignment = 0;
    SHORT cTabCount = 0;
    LONG rgxTabs[MAX_TAB_STOPS] = {};
};

struct PARAFORMAT2 : PARAFORMAT {
    PARAFORMAT2() { cbSize = sizeof(PARAFORMAT2); }
    LONG dySpaceBefore = 0;
    LONG dySpaceAfter = 0;
    LONG dyLineSpacing = 0;
    SHORT sStyle = 0;
    // 0 single, 1 one and a half, 2 double, 3 at least dyLineSpacing, 4 exactly
    // dyLineSpacing, 5 dyLineSpacing / 20 lines.
    BYTE bLineSpacingRule = 0;
    BYTE bOutlineLevel = 0;
    WORD wShadingWeight = 0;
    WORD wShadingStyle = 0;
    WORD wNumberingStart = 0;
    WORD wNumberingStyle = 0;
    WORD wNumberingTab = 0;
    WORD wBorderSpace = 0;
    WORD wBorderWidth = 0;
    WORD wBorders = 0;
};

// Ranges, finding, text.
struct CHARRANGE {
    LONG cpMin = 0;
    LONG cpMax = 0;
};

struct TEXTRANGEW {
    CHARRANGE chrg;
    LPWSTR lpstrText = nullptr;  // room for cpMax - cpMin characters and a terminating zero
};
using TEXTRANGE = TEXTRANGEW;

#define FR_DOWN 0x00000001
#define FR_WHOLEWORD 0x00000002
#define FR_MATCHCASE 0x00000004

struct FINDTEXTW {
    CHARRANGE chrg;
    LPCWSTR lpstrText = nullptr;
};
struct FINDTEXTEXW {
    CHARRANGE chrg;
    LPCWSTR lpstrText = nullptr;
    CHARRANGE chrgText;
};
using FINDTEXT = FINDTEXTW;
using FINDTEXTEX = FINDTEXTEXW;

#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

struct GETTEXTLENGTHEX {
    DWORD flags = GTL_DEFAULT;
    UINT codepage = 1200;
};

#define GT_DEFAULT 0
#define GT_USECRLF 1
#define GT_SELECTION 2

struct GETTEXTEX {
    DWORD cb = 0;  // bytes of the buffer
    DWORD flags = GT_DEFAULT;
    UINT codepage = 1200;
    LPCSTR lpDefaultChar = nullptr;
    BOOL* lpUsedDefChar = nullptr;
};

// Streams.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
struct EDITSTREAM {
    DWORD_PTR dwCookie = 0;
    DWORD dwError = 0;
    EDITSTREAMCALLBACK pfnCallback = nullptr;
};

// Notification records.
struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
};
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};
struct ENPROTECTED {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};
struct MSGFILTER {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// --- embedded pictures (IRichEditOle, layer form) -----------------------------------------------------

#define REO_CP_SELECTION (LONG(-1))
#define REO_IOB_SELECTION (LONG(-1))
#define REO_IOB_USE_CP (LONG(-2))
#define REO_GETOBJ_NO_INTERFACES 0x00000000
#define REO_GETOBJ_POLEOBJ 0x00000001
#define REO_GETOBJ_PSTG 0x00000002
#define REO_GETOBJ_POLESITE 0x00000004
#define REO_GETOBJ_ALL_INTERFACES 0x00000007
#define REO_STATIC 0x40000000
#define REO_BELOWBASELINE 0x00000002
#define REO_RESIZABLE 0x00000001

struct RE_SIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

// The rich edit's site for the objects it holds; objects here need nothing of it.
struct IOleClientSite : IUnknown {};
VL_DEFINE_IID(IOleClientSite, "{00000118-0000-0000-C000-000000000046}");

struct REOBJECT {
    DWORD cbSize = sizeof(REOBJECT);
    LONG cp = REO_CP_SELECTION;  // character position of the object
    CLSID clsid{};
    IUnknown* poleobj = nullptr;  // the picture: an object answering IPicture
    IUnknown* pstg = nullptr;     // not used
    IOleClientSite* polesite = nullptr;
    RE_SIZEL sizel;               // HIMETRIC; 0 x 0: the picture's own size
    DWORD dvaspect = DVASPECT_CONTENT;
    DWORD dwFlags = 0;
    DWORD dwUser = 0;
};

struct IRichEditOle : IUnknown {
    virtual HRESULT GetClientSite(IOleClientSite** lplpolesite) = 0;
    virtual LONG GetObjectCount() = 0;
    virtual LONG GetLinkCount() = 0;
    // By index in text order (REO_IOB_USE_CP: the object at lpreobject->cp); the interfaces
    // asked for by dwFlags come with a reference each.
    virtual HRESULT GetObject(LONG iob, REOBJECT* lpreobject, DWORD dwFlags) = 0;
    // At lpreobject->cp, or in place of the selection with REO_CP_SELECTION; the caret
    // then follows the object.
    virtual HRESULT InsertObject(REOBJECT* lpreobject) = 0;
};
VL_DEFINE_IID(IRichEditOle, "{00020D00-0000-0000-C000-000000000046}");
using LPRICHEDITOLE = IRichEditOle*;

// The control class is always there; kept for callers that ask for it first.
inline BOOL AfxInitRichEdit()
{
    return TRUE;
}
inline BOOL AfxInitRichEdit2()
{
    return TRUE;
}

// --- CRichEditCtrl ------------------------------------------------------------------------------------

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    CRichEditCtrl() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Text and selection.
    void SetSel(long nStartChar, long nEndChar);
    void SetSel(CHARRANGE& cr);
    void GetSel(long& nStartChar, long& nEndChar) const;
    void GetSel(CHARRANGE& cr) const;
    WORD GetSelectionType() const;
    long GetSelText(LPWSTR lpBuf) const;
    CString GetSelText() const;
    int GetTextRange(int nFirst, int nLast, CString& refString) const;
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE);
    long GetTextLength() const;
    long GetTextLengthEx(DWORD dwFlags, UINT uCodePage = 1200) const;
    void LimitText(long nChars = 0);
    long GetLimitText() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void HideSelection(BOOL bHide, BOOL bPerm);
    long FindText(DWORD dwFlags, FINDTEXTEX* pFindText) const;
    DWORD GetEventMask() const;
    DWORD SetEventMask(DWORD dwEventMask);
    void SetOptions(WORD wOp, DWORD dwFlags);
    UINT GetOptions() const;
    BOOL SetAutoURLDetect(BOOL bEnable = TRUE);
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
    long StreamIn(int nFormat, EDITSTREAM& es);
    long StreamOut(int nFormat, EDITSTREAM& es);

    // Editing.
    BOOL CanUndo() const;
    BOOL CanRedo() const;
    BOOL Undo();
    BOOL Redo();
    void EmptyUndoBuffer();
    BOOL CanPaste(UINT nFormat = 0) const;
    void Cut();
    void Copy();
    void Paste();
    void Clear();

    // Formats.
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMAT& cf);
    BOOL SetSelectionCharFormat(CHARFORMAT2& cf);
    BOOL SetWordCharFormat(CHARFORMAT& cf);
    BOOL SetWordCharFormat(CHARFORMAT2& cf);
    BOOL SetDefaultCharFormat(CHARFORMAT& cf);
    BOOL SetDefaultCharFormat(CHARFORMAT2& cf);
    DWORD GetParaFormat(PARAFORMAT& pf) const;
    DWORD GetParaFormat(PARAFORMAT2& pf) const;
    BOOL SetParaFormat(PARAFORMAT& pf);
    BOOL SetParaFormat(PARAFORMAT2& pf);

    // Lines and geometry.
    int GetLineCount() const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    long LineFromChar(long nIndex) const;
    int GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const;
    int GetFirstVisibleLine() const;
    void LineScroll(int nLines, int nChars = 0);
    int CharFromPos(CPoint pt) const;
    CPoint PosFromChar(UINT nChar) const;

    // Embedded pictures; the caller releases the interface.
    IRichEditOle* GetIRichEditOle() const;
};

// --- EM_FORMATRANGE -------------------------------------------------------------------------------------

// What EM_FORMATRANGE draws: the characters of chrg (cpMax -1: to the end), from the line of
// cpMin on, into rc of hdc (twips, at hdc's pixels per inch). hdcTarget and rcPage are kept
// for callers; layout follows the control's own width. The answer is the position after the
// last character drawn; a null FORMATRANGE frees nothing and answers 0.
struct FORMATRANGE {
    HDC hdc = nullptr;
    HDC hdcTarget = nullptr;
    RECT rc{};
    RECT rcPage{};
    CHARRANGE chrg;
};
