// CBaseMsgBox: the dialog base of the system's own message boxes: a fixed-size popup with a
// blue title band (title image, caption, close button), a light body with an optional type
// icon and a separator above the button row. Derived boxes give the template and controls.
#pragma once

#include "mfc/afx.h"

enum enumMsgBoxType : int { eMsgBoxNone = 0, eMsgBoxInfo = 1, eMsgBoxWarning = 2 };

class VL_EXPORT CBaseMsgBox : public CDialog {
    DECLARE_DYNAMIC(CBaseMsgBox)
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 170;
    static constexpr int kBandHeight = 30;

    CBaseMsgBox(enumMsgBoxType type, UINT templateId, CWnd* parent = nullptr);
    ~CBaseMsgBox() override;

    void SetCaption(CString caption) { m_strCaption = caption; }
    void SeteType(enumMsgBoxType type);
    BOOL OnInitDialog() override;
    void DrawBackground(CDC* dc);
    void UpdateRgn();

    // The box's height and width; a derived box may give its own.
    void SetBoxHeight(int height) { m_nBoxHeight = height; }
    void SetBoxWidth(int width) { m_nBoxWidth = width; }
    // Off when the owner places the box itself; else it opens centred on its owner.
    void SetCentreOnOwner(BOOL on) { m_bCentre = on; }

    const CString& GetCaption() const { return m_strCaption; }
    const CRect& GetCloseRect()
    {
        LayoutRects();
        return m_rcClose;
    }
    int GetCloseState() const { return m_nCloseState; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

    void LayoutRects();
    void RedrawClose();
    void LoadTypeIcon();

    CFont m_fontCaption;
    CBitmap m_bmpTitle;
    CImageList m_ilClose;
    CString m_strCaption;
    CRect m_rcTitle;
    CRect m_rcClose;
    // The close button's look, also its picture's cell.
    enum CloseState : int { eCloseNormal = 0, eCloseHover = 1, eClosePressed = 2 };
    int m_nCloseState = eCloseNormal;
    enumMsgBoxType m_eType;
    HICON m_hTypeIcon = nullptr;
    BOOL m_bTracking = FALSE;
    int m_nBoxHeight = kHeight;
    int m_nBoxWidth = kWidth;
    BOOL m_bCentre = TRUE;
};
