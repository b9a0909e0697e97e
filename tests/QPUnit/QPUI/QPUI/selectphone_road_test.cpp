// An organisation's incoming call handed to a colleague as the user does it: the engine over
// the real call-control library against the service double opens the real call windows; the
// call is answered in the incoming window, and the colleague is picked in the chooser's tree,
// at once, after asking and affirming, and after asking and cancelling. The double records
// every transfer request and decision; a transfer that goes through ends the call as
// "transferred" with one ticket.
#include "common/engine_road.h"

#include "selectphone_fixture.h"
#include "selectphone_rows.h"

#include "QPUICom.h"
#include "QPUIFactory.h"
#include "SCallInDlg.h"
#include "SelectPhoneDlg.h"
#include "TalkingDlg.h"

#include "mfc/testkit/testkit.h"
#include "common/xtest.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string>

#ifdef VELMOR_ROAD_ON_X
#include "VLLogClient.h"

// The X display's main has no log module of its own.
VL_LOG_CLIENT_MODULE(20)
#endif

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;
using namespace vlroad;
using vltest::ClassRegistration;

class TransferRoad : public EngineRoad {
protected:
    void SetUp() override
    {
        EngineRoad::SetUp();
        if (HasFatalFailure())
            return;
        // The real call-window server, registered after the engine fixture's stand-in so that
        // the engine's start takes it.
        ASSERT_EQ(S_OK, CComObject<CQPUICom>::CreateInstance(&m_windows));
        m_windows->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&m_server));
        s_server = m_server;
        m_serverReg = std::make_unique<ClassRegistration>(CLSID_QPUICom, &ServerCreate);
        // The organisation identity (5) and its directory for the chooser.
        ASSERT_TRUE(m_chooser.SetUp());
        ASSERT_TRUE(selphonetest::EnsureSettingsRow());
    }
    void TearDown() override
    {
        if (m_server) {
            m_server->CloseSCallUI();
            kit::PumpUntil([&] { return Displayed() == 0; }, 5000);
        }
        EngineRoad::TearDown();
        if (m_server) {
            m_server->FreeUIFactory();
            m_server.Release();
        }
        QPUIDropProcessKernel();
        kit::PumpMessages(100);
        m_serverReg.reset();
        s_server = nullptr;
        m_chooser.TearDown();
    }
    // The windows live on this thread: a wait runs their messages.
    void Idle() override { kit::PumpMessages(5); }
    bool Wait(const std::function<bool()>& done, int ms = 5000)
    {
        return Until(done, ms, [this] { Idle(); });
    }

    BYTE Displayed()
    {
        BYTE state = 0;
        m_server->GetDisplayState(&state);
        return state;
    }
    CQPUIFactory* Factory() { return m_windows->Factory(); }
    CSCallInDlg* Incoming()
    {
        for (CSUINode* n : Factory()->Nodes())
            if (n->m_nKind == eSUINodeCallIn && n->m_pMainWnd && ::IsWindowVisible(n->m_pMainWnd->GetSafeHwnd()))
                return static_cast<CSCallInDlg*>(n->m_pMainWnd);
        return nullptr;
    }
    CSTalkingDlg* Talking()
    {
        CSUINode* n = Factory()->GetTalkingNode();
        return n && n->m_pMainWnd && ::IsWindowVisible(n->m_pMainWnd->GetSafeHwnd())
            ? static_cast<CSTalkingDlg*>(n->m_pMainWnd)
            : nullptr;
    }
    // The fields of the platform's requests of one command, oldest first.
    std::vector<boost::property_tree::ptree> Requests(const char* command)
    {
        std::vector<boost::property_tree::ptree> out;
        const auto got = dbl->Do(vl::FormatA(R"({"cmd":"xrc_received","command":"%s"})", command));
        for (auto& r : got.get_child("requests"))
            out.push_back(r.second.get_child("fields"));
        return out;
    }

    // A new incoming call, answered in its window; the talking window that follows.
    CSTalkingDlg* AnswerIncoming()
    {
        Settle();
        // After a call the platform reports the seat's phone idle again.
        if (SessionState(0) != 0) {
            dbl->Do(R"({"cmd":"xrc_run","steps":[{"event":"EvSeatStateChange","fields":{"seatstate":0,"userphone":"","confid":0,"isrec":0}}]})");
            if (!Wait([&] { return SessionState(0) == 0; }))
                return nullptr;
        }
        dbl->Do(R"({"cmd":"xrc_run","script":"incoming"})");
        CSCallInDlg* in = nullptr;
        if (!Wait([&] { return (in = Incoming()) != nullptr; }))
            return nullptr;
        kit::PumpMessages(30);
        const LONG id = in->GetCall()->lSessionID;
        kit::Click(in->GetDlgItem(CSCallInDlg::IDC_ANSWER)->GetSafeHwnd(), 10, 10);
        // The platform takes the caller off hold; the user lifts the seat's phone.
        if (!Wait([&] { return SessionState(id) == 4; }))
            return nullptr;
        dbl->Do(R"({"cmd":"xrc_run","steps":[{"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$seatphone"}}]})");
        CSTalkingDlg* talking = nullptr;
        Wait([&] { return (talking = Talking()) != nullptr && talking->ShownSession() > 0; });
        return talking;
    }

    // A picture's file name, for the platform it is taken on (both runs keep theirs).
    static std::string PictureName(const char* name)
    {
        return std::string(name) + "-" + QGuiApplication::platformName().toStdString() + ".png";
    }

    // Opens the chooser from the talking window's button and picks 张工 in the tree with the
    // transfer type `type` (the type menu's command): a click opens 研发部, a double click
    // on the colleague chooses and closes. With `picture`, the search bar is tried first and
    // the chooser is kept as a picture with its drop-down open.
    void ChooseColleague(CSTalkingDlg& talking, UINT type, bool picture)
    {
        kit::Click(talking.TransferButton().GetSafeHwnd(), 8, 8);
        CSelectPhoneDlg* chooser = nullptr;
        ASSERT_TRUE(Wait([&] {
            chooser = talking.Chooser();
            return chooser && ::IsWindowVisible(chooser->GetSafeHwnd()) && !chooser->IsLoading();
        })) << "the chooser opens with its tree";
        chooser->SendMessage(WM_COMMAND, type, 0);
        if (picture) {
            CSpFindLMPanel& bar = chooser->FindPanel();
            chooser->FindEdit().SetWindowText(L"工");
            ASSERT_TRUE(Wait([&] { return bar.DropDownVisible(); })) << "the bar finds the colleagues";
            kit::PumpMessages(50);
            EXPECT_TRUE(selphonetest::SaveWithPopups(chooser->GetSafeHwnd(), {bar.DropDown().GetSafeHwnd()},
                PictureName("transfer-road-chooser").c_str()));
            chooser->FindEdit().SetWindowText(L"");
            ASSERT_TRUE(Wait([&] { return !bar.DropDownVisible(); }));
        }
        const HWND tree = chooser->Tree().GetSafeHwnd();
        const CPoint department = selphonetest::RowPoint(*chooser, L"研发部");
        ASSERT_GE(department.y, 0);
        kit::Click(tree, department.x, department.y);
        kit::PumpMessages(30);
        const CPoint colleague = selphonetest::RowPoint(*chooser, L"张工(8101)");
        ASSERT_GE(colleague.y, 0);
        kit::DoubleClick(tree, colleague.x, colleague.y);
        ASSERT_TRUE(Wait([&] { return talking.Chooser() == nullptr; })) << "the double click chooses and closes";
    }

private:
    static inline IQPSUI* s_server = nullptr;
    static HRESULT ServerCreate(IUnknown*, REFIID iid, void** ppv)
    {
        return s_server ? s_server->QueryInterface(iid, ppv) : E_FAIL;
    }
    CComObject<CQPUICom>* m_windows = nullptr;
    CComPtr<IQPSUI> m_server;
    std::unique_ptr<ClassRegistration> m_serverReg;
    selphonetest::ChooserWorld m_chooser;
};

TEST_F(TransferRoad, TheColleaguePickedInTheChooserTakesTheCallAtOnceOrAfterAsking)
{
    const struct {
        const char* name;
        UINT type;
        int requestType;
        UINT decision; // the consult box's button, 0 for none
        int decisionType;
        bool ends;
    } cases[] = {
        {"at once", CSelectPhoneDlg::ID_TYPE_DIRECT, 0, 0, -1, true},
        {"asked, affirmed", CSelectPhoneDlg::ID_TYPE_APPLY, 1, CSTalkingDlg::IDC_TRANSFER_OK, 0, true},
        {"asked, cancelled", CSelectPhoneDlg::ID_TYPE_APPLY, 1, CSTalkingDlg::IDC_TRANSFER_CANCEL, 1, false},
    };
    StartAndLogIn();
    size_t tickets = 0, transfers = 0, decisions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSTalkingDlg* talking = AnswerIncoming();
        ASSERT_NE(talking, nullptr) << "the answered call shows its talking window";
        const LONG id = talking->ShownSession();
        ASSERT_TRUE(Wait([&] { return SessionState(id) == 4; }));
        ChooseColleague(*talking, c.type, c.decision == 0);
        if (HasFatalFailure())
            return;
        ++transfers;
        ASSERT_TRUE(Wait([&] { return Requests("0x6016").size() == transfers; }));
        const auto request = Requests("0x6016").back();
        EXPECT_EQ(request.get<std::string>("destphone"), "8101");
        EXPECT_NE(request.get<std::string>("srcphone").find("13900000001"), std::string::npos);
        EXPECT_EQ(request.get<int>("type"), c.requestType);
        if (c.decision) {
            // The consult box waits for the colleague, who answers: OK may be used now.
            EXPECT_TRUE(talking->TransferBoxShown());
            ASSERT_TRUE(Wait([&] { return talking->TransferOkButton().IsWindowEnabled() != FALSE; }));
            EXPECT_EQ(talking->TransferText(), L"转接给【张工】，通话中...");
            EXPECT_FALSE(talking->TransferButton().IsWindowEnabled());
            if (c.decision == CSTalkingDlg::IDC_TRANSFER_OK) {
                talking->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                kit::PumpMessages(50);
                EXPECT_TRUE(kit::SaveWindowPng(talking->GetSafeHwnd(),
                    vl::mfc::xtest::PngPath(PictureName("transfer-road-consult"))));
            }
            CWnd* button = talking->GetDlgItem(int(c.decision));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(Wait([&] { return button->IsWindowEnabled() != FALSE; }));
            kit::Click(button->GetSafeHwnd(), 8, 8);
            ++decisions;
            ASSERT_TRUE(Wait([&] { return Requests("0x6017").size() == decisions; }));
            EXPECT_EQ(Requests("0x6017").back().get<int>("type"), c.decisionType);
        } else {
            EXPECT_FALSE(talking->TransferBoxShown());
        }
        if (c.ends) {
            ++tickets;
            ASSERT_TRUE(Wait([&] { return serverSink->Tickets().size() >= tickets; }));
            EXPECT_TRUE(Wait([&] { return Talking() == nullptr; })) << "the talking window ends with the call";
            Settle();
            EXPECT_EQ(serverSink->Tickets().size(), tickets) << "exactly one ticket";
            EXPECT_EQ(serverSink->Tickets().back().description, "transferred");
            EXPECT_EQ(SessionState(id), -1);
        } else {
            Settle();
            EXPECT_EQ(SessionState(id), 4) << "the caller is still talking";
            EXPECT_EQ(serverSink->Tickets().size(), tickets);
            EXPECT_FALSE(talking->TransferBoxShown());
            kit::Click(talking->GetDlgItem(CSTalkingDlg::IDC_HANGUP)->GetSafeHwnd(), 8, 8);
            ++tickets;
            ASSERT_TRUE(Wait([&] { return serverSink->Tickets().size() >= tickets; }));
            EXPECT_EQ(serverSink->Tickets().back().description, "normal");
        }
    }
}

} // namespace
