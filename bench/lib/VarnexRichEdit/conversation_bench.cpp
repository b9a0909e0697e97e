// Appending a conversation: 500 messages, each a head line and content holding two emoticon
// codes, to one conversation display, with the emoticons read from a folder of small
// pictures as the message windows do (named "<index>.gif", read by their content). The view is visible, so every picture's redraw is paid for.
#include "ShowEidt.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kMessages = 500;

struct EmoticonFolder {
    QTemporaryDir dir;
    EmoticonFolder()
    {
        for (int i = 0; i < 50; ++i) {
            QImage face(20, 20, QImage::Format_RGB32);
            face.fill(QColor::fromHsv(i * 7, 200, 230));
            face.save(QDir(dir.path()).filePath(QString::number(i) + QStringLiteral(".gif")), "PNG");
        }
    }
};

void BM_AppendMessagesWithEmoticons(benchmark::State& state)
{
    EmoticonFolder folder;
    const DWORD shown = state.range(0) ? WS_VISIBLE : 0;
    HWND host = ::CreateWindowExW(0, L"Static", L"", WS_POPUP | shown, 0, 0, 420, 520, nullptr, nullptr,
                                  nullptr, nullptr);
    const std::wstring path = folder.dir.path().toStdWString();
    for (auto _ : state) {
        CShowEidt view;
        view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL,
                    CRect(0, 0, 400, 500), CWnd::FromHandle(host), 1);
        view.SetBmpEmotionFileFolderPath(path.c_str());
        // Room for the whole conversation beyond the control's default of 32,767 characters.
        view.LimitText(1 << 20);
        for (int i = 0; i < kMessages; ++i) {
            const std::wstring content = L"message " + std::to_wstring(i) + L" /:D with two emoticons /<OK> and text";
            view.InsertText(i, nullptr, (i % 2) ? L"张三" : L"李四", L"2026-12-14 10:00:00", content.c_str(), i % 2);
        }
        state.PauseTiming();
        state.counters["pictures"] = double(view.GetInsertImageCount());
        view.DestroyWindow();
        state.ResumeTiming();
    }
    ::DestroyWindow(host);
    state.counters["messages"] = kMessages;
}
// Argument 1: the view shows (each picture repaints it at once); 0: it is hidden.
BENCHMARK(BM_AppendMessagesWithEmoticons)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(0);

} // namespace
