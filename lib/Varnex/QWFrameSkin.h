// The frame skin of a top-level window: caption, borders, icon, title and caption buttons
// drawn from the window's frame record, with the non-client size, hit test, caption-button
// mouse handling and the slightly rounded window shape. It hooks the window through the
// subclass chain and hands every other message to the window's own procedure.
#pragma once

#include "SkinResourceManager.h"
#include "SubclassWnd.h"

#include <memory>

// The framed window's state, as the frame skin follows it.
enum emFrameWindowState : int { eFrameWindow_Normal = 0, eFrameWindow_Maximized = 1, eFrameWindow_Minimized = 2 };

class VL_EXPORT CQWFrameSkin : public CSubclassWnd, public CSkinResourceBase {
    DECLARE_DYNAMIC(CQWFrameSkin)
public:
    CQWFrameSkin();
    ~CQWFrameSkin() override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Takes the record and the metrics drawn from its images (once: a later theme changes
    // the images drawn, not the metrics).
    virtual void SetFrameResource(int type, tagFrameResource* resource);
    // Hooks the window and takes over its caption; TRUE.
    BOOL SkinWindow(CWnd* pWnd, int type);
    // The caption buttons and sizing follow the window's style again.
    void ReadWindowStyle(HWND hWnd);

    // The frame's own hit test of a point relative to the window rectangle.
    int HitTest(CPoint pt);
    // Whether the window fills the work area (each edge within 15 pixels) or is minimized.
    BOOL IsFillWorkArea();

    int m_bSizable = 1;
    int m_bHasMinBox = 1;
    int m_bHasMaxBox = 1;
    CRect m_rcIcon;
    CPen m_penFrameLine;
    CRect m_rcText;
    int m_nCaptionHeight = 29;
    CSize m_sizeLeftBorder{3, 3};
    CSize m_sizeRightBorder{3, 3};
    CSize m_sizeBottom{10, 5};
    CRect m_rcMinButton, m_rcMaxButton, m_rcCloseButton, m_rcRestoreButton;
    int m_nLastHoverHit = 0;
    int m_nHoverHit = 0;
    int m_nPressedHit = 0;
    int m_nWindowState = eFrameWindow_Normal;  // emFrameWindowState, from WM_SIZE
    int m_nPrevWindowState = eFrameWindow_Normal;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;

private:
    void LayoutButtons(int width);
    void PaintFrame();
    void PaintCaption(CDC& dc, int width);
    void PaintBorders(CDC& dc, int width, int height);
    void MeasureTitle();
    void RenewRegion();
    void FreeTrackMouse();
    void SysCommand(UINT command);
    CSize WindowSize() const;
};
