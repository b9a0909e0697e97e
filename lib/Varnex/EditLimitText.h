// The rule-filtered edit: every typed character is tested against an ordered list of
// accept and reject rules, the first that matches deciding; a number mode installs a fixed
// set. A fixed two-tone frame, its own text colours (with a read-only background), one line
// centred in a tall multi-line edit, and notices of focus, Enter and Escape to an owner.
#pragma once

#include "EditEx.h"

#include <memory>
#include <vector>

class VL_EXPORT CEditLimitText : public CSkinEditBase {
    DECLARE_DYNAMIC(CEditLimitText)
public:
    // Rule actions.
    enum {
        eRejectChar = 100,
        eRejectRange = 101,
        eAcceptChar = 102,
        eAcceptRange = 103,
    };
    struct LimitSTRU {
        int nAction = 0;
        CString strText;
        UINT nBegin = 0;
        UINT nEnd = 0xFFFFFFFFu;
    };

    CEditLimitText();
    ~CEditLimitText() override;

    // Accept rules and one-character rejects go to the front, range rejects to the back.
    void SetRangeLimitText(UINT begin, UINT end, int action);
    // Only a reject (100) is added, at the back; the text plays no part in the test.
    void SetRangeLimitText(CString text, CString unused, int action);
    void ResetLimit() { m_vecLimit.clear(); }
    // On adds the number rules; off removes every rule, the caller's own included.
    void EnableNumberMode(BOOL on);
    // While on, characters typed with Control held pass every filter.
    void SetFAction(BOOL on) { m_bFAction = on; }
    void SetReadOnlyBkColor(COLORREF color);
    // The frame's colours are fixed: this only repaints it.
    void SetFBorderColor(COLORREF color);
    void SetFBorderDotColor(COLORREF color) { m_crFBorderDot = color; }
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }

    // Whether the rules let `ch` in (false: it is dropped with a beep).
    bool RulesAccept(UINT ch) const;
    const std::vector<std::shared_ptr<LimitSTRU>>& GetLimits() const { return m_vecLimit; }

protected:
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnNcPaint();
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSetFocusReflect();
    void OnKillFocusReflect();
    DECLARE_MESSAGE_MAP()

    void PostNotice(WPARAM code, LPARAM lParam);

protected:
    BOOL m_bFAction = FALSE;
    std::vector<std::shared_ptr<LimitSTRU>> m_vecLimit;
    COLORREF m_crReadOnlyBkgnd = RGB(245, 245, 245);
};
