// The contact exchange file at scale: 100,000 GBK rows read into a list, and written.
#include "Profile.h"

#include "win/codepage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times writing and reading one contact file through CProfile. Both benchmarks build the same
// linked list with BuildList, and Folder gives them a directory named after the process, which
// each removes when it ends. The write benchmark keeps one list for its whole run. The read
// benchmark writes its file once before timing starts, then loads it afresh in each iteration.
constexpr int kRows = 100000;

fs::path Folder()
{
    fs::path folder = fs::temp_directory_path() / ("velmor-profile-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

email_info* Row(int i)
{
    auto* r = new email_info;
    r->strGroup = "客户" + std::to_string(i % 50);
    r->strName = "张三" + std::to_string(i);
    r->strSex = i % 2 ? "男" : "女";
    // The number keeps its eleven digits for every row: row 42 gets 138 followed by 10000042.
    r->strMobile = "138" + std::to_string(10000000 + i);
    r->strOfficePhone = "010-6" + std::to_string(1000000 + i);
    r->strPrivateEmail = "user" + std::to_string(i) + "@example.cn";
    r->strBirthday = "1980-01-15";
    r->strHomeCity = "深圳";
    r->strHomeStreet = "南山区科技园路" + std::to_string(i) + "号";
    r->strCompany = "某某科技有限公司";
    r->strTitle = "经理";
    r->strNote = "老客户，每月回访";
    return r;
}

Node* BuildList(CProfile& profile)
{
    Node* head = nullptr;
    Node* tail = nullptr;
    for (int i = 0; i < kRows; ++i) {
        // Appending at the tail directly: AddItem walks the list each time.
        Node* node = new Node;
        node->pInfo = Row(i);
        // An empty tail means this is the first node, the only one that gets bFirst set here and
        // the one returned to the caller.
        if (!tail) {
            node->bFirst = 1;
            head = node;
        } else {
            tail->pNext = node;
        }
        tail = node;
    }
    (void)profile;
    return head;
}

void BM_WriteExchangeFile(benchmark::State& state)
{
    CProfile profile;
    Node* list = BuildList(profile);
    fs::path path = Folder() / "write.csv";
    for (auto _ : state) {
        if (!profile.PutInfoToFile(list, path.string()))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    profile.ClearListIsFull(&list);
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_WriteExchangeFile)->Unit(benchmark::kMillisecond);

void BM_ReadExchangeFile(benchmark::State& state)
{
    CProfile profile;
    Node* list = BuildList(profile);
    fs::path path = Folder() / "read.csv";
    profile.PutInfoToFile(list, path.string());
    // The source list is given up before the loop, so the timed part works from the file alone.
    profile.ClearListIsFull(&list);
    size_t rows = 0;
    for (auto _ : state) {
        Node* read = profile.LoadFileToInfo(path.string());
        // Counting and clearing are left out of the time. The count restarts in each iteration, so
        // the counter reports the last load and not a sum.
        state.PauseTiming();
        rows = 0;
        for (Node* n = read; n; n = n->pNext)
            ++rows;
        profile.ClearListIsFull(&read);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_ReadExchangeFile)->Unit(benchmark::kMillisecond);

} // namespace
