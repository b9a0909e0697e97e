// The server's dialogs against the fake address book: its contact service stands in for
// the real one while a test runs, message boxes are answered and recorded, and a script
// runs inside a dialog's modal loop.
#pragma once

#include "fake_book.h"

#include "SystemTipDlg.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kit = vl::mfc::test;

// Runs the dialog modally; the script runs once inside its loop, with the window up.
inline INT_PTR RunModal(CDialog& dlg, std::function<void()> script)
{
    static std::function<void()> pending;
    static CDialog* target = nullptr;
    static int runs = 0, fallbackRun = 0;
    ++runs;
    pending = std::move(script);
    target = &dlg;
    ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (!target || !::IsWindow(target->GetSafeHwnd()))
            return;
        ::KillTimer(nullptr, id);
        auto run = std::move(pending);
        pending = nullptr;
        if (run)
            run();
        // A script that stopped early leaves the dialog open: it ends after a while.
        fallbackRun = runs;
        ::SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            if (fallbackRun == runs && target && ::IsWindow(target->GetSafeHwnd()))
                target->EndDialog(-2);
        });
    });
    const INT_PTR result = dlg.DoModal();
    target = nullptr;
    return result;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        book = std::make_shared<FakeBook>();
        registration = std::make_unique<BookServiceRegistration>(book);
        SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(r.text);
            EXPECT_EQ(r.type, 0x40u);
            EXPECT_EQ(r.width, 340);
            EXPECT_EQ(r.height, 151);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetSystemTipAnswerer(nullptr);
        registration.reset();
        CPhoneHelper::Reset();
    }
    static void Click(CWnd& dlg, UINT id)
    {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }

    BookPtr book;
    std::unique_ptr<BookServiceRegistration> registration;
    std::vector<std::wstring> tips;
};
