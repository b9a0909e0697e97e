// The skinned push buttons: CButtonBase, an owner-drawn button painting its face from a strip
// of state images, two icons, its caption, a frame and a solid or captured background, with
// hover tracking, a hand cursor and a hover tip; CButtonEx, the same taking its face from a
// skin record when it has one; CButtonExSp, CButtonEx with the arrow cursor.
#pragma once

#include "BitmapEx.h"
#include "ButtonStates.h"
#include "SavedBackground.h"
#include "SkinResourceManager.h"
#include "ToolTipEx.h"

// Where the icon and the caption go: centred, left, right, or at a point the owner gives.
enum BDRAWICONPOS { eIconCenter = 0, eIconLeft = 1, eIconRight = 2, eIconAtPoint = 3 };
enum BDRAWTEXTPOS { eTextCenter = 0, eTextLeft = 1, eTextRight = 2, eTextAtPoint = 3 };

// The library's own hand cursor, shown over the buttons.
constexpr UINT IDC_VARNEX_HAND = 1008;
constexpr COLORREF kStripKey = RGB(255, 0, 255);

// Cuts `count` equal cells out of a strip `width` pixels wide with `separator` pixels between
// them: each (width - (count - 1)) / count wide, full height. At most `max` cells are written;
// a count below 1 cuts none. Returns the number of cells written.
VL_EXPORT int CutStrip(int width, int height, int count, int separator, CRect* cells, int max);

class VL_EXPORT CButtonBase : public CButton {
    DECLARE_DYNAMIC(CButtonBase)
public:
    static constexpr int kMaxImages = 8;

    CButtonBase();
    ~CButtonBase() override;

    virtual CBitmapEx* NeedBitmap() { return &m_bmpStrip; }
    virtual CIconEx* NeedIcon();
    virtual EBTNSTATUS NeedCurrentState() { return m_eState; }
    virtual CRect NeedDrawSurImageRect(EBTNSTATUS state);
    virtual void DrawButton();
    virtual void DrawOtherEffet(CDC* dc);
    virtual void DrawIcon(CDC* dc, HICON icon, CSize* size, BOOL pressed);
    virtual void DrawIcon(CDC* dc, CIconEx* icon, BOOL pressed);
    virtual void DrawButtonText(CDC* dc, CRect* rect);
    virtual void DrawBkgndWithInternalImage(CDC* dc, CRect* rect);
    virtual void BkgndImageSize(CSize& size);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetOwnerDraw(bool on);
    void SetBkgndColor(COLORREF color);
    void SetTextColor(COLORREF color);
    void SetTextPos(BDRAWTEXTPOS pos, int x, int y);
    void SetTextPos(BDRAWTEXTPOS pos, CPoint* point);
    void EnableDrawText(int on) { m_bDrawText = on; }
    void SetOwnerFont(LOGFONTW font);
    void SetDrawFrame(int on) { m_bDrawFrame = on; }
    void SetDrawFrameColor(COLORREF color);
    void EnableToolTipEx(int on) { m_bToolTipEnabled = on; }
    void SetToolTipText(CString text) { m_strToolTip = text; }
    void SetToolTipWindWidth(int) {}
    void SetBkgndImage(UINT id, int count, int separator);
    void SetBkgndImage(CString path, int count, int separator);
    void SetIcon(UINT hoverId, CSize hoverSize, UINT normalId, CSize normalSize);
    void SetIcon(LPCWSTR hoverPath, CSize hoverSize, LPCWSTR normalPath, CSize normalSize);
    void SetIconPos(BDRAWICONPOS pos, CPoint point);
    void EnableIconAction(int on) { m_bIconAction = on; }
    void EnableDrawStretchBkgnd(int on) { m_bStretch = on; }
    void EnableWindowEx(int on);
    void EnableTranspanrentBkgnd(int on) { m_bTransparent = on; }

    // Read-outs for owners and tests.
    EBTNSTATUS GetState() const { return m_eState; }
    bool IsHovering() const { return m_bHovering; }
    bool IsTracking() const { return m_pTrack != nullptr; }
    int GetImageCount() const { return m_nImageCount; }
    CToolTipCtrlEx& GetToolTip() { return m_tip; }
    const CString& GetToolTipText() const { return m_strToolTip; }

protected:
    // Draws the face through a client DC, off screen, in one block copy; the state image
    // comes from the record when it has a bitmap.
    void PaintFace(tagButtonResource* record);
    // The same layers with the state image taken from `cell` of `image`; a null image means
    // the own strip. An image without a bitmap shows no state image.
    void PaintFaceFrom(CBitmapEx* image, const CRect& cell);
    void FillBackground(CDC* dc, const CRect& rect);
    void FinishStrip();
    void EndHover();

    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

protected:
    EBTNSTATUS m_eState = eBtnNormal;
    BOOL m_bDrawFrame = FALSE;
    COLORREF m_crFrame = RGB(0, 0, 0);
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    bool m_bHovering = false;
    BOOL m_bStretch = TRUE;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    CBitmapEx m_bmpStrip;
    BOOL m_bStripLoaded = FALSE;
    int m_nImageCount = 0;
    CRect m_rcState[kMaxImages];
    int m_nImageWidth = 0, m_nImageHeight = 0;
    CIconEx m_iconHover;
    CIconEx m_iconNormal;
    BOOL m_bIconAction = FALSE;
    BDRAWICONPOS m_eIconPos = eIconCenter;
    CPoint m_ptIcon{0, 0};
    BOOL m_bDrawText = TRUE;
    BDRAWTEXTPOS m_eTextPos = eTextCenter;
    CPoint m_ptText{0, 0};
    BOOL m_bTransparent = FALSE;
    BOOL m_bCaptured = FALSE;
    CSavedBackground m_capture;
    CFont m_font;
    CToolTipCtrlEx m_tip;
    BOOL m_bToolTipEnabled = TRUE;
    CString m_strToolTip;

private:
    void CutLoadedStrip(int count, int separator);
};

class VL_EXPORT CButtonEx : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CButtonEx)
public:
    CButtonEx() = default;
    ~CButtonEx() override;

    void PreSubclassWindow() override;
    CIconEx* NeedIcon() override;
    void DrawButton() override;
    void BkgndImageSize(CSize& size) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()
};

class VL_EXPORT CButtonExSp : public CButtonEx {
    DECLARE_DYNAMIC(CButtonExSp)
public:
    ~CButtonExSp() override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};
