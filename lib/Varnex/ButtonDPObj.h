// The display-object button: CButtonDPObj composes display objects (colour faces, texts,
// icons, bitmaps, frame shapes) kept by object id and drawn in id order into an off-screen
// bitmap; CButtonSEx is an owner-drawn button that is also such a composite, with a hover
// cursor, a split mode whose right part swallows the click, and a tip.
#pragma once

#include "DisplayObj.h"
#include "NorToolTip.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class VL_EXPORT CButtonDPObj : public CDisplayObj {
public:
    // First ids of the kinds; each kind stays short of the next kind's first id and never
    // takes an id another object holds.
    static constexpr int kFirstColorId = 5;
    static constexpr int kFirstIconId = 55;
    static constexpr int kFirstBitmapId = 105;
    static constexpr int kFirstTextId = 155;
    static constexpr int kFirstShapeId = 205;

    CButtonDPObj();
    ~CButtonDPObj() override;
    // The composite owns its surface: copies would delete it twice.
    CButtonDPObj(const CButtonDPObj&) = delete;
    CButtonDPObj& operator=(const CButtonDPObj&) = delete;

    void InitInfo(CDC* dc, HWND hwnd, CRect rect);
    void ReSize(CDC* dc, HWND hwnd, CRect rect);
    DWORD SetDefaultColors(BOOL repaint);
    void SetButtonMode(BYTE mode) { m_byMode = mode; }
    void Display(CDC* dc, CRect* rect, void* reserved) override;
    // The objects held now and those added later take the flavour too.
    void SetFlavour(varnex::Flavour flavour);

    // --- adding objects (null: no free id in the kind's range) ---
    CTextObj* AddTextObj(BYTE format);
    CShapeObj* AddShapeRectangle(COLORREF first, COLORREF second);
    CColorObj* AddBKTransColor(COLORREF colour);
    void SetObjIcon(int iconId, BYTE align, BYTE slot);
    void SetObjIcon(int id0, int id1, int id2, int id3, int id4, BYTE align);
    void SetIconImages(UINT bitmapId, int count, BYTE align);
    void LoadImages(CImageList& list, BYTE align);
    void SetBitmaps(int bitmapId, COLORREF key, BYTE align, BYTE code);
    void SetBitmaps(int id0, int id1, int id2, int id3, int id4, BYTE align, COLORREF key);
    void SetBMPImages(UINT bitmapId, int count, BYTE align, COLORREF key);
    // The same from a strip the caller keeps.
    void SetBMPImages(HBITMAP strip, int count, BYTE align, COLORREF key);
    // Both take the object over (it is dropped when its kind has no free id).
    void InitIcon(CIconObj* icon);
    void InitBitmap(CBitmapObj* bitmap);

    // --- forwarding setters ---
    void SetObjFont(const CString& face, int height, int weight, BOOL repaint);
    void SetTextAlign(DWORD format);
    void SetTextColor(BYTE index, COLORREF colour, BOOL repaint);
    void SetBackColor(BYTE index, COLORREF colour, BOOL repaint);
    void SetPressedStyle(BYTE style, BOOL repaint);
    void SetMouseOnStyle(BYTE style, BOOL repaint);
    void SetRound(int diameter);
    void SetMulChange(int step);
    void SetFlat(BOOL on, BOOL repaint);
    void DrawBorder(BOOL on, BOOL repaint, BYTE borderStyle);
    void DrawFlatFocus(BOOL on, BOOL repaint);
    void DrawTransparent(BOOL repaint);
    void SetTransColor(COLORREF colour, int step);
    void SetTransparentType(BYTE type);
    void SetState(UINT focused, UINT disabled, UINT checkBox);

    void ChangeTextRect(CRect delta, BYTE format);
    void ChangeICONRect(CRect delta, BYTE align);
    void ChangeBMPRect(CRect delta, BYTE align);
    void ChangeCOLORRect(CRect delta);

    void DeleteAllTextObj();
    void DeleteAllBackObj();
    void DeleteAllIconObj();
    void DeleteAllBmpObj();
    void DeleteAllShapeObj();
    void DeleteAllObj();

    BOOL OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave(UINT flags, LPARAM lParam) override;
    BOOL OnClicked(CPoint point, BOOL down) override;
    CRect GetClickRect(CPoint point) const;
    CRect GetClickRectEx(CPoint point, int n) const;
    // Mode 0: a main part and a right part, each with its own face and click area.
    void SetSpecialMode(BYTE mode);

    // Read-outs.
    const std::map<int, std::shared_ptr<CDisplayObj>>& Objects() const { return m_objects; }
    const std::list<CTextObj*>& Texts() const { return m_texts; }
    const std::list<CColorObj*>& Colors() const { return m_colors; }
    const std::list<CIconObj*>& Icons() const { return m_icons; }
    const std::list<CBitmapObj*>& Bitmaps() const { return m_bitmaps; }
    const std::list<CShapeObj*>& Shapes() const { return m_shapes; }
    const std::vector<CRect>& ClickAreas() const { return m_clickAreas; }

protected:
    // The free id of the kind, -1 when its range is used up.
    int NextId(BYTE style) const;
    void Adopt(const std::shared_ptr<CDisplayObj>& obj, int id);
    void EnsureTarget(HWND hwnd);
    template <class T>
    void DeleteKind(std::list<T*>& list, BYTE style);
    // The text push and the fitted window shared by icons and bitmaps.
    void AfterImage(BYTE align, int width, const std::function<void()>& fit);

    std::map<int, std::shared_ptr<CDisplayObj>> m_objects;
    std::list<CTextObj*> m_texts;
    std::list<CColorObj*> m_colors;
    std::list<CIconObj*> m_icons;
    std::list<CBitmapObj*> m_bitmaps;
    std::list<CShapeObj*> m_shapes;
    std::vector<CRect> m_clickAreas;
    BYTE m_byMode = 0;
};

class VL_EXPORT CButtonSEx : public CButton, public CButtonDPObj {
    DECLARE_DYNAMIC(CButtonSEx)
public:
    CButtonSEx();
    ~CButtonSEx() override;

    using CButton::SetState;
    using CButtonDPObj::SetState;

    void SetTooltipText(LPCWSTR text, BOOL activate);
    // 0 when a cursor is set (the hand when the resource is missing).
    DWORD SetBtnCursor(int cursorId, CRect area, BOOL repaint);
    void SetTrackAlways(BOOL on) { m_bTrackAlways = on; }

    CNorToolTip& GetToolTip() { return m_tip; }
    HCURSOR GetBtnCursor() const { return m_hCursor; }
    BYTE GetCursorMode() const { return m_byCursorMode; }
    UINT GetButtonType() const { return m_nButtonType; }
    BOOL IsTracking() const { return m_bTracking; }

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    LRESULT OnObjMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnObjMouseLeave(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT type, int cx, int cy);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnKillFocus(CWnd* newWnd);
    void OnCancelMode();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnEnable(BOOL enable);
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnBtnClicked();
    void BtnCancelHover() { m_bTracking = FALSE; }
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseCursor();

    BOOL m_bTrackAlways = TRUE;
    BOOL m_bTracking = FALSE;
    UINT m_nButtonType = 15;
    CNorToolTip m_tip;
    int m_nCursorPos = 0;
    BYTE m_byCursorMode = 0;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bSharedCursor = FALSE;
};
