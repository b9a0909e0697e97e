// Appending short messages (2,500 and 10,000) to a conversation box: the rich edit through the window layer
// (caret to the end, replace the selection, one paint at the end), and a plain QTextEdit doing
// the same (cursor to the end, insert, keep the cursor in view, one paint at the end).
#include <QApplication>
#include <QPixmap>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include "mfc/afx.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Messages(int count)
{
    std::vector<std::wstring> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(L"张三 2024-01-01 12:" + std::to_wstring(10 + i % 50) + L":00\r\n  short message number " +
                      std::to_wstring(i) + L" http://example.cn/" + std::to_wstring(i % 7) + L"\r\n");
    return out;
}

void BM_RichEditAppend(benchmark::State& state)
{
    const auto messages = Messages(int(state.range(0)));
    HWND top = CreateWindowExW(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                               nullptr, nullptr, nullptr);
    for (auto _ : state) {
        HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                                                                 ES_AUTOVSCROLL | ES_READONLY,
                                    0, 0, 400, 300, top, nullptr, nullptr, nullptr);
        SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_LINK);
        SendMessageW(edit, EM_AUTOURLDETECT, TRUE, 0);
        SendMessageW(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
        for (const auto& m : messages) {
            CHARRANGE end{-1, -1};
            SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
            SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(m.c_str()));
        }
        UpdateWindow(edit);
        state.PauseTiming();
        DestroyWindow(edit);
        state.ResumeTiming();
    }
    DestroyWindow(top);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RichEditAppend)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QTextEditAppend(benchmark::State& state)
{
    std::vector<QString> messages;
    for (const auto& m : Messages(int(state.range(0))))
        messages.push_back(QString::fromStdWString(m).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (auto _ : state) {
        QTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(400, 300);
        edit.show();
        for (const auto& m : messages) {
            QTextCursor c = edit.textCursor();
            c.movePosition(QTextCursor::End);
            c.insertText(m);
            edit.setTextCursor(c);
            edit.ensureCursorVisible();
        }
        QPixmap shot = edit.grab();
        benchmark::DoNotOptimize(shot);
        state.PauseTiming();
        edit.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QTextEditAppend)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
