// The user's date conventions as the date-time field reads them: the date separator and the
// short date format (tokens d, dd, M, MM, yy, yyyy). By default they come from the desktop's
// locale; tests put their own in.
#pragma once

#include "mfc/afx.h"

#include <optional>

class VL_EXPORT CDateLocale {
public:
    virtual ~CDateLocale() = default;
    virtual CString GetDateSeparator() const;
    virtual CString GetShortDateFormat() const;

    // The locale in use; SetCurrent(nullptr) goes back to the desktop's. Not owned.
    static CDateLocale* Current();
    static CDateLocale* SetCurrent(CDateLocale* pLocale);

    // A date typed in the short format; nothing when the text is not one.
    std::optional<SYSTEMTIME> ParseDate(const CString& text) const;
    // The date alone, in the short format.
    CString FormatDate(const SYSTEMTIME& st) const;
};
