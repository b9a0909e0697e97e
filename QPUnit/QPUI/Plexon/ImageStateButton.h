// CButtonBase: an owner-drawn button whose face is one of up to four state images cut from a
// background bitmap (normal, hover, pressed, disabled), optionally stretched, with an icon,
// the caption and a white frame on top, over a solid or a captured background.
#pragma once

#include "BitmapEx.h"
#include "Plain.h"
#include "ToolTipEx.h"
#include "mfc/afx.h"

// The values double as indexes into m_rcImages: a strip of four holds its frames in the order
// normal, hover, pressed, disabled.
enum BTNSTATUS { BTN_NORMAL = 0, BTN_HOVER = 1, BTN_PRESSED = 2, BTN_DISABLED = 3 };
enum BDRAWICONPOS { BICON_CENTER = 0, BICON_LEFT = 1, BICON_RIGHT = 2, BICON_POINT = 3 };
enum BDRAWTEXTPOS { BTEXT_CENTER = 0, BTEXT_LEFT = 1, BTEXT_RIGHT = 2, BTEXT_POINT = 3 };

namespace plexon {

// Derived classes change the look by overriding the Need hooks, which are asked anew on each
// paint, so the answers may vary from one paint to the next. The button owns its images, icons,
// font and tracking record and frees them with itself.
class VL_EXPORT CButtonBase : public CButton {
    DECLARE_DYNAMIC(CButtonBase)
public:
    // Four state slots plus the 2 x 4 grid give 12; a strip longer than four runs on into the
    // grid's slots.
    static constexpr int kImageSlots = 12;
    static constexpr COLORREF kKey = RGB(255, 0, 255);
    static constexpr COLORREF kDisabledText = 0x9E9E9E;

    CButtonBase();
    ~CButtonBase() override;

    virtual CBitmapEx* NeedBitmap() { return &m_bmpBkgnd; }
    // Pressed and disabled have no icon of their own and show the normal one.
    virtual CIconEx* NeedIcon() { return m_eState == BTN_HOVER ? &m_iconHover : &m_iconNormal; }
    virtual BTNSTATUS NeedCurrentState() { return m_eState; }
    virtual void DrawButton();
    virtual void DrawOtherEffet(CDC* dc);
    virtual void DrawIcon(CDC* dc, HICON icon, CSize* size, BOOL action);
    virtual void DrawIcon(CDC* dc, CIconEx* icon, BOOL action);
    virtual void DrawButtonText(CDC* dc, CRect* rect);
    virtual void DrawBkgndWithInternalImage(CDC* dc, CRect* rect);
    virtual void BkgndImageSize(CSize& size);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PreSubclassWindow() override;

    // A strip of `count` images with `separator` pixels between them.
    void SetBkgndImage(UINT id, int count, int separator);
    void SetBkgndImage(CString path, int count, int separator);
    // A grid of rows x columns images (at most 2 x 4), stored from slot 4 on.
    void SetBkgndImage(UINT id, int rows, int columns, int separator);
    void SetBkgndImage(CString path, int rows, int columns, int separator);
    void SetBkgndColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetDrawFrame(BOOL on) { m_bDrawFrame = on; }
    void SetDrawFrameColor(COLORREF colour);
    void SetTextPos(BDRAWTEXTPOS pos, CPoint* point);
    void SetIconPos(BDRAWICONPOS pos, CPoint* point);
    void EnableDrawText(BOOL on) { m_bDrawText = on; }
    void EnableIconAction(BOOL on) { m_bIconAction = on; }
    void EnableDrawStretchBkgnd(BOOL on) { m_bStretch = on; }
    // Takes effect once WM_ERASEBKGND has brought a background copy; until then DrawButton fills
    // with m_crBkgnd.
    void EnableTranspanrentBkgnd(BOOL on) { m_bTransparent = on; }
    void SetIcon(UINT hoverId, CSize hoverSize, UINT normalId, CSize normalSize);
    void SetIcon(CString hoverPath, CSize hoverSize, CString normalPath, CSize normalSize);
    void EnableToolTipEx(BOOL on) { m_bToolTip = on; }
    void SetToolTipText(CString text) { m_strToolTip = text; }
    void SetToolTipWindWidth(int) {}
    void SetOwnerDraw(bool on);
    void EnableWindowEx(BOOL enable);

    // Read-outs for owners and tests.
    const CRect& GetImageRect(int slot) const { return m_rcImages[slot]; }
    CSize GetImageSize() const { return CSize(m_nImageWidth, m_nImageHeight); }
    BOOL IsHover() const { return m_bHover; }
    const CString& GetToolTipText() const { return m_strToolTip; }
    CToolTipCtrlEx& GetToolTip() { return m_tip; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnEnable(BOOL enable);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    BOOL LoadImage(UINT id, const CString* path);
    void CutStrip(int count, int separator);
    void CutGrid(int rows, int columns, int separator);

    // Set by the mouse handlers between paints and rebuilt by DrawItem from the item flags.
    BTNSTATUS m_eState = BTN_NORMAL;
    BOOL m_bDrawFrame = FALSE;
    COLORREF m_crFrame = 0;
    // Owned; made on entry and deleted on leave, on the next entry or in the destructor.
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    BOOL m_bHover = FALSE;
    BOOL m_bStretch = TRUE;
    COLORREF m_crBkgnd = 0xFFFFFF;
    COLORREF m_crText = 0;
    CBitmapEx m_bmpBkgnd;
    // Source rectangles within m_bmpBkgnd, valid only for the bitmap they were cut from.
    CRect m_rcImages[kImageSlots];
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    CIconEx m_iconHover;
    CIconEx m_iconNormal;
    // Drawing size of both icons, taken from the hover size given to SetIcon.
    CSize m_sizeIcon{16, 16};
    BDRAWICONPOS m_eIconPos = BICON_CENTER;
    CPoint m_ptIcon{0, 0};
    BOOL m_bIconAction = FALSE;
    BDRAWTEXTPOS m_eTextPos = BTEXT_CENTER;
    CPoint m_ptText{0, 0};
    BOOL m_bDrawText = TRUE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bCaptured = FALSE;
    CDC m_dcBkgnd;
    CBitmap m_bmpCaptured;
    // The bitmap m_dcBkgnd was created with; it goes back in before m_bmpCaptured or the DC is
    // deleted. Not owned.
    CBitmap* m_pOldCaptured = nullptr;
    plexon::Plain<CToolTipCtrlEx> m_tip;
    // Read anew from the window caption at the first mouse move of a visit while tips are on.
    CString m_strToolTip;
    BOOL m_bToolTip = TRUE;
    BOOL m_bEnabled = TRUE;
    CFont m_font;
};

} // namespace plexon
