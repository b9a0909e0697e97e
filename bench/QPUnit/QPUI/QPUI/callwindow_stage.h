// What the call-window benchmarks stand on: one call-window server over a fake engine, with the
// telephone, account and bus services registered as fakes that answer at once, for the whole
// run; a pump that turns the GUI thread until a condition holds; and the process's PSS.
#pragma once

#include "common/qpui_fake_engine.h"

#include "QPUICom.h"
#include "QPUIFactory.h"

#include "common/call_service_fakes.h"
#include "common/class_registration.h"
#include "common/bench_home.h"
#include "common/qt_pump.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace qpuibench {

using namespace qpui;

inline bool RunUntil(const std::function<bool()>& done, int ms)
{
    return vltest::PumpUntil(done, ms);
}

inline double PssKiB()
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    double value = 0;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "Pss: %lf kB", &value) == 1)
            return value;
    return 0;
}

// Freed memory is handed back first, so that what an earlier window left does not count.
inline double TrimmedPssKiB()
{
    malloc_trim(0);
    return PssKiB();
}

struct Stage {
    CComPtr<IQPSUI> server;
    CComObject<CQPUICom>* object = nullptr;
    CComObject<qpuitest::FakeEngine>* engine = nullptr;
    CComPtr<IQPCall> engineRef;
    CComObject<vltest::FakeTelephoneService>* tel = nullptr;
    CComObject<vltest::CallAccountService>* account = nullptr;
    CComObject<vltest::FakeBusService>* bus = nullptr;
    std::vector<std::unique_ptr<vltest::ClassRegistration>> classes;

    // `before` runs once the services are registered and before the server starts.
    explicit Stage(const std::function<void(Stage&)>& before = nullptr)
    {
        static const std::string home = benchhome::UseFreshHome("velmor-qpuibench", VELMOR_BUILD_REGISTRY);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CComObject<CQPUICom>::CreateInstance(&object);
        object->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&server));
        CComObject<qpuitest::FakeEngine>::CreateInstance(&engine);
        engine->QueryInterface(IID_IQPCall, reinterpret_cast<void**>(&engineRef));
        CComObject<vltest::FakeTelephoneService>::CreateInstance(&tel);
        CComObject<vltest::CallAccountService>::CreateInstance(&account);
        CComObject<vltest::FakeBusService>::CreateInstance(&bus);
        tel->AddRef();
        account->AddRef();
        bus->AddRef();
        vltest::FakeTelephoneService::s_instance = tel;
        vltest::CallAccountService::s_instance = account;
        vltest::FakeBusService::s_instance = bus;
        classes.push_back(std::make_unique<vltest::ClassRegistration>(CLSID_VLTelephoneService, &vltest::FakeTelephoneService::Create));
        classes.push_back(std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &vltest::CallAccountService::Create));
        classes.push_back(std::make_unique<vltest::ClassRegistration>(CLSID_VLDIOBusService, &vltest::FakeBusService::Create));
        if (before)
            before(*this);
        server->InitSCallUI(engineRef);
    }
    CQPUIFactory* Factory() { return object->Factory(); }
    void CloseAll()
    {
        for (CSUINode* node : std::list<CSUINode*>(Factory()->Nodes()))
            if (node->m_pMainWnd && node->m_pMainWnd->GetSafeHwnd())
                ::PostMessage(node->m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
        RunUntil([&] { return Factory()->Nodes().empty(); }, 5000);
    }
};

} // namespace qpuibench
