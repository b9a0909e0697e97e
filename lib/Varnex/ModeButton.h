// Small variants of the skinned push button: CArrowButton with a drop-down arrow over its
// face; CManualModeButton, a two-mode toggle whose face and icon follow the mode its owner
// sets; CModeNotifyButton, which tells a window when the left button goes down and up on
// it; CTModeArrowButton, a two-mode handle drawn wholly from its skin record.
#pragma once

#include "ButtonBase.h"

// Sent by CModeNotifyButton: wParam 2 when the left button goes down, 0 when it comes up.
constexpr UINT WM_MODEBUTTON_STATUS = WM_USER + 1456;

// The modes are ints underneath: an owner may store any value; the handle draws no mode for
// values other than 0 and 1.
enum eManualModeState : int { eManualMode0 = 0, eManualMode1 = 1 };
enum eTModeArrowState : int { eTModeArrow0 = 0, eTModeArrow1 = 1 };

class VL_EXPORT CArrowButton : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CArrowButton)
public:
    CArrowButton() = default;
    ~CArrowButton() override;

    CIconEx* NeedIcon() override;
    void DrawButton() override;
    void BkgndImageSize(CSize& size) override;
    void PreSubclassWindow() override;

    void EnableDrawArrow(BOOL on) { m_bDrawArrow = on; }
    static constexpr COLORREF kArrowColor = RGB(25, 85, 95);

protected:
    // The arrow goes over the frame and under the caption.
    void DrawOtherEffet(CDC* dc) override;
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nArrowWidth[4] = {7, 5, 3, 1};
    BOOL m_bDrawArrow = TRUE;
};

class VL_EXPORT CManualModeButton : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CManualModeButton)
public:
    static constexpr int kRows = 2, kColumns = 4;

    CManualModeButton() = default;
    ~CManualModeButton() override;

    CIconEx* NeedIcon() override;
    CRect NeedDrawSurImageRect(EBTNSTATUS state) override;
    void DrawButton() override;
    void BkgndImageSize(CSize& size) override;
    void PreSubclassWindow() override;

    void SetMaunalMode(eManualModeState mode);
    void ReverseMode();
    eManualModeState GetCurAssignMaunalMode() const { return m_eMode; }
    // The face images as a grid: one row of states per mode, `separator` pixels between
    // cells both ways.
    void SetBkgndImage(UINT id, int rows, int columns, int separator);
    void SetBkgndImage(CString path, int rows, int columns, int separator);
    int GetRowCount() const { return m_nRows; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

protected:
    eManualModeState m_eMode = eManualMode0;

private:
    void ClearGrid();
    void CutGrid(int rows, int columns, int separator);
    int m_nRows = 0;
    CRect m_rcGrid[kRows][kColumns];
};

class VL_EXPORT CModeNotifyButton : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CModeNotifyButton)
public:
    CModeNotifyButton() = default;
    ~CModeNotifyButton() override;

    CIconEx* NeedIcon() override;
    void DrawButton() override;
    void BkgndImageSize(CSize& size) override;
    void PreSubclassWindow() override;

    void EnableStatusChangeNotify(int enable, HWND window);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

protected:
    BOOL m_bNotify = FALSE;
    HWND m_hNotifyWnd = nullptr;
};

class VL_EXPORT CTModeArrowButton : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CTModeArrowButton)
public:
    // The gradient lines start this far below the top.
    static constexpr int kLineTop = 16;

    CTModeArrowButton();
    ~CTModeArrowButton() override;

    void DrawButton() override;
    void PreSubclassWindow() override;

    void SetKeepMode(eTModeArrowState mode) { m_eMode = mode; }
    void ReverseMode();
    eTModeArrowState GetCurMode() const { return m_eMode; }
    void GetBitmapSize(CSize& size);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

protected:
    eTModeArrowState m_eMode = eTModeArrow0;
};
