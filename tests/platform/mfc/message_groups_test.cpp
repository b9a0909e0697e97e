// A window procedure split into message groups: which group answers a message, that the
// groups after it are not asked, and that what no group answers reaches the default procedure.
#include "ctl_test_util.h"
#include "mfc/ctl/message_groups.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vl::mfc::ctl::DispatchToGroups;

// The groups write down that they were asked.
using Asked = std::string*;

std::optional<LRESULT> KeyGroup(const Asked& asked, UINT msg, WPARAM wParam, LPARAM)
{
    *asked += "keys ";
    switch (msg) {
    case WM_KEYDOWN:
        return LRESULT(wParam) + 1;
    case WM_GETTEXTLENGTH:
        return std::nullopt;  // looked at on its way to the default procedure
    }
    return std::nullopt;
}

std::optional<LRESULT> TimerGroup(const Asked& asked, UINT msg, WPARAM wParam, LPARAM)
{
    *asked += "timers ";
    if (msg == WM_TIMER || msg == WM_KEYDOWN)
        return 100 + LRESULT(wParam);
    return std::nullopt;
}

TEST(MessageGroups, FirstAnsweringGroupWinsAndTheRestGoToTheDefaultProcedure)
{
    ctltest::Parent p;  // titled "parent": the default procedure answers its length
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LRESULT answer;
        const char* asked;
    } cases[] = {
        {"the first group answers; the second, which knows it too, is not asked", WM_KEYDOWN, 6, 7, "keys "},
        {"the first group does not know it: the second answers", WM_TIMER, 5, 105, "keys timers "},
        {"a group looks and leaves it; none answers: the default procedure does", WM_GETTEXTLENGTH, 0, 6,
         "keys timers "},
    };
    for (const Case& c : cases) {
        std::string asked;
        Asked state = &asked;
        LRESULT answer = DispatchToGroups(state, p.hwnd(), c.msg, c.wParam, 0, {KeyGroup, TimerGroup});
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

} // namespace
