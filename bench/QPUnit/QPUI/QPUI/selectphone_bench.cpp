// The transfer chooser over an organisation of 10,000 members (50 departments of 200, an
// in-memory directory answering at once): from the window's creation until its tree shows
// the first level, sorted and expanded (the tree is drawn only once the directory is in, so
// this is also the end of loading); and the loader's reading alone, on its worker thread.
#include "QPUnit/QPUI/QPUI/selectphone_fakes.h"

#include "SelectPhoneDlg.h"

#include "VLLogClient.h"
#include "common/class_registration.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

VL_LOG_CLIENT_MODULE(20)

namespace {

using namespace selphonetest;

bool RunUntil(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

CComPtr<ContactService> BigDirectory()
{
    CComPtr<ContactService> service = Make<ContactService>();
    CComPtr<Org> org = Make<Org>();
    org->id = 5;
    org->name = L"北方公司";
    LONG id = 1;
    for (int d = 0; d < 50; ++d) {
        auto dept = Dept(1000 + d, 500, (L"部门" + std::to_wstring(d)).c_str(), d % 7);
        for (int m = 0; m < 200; ++m, ++id)
            dept->members->items.push_back(
                Member(id, 5, (L"员工" + std::to_wstring(id)).c_str(), m % 3 ? L"" : std::to_wstring(8000 + id).c_str()));
        org->departments->items.push_back(dept);
    }
    service->orgs->items = {org};
    return service;
}

struct Setup {
    CComPtr<ContactService> service = BigDirectory();
    CComObject<Account>* account = nullptr;
    CComPtr<IUnknown> accountRef;
    std::unique_ptr<vltest::ClassRegistration> reg;
    Setup()
    {
        CComObject<Account>::CreateInstance(&account);
        IVLAccountService* itf = account;
        itf->AddRef();
        accountRef.Attach(itf);
        Account::s_instance = account;
        reg = std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &Account::Create);
        CSelectPhoneDlg::s_contactService = [this] {
            IVLContactService* s = service;
            s->AddRef();
            return s;
        };
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_ChooserOpenToFirstLevel(benchmark::State& state)
{
    TheSetup();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CSelectPhoneDlg dlg;
        dlg.Create(IDD_SELECT_PHONE_DLG, nullptr);
        dlg.ShowWindow(SW_SHOW);
        const bool shown = RunUntil(
            [&] {
                HTREEITEM root = dlg.Tree().GetChildItem(TVI_ROOT);
                return !dlg.IsLoading() && root && dlg.Tree().GetChildItem(root);
            },
            60000);
        const auto end = std::chrono::steady_clock::now();
        if (!shown)
            state.SkipWithError("the tree never showed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_ChooserOpenToFirstLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DirectoryRead(benchmark::State& state)
{
    auto& setup = TheSetup();
    for (auto _ : state) {
        CDirectoryLoader loader;
        loader.Read(setup.service, 5);
        benchmark::DoNotOptimize(loader.Take().size());
    }
}
BENCHMARK(BM_DirectoryRead)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
