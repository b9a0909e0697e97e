// What the layer leaves when the application ends: the Qt widgets of windows destroyed after
// the event loop's last turn (a program that ends right after a dialog) are still deleted,
// with the application and before Qt's own caches go. Its own program: the test makes and
// ends the application itself.
#include "mfc_test_util.h"

#include "mfc/core/host_widget.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ApplicationEnd, WidgetsOfWindowsDestroyedAfterTheLastTurnGoWithTheApplication)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "MfcAppEndTest";
    char* argv[] = {name, nullptr};
    QPointer<QWidget> host, editor;
    {
        QApplication app(argc, argv);
        HWND parent = mfctest::TopLevel();
        // Text beyond the edit font's own face, so that its layout holds a fallback font.
        HWND edit = CreateWindowExW(0, L"Edit", L"输入分机号或姓名", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 150,
                                    24, parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(edit));
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* h = dynamic_cast<vl::mfc::core::HostWidget*>(w); h && h->Hwnd() == edit)
                host = h;
            if (auto* e = qobject_cast<QPlainTextEdit*>(w))
                editor = e;
        }
        ASSERT_FALSE(host.isNull());
        ASSERT_FALSE(editor.isNull());
        DestroyWindow(parent);
        EXPECT_FALSE(host.isNull()) << "a destroyed window's widget goes on the event loop's next turn";
    }
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(editor.isNull());
}

} // namespace
