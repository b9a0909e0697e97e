// CDC and the GDI object classes: thin members over wingdi.h, plus the maps from handles
// to the objects that own them and to temporary wrappers. A window's DCs are the window
// core's (core/window_dc.cpp).

#include "mfc/dc.h"
#include "mfc/gdi_object.h"

#include <mutex>
#include <unordered_map>

using vl::mfc::gdi::Lent;

namespace {

// Objects created through their class own their handle; the map finds them again.
template <typename H, typename T>
struct Permanent {
    // Find, Add and Remove hold this for the map access alone. It does not keep the object behind
    // a returned pointer alive, so the caller of Find has to know that the object outlives its
    // use.
    std::mutex lock;
    // One entry per handle, holding a plain pointer. Erasing an entry never deletes the object.
    std::unordered_map<H, T*> map;

    T* Find(H h)
    {
        std::lock_guard guard(lock);
        auto it = map.find(h);
        return it == map.end() ? nullptr : it->second;
    }
    void Add(H h, T* p)
    {
        std::lock_guard guard(lock);
        // Assignment rather than insertion: when a second object is attached to the same handle,
        // the entry moves to the newer object.
        map[h] = p;
    }
    void Remove(H h, T* p)
    {
        std::lock_guard guard(lock);
        auto it = map.find(h);
        // The entry goes only if it still names p. If A and then B attach the same handle, the
        // entry is B's, and a later Remove from A must leave it so that B can still be found.
        if (it != map.end() && it->second == p)
            map.erase(it);
    }
};

Permanent<HGDIOBJ, CGdiObject>& PermanentObjects()
{
    // Allocated once and never freed, so objects with static lifetime can still take themselves
    // out of the map while the program is exiting.
    static auto* p = new Permanent<HGDIOBJ, CGdiObject>();
    return *p;
}

// Device contexts have a map of their own because CDC does not derive from CGdiObject, so the two
// kinds cannot share one pointer type.
Permanent<HDC, CDC>& PermanentDcs()
{
    static auto* p = new Permanent<HDC, CDC>();
    return *p;
}

// Finds the T for a handle in three steps: the object that owns it, then a temporary wrapper made
// earlier, then a new temporary. Null gives null. Temporaries last until the temporary maps are
// emptied, so callers should not keep the pointer beyond that.
template <typename T>
T* Wrap(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    // The cast also checks the class. An owner that is not a T is passed over, and the caller then
    // gets a temporary T for the same handle; a failed lookup casts null to null.
    if (auto* p = dynamic_cast<T*>(PermanentObjects().Find(h)))
        return p;
    auto& temp = Lent().tempObjects();
    auto it = temp.find(h);
    if (it != temp.end()) {
        if (auto* p = dynamic_cast<T*>(it->second))
            return p;
        // The wrapper does not own the handle, but its destructor calls DeleteObject. Clearing the
        // member first makes that call do nothing, so the handle survives the change of wrapper.
        it->second->m_hObject = nullptr;
        delete it->second;
        // The old entry must go before the emplace below, which would not replace an existing key.
        // This path runs, for example, when a handle was first wrapped as a plain CGdiObject and
        // is then asked for as a CPen; pointers to the old wrapper are dead from here on.
        temp.erase(it);
    }
    auto* p = new T();
    // Set directly instead of through Attach, which would enter the wrapper in the permanent map
    // as if it owned the handle.
    p->m_hObject = h;
    temp.emplace(h, p);
    return p;
}

} // namespace

// --- CGdiObject and kinds -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

CGdiObject::~CGdiObject()
{
    // Destroying an object gives up its handle too. Code that wants to keep the handle has to call
    // Detach first; an empty object passes through here with no effect.
    DeleteObject();
}

// Picks the wrapper class from the handle's actual type, so that the result can be cast down to
// the matching class.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    switch (::GetObjectType(h)) {
    case OBJ_PEN:
        return Wrap<CPen>(h);
    case OBJ_BRUSH:
        return Wrap<CBrush>(h);
    case OBJ_FONT:
        return Wrap<CFont>(h);
    case OBJ_BITMAP:
        return Wrap<CBitmap>(h);
    case OBJ_REGION:
        return Wrap<CRgn>(h);
    }
    // A type without a case above gets a plain CGdiObject, and a null handle comes back as null
    // from Wrap.
    return Wrap<CGdiObject>(h);
}

void CGdiObject::DeleteTempMap()
{
    // CDC::DeleteTempMap makes the same call, so one of the two is enough.
    Lent().freeTemporaries();
}

// The Create functions below end here, so a failed creation, arriving as a null handle, turns into
// FALSE. An object that already holds a handle refuses another: call DeleteObject or Detach before
// creating anew in the same object.
BOOL CGdiObject::Attach(HGDIOBJ h)
{
    if (!h || m_hObject)
        return FALSE;
    m_hObject = h;
    PermanentObjects().Add(h, this);
    return TRUE;
}

// Hands the handle to the caller, who is now responsible for it. The object is empty afterwards
// and can be attached again.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h)
        PermanentObjects().Remove(h, this);
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs before the deletion, so the permanent map no longer leads to this object once
    // the handle is on its way out, and a second call finds nothing to delete.
    return vl::mfc::gdi::DeleteWhenReleased(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    return ::GetObjectW(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const
{
    return UINT(::GetObjectType(m_hObject));
}

// Stock handles are shared, so several objects may attach the same one; the map then names the
// latest, and an earlier one leaving does not disturb it.
BOOL CGdiObject::CreateStockObject(int nIndex)
{
    return Attach(::GetStockObject(nIndex));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // A constructor has no result to return, so a failed creation shows only as a null m_hObject.
    // The same holds for the CBrush constructor.
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

// Unlike CGdiObject::FromHandle, this and its brush, font and bitmap counterparts do not check the
// handle's type. The caller vouches for it.
CPen* CPen::FromHandle(HPEN hPen)
{
    return Wrap<CPen>(hPen);
}

int CPen::GetLogPen(LOGPEN* pLogPen)
{
    return ::GetObjectW(m_hObject, sizeof(LOGPEN), pLogPen);
}

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    return Attach(::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateSysColorBrush(int nIndex)
{
    return Attach(::GetSysColorBrush(nIndex));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    return Attach(::CreateBrushIndirect(lpLogBrush));
}

CBrush* CBrush::FromHandle(HBRUSH hBrush)
{
    return Wrap<CBrush>(hBrush);
}

int CBrush::GetLogBrush(LOGBRUSH* pLogBrush)
{
    return ::GetObjectW(m_hObject, sizeof(LOGBRUSH), pLogBrush);
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    return Attach(::CreateFontIndirectW(lpLogFont));
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename)
{
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                lpszFacename));
}

// The size is in tenths of a point, and the DC is ignored: the height is worked out for 96 dots
// per inch whatever the device. Adding 360, half the divisor, rounds: 80 gives 8040 / 720 = 11 and
// 90 gives 9000 / 720 = 12, stored as -11 and -12. The minus sign asks for a character height
// rather than a cell height.
BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC*)
{
    LOGFONTW lf;
    // Tenths of a point at 96 dots per inch, rounded, as a character height.
    lf.lfHeight = -((nPointSize * 96 + 360) / 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName)
        std::wcsncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

CFont* CFont::FromHandle(HFONT hFont)
{
    return Wrap<CFont>(hFont);
}

int CFont::GetLogFont(LOGFONTW* pLogFont)
{
    return ::GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap)
{
    return Wrap<CBitmap>(hBitmap);
}

int CBitmap::GetBitmap(BITMAP* pBitMap)
{
    return ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap);
}

// The size in pixels, read from the bitmap itself.
CSize CBitmap::GetBitmapDimension() const
{
    BITMAP bm;
    // On failure bm has not been filled in, so its fields must not be read; the caller gets an
    // empty size.
    if (!::GetObjectW(m_hObject, sizeof bm, &bm))
        return CSize();
    return CSize(bm.bmWidth, bm.bmHeight);
}

// --- CDC -------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)

CDC::~CDC()
{
    // Only the object recorded as the owner deletes the HDC. Temporary wrappers, and objects whose
    // entry has passed to another CDC, merely let go of it. Detach removes the entry before the
    // handle is deleted.
    if (m_hDC && PermanentDcs().Find(m_hDC) == this)
        ::DeleteDC(Detach());
    m_hDC = nullptr;
}

// Follows the same order as Wrap: owner, existing temporary, new temporary. Repeated calls for one
// HDC therefore return the same object until the temporaries are freed.
CDC* CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    if (CDC* p = PermanentDcs().Find(hDC))
        return p;
    auto& temp = Lent().tempDcs();
    auto it = temp.find(hDC);
    if (it != temp.end())
        return it->second;
    auto* p = new CDC();
    // Bypasses Attach, so the permanent map has no entry for this wrapper and its destructor
    // leaves the HDC alone.
    p->m_hDC = p->m_hAttribDC = hDC;
    temp.emplace(hDC, p);
    return p;
}

void CDC::DeleteTempMap()
{
    Lent().freeTemporaries();
}

BOOL CDC::Attach(HDC hDC)
{
    if (!hDC || m_hDC)
        return FALSE;
    // Output and attribute DC are kept equal here, in Detach and in FromHandle. Like
    // CGdiObject::Attach, this refuses null and refuses a second handle.
    m_hDC = m_hAttribDC = hDC;
    PermanentDcs().Add(hDC, this);
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (h)
        PermanentDcs().Remove(h, this);
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Unlike the destructor, an explicit call does not ask who owns the HDC: it is deleted even
    // through a temporary wrapper.
    return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    return ::RestoreDC(m_hDC, nSavedDC);
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    // Returns what was selected before, wrapped by its actual type, because the index alone does
    // not tell this code which kind is replaced.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}

// Returns the previous pen so that the caller can select it back. It may be a temporary wrapper,
// so it should be used before the temporary maps are emptied. The cast holds because selecting a
// pen replaces a pen; the brush, font and bitmap overloads work alike.
CPen* CDC::SelectObject(CPen* pPen)
{
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}

// Handles in, handles out: no wrapper is looked up or created.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    return ::SelectObject(m_hDC, hObject);
}

CPen* CDC::GetCurrentPen() const
{
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}

CBrush* CDC::GetCurrentBrush() const
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

CFont* CDC::GetCurrentFont() const
{
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

COLORREF CDC::SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
UINT CDC::SetTextAlign(UINT f) { return ::SetTextAlign(m_hDC, f); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hDC); }

namespace {

// The point a Win32 origin call hands back through its last argument.
template <typename Fn>
CPoint PointOut(Fn call)
{
    // Zeroed first, so a call that fails without writing the point yields (0, 0) instead of stray
    // values.
    POINT p{};
    call(&p);
    return CPoint(p);
}

} // namespace

// The result is the origin before the change, which can be passed back to restore it. The other
// setters built on PointOut do the same.
CPoint CDC::SetViewportOrg(int x, int y)
{
    return PointOut([&](LPPOINT p) { ::SetViewportOrgEx(m_hDC, x, y, p); });
}

CPoint CDC::SetViewportOrg(POINT point)
{
    return SetViewportOrg(point.x, point.y);
}

CPoint CDC::GetViewportOrg() const
{
    return PointOut([&](LPPOINT p) { ::GetViewportOrgEx(m_hDC, p); });
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    return PointOut([&](LPPOINT p) { ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, p); });
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    return PointOut([&](LPPOINT p) { ::SetWindowOrgEx(m_hDC, x, y, p); });
}

CPoint CDC::SetWindowOrg(POINT point)
{
    return SetWindowOrg(point.x, point.y);
}

CPoint CDC::GetWindowOrg() const
{
    return PointOut([&](LPPOINT p) { ::GetWindowOrgEx(m_hDC, p); });
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
// r is read here without a test, so it must not be null; the same goes for the rectangle overloads
// of ExcludeClipRect and Rectangle.
int CDC::IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
int CDC::ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }

// Leaves clr behind as the DC's background colour, which later opaque text will use. The DC's
// selected brush is not involved.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    HBRUSH b = ::CreateSolidBrush(clr);
    ::FillRect(m_hDC, lpRect, b);
    ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Turns a size into exclusive edges: x 10, y 20, cx 30, cy 5 becomes left 10, top 20, right
    // 40, bottom 25.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }

CPoint CDC::MoveTo(int x, int y)
{
    // Returns the position before the move.
    return PointOut([&](LPPOINT p) { ::MoveToEx(m_hDC, x, y, p); });
}

CPoint CDC::MoveTo(POINT point) { return MoveTo(point.x, point.y); }
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::LineTo(POINT point) { return ::LineTo(m_hDC, point.x, point.y); }
COLORREF CDC::SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
COLORREF CDC::SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
COLORREF CDC::GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    // A null source suits operations that do not read one. PATCOPY, for instance, is recognised by
    // ::BitBlt as pattern-only and sent on to ::PatBlt without looking at the source handle.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::TextOut(int x, int y, LPCWSTR s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
BOOL CDC::TextOut(int x, int y, const CString& s) { return ::TextOutW(m_hDC, x, y, s, s.GetLength()); }

int CDC::DrawText(LPCWSTR s, int n, LPRECT r, UINT f)
{
    return ::DrawTextW(m_hDC, s, n, r, f);
}

int CDC::DrawText(const CString& s, LPRECT r, UINT f)
{
    return ::DrawTextW(m_hDC, s, s.GetLength(), r, f);
}

CSize CDC::GetTextExtent(LPCWSTR s, int n) const
{
    // Starts at zero, so a failed measurement gives an empty size.
    SIZE sz{};
    ::GetTextExtentPoint32W(m_hDC, s, n, &sz);
    return CSize(sz);
}

CSize CDC::GetTextExtent(const CString& s) const
{
    return GetTextExtent(s, s.GetLength());
}

// --- drawing: pens, brushes, bitmaps and regions -------------------------------------------------------

IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle)
{
    // The signed arguments are cast to unsigned, so a negative width or style count would arrive
    // as a huge number.
    return Attach(::ExtCreatePen(DWORD(nPenStyle), DWORD(nWidth), pLogBrush, DWORD(nStyleCount), lpStyle));
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen)
{
    return Attach(::CreatePenIndirect(lpLogPen));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    return Attach(::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    return Attach(::CreatePatternBrush(pBitmap ? static_cast<HBITMAP>(pBitmap->m_hObject) : nullptr));
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP bm)
{
    // The null test comes first because the arguments read the fields of bm.
    return bm && Attach(::CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits));
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const
{
    return DWORD(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), LONG(dwCount), lpBits));
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits)
{
    return DWORD(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
}

CRgn* CRgn::FromHandle(HRGN hRgn)
{
    // Relies on CGdiObject::FromHandle making a CRgn for a region handle. The static cast does not
    // check this, so hRgn must be a region or null; null stays null.
    return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn));
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateEllipticRgnIndirect(lpRect));
}

BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode)
{
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
}

BOOL CRgn::CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount, int nPolyFillMode)
{
    return Attach(::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode));
}

// x3 and y3 are the width and height of the ellipse that rounds the corners, not a third point.
BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

BOOL CRgn::CreateFromData(const void* lpXForm, int nCount, const RGNDATA* pRgnData)
{
    // Negative counts are refused before the cast, which would turn -1 into 4294967295.
    return nCount >= 0 && Attach(::ExtCreateRegion(lpXForm, DWORD(nCount), pRgnData));
}

// Writes the result into the region this object already holds and attaches nothing, so the object
// needs a region beforehand, for example from CreateRectRgn.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(*this, pRgn1 ? HRGN(*pRgn1) : nullptr, pRgn2 ? HRGN(*pRgn2) : nullptr, nCombineMode);
}

int CRgn::CopyRgn(const CRgn* pRgnSrc)
{
    // RGN_COPY uses only the first operand, hence the null second one. The target region must
    // exist here as well.
    return ::CombineRgn(*this, pRgnSrc ? HRGN(*pRgnSrc) : nullptr, nullptr, RGN_COPY);
}

BOOL CRgn::EqualRgn(const CRgn* pRgn) const
{
    // A null argument compares as unequal instead of being dereferenced.
    return pRgn && ::EqualRgn(*this, *pRgn);
}

int CRgn::OffsetRgn(int x, int y)
{
    return ::OffsetRgn(*this, x, y);
}

int CRgn::OffsetRgn(POINT point)
{
    return ::OffsetRgn(*this, point.x, point.y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    return ::GetRgnBox(*this, lpRect);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return ::PtInRegion(*this, x, y);
}

BOOL CRgn::PtInRegion(POINT point) const
{
    return ::PtInRegion(*this, point.x, point.y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const
{
    return ::RectInRegion(*this, lpRect);
}

// Changes the existing region in place: the handle stays the same, and so does its entry in the
// permanent map.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    ::SetRectRgn(*this, x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect)
{
    if (lpRect)
        ::SetRectRgn(*this, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CRgn::GetRegionData(LPRGNDATA lpRgnData, int nCount) const
{
    // A negative count is raised to 0, since as a DWORD it would claim a buffer of almost 4 GB.
    return int(::GetRegionData(*this, DWORD(std::max(nCount, 0)), lpRgnData));
}

// --- CDC: drawing ------------------------------------------------------------------------------------------

namespace {

// This helper and the two after it let callers pass a null object as a null handle, leaving its
// meaning to the GDI call.
HDC HdcOf(const CDC* dc)
{
    return dc ? dc->m_hDC : nullptr;
}

HRGN RgnOf(const CRgn* r)
{
    return r ? static_cast<HRGN>(r->m_hObject) : nullptr;
}

HBRUSH BrushOf(const CBrush* b)
{
    return b ? static_cast<HBRUSH>(b->m_hObject) : nullptr;
}

} // namespace

BOOL CDC::CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

// Selecting a region sets the clip area, so this overload returns the kind of the resulting region
// and not, like the others, the previous object.
int CDC::SelectObject(CRgn* pRgn)
{
    return ::SelectClipRgn(m_hDC, RgnOf(pRgn));
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    return ::SelectClipRgn(m_hDC, RgnOf(pRgn));
}

int CDC::SelectClipRgn(CRgn* pRgn, int nMode)
{
    return ::ExtSelectClipRgn(m_hDC, RgnOf(pRgn), nMode);
}

BOOL CDC::PtVisible(int x, int y) const
{
    return ::PtVisible(m_hDC, x, y);
}

BOOL CDC::RectVisible(LPCRECT lpRect) const
{
    return ::RectVisible(m_hDC, lpRect);
}

int CDC::SetROP2(int nDrawMode)
{
    return ::SetROP2(m_hDC, nDrawMode);
}

int CDC::GetROP2() const
{
    return ::GetROP2(m_hDC);
}

// The destination DC's mode counts in ::StretchBlt when the pixel sizes differ or an axis is
// mirrored. ::MaskBlt, ::TransparentBlt and ::AlphaBlend scale with COLORONCOLOR whatever is set
// here.
int CDC::SetStretchBltMode(int nStretchMode)
{
    return ::SetStretchBltMode(m_hDC, nStretchMode);
}

int CDC::GetStretchBltMode() const
{
    return ::GetStretchBltMode(m_hDC);
}

int CDC::SetPolyFillMode(int nPolyFillMode)
{
    return ::SetPolyFillMode(m_hDC, nPolyFillMode);
}

int CDC::SetMapMode(int nMapMode)
{
    return ::SetMapMode(m_hDC, nMapMode);
}

int CDC::GetMapMode() const
{
    return ::GetMapMode(m_hDC);
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    // Receives the previous extent; zeroed so that a failed call returns an empty size.
    SIZE old{};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return CSize(old.cx, old.cy);
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE old{};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return CSize(old.cx, old.cy);
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    POINT old{};
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return CPoint(old.x, old.y);
}

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const
{
    ::LPtoDP(m_hDC, lpPoints, nCount);
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const
{
    ::DPtoLP(m_hDC, lpPoints, nCount);
}

// A RECT is four LONGs in a row, so it can be read as two points, (left, top) and (right, bottom).
// Each corner is mapped on its own: under a mapping that flips an axis, top may end up below
// bottom, and nothing here swaps them back.
void CDC::LPtoDP(LPRECT lpRect) const
{
    ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::DPtoLP(LPRECT lpRect) const
{
    ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

CPoint CDC::GetCurrentPosition() const
{
    POINT p{};
    ::GetCurrentPositionEx(m_hDC, &p);
    return CPoint(p.x, p.y);
}

// Extents of opposite sign in source and destination mirror that axis. With an identity mapping, x
// 9 and width -10 cover pixels 0 to 9, the same as x 0 and width 10, but in reverse.
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, HdcOf(pSrcDC), xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop)
{
    // A code that needs a source, such as SRCCOPY, is refused by ::PatBlt with FALSE and
    // ERROR_INVALID_PARAMETER.
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::MaskBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, CBitmap& maskBitmap,
                  int xMask, int yMask, DWORD dwRop)
{
    // dwRop carries two operations: bits 16 to 23 apply where the mask is set, bits 24 to 31 where
    // it is clear or does not reach. 0xF0CC0020 copies the source under set bits and the brush
    // elsewhere. The mask must have 1 bit per pixel; an empty CBitmap makes this a plain BitBlt of
    // the first operation.
    return ::MaskBlt(m_hDC, x, y, nWidth, nHeight, HdcOf(pSrcDC), xSrc, ySrc, maskBitmap, xMask, yMask, dwRop);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    // Negative sizes are refused. Stretching picks whole pixels without blending, so the key
    // colour still matches exactly after scaling.
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, HdcOf(pSrcDC), xSrc, ySrc, nSrcWidth,
                            nSrcHeight, clrTransparent);
}

BOOL CDC::AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend)
{
    // Without AC_SRC_ALPHA the constant alpha alone mixes the colours: source 200, destination 100
    // and alpha 128 give (25600 + 12700 + 127) / 255 = 150. With it, the source colours are added
    // without being multiplied by their own alpha, so they must already be premultiplied.
    return ::AlphaBlend(m_hDC, xDest, yDest, nDestWidth, nDestHeight, HdcOf(pSrcDC), xSrc, ySrc, nSrcWidth,
                        nSrcHeight, blend);
}

BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}

// point holds the width and height of the corner ellipse. A null rectangle returns FALSE without
// drawing.
BOOL CDC::RoundRect(LPCRECT r, POINT point)
{
    return r && ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, point.x, point.y);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::Ellipse(LPCRECT r)
{
    return r && ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom);
}

BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ::Chord(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    return ::Polygon(m_hDC, lpPoints, nCount);
}

BOOL CDC::Polyline(const POINT* lpPoints, int nCount)
{
    return ::Polyline(m_hDC, lpPoints, nCount);
}

// nCount is the number of polygons. lpPoints must hold as many points as all the entries of
// lpPolyCounts together.
BOOL CDC::PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount)
{
    return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
}

void CDC::InvertRect(LPCRECT lpRect)
{
    ::InvertRect(m_hDC, lpRect);
}

void CDC::DrawFocusRect(LPCRECT lpRect)
{
    ::DrawFocusRect(m_hDC, lpRect);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // Converts edges to a size for the overload below; a null rectangle draws nothing.
    if (r)
        Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

// Each side is a filled strip one pixel thick. As it draws through FillSolidRect, the DC's
// background colour is clrBottomRight afterwards.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // The first two strips stop one pixel short, leaving the top right and bottom left corners to
    // the other colour. At 0, 0 with size 10 by 5, the top covers x 0 to 8 and the left side y 0
    // to 3.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // These two run the full length: in the same example x 9 for y 0 to 4, then y 4 for x 0 to 9.
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags)
{
    return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}

BOOL CDC::DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState)
{
    return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
}

// pMesh is untyped because dwMode decides whether it holds rectangles or triangles; nMeshElements
// counts those, not vertices.
BOOL CDC::GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode)
{
    return ::GradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
}

BOOL CDC::ExtFloodFill(int x, int y, COLORREF crColor, UINT nFillType)
{
    return ::ExtFloodFill(m_hDC, x, y, crColor, nFillType);
}

// Here crColor is the border at which filling stops. ExtFloodFill can instead fill the area that
// has the colour, depending on nFillType.
BOOL CDC::FloodFill(int x, int y, COLORREF crColor)
{
    return ::FloodFill(m_hDC, x, y, crColor);
}

BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, RgnOf(pRgn), BrushOf(pBrush));
}

BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight)
{
    return ::FrameRgn(m_hDC, RgnOf(pRgn), BrushOf(pBrush), nWidth, nHeight);
}

BOOL CDC::InvertRgn(CRgn* pRgn)
{
    return ::InvertRgn(m_hDC, RgnOf(pRgn));
}

// Paints with the brush selected in the DC, where FillRgn takes its brush as an argument.
BOOL CDC::PaintRgn(CRgn* pRgn)
{
    return ::PaintRgn(m_hDC, RgnOf(pRgn));
}
