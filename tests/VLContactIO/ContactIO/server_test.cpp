// The server ImExportMan: its dialogs on UI threads of their own, one of each kind at a
// time, and the import state.
#include "dialog_fixture.h"

#include "ContactIOResource.h"
#include "ExportDlg.h"
#include "ImExportMan.h"

using namespace contactio;

namespace {

// A stand-in wizard: a plain dialog, counted, with the URL it was built for.
struct WizardLog {
    int built = 0;
    std::wstring url;
    IImExportMan* man = nullptr;
};
WizardLog g_wizards;

std::unique_ptr<CDialog> BuildWizard(const std::wstring& url, IImExportMan* man)
{
    ++g_wizards.built;
    g_wizards.url = url;
    g_wizards.man = man;
    return std::make_unique<CDialog>(IDD_ADDNEWLMGROUP);
}

class ServerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        g_wizards = {};
        previous = SetImportWizardFactory(&BuildWizard);
        auto* raw = new CComObject<CImExportMan>();
        man = CComPtr<IImExportMan>(static_cast<IImExportMan*>(raw));
    }
    void TearDown() override
    {
        Close(g_pOpenImportDlg, IDCANCEL);
        Close(g_pOpenExportDlg, IDC_EXPORT_CANCEL);
        kit::PumpUntil([] { return !IsImExportDlgBusy(eImportDlg) && !IsImExportDlgBusy(eExportDlg); }, 5000);
        SetImportWizardFactory(previous);
        man.Release();
        DialogTest::TearDown();
    }
    static bool Shown(CDialog* dlg) { return dlg && ::IsWindow(dlg->GetSafeHwnd()); }
    // Ends a dialog of another UI thread the way a click does: through its own queue.
    static void Close(CDialog* dlg, int id = IDOK)
    {
        if (Shown(dlg))
            ::PostMessage(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    emContactIOState State()
    {
        emContactIOState s = eContactIOState_Running;
        EXPECT_EQ(man->get_ContactIOState(&s), S_OK);
        return s;
    }

    ImportWizardFactory previous = nullptr;
    CComPtr<IImExportMan> man;
};

TEST_F(ServerTest, AnOpenWizardIsRaisedAndKeepsItsAddress)
{
    EXPECT_EQ(man->OpenDlg(CComBSTR(L"http://a/"), eImportDlg), S_OK);
    // A second request before the first wizard's thread has run opens nothing more.
    EXPECT_EQ(man->OpenDlg(CComBSTR(L"http://b/"), eImportDlg), S_OK);
    ASSERT_TRUE(kit::PumpUntil([] { return Shown(g_pOpenImportDlg); }));
    EXPECT_EQ(man->OpenDlg(CComBSTR(L"http://c/"), eImportDlg), S_OK);
    kit::PumpMessages(50);
    EXPECT_EQ(g_wizards.built, 1);
    EXPECT_EQ(g_wizards.url, L"http://a/");
    EXPECT_EQ(g_wizards.man, man.p);
    EXPECT_TRUE(::IsWindowVisible(g_pOpenImportDlg->GetSafeHwnd()));

    Close(g_pOpenImportDlg);
    ASSERT_TRUE(kit::PumpUntil([] { return !IsImExportDlgBusy(eImportDlg); }));
    EXPECT_EQ(g_pOpenImportDlg, nullptr);
    // Closed: the next request opens a new one.
    man->OpenDlg(CComBSTR(L"http://d/"), eImportDlg);
    ASSERT_TRUE(kit::PumpUntil([] { return Shown(g_pOpenImportDlg); }));
    EXPECT_EQ(g_wizards.built, 2);
    EXPECT_EQ(g_wizards.url, L"http://d/");
}

TEST_F(ServerTest, OtherTypesOpenNothing)
{
    for (int type : {2, -1, 100}) {
        EXPECT_EQ(man->OpenDlg(CComBSTR(L"http://a/"), emDlgType(type)), S_OK);
        kit::PumpMessages(30);
        EXPECT_FALSE(IsImExportDlgBusy(eImportDlg));
        EXPECT_FALSE(IsImExportDlgBusy(eExportDlg));
        EXPECT_EQ(g_wizards.built, 0);
    }
}

TEST_F(ServerTest, WithoutAWizardNothingStaysOpening)
{
    SetImportWizardFactory(nullptr);
    man->OpenDlg(nullptr, eImportDlg);
    ASSERT_TRUE(kit::PumpUntil([] { return !IsImExportDlgBusy(eImportDlg); }));
}

TEST_F(ServerTest, ExportDialogBesideTheWizardAndTheStateUnchanged)
{
    EXPECT_EQ(State(), eContactIOState_Stop);
    man->OpenDlg(nullptr, eImportDlg);
    man->OpenDlg(nullptr, eExportDlg);
    ASSERT_TRUE(kit::PumpUntil([] { return Shown(g_pOpenImportDlg) && Shown(g_pOpenExportDlg); }));
    CDialog* first = g_pOpenExportDlg;
    man->OpenDlg(nullptr, eExportDlg);
    kit::PumpMessages(50);
    EXPECT_EQ(g_pOpenExportDlg, first);
    EXPECT_EQ(State(), eContactIOState_Stop);
    Close(g_pOpenExportDlg, IDC_EXPORT_CANCEL);
    ASSERT_TRUE(kit::PumpUntil([] { return !IsImExportDlgBusy(eExportDlg); }));
    EXPECT_EQ(State(), eContactIOState_Stop);
    EXPECT_TRUE(Shown(g_pOpenImportDlg));
}

TEST_F(ServerTest, AnExportDialogWithoutItsServiceEndsAtOnce)
{
    registration.reset();
    man->OpenDlg(nullptr, eExportDlg);
    ASSERT_TRUE(kit::PumpUntil([] { return !IsImExportDlgBusy(eExportDlg); }));
    EXPECT_EQ(g_pOpenExportDlg, nullptr);
}

TEST_F(ServerTest, TheStateIsStoredAsGiven)
{
    EXPECT_EQ(man->put_ContactIOState(eContactIOState_Running), S_OK);
    EXPECT_EQ(State(), eContactIOState_Running);
    EXPECT_EQ(man->put_ContactIOState(emContactIOState(7)), S_OK);
    EXPECT_EQ(State(), emContactIOState(7));
    EXPECT_EQ(man->get_ContactIOState(nullptr), E_POINTER);
}

TEST(ServerRegistration, TheClassIsCreatedByItsProgId)
{
    CLSID clsid {};
    ASSERT_EQ(CLSIDFromProgID(L"ContactIO.ImExportMan", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ImExportMan);
    CComPtr<IImExportMan> man;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_ImExportMan, &man), S_OK);
    emContactIOState s = eContactIOState_Running;
    EXPECT_EQ(man->get_ContactIOState(&s), S_OK);
    EXPECT_EQ(s, eContactIOState_Stop);
    CComPtr<IConnectionPointContainer> points;
    EXPECT_EQ(man.QueryInterface(&points), S_OK);
}

} // namespace
