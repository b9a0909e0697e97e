// The date field's parent in its tests: a framework window (so the field's reflected
// notices come back to it) that keeps a copy of every notice left to it.
#pragma once

#include "DateTimeEditCtrl.h"

#include <vector>

namespace vxtest {

struct DateNotice {
    UINT code;
    DWORD flags;
    SYSTEMTIME st;
};

class DateNoticeParent : public CWnd {
public:
    std::vector<DateNotice> notices;
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> out;
        for (const DateNotice& n : notices)
            out.push_back(n.code);
        return out;
    }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return TRUE;
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        DateNotice n{hdr->code, 0, {}};
        if (hdr->code == DTN_DATETIMECHANGE) {
            n.flags = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->dwFlags;
            n.st = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st;
        }
        notices.push_back(n);
        return FALSE;
    }
};

} // namespace vxtest
