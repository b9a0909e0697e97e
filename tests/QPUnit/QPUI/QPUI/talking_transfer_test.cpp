// The talking window's transfer, memo and quick dial over the server and a fake engine that
// records the transfer texts: the chooser's outcome is given as a user would choose it, the
// bus is captured record and all, and the quick-dial answer arrives as the web worker sends it.
#include "qpui_fakes.h"
#include "selectphone_fakes.h"

#include "DataProc.h"
#include "QuickDialInfo.h"
#include "SelectPhoneDlg.h"
#include "TalkingDlg.h"

#include "VLServiceM_i.h"
#include "common/class_registration.h"

#include <QTimer>

#include <cstring>
#include <functional>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

// The engine with a number of free lines and the session states a test sets.
class LineEngine : public qpuitest::FakeEngine {
public:
    // The count GetFreeLine hands out. The default of 3 lets a transfer go ahead; the refusal test
    // sets 0, which stops the transfer button before the chooser opens.
    LONG freeLines = 3;
    HRESULT GetFreeLine(LONG* n) override
    {
        *n = freeLines;
        calls.Add("GetFreeLine");
        return S_OK;
    }
    bool Called(const std::string& line, size_t from = 0)
    {
        // One copy of the record is searched, so both iterators belong to the same vector. `from`
        // is cut to its size: a mark taken when nothing has been added since gives an empty range
        // and the answer false.
        const auto all = calls.Lines();
        return std::find(all.begin() + long(std::min(from, all.size())), all.end(), line) != all.end();
    }
    // The transfer requests since line `from` of the record.
    std::vector<std::string> Transfers(size_t from = 0)
    {
        // `rfind(text, 0) == 0` matches only at the start of a line, so a line that merely
        // mentions the name further on is not taken. Record order is kept, which lets a test
        // compare the request and the decision after it as one exact list.
        std::vector<std::string> out;
        const auto all = calls.Lines();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("CallInTransfer", 0) == 0 || all[i].rfind("TransferDecide", 0) == 0)
                out.push_back(all[i]);
        return out;
    }
};

// The bus with a copy of the memo it was handed.
class MemoBus : public CComObjectRootEx<CComMultiThreadModel>,
                public IDispatchImpl<IVLDIOBusService>,
                public vltest::RegisteredInstance<MemoBus> {
public:
    BEGIN_COM_MAP(MemoBus)
        COM_INTERFACE_ENTRY(IVLDIOBusService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLDIOBusService)
    END_COM_MAP()
    struct Sent {
        LONG type;
        ULONG cookie;
        int src, dst;
        // Holds only the plain values of the memo. Its PhoneItem is zeroed after the copy, and the
        // two phone texts live in `area` and `number`.
        tagVLMSG_INTER_MEMO_REQUEST memo;
        std::wstring area, number;
    };
    std::vector<Sent> sent;
    HRESULT BroadCastMsg(emVLSV_MODEL_TYPE src, emVLSV_MODEL_TYPE dst, LONG type, VARIANT* msg, ULONG cookie,
        LONG* res) override
    {
        // The memo starts zeroed and the texts empty, so a message of another type, or one without
        // data, is still recorded with its type, cookie and ends.
        Sent s {type, cookie, int(src), int(dst), {}, {}, {}};
        if (type == 9 && msg && msg->byref) {
            // This copies the pointers of PhoneItem, not the texts behind them. The texts are
            // therefore copied into strings while the sender's call is still running, and the
            // pointers are then cleared so that no test can follow them after the sender has freed
            // its memory.
            s.memo = *static_cast<tagVLMSG_INTER_MEMO_REQUEST*>(msg->byref);
            s.area = s.memo.PhoneItem.pstrArea ? s.memo.PhoneItem.pstrArea : L"";
            s.number = s.memo.PhoneItem.pstrPhone ? s.memo.PhoneItem.pstrPhone : L"";
            s.memo.PhoneItem = {};
        }
        sent.push_back(s);
        if (res)
            *res = 0;
        return S_OK;
    }
};

// Builds a call record on the heap, with texts from wcsdup and strdup. `area` may be null; `name`
// and `number` may not, as they are duplicated unchecked. Run passes the record to the window's
// constructor and does not free it, while a record given to AddCallFromPopup is freed by the test
// itself.
tagSCallMember* Member(LONG session, const wchar_t* name, const char* area, const char* number)
{
    auto* m = CDataProc::New<tagSCallMember>();
    m->lSessionID = session;
    // Differs from the session on purpose: the memo test expects this value in llSessionId and the
    // session, 10, in the bus cookie, so swapping the two would show.
    m->llRID = 900000000123LL;
    m->pCallParty = CDataProc::New<CALL_PARTY_INFO>();
    auto* p = m->pCallParty;
    p->uWhoIsCall = 1;
    // These ids come back in the memo as lOrgId 5, lLMId 44 and nLMType 1.
    p->uOrgID = 5;
    p->uContactPersonID = 44;
    p->nContactType = 1;
    p->pstrUsr = wcsdup(name);
    p->pstrOrgName = wcsdup(L"北方公司");
    p->pstrLocate = wcsdup(L"深圳");
    p->pPhone = CDataProc::New<PHONE_INFO>();
    p->pPhone->pstrArea = area ? strdup(area) : nullptr;
    p->pPhone->pstrPhone = strdup(number);
    return m;
}

// A talking window that runs its own test: DoModal starts the loop, the timer set in OnInitDialog
// calls `drive` inside that loop, and EndDialog then lets DoModal return. OnActionReturn is made
// public so that a test can report a failed action directly.
class Window : public CSTalkingDlg {
public:
    using CSTalkingDlg::CSTalkingDlg;
    using CSTalkingDlg::OnActionReturn;
    std::function<void(Window&)> drive;
    BOOL OnInitDialog() override
    {
        CSTalkingDlg::OnInitDialog();
        // Queued rather than called here, so that OnInitDialog has returned and the modal loop is
        // running before the test presses anything.
        QTimer::singleShot(0, [this] {
            kit::PumpMessages(30);
            if (drive)
                drive(*this);
            // `drive` may have closed the window already, as the quick-dial test does with
            // WM_CLOSE, so the handle is checked before the dialog is ended.
            if (::IsWindow(GetSafeHwnd()))
                EndDialog(IDCANCEL);
        });
        return TRUE;
    }
    void Shot(const char* file)
    {
        // Forces the window and its children to repaint at once, so the picture shows the current
        // state and not an earlier one.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        kit::PumpMessages(50);
        kit::SaveWindowPng(GetSafeHwnd(), file);
    }
    int Height()
    {
        // Messages are pumped before measuring, so that a resize still waiting in the queue is
        // counted.
        kit::PumpMessages(30);
        CRect rc;
        GetWindowRect(&rc);
        return rc.Height();
    }
    // Runs `act`, closing the notice box it shows; the box's text ("" when none showed).
    std::wstring TakeNotice(const std::function<void()>& act)
    {
        std::wstring text;
        // A modal box would keep `act` from returning, so it has to be closed from within its own
        // message loop. The timer does this: it starts before `act` and looks for a box every 20
        // ms. If no box opens, `text` stays empty.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (CWnd* box = OpenNoticeBox()) {
                text = LastNoticeText();
                // The text is read before this, while the box still exists. The close is posted,
                // so the timer's callback can return before the box handles it.
                box->PostMessage(WM_CLOSE);
            }
        });
        poll.start();
        act();
        poll.stop();
        return text;
    }
};

struct Transfer : qpuitest::ServerFixture {
    // A plain pointer for reading the record and setting states. The reference that keeps the
    // engine alive is held by `engineRef`.
    CComObject<LineEngine>* lines = nullptr;
    CComPtr<MemoBus> bus;
    std::unique_ptr<vltest::ClassRegistration> regBus;
    // The extension 8101 is what the immediate transfer test looks for in the dial text.
    CComPtr<selphonetest::Contact> colleague = selphonetest::Member(73, 5, L"张工", L"8101");

    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(S_OK, CComObject<LineEngine>::CreateInstance(&lines));
        // The fixture's own engine is let go first, as QueryInterface writes straight into the
        // pointer. CreateInstance leaves the new object with a reference count of zero, so the
        // QueryInterface that follows gives it its first reference. Both come before Start, so
        // that the server starts with this engine in place.
        engineRef.Release();
        lines->QueryInterface(IID_IQPCall, reinterpret_cast<void**>(&engineRef));
        Start();
        bus = selphonetest::Make<MemoBus>();
        // Set before the class is registered, so that the instance is there as soon as someone can
        // ask for the class. TearDown goes the other way round: registration first, then the
        // pointer.
        MemoBus::s_instance = bus;
        regBus = std::make_unique<vltest::ClassRegistration>(CLSID_VLDIOBusService, &MemoBus::Create);
    }
    void TearDown() override
    {
        regBus.reset();
        MemoBus::s_instance = nullptr;
        // The open state belongs to a process-wide instance and the quick-dial test leaves it
        // TRUE, so it is put back to keep later tests independent.
        CQuickDialInfoData::Instance().SetQdOpenState(FALSE);
        ServerFixture::TearDown();
    }
    // A window showing incoming (kind 2) or outgoing (1) session 10, for an identity.
    void Run(const std::function<void(Window&)>& drive, BYTE kind = 2, LONGLONG org = 5)
    {
        // DoModal below blocks until `drive` is done and the window has ended. Lambdas may
        // therefore capture the test's locals by reference, and checks written after Run see the
        // final state.
        Window w(kind, Member(10, L"客户甲", "010", "12345678"));
        w.SetServer(server);
        w.SetShowPos(100, 50);
        w.SetCurrentOrgId(org);
        w.drive = drive;
        w.DoModal();
    }
    // The chooser as the user leaves it: the colleague chosen with a type, or closed.
    std::function<INT_PTR(CSelectPhoneDlg&)> Choose(int type, INT_PTR result = IDOK)
    {
        // `type` and `result` are captured by value because the function is called after Choose
        // has returned. The target is set even when the result is IDCANCEL, so a test of the
        // closed chooser shows that the result alone decides.
        return [this, type, result](CSelectPhoneDlg& c) {
            // Only 0 means an immediate transfer; another value picks the consult type.
            c.OnTransferTypeMenu(type == 0 ? CSelectPhoneDlg::ID_TYPE_DIRECT : CSelectPhoneDlg::ID_TYPE_APPLY);
            c.SetTransferTarget(colleague, L"张工", nullptr);
            return result;
        };
    }
};

TEST_F(Transfer, AnImmediateTransferSendsDirectDialsTheColleagueAndShowsNoBox)
{
    Run([&](Window& w) {
        w.m_runChooser = Choose(0);
        w.OnTransferButton();
        EXPECT_FALSE(w.TransferBoxShown());
        // 196 is the height without the transfer box; the consult test sees 196 + 48 = 244 with
        // it.
        EXPECT_EQ(w.Height(), 196);
        EXPECT_EQ(w.TransferOrigin(), 10);
        EXPECT_GT(w.TransferSession(), 0) << "the colleague's call has a session";
        EXPECT_FALSE(w.HoldButton().IsWindowEnabled()) << "the buttons wait for the next command";
    });
    EXPECT_EQ(lines->Transfers(), std::vector<std::string> {"CallInTransfer(10,DIRECT)"});
    bool dialled = false;
    // The colons around 8101 keep a longer number such as 18101 from matching.
    for (const auto& l : lines->calls.Lines())
        dialled |= l.find(":8101:") != std::string::npos && l.rfind("StartDial", 0) == 0;
    EXPECT_TRUE(dialled) << "the colleague's extension is dialled";
}

TEST_F(Transfer, AConsultTransferShowsTheBoxUntilOkOrCancel)
{
    // The box adds 48 to the height: 196 + 48 = 244 with one call, and 450 + 48 = 498 with the
    // call list open. Confirming keeps session 10 as the origin, while cancelling resets it to -1.
    const struct {
        bool withList;
        bool confirm;
        int height;
        const char* decision;
        LONG originAfter;
    } cases[] = {
        {false, true, 244, "TransferDecide(10,AFFIRM)", 10},
        {true, false, 498, "TransferDecide(10,CANCEL)", -1},
    };
    for (const auto& c : cases) {
        // The engine's record runs on through both rounds, so each round remembers where it began
        // and checks only the lines added since.
        const size_t mark = lines->calls.Size();
        Run([&](Window& w) {
            if (c.withList) {
                tagSCallMember* second = Member(11, L"客户乙", "021", "87654321");
                w.AddCallFromPopup(2, second);
                // Freed right after the call, so the window must not depend on this record for the
                // second entry of its list.
                CDataProc::Instance().FreeSCallMember(second);
                ASSERT_EQ(w.Height(), 450);
            }
            w.m_runChooser = Choose(1);
            w.OnTransferButton();
            EXPECT_TRUE(w.TransferBoxShown());
            EXPECT_EQ(w.Height(), c.height);
            EXPECT_FALSE(w.HoldButton().IsWindowEnabled());
            EXPECT_FALSE(w.TransferButton().IsWindowEnabled());
            EXPECT_FALSE(w.TransferOkButton().IsWindowEnabled()) << "OK waits for the colleague";
            EXPECT_EQ(w.TransferText(), L"转接给【张工】，接通中...");
            // The colleague answers: OK may be used now.
            w.HandleStateEvent(w.TransferSession(), 4, 0, 0);
            EXPECT_EQ(w.TransferText(), L"转接给【张工】，通话中...");
            EXPECT_TRUE(w.TransferOkButton().IsWindowEnabled());
            if (!c.withList)
                w.Shot("talking-transfer-box.png");
            w.SendMessage(WM_COMMAND, c.confirm ? CSTalkingDlg::IDC_TRANSFER_OK : CSTalkingDlg::IDC_TRANSFER_CANCEL, 0);
            EXPECT_FALSE(w.TransferBoxShown());
            // The box takes its 48 away again: 244 goes back to 196, and 498 to 450 with the list
            // still open.
            EXPECT_EQ(w.Height(), c.height - 48);
            EXPECT_EQ(w.TransferOrigin(), c.originAfter);
            EXPECT_TRUE(w.HoldButton().IsWindowEnabled());
            EXPECT_TRUE(w.TransferButton().IsWindowEnabled());
        });
        // Comparing the whole list also proves that no further transfer request was sent in this
        // round.
        EXPECT_EQ(lines->Transfers(mark), (std::vector<std::string> {"CallInTransfer(10,APPLY)", c.decision})) << c.height;
    }
}

TEST_F(Transfer, TheColleagueHangingUpOrFailingCancelsTheConsultTransfer)
{
    // The colleague's call can end by a state event or by a failed action return. Both must send
    // CANCEL for session 10, hide the box and reset the origin, without closing the window.
    for (bool hangUp : {true, false}) {
        const size_t mark = lines->calls.Size();
        Run([&](Window& w) {
            w.m_runChooser = Choose(1);
            w.OnTransferButton();
            ASSERT_TRUE(w.TransferBoxShown());
            const LONG colleagueSession = w.TransferSession();
            if (hangUp)
                w.HandleStateEvent(colleagueSession, 8, 0, 0);
            else
                w.OnActionReturn(colleagueSession, 6, 0, 4);
            EXPECT_FALSE(w.TransferBoxShown());
            EXPECT_EQ(w.TransferOrigin(), -1);
            EXPECT_TRUE(::IsWindow(w.GetSafeHwnd())) << "the caller's call goes on";
        });
        EXPECT_TRUE(lines->Called("TransferDecide(10,CANCEL)", mark)) << hangUp;
    }
}

TEST_F(Transfer, RefusalsSendNothing)
{
    // With no free line the chooser never opens. In the other two cases, an outgoing call and
    // organisation 0, a line is free and the chooser opens, but the notice still appears and
    // nothing is sent.
    const struct {
        LONG freeLines;
        BYTE kind;
        LONGLONG org;
        const wchar_t* text;
    } cases[] = {
        {0, 2, 5, L"超过最大连接线路数！"},
        {3, 1, 5, L"当前不是呼入通话 或者 当前不是组织身份，禁止转接！"},
        {3, 2, 0, L"当前不是呼入通话 或者 当前不是组织身份，禁止转接！"},
    };
    for (const auto& c : cases) {
        const size_t mark = lines->calls.Size();
        lines->freeLines = c.freeLines;
        bool chooserOpened = false;
        std::wstring text;
        Run(
            [&](Window& w) {
                w.m_runChooser = [&](CSelectPhoneDlg& chooser) {
                    chooserOpened = true;
                    return Choose(0)(chooser);
                };
                text = w.TakeNotice([&] { w.OnTransferButton(); });
                EXPECT_FALSE(w.TransferBoxShown());
                EXPECT_TRUE(w.HoldButton().IsWindowEnabled());
                EXPECT_TRUE(w.KeypadButton().IsWindowEnabled());
            },
            c.kind, c.org);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(chooserOpened, c.freeLines > 0);
        EXPECT_TRUE(lines->Transfers(mark).empty());
    }
}

TEST_F(Transfer, ClosingTheChooserChangesNothing)
{
    Run([&](Window& w) {
        w.m_runChooser = Choose(1, IDCANCEL);
        w.OnTransferButton();
        EXPECT_FALSE(w.TransferBoxShown());
        EXPECT_EQ(w.TransferOrigin(), -1);
        EXPECT_TRUE(w.HoldButton().IsWindowEnabled());
    });
    EXPECT_TRUE(lines->Transfers().empty());
}

TEST_F(Transfer, TheEndOfTheCallClosesAnOpenChooser)
{
    bool chooserSeen = false;
    Run([&](Window& w) {
        // The real chooser runs modally; the caller hangs up while it is open.
        QTimer::singleShot(0, [&] {
            // `m_runChooser` is not set here, so OnTransferButton blocks in the real chooser. This
            // step was queued before that call and runs inside the chooser's loop, waiting up to 3
            // seconds for it to become visible.
            kit::PumpUntil([&] { return w.Chooser() && ::IsWindowVisible(w.Chooser()->GetSafeHwnd()); }, 3000);
            chooserSeen = w.Chooser() != nullptr;
            // The engine's state is changed before the event is sent, so a window that asks the
            // engine about session 10 gets the same answer as the event gives.
            lines->states[10] = 8;
            w.HandleStateEvent(10, 8, 0, 0);
        });
        w.OnTransferButton();
        EXPECT_EQ(w.Chooser(), nullptr);
        EXPECT_FALSE(w.TransferBoxShown());
        EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindowVisible(w.GetSafeHwnd()); }, 3000));
    });
    EXPECT_TRUE(chooserSeen);
    EXPECT_TRUE(lines->Transfers().empty());
    EXPECT_TRUE(lines->Called("CloseSession(10)"));
}

TEST_F(Transfer, TheMemoCarriesTheShownCallToTheMainProgram)
{
    // SendMessage returns only after the command has been handled, so the bus has its copy of the
    // memo before the window closes.
    Run([&](Window& w) { w.SendMessage(WM_COMMAND, CSTalkingDlg::IDC_MEMO, 0); });
    ASSERT_EQ(bus->sent.size(), 1u);
    const auto& s = bus->sent[0];
    EXPECT_EQ(s.type, 9);
    EXPECT_EQ(s.src, int(eVLSV_MODEL_QPUICOM));
    EXPECT_EQ(s.dst, int(eVLSV_MODEL_MAINAPP));
    EXPECT_EQ(s.cookie, 10u);
    EXPECT_EQ(s.memo.eType, 1);
    EXPECT_EQ(s.memo.llSessionId, 900000000123LL);
    EXPECT_EQ(s.memo.lOrgId, 5);
    EXPECT_EQ(s.memo.lLMId, 44);
    EXPECT_EQ(s.memo.nLMType, 1);
    EXPECT_EQ(std::wstring(s.memo.TLMName), L"客户甲");
    EXPECT_EQ(std::wstring(s.memo.TOrgName), L"北方公司");
    // No department: every character of the field stays zero.
    EXPECT_TRUE(std::all_of(std::begin(s.memo.TDepartment), std::end(s.memo.TDepartment), [](WCHAR c) { return c == 0; }));
    EXPECT_EQ(s.area, L"010");
    EXPECT_EQ(s.number, L"12345678");
}

TEST_F(Transfer, TheMemoCutsLongTextsAtTheirFields)
{
    tagSCallMember* m = Member(10, L"客户甲", "010", "1");
    const std::wstring longName(100, L'名');
    // The name came from wcsdup, so it is released with free before the long one takes its place.
    free(m->pCallParty->pstrOrgName);
    m->pCallParty->pstrOrgName = wcsdup(longName.c_str());
    m->pCallParty->pstrDepartment = wcsdup(L"研发部");
    Window cut(2, m);
    cut.SetServer(server);
    cut.drive = [](Window& win) { win.SendMessage(WM_COMMAND, CSTalkingDlg::IDC_MEMO, 0); };
    cut.DoModal();
    ASSERT_EQ(bus->sent.size(), 1u);
    // Of the 100 characters 63 are kept. The field must still end in a zero, since the string
    // compared here is built by reading up to it.
    EXPECT_EQ(std::wstring(bus->sent[0].memo.TOrgName), longName.substr(0, 63));
    EXPECT_EQ(std::wstring(bus->sent[0].memo.TDepartment), L"研发部");
}

TEST_F(Transfer, AQuickDialAnswerForTheShownNumberShowsTheButtonAndOpensTheCustomerWindow)
{
    // The button and the customer window for 7001 are expected in both rounds; only QuickDialShown
    // follows the open state.
    for (BOOL open : {FALSE, TRUE}) {
        CQuickDialInfoData::Instance().SetQdOpenState(open);
        bool shown = false, opened = false;
        Run([&](Window& w) {
            w.SetFactory(object->Factory());
            auto answer = std::make_unique<tagQDPhoneIdInfo>();
            answer->nResult = 1;
            answer->uPhoneId = 7001;
            answer->strUserName = L"客户甲";
            // The window's call has area 010 and number 12345678, and the answer matches them
            // joined by a dash.
            answer->strPhoneNum = L"010-12345678";
            // An answer for a number the window does not have is only logged.
            auto stranger = std::make_unique<tagQDPhoneIdInfo>(*answer);
            stranger->strPhoneNum = L"021-1";
            // `release` gives the record up to the window's message handler, so the test must not
            // touch it afterwards. The stranger was copied from `answer` earlier, while that was
            // still owned here.
            w.SendMessage(WM_QD_PHONEID_RESULT, 0, reinterpret_cast<LPARAM>(stranger.release()));
            kit::PumpMessages(30);
            EXPECT_FALSE(w.QuickDialButton().IsWindowVisible());
            w.SendMessage(WM_QD_PHONEID_RESULT, 0, reinterpret_cast<LPARAM>(answer.release()));
            kit::PumpUntil([&] { return w.QuickDialButton().IsWindowVisible() != FALSE; }, 2000);
            shown = w.QuickDialButton().IsWindowVisible() != FALSE;
            kit::PumpMessages(50);
            EXPECT_EQ(w.QuickDialAnswer().uPhoneId, 7001u);
            opened = w.QuickDialShown();
            EXPECT_TRUE(CQuickDialWindows::Instance().IsDialogQuickDialInfoExist(7001));
            EXPECT_EQ(w.SendMessage(WM_QD_PHONEID_RESULT, 0, 0), 1) << "no record: refused";
            w.SendMessage(WM_CLOSE);
        });
        // The customer window may go a little after Run returns. Waiting for it also keeps the
        // first round's window from satisfying the check for 7001 in the second.
        EXPECT_TRUE(kit::PumpUntil([&] { return !CQuickDialWindows::Instance().IsDialogQuickDialInfoExist(7001); }, 3000))
            << "the customer window goes with the talking window";
        EXPECT_TRUE(shown) << open;
        EXPECT_EQ(opened, open != FALSE);
    }
}

} // namespace
