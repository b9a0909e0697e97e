// Inside the window layer: a control's window procedure split by what its messages are
// about. Not for callers outside platform/mfc.
#pragma once

#include "mfc/winuser.h"

#include <initializer_list>
#include <optional>
#include <type_traits>

namespace vl::mfc::ctl {

// One group of a control's messages: it answers those it handles and leaves the rest
// (std::nullopt), including those it only looks at on their way to the default procedure.
template <class State>
using MessageGroup = std::optional<LRESULT> (*)(const State& state, UINT msg, WPARAM wParam, LPARAM lParam);

// The first group that answers the message gives the procedure's result; a message no group
// answers goes on to the default procedure. Each message belongs to one group, so the order
// only decides how soon it is found.
template <class State>
LRESULT DispatchToGroups(const State& state, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         std::type_identity_t<std::initializer_list<MessageGroup<State>>> groups)
{
    for (MessageGroup<State> group : groups)
        if (std::optional<LRESULT> answer = group(state, msg, wParam, lParam))
            return *answer;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace vl::mfc::ctl
