// CDC and the GDI object classes over the calls of wingdi.h. An object created through
// its C++ class owns its handle and deletes it with itself; FromHandle gives temporary
// wrappers that own nothing and go when the GUI thread is idle.
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"
#include "mfc/wingdi.h"

// Declares C++ wrappers that pair each GDI handle with the calls that create, query and use it.
// Pens, brushes, fonts, bitmaps and regions share one handle field in CGdiObject, while CDC holds
// the device context they are selected into. The usual path is to create an object, select it into
// a CDC, draw, select the previous object back and only then let the new one be destroyed.
// Wrappers convert implicitly to their raw handles, so they can be passed to plain Win32 calls
// without giving up ownership.
class CWnd;
class CDC;
// Only pointers to these two structures appear here, so a source file that fills or reads one
// needs its full definition.
struct TEXTMETRICW;
struct DRAWTEXTPARAMS;
class CBitmap;

class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    // Null means no object. The field is public, so overwriting it directly bypasses Attach and
    // Detach and can lose a handle that still has to be deleted.
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    ~CGdiObject() override;
    // Copying is barred because two wrappers holding the same handle would both delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    operator HGDIOBJ() const { return m_hObject; }
    // Reads the member without testing the wrapper pointer, so it must not be called through a
    // null pointer.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    static CGdiObject* FromHandle(HGDIOBJ hObject);
    // Pointers obtained earlier from FromHandle dangle after this. Keep the raw handle, not the
    // wrapper, across idle time.
    static void DeleteTempMap();
    BOOL Attach(HGDIOBJ hObject);
    // Gives the handle up without deleting it; from then on the caller has to delete it.
    HGDIOBJ Detach();
    // By Win32 rules an object must not be deleted while it is still selected into a DC, so select
    // the previous one back first.
    BOOL DeleteObject();
    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;
    BOOL CreateStockObject(int nIndex);
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    // The style array holds dash and gap lengths and only matters for a PS_USERSTYLE pen, which is
    // why both of its parameters have defaults.
    BOOL CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount = 0,
                   const DWORD* lpStyle = nullptr);
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
    // The cast checks nothing: the stored handle must be a pen or null. The same holds for the
    // matching operators of the other classes.
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN hPen);
    int GetLogPen(LOGPEN* pLogPen);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Explicit, so that a plain number, which is all a COLORREF is, cannot silently turn into a
    // brush.
    explicit CBrush(COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateSysColorBrush(int nIndex);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush);
    int GetLogBrush(LOGBRUSH* pLogBrush);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() = default;
    BOOL CreateFontIndirect(const LOGFONTW* lpLogFont);
    // By Win32 rules a negative nHeight asks for a character height and a positive one for a cell
    // height that includes internal leading, so the sign changes the size of the text.
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename);
    // nPointSize in tenths of a point, at 96 dots per inch.
    BOOL CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC = nullptr);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont);
    int GetLogFont(LOGFONTW* pLogFont);
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    // Pass the DC of the target window or screen. By Win32 rules a new memory DC holds a
    // monochrome bitmap, and a bitmap made compatible with it is monochrome too.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    // By Win32 rules each row of lpBits is padded to 16 bits: 3 pixels at 24 bits take 9 bytes,
    // stored as 10.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    BOOL LoadBitmap(LPCWSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP hBitmap);
    BOOL CreateBitmapIndirect(LPBITMAP lpBitmap);
    int GetBitmap(BITMAP* pBitMap);
    DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const;
    DWORD SetBitmapBits(DWORD dwCount, const void* lpBits);
    CSize GetBitmapDimension() const;
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn);
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    BOOL CreateEllipticRgnIndirect(LPCRECT lpRect);
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode);
    // The counts split lpPoints into consecutive polygons: counts of 3 and 4 need seven points in
    // the array.
    BOOL CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount, int nPolyFillMode);
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL CreateFromData(const void* lpXForm, int nCount, const RGNDATA* pRgnData);
    // The result goes into this region, which must already hold a valid handle by Win32 rules; an
    // empty CRgn has to be created first, for example as an empty rectangle. RGN_COPY uses pRgn1
    // alone.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    int CopyRgn(const CRgn* pRgnSrc);
    BOOL EqualRgn(const CRgn* pRgn) const;
    int OffsetRgn(int x, int y);
    int OffsetRgn(POINT point);
    int GetRgnBox(LPRECT lpRect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const;
    BOOL RectInRegion(LPCRECT lpRect) const;
    // Returns nothing, so a caller cannot learn here whether the change succeeded.
    void SetRectRgn(int x1, int y1, int x2, int y2);
    void SetRectRgn(LPCRECT lpRect);
    int GetRegionData(LPRGNDATA lpRgnData, int nCount) const;
};

class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    HDC m_hDC = nullptr;
    // Both handles start out null, but the HDC operator and GetSafeHdc return m_hDC only; code
    // that needs the attribute DC must read this field.
    HDC m_hAttribDC = nullptr;

    CDC() = default;
    // Deletes the DC it holds, as MFC's does.
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();
    BOOL Attach(HDC hDC);
    // Needed before the wrapper goes away when the DC came from GetDC or BeginPaint, because the
    // destructor would delete a DC that must be released instead.
    HDC Detach();
    BOOL DeleteDC();
    // By Win32 rules the new DC starts with a one-pixel bitmap, so select a real bitmap before
    // drawing into it.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const void* lpInitData);
    CWnd* GetWindow() const;
    int SaveDC();
    // Takes the number SaveDC returned, or -1 for the latest save. Going back to level 1 after two
    // saves drops level 2 as well.
    BOOL RestoreDC(int nSavedDC);

    // --- objects ---
    CGdiObject* SelectStockObject(int nIndex);
    // Keep the returned previous object and select it back before this pen is destroyed. It may be
    // a temporary wrapper, so do not hold it across idle time.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Overloads are chosen by the pointer's declared type, so a pen held as a CGdiObject pointer
    // comes here and returns a CGdiObject pointer.
    CGdiObject* SelectObject(CGdiObject* pObject);
    // As SelectClipRgn: the kind of region.
    int SelectObject(CRgn* pRgn);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    // --- attributes ---
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point);
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point);
    CPoint GetWindowOrg() const;
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(LPCRECT lpRect);
    int GetClipBox(LPRECT lpRect) const;
    // By Win32 rules the DC takes a copy, so the region can be deleted afterwards, and a null
    // region removes the clipping.
    int SelectClipRgn(CRgn* pRgn);
    int SelectClipRgn(CRgn* pRgn, int nMode);
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(LPCRECT lpRect) const;
    int SetROP2(int nDrawMode);
    int GetROP2() const;
    int SetStretchBltMode(int nStretchMode);
    int GetStretchBltMode() const;
    int SetPolyFillMode(int nPolyFillMode);
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    CPoint SetBrushOrg(int x, int y);
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    // Converts both corners in place, so a rectangle needs no point count.
    void LPtoDP(LPRECT lpRect) const;
    void DPtoLP(LPRECT lpRect) const;
    CPoint GetCurrentPosition() const;

    // --- drawing ---
    // Fills with the colour; the DC's background colour becomes that colour (as MFC's does).
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and height, where Rectangle takes a second corner: x 10 with cx 20 fills
    // columns 10 to 29.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point);
    // By Win32 rules the end point is left out: from 0,0 to 10,0 paints columns 0 to 9.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF SetPixel(POINT point, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT point) const;
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL MaskBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, CBitmap& maskBitmap,
                 int xMask, int yMask, DWORD dwRop);
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, UINT clrTransparent);
    BOOL AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend);
    // x3 and y3 are the width and height of the corner ellipse, not a third point.
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL RoundRect(LPCRECT lpRect, POINT point);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount);
    void InvertRect(LPCRECT lpRect);
    void DrawFocusRect(LPCRECT lpRect);
    // The top and left sides in clrTopLeft, the bottom and right ones in clrBottomRight.
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    // The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState);
    BOOL DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush = nullptr);
    // The brush has no default here, as a four-argument call with an icon would otherwise match
    // the HBRUSH overload equally well. A literal nullptr as the brush is ambiguous for the same
    // reason.
    BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon);
    BOOL DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush* pBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, LPCWSTR lpszText, UINT nFlags, BOOL bPrefixText = TRUE,
                   int nTextLen = 0, CBrush* pBrush = nullptr);
    // pMesh is untyped: dwMode decides whether it is read as rectangles or triangles, so the two
    // must agree.
    BOOL GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode);
    BOOL ExtFloodFill(int x, int y, COLORREF crColor, UINT nFillType);
    BOOL FloodFill(int x, int y, COLORREF crColor);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight);
    BOOL InvertRgn(CRgn* pRgn);
    BOOL PaintRgn(CRgn* pRgn);

    // --- text ---
    BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    // With DT_CALCRECT the text is measured, not drawn, and the size is written back into lpRect.
    int DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    CSize GetTextExtent(LPCWSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;

    // --- fonts and text (mfc/font.h, text.cpp) ---
    BOOL GetTextMetrics(TEXTMETRICW* lpMetrics) const;
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, INT* lpBuffer) const;
    BOOL ExtTextOut(int x, int y, UINT nOptions, const RECT* lpRect, LPCWSTR lpszString, UINT nCount,
                    INT* lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, const RECT* lpRect, const CString& str, INT* lpDxWidths);
    int GetTextFace(int nCount, LPWSTR lpszFacename) const;
    int GetTextFace(CString& rString) const;
    int GetDeviceCaps(int nIndex) const;
    CSize GetOutputTextExtent(LPCWSTR lpszString, int nCount) const;
    CSize GetOutputTextExtent(const CString& str) const;
    // The string is not const because DT_MODIFYSTRING lets the call write the shortened text back
    // into it, so do not pass a literal.
    int DrawTextEx(LPWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat, DRAWTEXTPARAMS* lpDTParams);
};
