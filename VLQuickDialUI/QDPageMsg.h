// The follow-up page's own message: the intention list hands it a customer.
#pragma once

#include "mfc/afx.h"

namespace vlqd {

// lParam: the double-clicked customer's phone id.
constexpr UINT WM_QD_SELECT_INTENTION_PHONEID = 1609;

} // namespace vlqd
