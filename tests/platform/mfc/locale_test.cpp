// The system's own texts under a Chinese locale (the program runs with LC_ALL=zh_CN.UTF-8):
// message-box buttons and the edit's context menu as a Chinese Windows shows them, Qt's
// own dialogs translated.
#include <QCoreApplication>

#include "mfc_test_util.h"
#include "mfc/ctl/edit_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vl::mfc::test::KeyPress;

namespace {

std::vector<std::wstring> g_buttons;

BOOL CALLBACK CollectButton(HWND child, LPARAM)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (std::wstring(cls) == L"Button") {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        g_buttons.push_back(text);
    }
    return TRUE;
}

} // namespace

TEST(ChineseLocaleTest, MessageBoxButtonsCarryWindowsChineseTexts)
{
    struct Case {
        UINT type;
        std::vector<std::wstring> buttons;
    };
    const Case cases[] = {
        {MB_OK, {L"确定"}},
        {MB_OKCANCEL, {L"确定", L"取消"}},
        {MB_YESNO, {L"是(&Y)", L"否(&N)"}},
        {MB_RETRYCANCEL, {L"重试(&R)", L"取消"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g_buttons.clear();
        SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            HWND box = FindWindowW(WC_DIALOG, L"问题");
            if (!box)
                return;
            EnumChildWindows(box, CollectButton, 0);
            PostMessageW(box, WM_CLOSE, 0, 0);
            // A box without Cancel does not close that way: its first button answers.
            if (IsWindow(box))
                KeyPress(box, Qt::Key_Return);
        });
        MessageBoxW(nullptr, L"继续吗？", L"问题", c.type);
        EXPECT_EQ(g_buttons, c.buttons);
    }
}

TEST(ChineseLocaleTest, TheEditsContextMenuCarriesWindowsChineseTexts)
{
    mfctest::WindowGuard parent(mfctest::TopLevel());
    HWND edit = CreateWindowExW(0, L"Edit", L"文字", WS_CHILD | WS_VISIBLE, 5, 5, 120, 22, parent, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(edit);
    std::vector<std::wstring> texts;
    auto previous = vl::mfc::SetEditMenuRunner([&](HWND, POINT, const std::vector<vl::mfc::EditMenuItem>& items) {
        for (const auto& i : items)
            if (i.text)
                texts.push_back(i.text);
        return UINT(0);
    });
    SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), MAKELPARAM(20, 20));
    vl::mfc::SetEditMenuRunner(previous);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"撤消(&U)", L"剪切(&T)", L"复制(&C)", L"粘贴(&P)", L"删除(&D)",
                                                L"全选(&A)"}));
}

TEST(ChineseLocaleTest, QtsOwnDialogTextsAreTranslated)
{
    mfctest::WindowGuard w(mfctest::TopLevel());  // the layer has started
    // The file, font and colour dialogs take their buttons from here.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("打开"));
}
