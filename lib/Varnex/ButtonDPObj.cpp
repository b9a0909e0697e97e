/*
 * Builds the face of an owner-drawn button out of separate display objects: texts, icons, bitmaps,
 * shapes and colour faces. CButtonDPObj holds them by id in m_objects, which shares their
 * ownership, while a list for each kind keeps plain pointers for the setters to walk; the two have
 * to change together. CButtonSEx is the window: it sets the objects up when subclassed, then hands
 * them mouse, size and enable messages. For painting, DrawItem first gives them the current state
 * and then calls Display. SetSpecialMode divides the button by the icons already present, so it
 * has to come after they are added.
 */
#include "ButtonDPObj.h"
#include "ControlFrame.h"

#include "VarnexLog.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

// A run of ids, both ends included, walked from first to last in steps of +1 or -1.
struct IdRange {
    int first;
    int step;
    int last;  // the last id the kind may take
};

// Bitmaps count up from kFirstBitmapId and texts count down from kFirstTextId through the same
// span, so the two kinds draw on one supply and can use it up for each other. Icons stop just
// below the first bitmap id, shapes just above the first text id. A style not named here gets the
// shape range.
IdRange RangeOf(BYTE style)
{
    switch (style) {
    case eDPColor:
        return {CButtonDPObj::kFirstColorId, -1, 0};
    case eDPIcon:
        return {CButtonDPObj::kFirstIconId, 1, CButtonDPObj::kFirstBitmapId - 1};
    case eDPBitmap:
        return {CButtonDPObj::kFirstBitmapId, 1, CButtonDPObj::kFirstTextId - 1};
    case eDPText:
        return {CButtonDPObj::kFirstTextId, -1, CButtonDPObj::kFirstBitmapId + 1};
    default:
        return {CButtonDPObj::kFirstShapeId, -1, CButtonDPObj::kFirstTextId + 1};
    }
}

} // namespace

// --- the composite -------------------------------------------------------------------------------

CButtonDPObj::CButtonDPObj() : CDisplayObj(eDPColor)
{
}

CButtonDPObj::~CButtonDPObj()
{
    // The objects were given m_pTarget, so they are let go before it is deleted.
    m_objects.clear();
    delete m_pTarget;
}

// The target is made for the first window handed in; later calls keep it, whatever handle they
// pass.
void CButtonDPObj::EnsureTarget(HWND hwnd)
{
    if (!m_pTarget)
        m_pTarget = new CWndAttachObj(hwnd);
}

// Finds the first free id from the kind's starting end, so ids of deleted objects are used again.
// With kFirstTextId taken, the next text gets kFirstTextId - 1. Returns -1 when the range is full,
// which callers must test before adopting.
int CButtonDPObj::NextId(BYTE style) const
{
    const IdRange r = RangeOf(style);
    for (int id = r.first; r.step > 0 ? id <= r.last : id >= r.last; id += r.step) {
        if (!m_objects.count(id))
            return id;
    }
    return -1;
}

// Gives the object its id, flavour, target and the whole m_rect, then stores it. The id must be
// free: an object already stored under it would be replaced while its plain pointer stayed in the
// list of its kind. Adding the new pointer to that list is left to the caller.
void CButtonDPObj::Adopt(const std::shared_ptr<CDisplayObj>& obj, int id)
{
    obj->SetObjId(id);
    obj->SetFlavour(m_flavour);
    obj->CDisplayObj::InitInfo(m_pDC, m_pTarget, m_rect);
    m_objects[id] = obj;
}

void CButtonDPObj::SetFlavour(varnex::Flavour flavour)
{
    // Present objects are updated here; later ones get the flavour from Adopt.
    Flavoured::SetFlavour(flavour);
    for (auto& [id, obj] : m_objects)
        obj->SetFlavour(flavour);
}

void CButtonDPObj::InitInfo(CDC* dc, HWND hwnd, CRect rect)
{
    EnsureTarget(hwnd);
    m_pDC = dc;
    m_rect = rect;
    // The default caption is made only if there is no text and its id is free, so a repeated call
    // adds no second one. The colour face below follows the same rule.
    if (m_texts.empty() && !m_objects.count(kFirstTextId)) {
        auto text = std::make_shared<CTextObj>();
        Adopt(text, kFirstTextId);
        m_texts.push_back(text.get());
    }
    if (m_colors.empty() && !m_objects.count(kFirstColorId)) {
        auto colour = std::make_shared<CColorObj>();
        // The argument is the repaint flag, not a switch for transparency.
        colour->DrawTransparent(FALSE);
        Adopt(colour, kFirstColorId);
        m_colors.push_back(colour.get());
    }
    ReSize(dc, hwnd, rect);
    SetDefaultColors(FALSE);
}

// Every object gets the full rectangle again, not a share of it.
void CButtonDPObj::ReSize(CDC* dc, HWND hwnd, CRect rect)
{
    EnsureTarget(hwnd);
    CDisplayObj::InitInfo(dc, m_pTarget, rect);
    for (auto& [id, obj] : m_objects)
        obj->CDisplayObj::InitInfo(dc, m_pTarget, rect);
}

DWORD CButtonDPObj::SetDefaultColors(BOOL repaint)
{
    for (CTextObj* t : m_texts)
        t->SetDefaultColors(repaint);
    for (CColorObj* c : m_colors)
        c->SetDefaultColors(repaint);
    return 0;
}

// Paints the objects one over another into a memory DC. That DC covers rect's size from (0, 0), so
// rect should start at the origin, as the item rectangle of an owner-drawn button does.
void CButtonDPObj::Display(CDC* dc, CRect* rect, void* reserved)
{
    if (!dc || !rect)
        return;
    CMemDC mem(dc, CRect(CPoint(0, 0), rect->Size()));
    mem.FillSolidRect(rect, dc->GetBkColor());
    for (auto& [id, obj] : m_objects)
        obj->Display(&mem, rect, reserved);
}

// --- adding --------------------------------------------------------------------------------------

CTextObj* CButtonDPObj::AddTextObj(BYTE format)
{
    // Null means that no id is left. Otherwise the returned pointer is for use only: m_objects
    // holds the text, and the pointer ends with DeleteAllTextObj or DeleteAllObj.
    const int id = NextId(eDPText);
    if (id < 0) {
        LogPrint(L"display-object button: no free text id");
        return nullptr;
    }
    auto text = std::make_shared<CTextObj>();
    text->SetTextAlign(format);
    Adopt(text, id);
    m_texts.push_back(text.get());
    return text.get();
}

CShapeObj* CButtonDPObj::AddShapeRectangle(COLORREF first, COLORREF second)
{
    const int id = NextId(eDPShape);
    if (id < 0)
        return nullptr;
    auto shape = std::make_shared<CShapeObj>();
    shape->SetColors(first, second);
    Adopt(shape, id);
    m_shapes.push_back(shape.get());
    return shape.get();
}

CColorObj* CButtonDPObj::AddBKTransColor(COLORREF colour)
{
    const int id = NextId(eDPColor);
    if (id < 0)
        return nullptr;
    auto face = std::make_shared<CColorObj>();
    face->DrawTransparent(FALSE);
    face->SetTransColor(colour, 0);
    // A rounded end keeps the transparent face from drawing a border.
    face->SetRound(1);
    Adopt(face, id);
    m_colors.push_back(face.get());
    return face.get();
}

// Adds one more icon and leaves those present in place. InitIcon takes over the new object, so it
// must not be deleted here.
void CButtonDPObj::SetObjIcon(int iconId, BYTE align, BYTE slot)
{
    auto* icon = new CIconObj;
    icon->SetIcon(UINT(iconId), slot);
    icon->SetAlign(align, FALSE);
    InitIcon(icon);
}

void CButtonDPObj::SetObjIcon(int id0, int id1, int id2, int id3, int id4, BYTE align)
{
    auto* icon = new CIconObj;
    icon->SetIcons(UINT(id0), UINT(id1), UINT(id2), UINT(id3), UINT(id4));
    icon->SetAlign(align, FALSE);
    InitIcon(icon);
}

void CButtonDPObj::SetIconImages(UINT, int, BYTE align)
{
    // The strip is not cut into the slots: the object stands in the layout and draws nothing.
    auto* icon = new CIconObj;
    icon->SetAlign(align, FALSE);
    InitIcon(icon);
}

void CButtonDPObj::LoadImages(CImageList& list, BYTE align)
{
    // Unlike SetObjIcon, this replaces the icons already there.
    DeleteAllIconObj();
    auto* icon = new CIconObj;
    icon->LoadImages(list);
    icon->SetAlign(align, FALSE);
    InitIcon(icon);
}

void CButtonDPObj::SetBitmaps(int bitmapId, COLORREF key, BYTE align, BYTE code)
{
    auto* bitmap = new CBitmapObj;
    // InitBitmap does not place the object as Adopt would, so target and rectangle are given here,
    // before the images are loaded.
    bitmap->CDisplayObj::InitInfo(m_pDC, m_pTarget, m_rect);
    bitmap->SetBitmaps(UINT(bitmapId), key, code);
    bitmap->SetAlign(align, FALSE);
    InitBitmap(bitmap);
}

void CButtonDPObj::SetBitmaps(int id0, int id1, int id2, int id3, int id4, BYTE align, COLORREF key)
{
    auto* bitmap = new CBitmapObj;
    bitmap->CDisplayObj::InitInfo(m_pDC, m_pTarget, m_rect);
    bitmap->SetBitmaps(UINT(id0), UINT(id1), UINT(id2), UINT(id3), UINT(id4), key);
    bitmap->SetAlign(align, FALSE);
    InitBitmap(bitmap);
}

void CButtonDPObj::SetBMPImages(UINT bitmapId, int count, BYTE align, COLORREF key)
{
    auto* bitmap = new CBitmapObj;
    bitmap->CDisplayObj::InitInfo(m_pDC, m_pTarget, m_rect);
    bitmap->SetBMPImages(bitmapId, count, key);
    bitmap->SetAlign(align, FALSE);
    bitmap->SetPressedStyle(2, TRUE);
    InitBitmap(bitmap);
}

void CButtonDPObj::SetBMPImages(HBITMAP strip, int count, BYTE align, COLORREF key)
{
    auto* bitmap = new CBitmapObj;
    bitmap->CDisplayObj::InitInfo(m_pDC, m_pTarget, m_rect);
    bitmap->SetBMPImages(strip, count, key);
    bitmap->SetAlign(align, FALSE);
    bitmap->SetPressedStyle(2, TRUE);
    InitBitmap(bitmap);
}

// Fits the rest of the button to a new image. A left-aligned image pushes the text's display area
// aside: with m_rect from 0 to 100 and a width of 16, text shows from 16 to 100. Other alignments
// give the text all of m_rect. The area is worked out afresh from m_rect each time, so the widths
// of several left images do not add up.
void CButtonDPObj::AfterImage(BYTE align, int width, const std::function<void()>& fit)
{
    for (CTextObj* t : m_texts) {
        CRect shown = m_rect;
        if (align == eDPAlignLeft)
            shown.left += width;
        t->SetDisplayRect(shown);
    }
    // Alignment 4 makes the image the whole button: the caption is cleared, the window is fitted
    // to the image and the colour faces go. The client rectangle is read only after the fitting,
    // or m_rect would keep the old size.
    if (align != 4)
        return;
    if (m_pTarget)
        m_pTarget->SetWindowText(L"");
    fit();
    if (m_pTarget)
        m_pTarget->GetClientRect(&m_rect);
    DeleteAllBackObj();
}

void CButtonDPObj::InitIcon(CIconObj* icon)
{
    if (!icon)
        return;
    // Ownership starts here, so when no id is free the icon is deleted on return.
    std::shared_ptr<CIconObj> owned(icon);
    const int id = NextId(eDPIcon);
    if (id < 0) {
        LogPrint(L"display-object button: no free icon id");
        return;
    }
    Adopt(owned, id);
    m_icons.push_back(icon);
    // The plain pointer in the lambda is good for this call, since m_objects holds the icon by
    // now.
    AfterImage(icon->GetAlign(), icon->GetIconSize(1).cx, [icon] { icon->FitWindowToImage(); });
}

void CButtonDPObj::InitBitmap(CBitmapObj* bitmap)
{
    if (!bitmap)
        return;
    std::shared_ptr<CBitmapObj> owned(bitmap);
    const int id = NextId(eDPBitmap);
    if (id < 0) {
        LogPrint(L"display-object button: no free bitmap id");
        return;
    }
    // Placed already by the operation that made it.
    bitmap->SetObjId(id);
    m_objects[id] = owned;
    m_bitmaps.push_back(bitmap);
    const int w = bitmap->GetImageSize().cx;
    // Runs after the bitmap is stored, because an alignment of 4 calls back into it to fit the
    // window.
    AfterImage(bitmap->GetAlign(), w, [bitmap] { bitmap->FitWindowToImage(); });
    if (m_byMode == 1 || m_byMode == 2) {
        // A left-aligned bitmap 20 wide gets the offset (0, 0, 20, 0), a right-aligned one (20, 0,
        // 0, 0).
        if (bitmap->GetAlign() == eDPAlignLeft)
            bitmap->SetOffsetRect(CRect(0, 0, w, 0));
        else if (bitmap->GetAlign() == eDPAlignRight)
            bitmap->SetOffsetRect(CRect(w, 0, 0, 0));
    }
}

// --- forwarding ----------------------------------------------------------------------------------

void CButtonDPObj::SetObjFont(const CString& face, int height, int weight, BOOL repaint)
{
    // Like the other forwarding setters, this reaches only the objects present at the time of the
    // call; one added later has to be set up again.
    for (CTextObj* t : m_texts)
        t->SetFont(face, height, weight, repaint);
}

void CButtonDPObj::SetTextAlign(DWORD format)
{
    for (CTextObj* t : m_texts)
        t->SetTextAlign(format);
}

void CButtonDPObj::SetTextColor(BYTE index, COLORREF colour, BOOL repaint)
{
    for (CTextObj* t : m_texts)
        t->SetColor(index, colour, repaint);
}

void CButtonDPObj::SetBackColor(BYTE index, COLORREF colour, BOOL repaint)
{
    for (CColorObj* c : m_colors)
        c->SetColor(index, colour, repaint);
}

// Goes to texts, icons and bitmaps; colour faces and shapes are left out.
void CButtonDPObj::SetPressedStyle(BYTE style, BOOL repaint)
{
    for (CTextObj* t : m_texts)
        t->SetPressedStyle(style, repaint);
    for (CIconObj* i : m_icons)
        i->SetPressedStyle(style, repaint);
    for (CBitmapObj* b : m_bitmaps)
        b->SetPressedStyle(style, repaint);
}

// Texts have no part in this one, unlike in SetPressedStyle.
void CButtonDPObj::SetMouseOnStyle(BYTE style, BOOL repaint)
{
    for (CIconObj* i : m_icons)
        i->SetMouseOnStyle(style, repaint);
    for (CBitmapObj* b : m_bitmaps)
        b->SetMouseOnStyle(style, repaint);
}

void CButtonDPObj::SetRound(int diameter)
{
    for (CColorObj* c : m_colors)
        c->SetRound(diameter);
}

void CButtonDPObj::SetMulChange(int step)
{
    for (CColorObj* c : m_colors)
        c->SetMulChange(step);
}

void CButtonDPObj::SetFlat(BOOL on, BOOL repaint)
{
    for (CColorObj* c : m_colors)
        c->SetFlat(on, repaint);
}

void CButtonDPObj::DrawBorder(BOOL on, BOOL repaint, BYTE borderStyle)
{
    for (CColorObj* c : m_colors)
        c->SetDrawBorder(on, repaint, borderStyle);
}

void CButtonDPObj::DrawFlatFocus(BOOL on, BOOL repaint)
{
    for (CColorObj* c : m_colors)
        c->SetDrawFlatFocus(on, repaint);
}

void CButtonDPObj::DrawTransparent(BOOL repaint)
{
    for (CColorObj* c : m_colors)
        c->DrawTransparent(repaint);
}

void CButtonDPObj::SetTransColor(COLORREF colour, int step)
{
    for (CColorObj* c : m_colors)
        c->SetTransColor(colour, step);
}

void CButtonDPObj::SetTransparentType(BYTE type)
{
    for (CColorObj* c : m_colors)
        c->SetTransparentType(type);
}

void CButtonDPObj::SetState(UINT focused, UINT disabled, UINT checkBox)
{
    CDisplayObj::SetState(focused, disabled, checkBox);
    for (auto& [id, obj] : m_objects)
        obj->SetState(focused, disabled, checkBox);
}

namespace {

// Adds the deltas edge by edge, so a negative left or top moves that edge outwards: (10, 0, 50,
// 20) with (-2, 0, 3, 0) becomes (8, 0, 53, 20).
void Grow(CRect& r, const CRect& d)
{
    r.left += d.left;
    r.top += d.top;
    r.right += d.right;
    r.bottom += d.bottom;
}

} // namespace

// Changes the first text with this alignment and stops there; the return ends the loop. The icon
// and bitmap versions work the same way.
void CButtonDPObj::ChangeTextRect(CRect delta, BYTE format)
{
    for (CTextObj* t : m_texts)
        if (t->GetTextAlign() == format)
            return Grow(*t->GetRect(), delta);
}

void CButtonDPObj::ChangeICONRect(CRect delta, BYTE align)
{
    for (CIconObj* i : m_icons)
        if (i->GetAlign() == align)
            return Grow(*i->GetRect(), delta);
}

void CButtonDPObj::ChangeBMPRect(CRect delta, BYTE align)
{
    for (CBitmapObj* b : m_bitmaps)
        if (b->GetAlign() == align)
            return Grow(*b->GetRect(), delta);
}

void CButtonDPObj::ChangeCOLORRect(CRect delta)
{
    // Only the first colour face is changed.
    if (!m_colors.empty())
        Grow(*m_colors.front()->GetRect(), delta);
}

// --- removing ------------------------------------------------------------------------------------

template <class T>
void CButtonDPObj::DeleteKind(std::list<T*>& list, BYTE style)
{
    // The plain pointers go first, so the list never points to freed objects. Pointers handed out
    // earlier by the adding methods are no longer usable after this.
    list.clear();
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    for (auto at = m_objects.begin(); at != m_objects.end();)
        at = at->second->GetStyle() == style ? m_objects.erase(at) : std::next(at);
}

void CButtonDPObj::DeleteAllTextObj()
{
    DeleteKind(m_texts, eDPText);
}

void CButtonDPObj::DeleteAllBackObj()
{
    DeleteKind(m_colors, eDPColor);
}

void CButtonDPObj::DeleteAllIconObj()
{
    DeleteKind(m_icons, eDPIcon);
}

void CButtonDPObj::DeleteAllBmpObj()
{
    DeleteKind(m_bitmaps, eDPBitmap);
}

void CButtonDPObj::DeleteAllShapeObj()
{
    DeleteKind(m_shapes, eDPShape);
}

void CButtonDPObj::DeleteAllObj()
{
    DeleteAllBackObj();
    DeleteAllTextObj();
    DeleteAllBmpObj();
    DeleteAllIconObj();
    DeleteAllShapeObj();
}

// --- mouse ---------------------------------------------------------------------------------------

BOOL CButtonDPObj::OnMouseMove(UINT flags, CPoint point)
{
    // Objects follow the mouse only on a flat button.
    if (!m_bFlat)
        return FALSE;
    BOOL changed = FALSE;
    // The |= does not stop at the first change, so every object hears of the move and can drop its
    // own hover; a single repaint then covers them all.
    for (auto& [id, obj] : m_objects)
        changed |= obj->OnMouseMove(flags, point);
    if (changed && m_pTarget)
        m_pTarget->Invalidate();
    return changed;
}

void CButtonDPObj::OnMouseLeave(UINT flags, LPARAM lParam)
{
    for (auto& [id, obj] : m_objects)
        obj->OnMouseLeave(flags, lParam);
}

// Only reports whether something changed and asks for no repaint: DrawItem calls it just before
// Display, which shows the new state anyway.
BOOL CButtonDPObj::OnClicked(CPoint point, BOOL down)
{
    BOOL changed = FALSE;
    for (auto& [id, obj] : m_objects)
        changed |= obj->OnClicked(point, down);
    return changed;
}

CRect CButtonDPObj::GetClickRect(CPoint point) const
{
    // The first area that holds the point wins. PtInRect leaves out the right and bottom edges, so
    // two areas that share an edge do not both claim it. A rectangle of -1 on all sides means no
    // hit.
    for (const CRect& r : m_clickAreas)
        if (r.PtInRect(point))
            return r;
    return CRect(-1, -1, -1, -1);
}

// Finds hit number n, counting from 0, among the objects under the point. Callers raise n until
// they get the rectangle of -1 on all sides.
CRect CButtonDPObj::GetClickRectEx(CPoint point, int n) const
{
    int found = 0;
    for (auto& [id, obj] : m_objects) {
        CRect r = *obj->GetRect();
        // The counter moves only for objects that hold the point, because the second test is not
        // reached for others.
        if (r.PtInRect(point) && found++ == n)
            return r;
    }
    return CRect(-1, -1, -1, -1);
}

// Splits the button into a main part M and a right part A, for mode 0 only. It relies on an icon
// at each side: A is narrowed for a right-aligned icon and M for a left-aligned one. With a client
// width of 100 and icons 16 wide, A starts at 100 - 32 + 2 = 70 and M runs from 0 to 70.
void CButtonDPObj::SetSpecialMode(BYTE mode)
{
    if (mode != 0)
        return;
    const CRect B = m_rect;
    CRect M = B, A = B;
    int lw = 0, rw = 0;
    for (CIconObj* i : m_icons) {
        if (i->GetAlign() == eDPAlignLeft) {
            lw = i->GetIconSize(1).cx;
        } else if (i->GetAlign() == eDPAlignRight) {
            rw = i->GetIconSize(1).cx;
            A.left = B.right - 2 * rw + 2;
            i->SetRect(A);
        }
    }
    // A second pass, because M ends where A begins and the icons may be listed in either order.
    for (CIconObj* i : m_icons) {
        if (i->GetAlign() == eDPAlignLeft) {
            M.right = A.left;
            i->SetRect(M);
        }
    }
    // The caption's display area, in the same example: the right edge goes from 100 to 68 and back
    // to 84, the left edge to 16, so text shows between the icons, from 16 to 84.
    CRect X = B;
    if (B.Width() > lw + rw)
        X.right -= 2 * rw;
    X.left += lw;
    X.right += rw;
    for (CTextObj* t : m_texts) {
        t->SetRect(M);
        t->SetDisplayRect(X);
    }
    // Used as they are when there is no colour face to copy from. With several faces, the last one
    // read decides colours and rounding.
    COLORREF colours[4] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE),
                           GetSysColor(COLOR_BTNFACE)};
    int diameter = 0;
    for (CColorObj* c : m_colors) {
        for (BYTE k = 0; k < 4; ++k)
            c->GetColor(k, &colours[k]);
        diameter = c->GetRound();
    }
    // Comes after the colours are read and before the new faces are adopted, so that ids 5 and 6
    // are not still held by old faces.
    DeleteAllBackObj();
    const struct {
        int id;
        CRect rect;
        BYTE endMode;
    } faces[] = {{5, M, 1}, {6, A, 2}};
    for (const auto& f : faces) {
        auto face = std::make_shared<CColorObj>();
        // Adopt gives the face the whole m_rect, so its own part has to be set afterwards.
        Adopt(face, f.id);
        face->SetRect(f.rect);
        face->SetEndMode(f.endMode);
        face->SetMulChange(6);
        face->SetRound(diameter);
        for (BYTE k = 0; k < 4; ++k)
            face->SetColor(k, colours[k], TRUE);
        m_colors.push_back(face.get());
    }
    // The right part goes in first, and GetClickRect tries the areas in this order.
    m_clickAreas.push_back(A);
    m_clickAreas.push_back(M);
}

// --- the button ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButtonSEx, CButton)

BEGIN_MESSAGE_MAP(CButtonSEx, CButton)
    ON_MESSAGE(WM_MOUSEMOVE, OnObjMouseMove)
    ON_MESSAGE(WM_MOUSELEAVE, OnObjMouseLeave)
    ON_WM_SIZE()
    ON_WM_ACTIVATE()
    ON_WM_KILLFOCUS()
    ON_WM_CANCELMODE()
    ON_WM_SETCURSOR()
    ON_WM_ENABLE()
    ON_WM_ERASEBKGND()
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnBtnClicked)
END_MESSAGE_MAP()

CButtonSEx::CButtonSEx() = default;

CButtonSEx::~CButtonSEx()
{
    ReleaseCursor();
}

void CButtonSEx::ReleaseCursor()
{
    // A shared cursor belongs to the system and must not be destroyed; one loaded by SetBtnCursor
    // from a resource is owned here.
    if (m_hCursor && !m_bSharedCursor)
        ::DestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    m_bSharedCursor = FALSE;
}

void CButtonSEx::PreSubclassWindow()
{
    const DWORD style = CWnd::GetStyle();
    if (style & BS_CHECKBOX)
        m_bCheckBox = TRUE;
    // The low four bits hold the button type. They are saved now because the owner-draw type set
    // below takes their place. A default push button is remembered in m_bDefault and kept as type
    // 0, the plain push button.
    m_nButtonType = style & 0x0F;
    if (m_nButtonType == BS_DEFPUSHBUTTON) {
        m_bDefault = TRUE;
        m_nButtonType = 0;
    }
    // The type is one value and not a set of flags, so the old bits are cleared before the new
    // type is set.
    ModifyStyle(0x0F, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
    CRect client;
    GetClientRect(&client);
    // The DC given to the objects is never drawn with; none is kept.
    CButtonDPObj::InitInfo(nullptr, m_hWnd, client);
}

void CButtonSEx::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    dc->SetBkMode(TRANSPARENT);
    // The draw request does not say where the mouse is, so the position is read now and lets
    // OnClicked tell the objects which spot is pressed.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    CButtonDPObj::SetState(item->itemState & ODS_FOCUS, item->itemState & ODS_DISABLED, m_bCheckBox);
    CButtonDPObj::OnClicked(cursor, (item->itemState & ODS_SELECTED) ? TRUE : FALSE);
    CRect rc(item->rcItem);
    Display(dc, &rc, nullptr);
}

BOOL CButtonSEx::PreTranslateMessage(MSG* msg)
{
    // Relayed before the message is rewritten below, so the tip sees it as it arrived.
    if (msg && m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    // A double click counts as a second press.
    if (msg && msg->hwnd == m_hWnd && msg->message == WM_LBUTTONDBLCLK)
        msg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(msg);
}

LRESULT CButtonSEx::OnObjMouseMove(WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep negative coordinates, which occur while the mouse is captured and
    // left of or above the button: 0xFFFF becomes -1 and not 65535.
    const CPoint client(short(LOWORD(lParam)), short(HIWORD(lParam)));
    CPoint screen = client;
    ClientToScreen(&screen);
    // A captured mouse still sends its moves here, so the window really under the cursor decides
    // whether the button is hovered.
    HWND under = ::WindowFromPoint(screen);
    if (!m_bFlat) {
        Default();
        return LRESULT(-1);
    }
    // With no active window in this thread the button counts as not hovered, unless m_bTrackAlways
    // is set.
    if (!m_bTrackAlways && !::GetActiveWindow())
        under = nullptr;
    if (under == m_hWnd) {
        if (!m_bTracking) {
            TRACKMOUSEEVENT track;
            // The result is kept, so tracking is asked for once, and again on the next move if the
            // request failed.
            m_bTracking = TrackMouseLeave(m_hWnd, track, TME_HOVER, HOVER_DEFAULT);
        }
        CButtonDPObj::OnMouseMove(UINT(wParam), client);
    } else {
        BtnCancelHover();
    }
    Default();
    return 0;
}

LRESULT CButtonSEx::OnObjMouseLeave(WPARAM, LPARAM)
{
    CButtonDPObj::OnMouseLeave(0, 0);
    BtnCancelHover();
    Default();
    return 0;
}

void CButtonSEx::OnSize(UINT type, int cx, int cy)
{
    CButton::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // No DC is passed, since the objects get one at each Display.
    ReSize(nullptr, m_hWnd, client);
}

void CButtonSEx::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CButton::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE)
        BtnCancelHover();
}

void CButtonSEx::OnKillFocus(CWnd* newWnd)
{
    CButton::OnKillFocus(newWnd);
    // Hover has to end here as well, because the focus can move away while the mouse stays over
    // the button.
    BtnCancelHover();
}

void CButtonSEx::OnCancelMode()
{
    CButton::OnCancelMode();
    BtnCancelHover();
}

BOOL CButtonSEx::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (!m_hCursor)
        return CButton::OnSetCursor(wnd, hitTest, message);
    // Mode 4 uses the cursor over the whole button, without looking at the objects.
    if (m_byCursorMode == 4) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    // Goes through all objects under the point, since they may overlap and one match is enough. In
    // mode 0 with position 60, an object starting at 70 shows the cursor and one starting at 0
    // does not. The loop ends when GetClickRectEx has no further hit.
    for (int n = 0;; ++n) {
        const CRect r = GetClickRectEx(point, n);
        if (r == CRect(-1, -1, -1, -1))
            break;
        const bool passes = (m_byCursorMode == 0 && r.left > m_nCursorPos) ||
                            (m_byCursorMode == 1 && r.left < m_nCursorPos) ||
                            (m_byCursorMode == 2 && r.top > m_nCursorPos) ||
                            (m_byCursorMode == 3 && r.top < m_nCursorPos);
        if (passes) {
            ::SetCursor(m_hCursor);
            return TRUE;
        }
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

void CButtonSEx::OnEnable(BOOL enable)
{
    CButtonDPObj::SetState(100, !enable, 100);
    CButton::OnEnable(enable);
    // The focus this button held (or lost by being disabled) goes on; focus elsewhere stays.
    const HWND focus = ::GetFocus();
    if (!enable && (focus == m_hWnd || !focus)) {
        HWND parent = ::GetParent(m_hWnd);
        HWND next = parent ? ::GetNextDlgTabItem(parent, m_hWnd, FALSE) : nullptr;
        // The search can come back to this button when no other control takes the focus, and the
        // parent gets it then.
        if (next && next != m_hWnd)
            ::SetFocus(next);
        else if (parent)
            ::SetFocus(parent);
    }
    BtnCancelHover();
}

BOOL CButtonSEx::OnEraseBkgnd(CDC*)
{
    // Display fills the background itself, so erasing first would only add flicker.
    return TRUE;
}

BOOL CButtonSEx::OnBtnClicked()
{
    SetFocus();
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    // The left edge decides who gets the click. Without a split, GetClickRect returns -1 and the
    // parent is told; the main part starts at 0 and reports too, while a right part starting at 70
    // returns TRUE and stops the notification. A check box always lets it through.
    const CRect area = GetClickRect(point);
    if (m_bCheckBox) {
        Invalidate();
        return FALSE;
    }
    // The right part of a split button keeps its click from the parent.
    return area.left > 0 ? TRUE : FALSE;
}

void CButtonSEx::SetTooltipText(LPCWSTR text, BOOL activate)
{
    // An empty text leaves any earlier tip as it is.
    if (!text || !*text)
        return;
    if (!m_tip.GetSafeHwnd()) {
        m_tip.Create(this);
        // Kept inactive until the tool is added; the caller's flag decides afterwards.
        m_tip.Activate(FALSE);
    }
    m_tip.AddTool(this, text);
    m_tip.Activate(activate);
}

// The signs in area choose where the cursor shows, with right tested before bottom. CRect(60, 0,
// 1, 0) gives mode 0: objects whose left edge lies beyond 60. A right of 0 turns this into objects
// left of the position. CRect(0, 20, -1, 0) gives mode 3: objects whose top is above 20. With
// right and bottom both negative, the whole button shows it.
DWORD CButtonSEx::SetBtnCursor(int cursorId, CRect area, BOOL repaint)
{
    // The old cursor is released first, while m_bSharedCursor still describes it.
    ReleaseCursor();
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(cursorId), RT_GROUP_CURSOR);
    if (module)
        m_hCursor = static_cast<HCURSOR>(
            ::LoadImageW(module, MAKEINTRESOURCEW(cursorId), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    if (!m_hCursor) {
        m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
        // Marks the system hand so that ReleaseCursor does not destroy it.
        m_bSharedCursor = TRUE;
    }
    if (area.right > 0) {
        m_byCursorMode = 0;
        m_nCursorPos = area.left;
    } else if (area.right == 0) {
        m_byCursorMode = 1;
        m_nCursorPos = area.left;
    } else if (area.bottom > 0) {
        m_byCursorMode = 2;
        m_nCursorPos = area.top;
    } else if (area.bottom == 0) {
        m_byCursorMode = 3;
        m_nCursorPos = area.top;
    } else {
        m_byCursorMode = 4;
    }
    if (repaint && m_hWnd)
        Invalidate();
    // 0 means that a cursor is set, the system hand included; 1 means that neither could be
    // loaded.
    return m_hCursor ? 0 : 1;
}
