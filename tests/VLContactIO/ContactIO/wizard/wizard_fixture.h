// The import wizard's test fixture: the fake address book behind a contact service whose
// answers arrive as its events, a server object that records the import state, exchange
// files written into the program folder, and a modal run of the wizard with a script.
#pragma once

#include "EduceLMDlg.h"
#include "ImExportMan.h"
#include "SystemTipDlg.h"

#include "../fake_book.h"
#include "common/fifty_contacts.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace contactio;

namespace kit = vl::mfc::test;
namespace fs = std::filesystem;


// The book's answers fired as the service's events, through every service object of the book.
struct EventFiring {
    BookPtr book;
    void ContactOperatResponse(VARIANT*, ULONG type, VARIANT_BOOL ok, ULONG cookie)
    {
        for (auto* s : std::vector<FakeContactService*>(book->services))
            s->Fire(true, type, ok, cookie);
    }
    void DepartmentOperatResponse(VARIANT*, ULONG type, VARIANT_BOOL ok, ULONG cookie)
    {
        for (auto* s : std::vector<FakeContactService*>(book->services))
            s->Fire(false, type, ok, cookie);
    }
};

// The server object as far as the wizard uses it: the import state it is told.
class StateMan : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IImExportMan> {
public:
    BEGIN_COM_MAP(StateMan)
        COM_INTERFACE_ENTRY(IImExportMan)
        COM_INTERFACE_ENTRY2(IDispatch, IImExportMan)
    END_COM_MAP()
    HRESULT OpenDlg(BSTR, emDlgType) override { return S_OK; }
    HRESULT get_ContactIOState(emContactIOState* v) override
    {
        *v = emContactIOState(state.load());
        return S_OK;
    }
    HRESULT put_ContactIOState(emContactIOState v) override
    {
        state = v;
        std::lock_guard<std::mutex> g(lock);
        history.push_back(v);
        return S_OK;
    }
    std::atomic<int> state {eContactIOState_Stop};
    std::mutex lock;
    std::vector<int> history;
};

// HOME pointed elsewhere for a test's span (where the desktop's address books are looked for).
class HomeGuard {
public:
    explicit HomeGuard(const fs::path& home) : m_old(std::getenv("HOME") ? std::getenv("HOME") : "")
    {
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("WINEPREFIX");
    }
    ~HomeGuard() { setenv("HOME", m_old.c_str(), 1); }

private:
    std::string m_old;
};

class WizardTest : public ::testing::Test {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        book = std::make_shared<FakeBook>();
        registration = std::make_unique<BookServiceRegistration>(book);
        man = MakeFake<StateMan>();
        dir = fs::path(vl::ProgramFolder()) / "import";
        fs::create_directories(dir);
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
        fs::remove_all(dir);
        registration.reset();
        man.Release();
        CPhoneHelper::Reset();
        CoUninitialize();
    }

    // Runs the wizard modally; `script` acts once it shows. The wizard is gone on return.
    INT_PTR Run(const std::function<void(CEduceLMDlg&)>& script)
    {
        auto dlg = std::make_unique<CEduceLMDlg>(L"http://templates.example", man.p);
        dlg->SetSleeper([](DWORD) {});
        wizard = dlg.get();
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(kit::PumpUntil([&] { return dlg->GetSafeHwnd() && dlg->IsWindowVisible(); }));
            dlg->m_page1.SetDesktop({true, true});
            script(*dlg);
            // A script that leaves the wizard open closes it.
            if (dlg->GetSafeHwnd())
                dlg->SendMessage(WM_CLOSE);
        });
        INT_PTR result = dlg->DoModal();
        dlg.reset();
        wizard = nullptr;
        return result;
    }

    std::string WriteFile(const std::string& name, const std::string& utf8, bool gbk = true)
    {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << (gbk ? vl::Utf8ToGbk(utf8) : utf8);
        return p.string();
    }

    void Next(CEduceLMDlg& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EDUCE_NEXT, BN_CLICKED), 0); }
    void ChooseFile(CEduceLMDlg& d, const std::string& path)
    {
        d.m_page1.SetDlgItemText(IDC_P1_PATH, vl::Utf8ToWide(path).c_str());
    }
    // Waits for the step the last Next started, and for what it handed the UI thread.
    bool Settle(CEduceLMDlg& d, const std::function<bool()>& until)
    {
        return kit::PumpUntil([&] { return until() && !d.Busy(); }, 10000);
    }
    EventFiring Firing() { return EventFiring{book}; }

    BookPtr book;
    std::unique_ptr<BookServiceRegistration> registration;
    CComPtr<StateMan> man;
    fs::path dir;
    std::vector<std::wstring> tips;
    CEduceLMDlg* wizard = nullptr;
};

