// Pictures for windows: LoadImage of bitmaps, icons and cursors from files (BMP, PNG,
// JPEG, GIF's first frame, ICO and CUR at a chosen size, TGA), icons and cursors as
// handles, and image lists with masks (the common-controls calls and CImageList).
//
// A file that cannot be read as a picture fails the call (null) with one line in the layer's
// log; it is never read past its end. Pictures above 2^28 pixels are refused. Icons and
// cursors keep their transparency as per-pixel alpha: the icon mask, a GIF's transparent
// index and 32-bit alpha all end there.
#pragma once

#include "mfc/dc.h"
#include "mfc/wingdi.h"

// --- loading ---------------------------------------------------------------------------------------

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_VGACOLOR 0x00000080u
#define LR_LOADMAP3DCOLORS 0x00001000u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

// From a file with LR_LOADFROMFILE (the name is a path); from the module's resources
// otherwise (hInst NULL: the system cursors only; LR_SHARED: one handle per resource and
// size, as LoadIcon and LoadCursor give). Bitmaps come at their own size; icons and cursors at (cx, cy), where 0 means
// the system size with LR_DEFAULTSIZE and the picture's own size without. A bitmap's
// transparent parts come out black.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
inline HANDLE LoadImage(HINSTANCE h, LPCWSTR n, UINT t, int cx, int cy, UINT f) { return LoadImageW(h, n, t, cx, cy, f); }
HCURSOR LoadCursorFromFileW(LPCWSTR lpFileName);
// A bitmap resource of the module.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
inline HBITMAP LoadBitmap(HINSTANCE h, LPCWSTR n) { return LoadBitmapW(h, n); }
// An icon resource of the module at the system icon size, shared: the same handle every
// time, which DestroyIcon leaves alone.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
inline HICON LoadIcon(HINSTANCE h, LPCWSTR n) { return LoadIconW(h, n); }
// The system cursors by their ids; cursor resources come with the resource tables.
#define IDC_ARROW ((LPCWSTR)32512)
#define IDC_IBEAM ((LPCWSTR)32513)
#define IDC_WAIT ((LPCWSTR)32514)
#define IDC_CROSS ((LPCWSTR)32515)
#define IDC_UPARROW ((LPCWSTR)32516)
#define IDC_SIZENWSE ((LPCWSTR)32642)
#define IDC_SIZENESW ((LPCWSTR)32643)
#define IDC_SIZEWE ((LPCWSTR)32644)
#define IDC_SIZENS ((LPCWSTR)32645)
#define IDC_SIZEALL ((LPCWSTR)32646)
#define IDC_NO ((LPCWSTR)32648)
#define IDC_HAND ((LPCWSTR)32649)
#define IDC_APPSTARTING ((LPCWSTR)32650)
#define IDC_HELP ((LPCWSTR)32651)
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
inline HCURSOR LoadCursor(HINSTANCE h, LPCWSTR n) { return LoadCursorW(h, n); }
inline HCURSOR LoadCursorFromFile(LPCWSTR f) { return LoadCursorFromFileW(f); }

// --- icons and cursors -----------------------------------------------------------------------------

struct ICONINFO {
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;   // 1 bit per pixel, white where transparent
    HBITMAP hbmColor = nullptr;  // null: hbmMask is twice as high, AND mask over XOR image
};
using PICONINFO = ICONINFO*;

// An icon's hot spot is its centre; a cursor's is the given point.
HICON CreateIconIndirect(PICONINFO piconinfo);
BOOL DestroyIcon(HICON hIcon);
BOOL DestroyCursor(HCURSOR hCursor);
HICON CopyIcon(HICON hIcon);
// Fills new bitmaps the caller deletes.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);

#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_COMPAT 0x0004u
#define DI_DEFAULTSIZE 0x0008u
#define DI_NOMIRROR 0x0010u

// At the icon's own size.
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// Scaled to (cxWidth, cyWidth); 0 means the icon's own size, or the system size with
// DI_DEFAULTSIZE. DI_NORMAL blends by the icon's transparency; DI_IMAGE copies the colour
// image opaquely; DI_MASK ANDs the mask.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);

// --- image lists ------------------------------------------------------------------------------------

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_BLEND25 0x00000002u
#define ILD_FOCUS 0x00000002u
#define ILD_BLEND50 0x00000004u
#define ILD_SELECTED 0x00000004u
#define ILD_BLEND 0x00000004u
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u

struct IMAGEINFO {
    HBITMAP hbmImage = nullptr;  // the list's own strip: do not delete
    HBITMAP hbmMask = nullptr;
    int Unused1 = 0;
    int Unused2 = 0;
    RECT rcImage;
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// The bitmap is cut into images of the list's width, left to right. Returns the first new
// index, or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// Pixels of crMask become transparent (the list needs ILC_MASK).
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// i = -1 appends.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) { return ImageList_ReplaceIcon(himl, -1, hicon); }
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
// i = -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST himl, int i);
inline BOOL ImageList_RemoveAll(HIMAGELIST himl) { return ImageList_Remove(himl, -1); }
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);
// CLR_NONE: masked parts show what is under them.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
inline HICON ImageList_ExtractIcon(HINSTANCE, HIMAGELIST himl, int i) { return ImageList_GetIcon(himl, i, ILD_NORMAL); }
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// Draws the top-left (dx, dy) of the image (0 = all of it); rgbBk and rgbFg as the list's
// background colour and a blend colour (CLR_DEFAULT: the list's own; CLR_NONE: none).
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT fStyle);

class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    HIMAGELIST m_hImageList = nullptr;

    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int Add(HICON hIcon);
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    int Replace(int nImage, HICON hIcon);
    BOOL Remove(int nImage);
    int GetImageCount() const;
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const;
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    HICON ExtractIcon(int nImage);
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);

    // The drag image: one at a time, shown by DragEnter and following DragMove.
    BOOL BeginDrag(int nImage, CPoint ptHotSpot);
    static void EndDrag();
    static BOOL DragMove(CPoint pt);
    static BOOL DragEnter(CWnd* pWndLock, CPoint point);
    static BOOL DragLeave(CWnd* pWndLock);
    static BOOL DragShowNolock(BOOL bShow);
};

// The drag image. A null lock window takes screen points; otherwise points are relative to
// the lock window's top-left corner. The image shows in a top-level tool window of its own,
// over any window, until DragLeave or EndDrag.
BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
void ImageList_EndDrag();
BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
BOOL ImageList_DragLeave(HWND hwndLock);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL fShow);
// The list BeginDrag copied the image into (owned by the drag), and the hot spot.
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);

namespace vl::mfc {
// The window that shows the drag image while a drag is entered and shown (else null).
HWND DragImageWindow();
} // namespace vl::mfc
