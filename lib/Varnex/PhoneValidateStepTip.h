// The three-step indicator of the answering phone's number check: a line with one marker per
// step and the step's name above it; the current step has the larger marker and its own text
// colour.
#pragma once

#include "BitmapEx.h"

#include <memory>
#include <vector>

enum EValidatePhoneStep : int { eValidateStep1 = 1, eValidateStep2 = 2, eValidateStep3 = 3 };

// The library's bitmaps of the indicator.
constexpr UINT IDB_VALIDATE_LINE = 1023;
constexpr UINT IDB_VALIDATE_CURRENT = 1024;
constexpr UINT IDB_VALIDATE_OTHER = 1025;

struct VL_EXPORT tagValidateStep {
    EValidatePhoneStep eStep = eValidateStep1;
    CRect rcImage;
    CRect rcSmallImage;
    CRect rcText;
    CString strText;
};

class VL_EXPORT CPhoneValidateStepTip : public CWnd {
    DECLARE_DYNAMIC(CPhoneValidateStepTip)
public:
    CPhoneValidateStepTip();
    ~CPhoneValidateStepTip() override;

    void SetValidateStep(EValidatePhoneStep step);

    // Read-outs for owners and tests.
    EValidatePhoneStep GetValidateStep() const { return m_eStep; }
    int GetStepCount() const { return int(m_steps.size()); }
    const tagValidateStep* GetStep(int i) const
    {
        return i >= 0 && i < GetStepCount() ? m_steps[size_t(i)].get() : nullptr;
    }
    CRect GetLineRect() const { return m_rcLine; }

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    void Preshow();
    void Relayout();

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    EValidatePhoneStep m_eStep = eValidateStep1;
    CBitmapEx m_bmpLine;
    CBitmapEx m_bmpCurrent;
    CBitmapEx m_bmpOther;
    std::vector<std::unique_ptr<tagValidateStep>> m_steps;
    CFont m_fontOther;
    CFont m_fontCurrent;
    COLORREF m_crOther = RGB(0, 0, 0);
    COLORREF m_crCurrent = RGB(127, 127, 127);
    CRect m_rcLine;
    // The window the steps were set up for: a window both subclassed and created gets them once.
    HWND m_hSetUp = nullptr;
};
