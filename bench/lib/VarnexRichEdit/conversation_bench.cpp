// Appending a conversation: 500 messages, each a head line and content holding two emoticon
// codes, to one conversation display, with the emoticons read from a folder of small GIFs
// as the message windows do. The view is visible, so every picture's redraw is paid for.
#include "ShowEidt.h"
#include "gif_fixture.h"

#include <QDir>
#include <QFile>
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
            QFile f(QDir(dir.path()).filePath(QString::number(i) + QStringLiteral(".gif")));
            f.open(QIODevice::WriteOnly);
            const std::string bytes = vxtest::gif::Make(20, 20, {vxtest::gif::FrameSpec{0, 0, 20, 20, i % 4}});
            f.write(bytes.data(), qint64(bytes.size()));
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
        for (int i = 0; i < kMessages; ++i) {
            const std::wstring content = L"message " + std::to_wstring(i) + L" /:D with two emoticons /<OK> and text";
            view.InsertText(i, nullptr, (i % 2) ? L"张三" : L"李四", L"2026-12-14 10:00:00", content.c_str(), i % 2);
        }
        benchmark::DoNotOptimize(view.GetInsertImageCount());
        state.PauseTiming();
        view.DestroyWindow();
        state.ResumeTiming();
    }
    ::DestroyWindow(host);
    state.counters["messages"] = kMessages;
}
// Argument 1: the view shows (each picture repaints it at once); 0: it is hidden.
BENCHMARK(BM_AppendMessagesWithEmoticons)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(0);

} // namespace
