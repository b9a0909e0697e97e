// The common dialogs: file open and save, folder browsing, font and colour choosers, with
// the Win32 records and the MFC classes in front of them. Qt's dialogs run underneath;
// tests and scripts answer them instead through SetCommonDialogScript.
#pragma once

#include "mfc/cstring.h"
#include "mfc/wingdi.h"
#include "mfc/winuser.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDC;
class CWnd;

// --- file open and save ----------------------------------------------------------------------------------

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_ENABLETEMPLATEHANDLE 0x00000080u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_SHAREAWARE 0x00004000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_NONETWORKBUTTON 0x00020000u
#define OFN_NOLONGNAMES 0x00040000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLEINCLUDENOTIFY 0x00400000u
#define OFN_ENABLESIZING 0x00800000u
#define OFN_DONTADDTORECENT 0x02000000u
#define OFN_FORCESHOWHIDDEN 0x10000000u

// CommDlgExtendedError codes.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    LPCWSTR lpstrFilter = nullptr;  // "Name\0*.a;*.b\0...\0\0"
    LPWSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;  // 1-based; 0 uses the custom filter
    LPWSTR lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    LPWSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCWSTR lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;
    LPCWSTR lpTemplateName = nullptr;
    void* pvReserved = nullptr;
    DWORD dwReserved = 0;
    DWORD FlagsEx = 0;
};
using OPENFILENAME = OPENFILENAMEW;
using LPOPENFILENAMEW = OPENFILENAMEW*;
using LPOPENFILENAME = OPENFILENAMEW*;

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEW ofn) { return GetOpenFileNameW(ofn); }
inline BOOL GetSaveFileName(LPOPENFILENAMEW ofn) { return GetSaveFileNameW(ofn); }
// Why the last common dialog call on this thread failed (0 for a cancel).
DWORD CommDlgExtendedError();

// --- folder browsing ---------------------------------------------------------------------------------------

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u
// Files are shown too, and a file may be chosen as well as a folder.
#define BIF_BROWSEINCLUDEFILES 0x00004000u

// An item list: here, a folder path the caller frees with CoTaskMemFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using BFFCALLBACK = int(CALLBACK*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr;
    LPWSTR pszDisplayName = nullptr;  // MAX_PATH characters: the chosen folder's name
    LPCWSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    BFFCALLBACK lpfn = nullptr;
    LPARAM lParam = 0;
    int iImage = 0;
};
using BROWSEINFO = BROWSEINFOW;
using LPBROWSEINFOW = BROWSEINFOW*;

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath);
inline PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFOW b) { return SHBrowseForFolderW(b); }
inline BOOL SHGetPathFromIDList(LPCITEMIDLIST p, LPWSTR s) { return SHGetPathFromIDListW(p, s); }

// --- font ---------------------------------------------------------------------------------------------------

#define CF_SCREENFONTS 0x00000001u
#define CF_PRINTERFONTS 0x00000002u
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004u
#define CF_ENABLEHOOK 0x00000008u
#define CF_INITTOLOGFONTSTRUCT 0x00000040u
#define CF_USESTYLE 0x00000080u
#define CF_EFFECTS 0x00000100u
#define CF_APPLY 0x00000200u
#define CF_ANSIONLY 0x00000400u
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800u
#define CF_NOSIMULATIONS 0x00001000u
#define CF_LIMITSIZE 0x00002000u
#define CF_FIXEDPITCHONLY 0x00004000u
#define CF_FORCEFONTEXIST 0x00010000u
#define CF_SCALABLEONLY 0x00020000u
#define CF_TTONLY 0x00040000u
#define CF_NOFACESEL 0x00080000u
#define CF_NOSTYLESEL 0x00100000u
#define CF_NOSIZESEL 0x00200000u
#define CF_NOSCRIPTSEL 0x00800000u
#define CF_NOVERTFONTS 0x01000000u

#define SCREEN_FONTTYPE 0x2000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400

using LPCFHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONTW {
    DWORD lStructSize = sizeof(CHOOSEFONTW);
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LPLOGFONTW lpLogFont = nullptr;
    INT iPointSize = 0;  // tenths of a point
    DWORD Flags = 0;
    COLORREF rgbColors = 0;  // with CF_EFFECTS
    LPARAM lCustData = 0;
    LPCFHOOKPROC lpfnHook = nullptr;
    LPCWSTR lpTemplateName = nullptr;
    HINSTANCE hInstance = nullptr;
    LPWSTR lpszStyle = nullptr;
    WORD nFontType = 0;
    INT nSizeMin = 0;
    INT nSizeMax = 0;
};
using CHOOSEFONT = CHOOSEFONTW;
using LPCHOOSEFONTW = CHOOSEFONTW*;

BOOL ChooseFontW(LPCHOOSEFONTW lpcf);
inline BOOL ChooseFont(LPCHOOSEFONTW lpcf) { return ChooseFontW(lpcf); }

// --- colour -------------------------------------------------------------------------------------------------

#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u
#define CC_PREVENTFULLOPEN 0x00000004u
#define CC_SHOWHELP 0x00000008u
#define CC_ENABLEHOOK 0x00000010u
#define CC_SOLIDCOLOR 0x00000080u
#define CC_ANYCOLOR 0x00000100u

using LPCCHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORW {
    DWORD lStructSize = sizeof(CHOOSECOLORW);
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours, read and written back
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    LPCCHOOKPROC lpfnHook = nullptr;
    LPCWSTR lpTemplateName = nullptr;
};
using CHOOSECOLOR = CHOOSECOLORW;
using LPCHOOSECOLORW = CHOOSECOLORW*;

BOOL ChooseColorW(LPCHOOSECOLORW lpcc);
inline BOOL ChooseColor(LPCHOOSECOLORW lpcc) { return ChooseColorW(lpcc); }

// --- scripted answers ------------------------------------------------------------------------------------------

namespace vl::mfc {

// What a file dialog asks. Filters are (name, patterns) pairs, patterns as "*.a;*.b".
struct FileQuestion {
    bool save = false;
    std::wstring title;
    std::wstring initialDir;
    std::wstring initialName;
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    int filterIndex = 1;  // 1-based
    DWORD flags = 0;
};
struct FileAnswer {
    std::vector<std::wstring> paths;  // full paths; several only with OFN_ALLOWMULTISELECT
    int filterIndex = 0;              // 0: the one asked with
};
struct FontAnswer {
    LOGFONTW font;
    COLORREF color = 0;
};

// Answers in place of the dialogs; nullopt is a Cancel. A member left empty shows the
// real dialog. Answers pass the same checks as a person's (OFN_FILEMUSTEXIST, the
// default extension, buffer sizes).
struct CommonDialogScript {
    std::function<std::optional<FileAnswer>(const FileQuestion&)> file;
    std::function<std::optional<std::wstring>(const std::wstring& title)> folder;
    std::function<std::optional<FontAnswer>(const LOGFONTW& initial, COLORREF color, DWORD flags)> font;
    std::function<std::optional<COLORREF>(COLORREF initial)> color;
};
// Null puts the real dialogs back. Returns the script it replaces.
CommonDialogScript* SetCommonDialogScript(CommonDialogScript* script);

} // namespace vl::mfc

// --- MFC classes ---------------------------------------------------------------------------------------------------

using POSITION = struct __POSITION*;

class CFileDialog {
public:
    OPENFILENAMEW m_ofn;

    // lpszFilter in the MFC form: "Name|*.a;*.b|Other|*.c||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    virtual INT_PTR DoModal();
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The selected files one by one (several with OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

protected:
    BOOL m_bOpenFileDialog;
    std::wstring m_filter;   // with '\0' separators
    std::wstring m_defExt;
    std::wstring m_title;
    std::vector<wchar_t> m_file;
    std::wstring m_fileTitle;
};

class CFontDialog {
public:
    CHOOSEFONTW m_cf;

    explicit CFontDialog(LPLOGFONTW lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    virtual ~CFontDialog() = default;
    CFontDialog(const CFontDialog&) = delete;
    CFontDialog& operator=(const CFontDialog&) = delete;

    virtual INT_PTR DoModal();
    void GetCurrentFont(LPLOGFONTW lplf) const { *lplf = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }

protected:
    LOGFONTW m_lf;
};

class CColorDialog {
public:
    CHOOSECOLORW m_cc;

    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    virtual ~CColorDialog() = default;
    CColorDialog(const CColorDialog&) = delete;
    CColorDialog& operator=(const CColorDialog&) = delete;

    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
    static COLORREF* GetSavedCustomColors();
};
