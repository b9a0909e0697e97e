// Points, sizes and rectangles with the Win32 rules: a rectangle includes its left and
// top edges and excludes its right and bottom ones, so an empty rectangle has
// right <= left or bottom <= top.
#pragma once

#include "win/types.h"

#include <algorithm>

// --- the Win32 rectangle functions ---------------------------------------------------------

inline BOOL SetRect(LPRECT r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    // TRUE means only that a rectangle was stored; left > right is kept as given, not sorted.
    return TRUE;
}
inline BOOL SetRectEmpty(LPRECT r)
{
    return SetRect(r, 0, 0, 0, 0);
}
inline BOOL CopyRect(LPRECT dst, const RECT* src)
{
    // Both pointers are checked before either is used, so a failed copy leaves dst untouched.
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
inline BOOL IsRectEmpty(const RECT* r)
{
    // A null pointer counts as empty, and so does a rectangle whose edges have crossed.
    return !r || r->right <= r->left || r->bottom <= r->top;
}
inline BOOL EqualRect(const RECT* a, const RECT* b)
{
    // Coordinates are compared, not areas, so two empty rectangles at different places are
    // unequal. A null on either side gives FALSE, even when both are null.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
inline BOOL PtInRect(const RECT* r, POINT pt)
{
    // With left 0 and right 10, x = 9 is inside and x = 10 is not. An empty rectangle therefore
    // holds no point.
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
inline BOOL OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    // Both edges of an axis move by the same amount, so width and height stay as they were.
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
inline BOOL InflateRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    // Each side moves by dx, so the width grows by twice dx: 10..20 inflated by 2 becomes 8..22. A
    // negative dx shrinks and can cross the edges: by -6 it becomes 16..14, which counts as empty.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
// An empty intersection gives an all-zero rectangle and FALSE.
inline BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Built in a local, so dst may be a or b, as CRect's &= has it. {0,0,10,10} and {5,5,20,20}
    // give {5,5,10,10}.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that only touch end here: right 10 against left 10 leaves no width.
    if (IsRectEmpty(&r)) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
// Empty rectangles do not count; the union of two empty ones is all zero.
inline BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Both answers are taken before dst is written, since dst may be one of the inputs.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = RECT{};
        return FALSE;
    }
    if (ea) {
        *dst = *b;
        return TRUE;
    }
    if (eb) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}
// Only when b covers a whole side of a does the difference stay a rectangle; otherwise
// dst is a copy of a.
inline BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Work goes on in a copy, because dst may be a or b.
    RECT r = *a;
    RECT inter;
    if (IntersectRect(&inter, a, b)) {
        // b covers the full width, so a strip comes off the top or the bottom: {0,0,10,10} less
        // {0,0,10,4} leaves {0,4,10,10}. A strip strictly in the middle would leave two pieces, so
        // neither branch takes it and the copy stays whole.
        if (inter.left == r.left && inter.right == r.right) {
            if (inter.top == r.top)
                r.top = inter.bottom;
            else if (inter.bottom == r.bottom)
                r.bottom = inter.top;
        } else if (inter.top == r.top && inter.bottom == r.bottom) {
            // The same for the full height, cutting from the left or the right.
            if (inter.left == r.left)
                r.left = inter.right;
            else if (inter.right == r.right)
                r.right = inter.left;
        }
    }
    *dst = r;
    // FALSE when nothing remains: if b covers all of a, top has moved down to bottom.
    return !IsRectEmpty(&r);
}

// --- MFC's value classes --------------------------------------------------------------------

class CSize;
// CPoint's operators return these types before they are defined, so those operators are only
// declared in the class and get their bodies further down.
class CRect;

// Adds no data to POINT. CRect's corner accessors depend on that, as they view two neighbouring
// RECT fields as a CPoint; a new field or a virtual method would break them.
class CPoint : public POINT {
public:
    CPoint() { x = y = 0; }
    CPoint(int initX, int initY) { x = initX, y = initY; }
    CPoint(POINT p) { x = p.x, y = p.y; }
    CPoint(SIZE s) { x = s.cx, y = s.cy; }
    // A packed mouse position: x in the low 16 bits, y in the high ones, both signed.
    explicit CPoint(LPARAM packed)
    {
        // The cast to SHORT restores the sign: a low word of 0xFFFB becomes -5, not 65531.
        x = static_cast<SHORT>(LOWORD(packed));
        y = static_cast<SHORT>(HIWORD(packed));
    }

    void Offset(int dx, int dy) { x += dx, y += dy; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    void SetPoint(int X, int Y) { x = X, y = Y; }

    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    void operator+=(SIZE s) { Offset(s); }
    void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
    void operator+=(POINT p) { Offset(p); }
    void operator-=(POINT p) { Offset(-p.x, -p.y); }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    inline CSize operator-(POINT p) const;
    inline CRect operator+(const RECT* r) const;
    inline CRect operator-(const RECT* r) const;
};

class CSize : public SIZE {
public:
    CSize() { cx = cy = 0; }
    CSize(int initCX, int initCY) { cx = initCX, cy = initCY; }
    CSize(SIZE s) { cx = s.cx, cy = s.cy; }
    CSize(POINT p) { cx = p.x, cy = p.y; }
    // Explicit, so that a plain integer does not turn into a size unnoticed.
    explicit CSize(DWORD packed)
    {
        cx = static_cast<SHORT>(LOWORD(packed));
        cy = static_cast<SHORT>(HIWORD(packed));
    }

    void SetSize(int X, int Y) { cx = X, cy = Y; }
    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
    void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    CPoint operator+(POINT p) const { return CPoint(cx + p.x, cy + p.y); }
    CPoint operator-(POINT p) const { return CPoint(cx - p.x, cy - p.y); }
};

inline CSize CPoint::operator-(POINT p) const
{
    // The distance between two points is a size: (30,40) less (10,15) is 20 by 25.
    return CSize(x - p.x, y - p.y);
}

// Adds no data to RECT. Many methods share their names with the global functions and hide them, so
// calls to the globals need the leading "::".
class CRect : public RECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    CRect(const RECT& r) { left = r.left, top = r.top, right = r.right, bottom = r.bottom; }
    // A null pointer gives the all-zero rectangle, whereas the CopyRect method leaves the old
    // value in place.
    CRect(LPCRECT r) { r ? (void)::CopyRect(this, r) : (void)::SetRectEmpty(this); }
    CRect(POINT topLeft, SIZE size)
    {
        // Order matters: right and bottom are worked out from the left and top just stored.
        left = topLeft.x, top = topLeft.y, right = left + size.cx, bottom = top + size.cy;
    }
    CRect(POINT topLeft, POINT bottomRight)
    {
        left = topLeft.x, top = topLeft.y, right = bottomRight.x, bottom = bottomRight.y;
    }

    // Negative while the edges are crossed; NormalizeRect puts them in order.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // The corners alias the rectangle's own fields, as callers assign through them.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    // Relies on right and bottom lying next to each other in the same order as x and y.
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Division drops the half towards zero: edges 0 and 5 give 2, -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // The pointer leads into this object, so it must not outlive it.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty: {5,5,5,5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }

    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRect(POINT tl, POINT br) { ::SetRect(this, tl.x, tl.y, br.x, br.y); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT r) { ::CopyRect(this, r); }

    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
    void InflateRect(LPCRECT r)
    {
        // Here r is four margins, one for each side, not a place; it must not be null.
        left -= r->left, top -= r->top, right += r->right, bottom += r->bottom;
    }
    void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
    void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
    void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
    void DeflateRect(LPCRECT r)
    {
        left += r->left, top += r->top, right -= r->right, bottom -= r->bottom;
    }
    void DeflateRect(int l, int t, int r, int b) { left += l, top += t, right -= r, bottom -= b; }

    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
    void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
    // bottom is set first because Height() still needs the old top: 10..30 moved to 50 becomes
    // 50..70.
    void MoveToY(int y) { bottom = Height() + y, top = y; }
    void MoveToX(int x) { right = Width() + x, left = x; }
    void MoveToXY(int x, int y) { MoveToX(x), MoveToY(y); }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect()
    {
        // Each axis is sorted on its own. Crossed edges count as empty, so PtInRect finds nothing
        // until this has run.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }

    BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
    BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

    CRect& operator=(const RECT& r)
    {
        ::CopyRect(this, &r);
        return *this;
    }
    bool operator==(const RECT& r) const { return ::EqualRect(this, &r); }
    bool operator!=(const RECT& r) const { return !::EqualRect(this, &r); }
    // Adding a point or a size moves the rectangle; adding a rectangle widens it by margins.
    void operator+=(POINT p) { OffsetRect(p); }
    void operator+=(SIZE s) { OffsetRect(s); }
    void operator+=(LPCRECT r) { InflateRect(r); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
    void operator-=(LPCRECT r) { DeflateRect(r); }
    // This object is both input and result; without an overlap it becomes all zero.
    void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
    void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
    CRect operator+(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    CRect operator+(SIZE s) const
    {
        CRect r(*this);
        r.OffsetRect(s);
        return r;
    }
    CRect operator-(SIZE s) const
    {
        CRect r(*this);
        r.OffsetRect(-s.cx, -s.cy);
        return r;
    }
    CRect operator+(LPCRECT other) const
    {
        // Margins again, applied to a copy, so this rectangle keeps its value.
        CRect r(*this);
        r.InflateRect(other);
        return r;
    }
    CRect operator-(LPCRECT other) const
    {
        CRect r(*this);
        r.DeflateRect(other);
        return r;
    }
    CRect operator&(const RECT& other) const
    {
        CRect r;
        ::IntersectRect(&r, this, &other);
        return r;
    }
    CRect operator|(const RECT& other) const
    {
        CRect r;
        ::UnionRect(&r, this, &other);
        return r;
    }
};

inline CRect CPoint::operator+(const RECT* r) const
{
    // The point moves a copy of r; a null r counts as the all-zero rectangle.
    return CRect(r) + *this;
}
inline CRect CPoint::operator-(const RECT* r) const
{
    // Moves the copy back by this point, so the operands are in effect swapped.
    return CRect(r) - *this;
}
