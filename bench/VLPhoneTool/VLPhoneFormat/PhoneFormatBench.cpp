// Cost of analysing a number and building its text, over a mix of the numbers the client
// meets: mobiles, fixed lines with and without area code, service and special numbers,
// foreign numbers, typing with separators, and text that is refused.
#include "PhoneNumberFormat.h"
#include "VLPhoneFormat_i.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The build registers the server into the program folder's registry.
const bool kRegistryChosen = [] {
    // The last argument 0 keeps a value already set in the environment, so a run can be pointed at
    // another registry. Being a namespace-scope initialiser, this runs before the benchmarks
    // create their first object.
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    return true;
}();

constexpr size_t kNumbers = 100000;

std::vector<std::wstring> MixedNumbers()
{
    // The seed is fixed, so repeated runs of one build measure the same numbers and their times
    // can be compared.
    std::mt19937 rng(20240601);
    auto digits = [&](int n) {
        std::wstring s;
        for (int i = 0; i < n; ++i)
            s += wchar_t(L'0' + rng() % 10);
        return s;
    };
    // Three cases below pick from this table with rng() % 6, so that 6 must follow the table's
    // size.
    const wchar_t* areas[] = {L"010", L"021", L"0755", L"0571", L"0954", L"020"};
    std::vector<std::wstring> out;
    out.reserve(kNumbers);
    for (size_t i = 0; i < kNumbers; ++i) {
        // The twelve shapes take turns, which keeps their shares equal: 100000 = 12 * 8333 + 4, so
        // cases 0 to 3 get 8334 numbers and the rest 8333.
        switch (i % 12) {
        case 0: out.push_back(L"13" + digits(9)); break;
        case 1: out.push_back(L"+86 15" + digits(1) + L" " + digits(4) + L" " + digits(4)); break;
        case 2: out.push_back(std::wstring(areas[rng() % 6]) + L"-" + digits(8)); break;
        case 3: out.push_back(std::wstring(areas[rng() % 6]) + digits(7)); break;
        case 4: out.push_back(L"8" + digits(7)); break; // local number
        // An area code without its leading zero; with eight more digits it is eleven long, the
        // same length as the mobiles of case 0.
        case 5: out.push_back(L"755" + digits(8)); break;
        case 6: out.push_back(L"400-" + digits(3) + L"-" + digits(4)); break;
        case 7: out.push_back(L"95013" + digits(5)); break;
        case 8: out.push_back(L"+1 650 " + digits(3) + L" " + digits(4)); break;
        case 9: out.push_back(L"0044" + digits(10)); break;
        // substr(1) drops the zero after the country code: 0755 gives 86755 and eight digits.
        case 10: out.push_back(L"86" + std::wstring(areas[rng() % 6]).substr(1) + digits(8)); break;
        default: out.push_back(L"tel:" + digits(8)); break; // refused
        }
    }
    return out;
}

const std::vector<std::wstring>& Numbers()
{
    static const std::vector<std::wstring> numbers = MixedNumbers();
    return numbers;
}

constexpr emPHONE_NUMBER_SHOWDESTINATION_TYPE kDestinations[] = {eToDatabase, eToXRCService, eToOnlyOneTel,
    eToPhoneStringResult, eToPurePhoneStringResult};

void SetPerNumber(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNumbers));
    // Rate and invert together turn the count into seconds per number: a pass of 50 ms over 100000
    // numbers shows as 500 ns. The iteration count is final only after the loop, so call this
    // there.
    state.counters["per_number"] = benchmark::Counter(double(state.iterations()) * double(kNumbers),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Through the interface, as every client calls it.
void BM_AnalyzeAndShowThroughCom(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComPtr<IPhoneFormat> format;
    if (vl::com::CreateInstance(CLSID_PhoneFormat, &format) != S_OK) {
        state.SkipWithError("PhoneFormat is not registered");
        CoUninitialize();
        return;
    }
    // Converted before the loop, so making the input strings is not timed.
    std::vector<CComBSTR> numbers(Numbers().begin(), Numbers().end());
    CComBSTR defaultArea(L"0755");
    for (auto _ : state) {
        size_t i = 0;
        for (const CComBSTR& number : numbers) {
            VLPhoneInfo info;
            if (format->AnalyzePhone(number, defaultArea, eInputFromTelPhoneDial, &info) == S_OK) {
                LPWSTR text = nullptr;
                // The index moves on only for accepted numbers and restarts with each pass, so
                // every pass pairs the same numbers with the same destinations; the sixth accepted
                // number is back at the first destination.
                format->GetPhoneShowNumber(&info, kDestinations[i++ % std::size(kDestinations)], &text);
                benchmark::DoNotOptimize(text);
                CoTaskMemFree(text);
            }
            // These run for refused numbers too, so the pointers must be null or task-allocated
            // whatever AnalyzePhone returned.
            CoTaskMemFree(info.pCountryCode);
            CoTaskMemFree(info.pAreacode);
            CoTaskMemFree(info.pPhoneNumber);
        }
    }
    SetPerNumber(state);
    // Released by hand because the smart pointer's destructor would run only after CoUninitialize.
    format.Release();
    CoUninitialize();
}
BENCHMARK(BM_AnalyzeAndShowThroughCom)->Unit(benchmark::kMillisecond);

// The same work without the interface's copies and task-allocator texts.
void BM_AnalyzeAndShowDirect(benchmark::State& state)
{
    vl::phone::CPhoneNumberFormat format;
    for (auto _ : state) {
        size_t i = 0;
        for (const std::wstring& number : Numbers()) {
            vl::phone::PhoneRecord record;
            // Same default area and input kind as the run through the interface, so the two
            // per-number figures differ by the cost of the interface.
            if (format.AnalyzePhone(number, L"0755", eInputFromTelPhoneDial, record)) {
                std::wstring text;
                format.BuildShowNumber(record, kDestinations[i++ % std::size(kDestinations)], text);
                benchmark::DoNotOptimize(text);
            }
        }
    }
    SetPerNumber(state);
}
BENCHMARK(BM_AnalyzeAndShowDirect)->Unit(benchmark::kMillisecond);

// Clients create an object per use; its rules must not be rebuilt each time.
void BM_CreateAndRelease(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (auto _ : state) {
        // Declared inside the loop, so the release at the end of each pass is timed as well.
        CComPtr<IPhoneFormat> format;
        if (vl::com::CreateInstance(CLSID_PhoneFormat, &format) != S_OK) {
            state.SkipWithError("PhoneFormat is not registered");
            // Leaves the loop instead of returning, so that CoUninitialize still balances the
            // initialisation.
            break;
        }
    }
    CoUninitialize();
}
BENCHMARK(BM_CreateAndRelease)->Unit(benchmark::kMicrosecond);

} // namespace
