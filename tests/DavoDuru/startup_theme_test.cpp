// The start-up's choice of skin: the selected theme, else the program's own, else a plain
// message and the end of the start.
#include "ShellAccess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace shell;

namespace {

TEST(StartupTheme, AnUnreadableSkinFallsBackToTheProgramsOwnAndNoneEndsTheStart)
{
    const std::wstring own = L"/p/skin/Default/theme.xml", other = L"/p/skin/Phonestyle/theme.xml";
    struct Case {
        const char* name;
        std::wstring selected;
        std::set<std::wstring> readable;
        bool started;
        std::vector<std::wstring> tried;
        bool told;
    };
    const Case cases[] = {
        {"the selected skin is read", other, {other, own}, true, {other}, false},
        {"an unreadable selection falls back", other, {own}, true, {other, own}, false},
        {"no selection falls back", L"", {own}, true, {own}, false},
        {"the own skin selected and unreadable is tried once", own, {}, false, {own}, true},
        {"no skin at all ends the start", other, {}, false, {other, own}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> tried, told;
        const bool started = shell::ApplyStartupTheme(
            c.selected, own,
            [&](const std::wstring& path) {
                tried.push_back(path);
                return c.readable.count(path) > 0;
            },
            [&](const std::wstring& text) { told.push_back(text); });
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
        ASSERT_EQ(told.size(), c.told ? 1u : 0u) << c.name;
        if (c.told) {
            // The message names the file and the code of the failure (2: not there).
            EXPECT_NE(told[0].find(own), std::wstring::npos) << c.name;
            EXPECT_NE(told[0].find(L"错误码 2"), std::wstring::npos) << c.name;
        }
    }
}

} // namespace
