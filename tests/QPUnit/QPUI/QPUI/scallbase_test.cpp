// The call windows' base: its texts, the number shown, the shape cut from the background, the
// title buttons, the server's events handed to the window's own thread, and the notice to the
// main program.
#include "qpui_fakes.h"

#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIResource.h"
#include "QPUIWindowState.h"
#include "SCallBaseDlg.h"

#include "VLServiceM_i.h"
#include "common/class_registration.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

// Narrows wide text for the messages printed when a check fails.
std::string Line(const std::wstring& text)
{
    return CDataProc::WideToAnsi(text.c_str());
}

// Codes without a text of their own, such as -1 and 99, fall back to the general failure text. The
// texts are compared whole, line break included; of those listed, only the ringing text for 17 has
// none.
TEST(CallWindowBase, StateAndServiceTexts)
{
    const struct {
        int code;
        const wchar_t* text;
    } calls[] = {{0, L"正在接通您的接听话机\n"}, {1, L"正在接通您的接听话机\n"}, {15, L"正在接通您的接听话机\n"},
        {17, L"接听话机振铃中"}, {29, L"已接通接听话机，正在接通对方\n"}, {31, L"请求超时\n"},
        // Charging codes and 37 have no call-state text of their own.
        {32, L"呼叫失败\n"}, {35, L"呼叫失败\n"}, {37, L"呼叫失败\n"}, {-1, L"呼叫失败\n"}};
    for (const auto& c : calls)
        EXPECT_EQ(std::wstring(c.text), CSCallBaseDlg::GetCallStateText(c.code)) << c.code;
    const struct {
        int code;
        const wchar_t* text;
    } services[] = {{8, L"网络中断\n"}, {6, L"登陆冲突\n"}, {33, L"企业账户余额不足\n"}, {99, L"呼叫失败\n"}};
    for (const auto& c : services)
        EXPECT_EQ(std::wstring(c.text), CSCallBaseDlg::GetServiceStateText(c.code)) << c.code;
}

// An outgoing call's action answer as a state code: the platform's answer by its result, each
// library failure by a code of its own, anything else leaving the code as it was.
TEST(CallWindowBase, ActionAnswersBecomeStateCodes)
{
    // 15 is none of the codes the mapping produces, so a row expecting it proves that the code
    // passed through untouched. The second column matters when the result is 0: 0 with 2 gives 28,
    // 0 with 3 gives 18, while result 5 gives 22 by itself.
    const int unchanged = 15;
    const struct {
        LONG result;
        USHORT res;
        int code;
    } answers[] = {{0, 1, unchanged}, {0, 2, 28}, {0, 3, 18}, {0, 9, unchanged}, {1, 0, 18}, {2, 0, 19}, {5, 0, 22},
        {6, 0, 23}, {7, 0, 24}, {100, 0, 25}, {101, 0, 26}, {998, 0, 27}, {8, 0, unchanged}, {-1, 0, unchanged}};
    for (const auto& a : answers)
        EXPECT_EQ(a.code, ActionReturnCode(a.result, a.res, unchanged)) << a.result << "/" << a.res;
}

// Why the link went, for the engine's events after it let the windows go; nothing for others.
TEST(CallWindowBase, LinkLostReasons)
{
    // These are event numbers, not state codes: 31 means a login conflict here, while
    // GetCallStateText(31) gives the timeout text. An event that did not end the link yields an
    // empty string.
    EXPECT_EQ(std::wstring(L"登陆冲突\n"), CSCallBaseDlg::LinkLostReason(31));
    EXPECT_EQ(std::wstring(L"网络中断\n"), CSCallBaseDlg::LinkLostReason(32));
    for (long other : {1L, 26L, 33L, 0L})
        EXPECT_EQ(std::wstring(), CSCallBaseDlg::LinkLostReason(other)) << other;
}

TEST(CallWindowBase, PhoneShowText)
{
    EXPECT_EQ(L"", CSCallBaseDlg::GetPhoneShowText(nullptr));
    // An extension is shown as stored, never formatted.
    char ext[] = "8001", area[] = "010", number[] = "12345678", country[] = "86";
    // The fields run type, country, area, number, extension. Country and area are filled in as
    // well, so any formatting would show up as something other than the bare "8001".
    PHONE_INFO extension {eSYSTEM_PType_SubPhone, country, area, ext, nullptr};
    EXPECT_EQ(L"8001", CSCallBaseDlg::GetPhoneShowText(&extension));
    PHONE_INFO fixed {0, nullptr, area, number, nullptr};
    const std::wstring shown = CSCallBaseDlg::GetPhoneShowText(&fixed);
    EXPECT_EQ(L"01012345678", shown) << Line(shown);
    // Parts longer than the formatter's buffers are cut, not written past.
    char longNumber[] = "1234567890123456789012345678901234567890";
    PHONE_INFO overlong {0, nullptr, area, longNumber, nullptr};
    const std::wstring cut = CSCallBaseDlg::GetPhoneShowText(&overlong);
    // The number has 40 digits. Its first 20 must not appear in one unbroken run, so the text has
    // to be cut before that point.
    EXPECT_EQ(cut.find(L"12345678901234567890"), std::wstring::npos) << Line(cut);
}

// ---- shape ----------------------------------------------------------------------------------------

CSCallBaseDlg::Mask MaskOf(const std::vector<std::string>& rows)
{
    // Builds a mask row by row, one entry per pixel, with 'M' as the transparent key. The width
    // comes from the first row, so there must be at least one row and all must be equally long.
    CSCallBaseDlg::Mask m;
    m.height = int(rows.size());
    m.width = int(rows[0].size());
    for (const auto& r : rows)
        for (char c : r)
            m.key.push_back(c == 'M');
    return m;
}

TEST(CallWindowBase, RegionRunsEndAtMagentaAndTheOpenRunClosesTheRow)
{
    // Right and bottom edges are exclusive. In row 0 the key at column 0 is skipped, columns 1 and
    // 2 give {1,0,3,1}, and the run from column 4 is still open at the edge, so it closes at 6.
    // Row 2 is all key and adds no rectangle.
    const auto rects = CSCallBaseDlg::RegionRects(MaskOf({"M..M..", "......", "MMMMMM"}), 6, 3, 0);
    const std::vector<CRect> expected = {{1, 0, 3, 1}, {4, 0, 6, 1}, {0, 1, 6, 2}};
    EXPECT_EQ(rects, expected);
    // A client narrower than the picture scans only its own columns.
    const auto narrow = CSCallBaseDlg::RegionRects(MaskOf({"M..M..", "......", "MMMMMM"}), 4, 3, 0);
    const std::vector<CRect> narrowExpected = {{1, 0, 3, 1}, {0, 1, 4, 2}};
    EXPECT_EQ(narrow, narrowExpected);
}

// PtInRect leaves out the right and bottom edges, which agrees with the exclusive edges of the
// region's rectangles.
bool Inside(const std::vector<CRect>& rects, int x, int y)
{
    for (const CRect& r : rects)
        if (r.PtInRect(CPoint(x, y)))
            return true;
    return false;
}

TEST(CallWindowBase, RegionFollowsTheBackgroundAndStretchesWithExtraHeight)
{
    const CSCallBaseDlg::Mask& mask = CSCallBaseDlg::BackgroundMask();
    ASSERT_EQ(mask.width, 280);
    ASSERT_EQ(mask.height, 196);
    // No extra height: exactly the picture's non-magenta pixels.
    const auto plain = CSCallBaseDlg::RegionRects(mask, 280, 196, 0);
    int differ = 0;
    for (int y = 0; y < 196; ++y)
        for (int x = 0; x < 280; ++x)
            differ += Inside(plain, x, y) == mask.Key(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(Inside(plain, 279, 0)) << "right of the tab is outside";
    EXPECT_TRUE(Inside(plain, 140, 100));

    // 40 more rows: full width from row 192 to 232, bottom corners cut 2, 2 and 4.
    const auto tall = CSCallBaseDlg::RegionRects(mask, 280, 196, 40);
    // The bottom edge is exclusive, so 196 + 40 = 236 means that the last row drawn is 235. The
    // three cut rows are therefore the very last ones, 233 to 235.
    int lastRow = 0;
    for (const CRect& r : tall)
        lastRow = std::max<int>(lastRow, r.bottom);
    EXPECT_EQ(lastRow, 236);
    for (int y = 192; y <= 232; ++y)
        EXPECT_TRUE(Inside(tall, 0, y) && Inside(tall, 279, y)) << y;
    const struct {
        int row, cut;
    } corners[] = {{233, 2}, {234, 2}, {235, 4}};
    for (const auto& c : corners) {
        // For a cut of 2, column 1 is outside and column 2 inside on the left; on the right, 277
        // is inside and 278 outside. Both corners are thus cut by the same amount.
        EXPECT_FALSE(Inside(tall, c.cut - 1, c.row)) << c.row;
        EXPECT_TRUE(Inside(tall, c.cut, c.row)) << c.row;
        EXPECT_TRUE(Inside(tall, 279 - c.cut, c.row)) << c.row;
        EXPECT_FALSE(Inside(tall, 280 - c.cut, c.row)) << c.row;
    }
}

// ---- the window ------------------------------------------------------------------------------------

// A base window on the outgoing window's dialog, recording what reaches its virtual operations.
class Probe : public CSCallBaseDlg {
public:
    Probe() : CSCallBaseDlg(IDD_SCALLOUT_DLG) {}
    std::vector<std::string> seen;
    // The test's script, run while DoModal is blocking the test. DoModal returns only when the
    // dialog ends, so a script must end it, or something else must do so later.
    std::function<void(Probe&)> drive;
    std::function<void(Probe&)> onClose;
    LONG mainValue = 0;
    LONGLONG detail = 0;
    std::function<void(tagSCallWindowState&)> fill;

    BOOL OnInitDialog() override
    {
        CSCallBaseDlg::OnInitDialog();
        if (drive)
            QTimer::singleShot(0, [this] {
                kit::PumpMessages(30);
                drive(*this);
            });
        return TRUE;
    }
    void Paint() { Invalidate(); }
    using CSCallBaseDlg::NotifyMainApp;
    using CSCallBaseDlg::RunMsgBox;

protected:
    void OnCloseBtnClicked() override
    {
        // Recorded before onClose runs, because onClose may open a modal box and not return until
        // that box is gone.
        seen.push_back("close");
        if (onClose)
            onClose(*this);
    }
    void OnMinBtnClicked() override { seen.push_back("min"); }
    // Reads the flag inside the callback; the expected "pin(1)" then "pin(0)" therefore requires
    // the base to switch the state before it calls this.
    void OnPinBtnClicked() override { seen.push_back(IsTopMost() ? "pin(1)" : "pin(0)"); }
    void OnActionReturn(long s, long r, short n, long l) override
    {
        seen.push_back(vl::FormatA("AR(%ld,%ld,%d,%ld)", s, r, int(n), l));
    }
    void OnStateEvent(long s, short st, long t, long seat, VARIANT* res) override
    {
        // Expects the variant to refer to a char keyword. The text is formatted into seen at once,
        // so nothing kept here depends on the variant after the callback.
        auto* k = static_cast<const char*>(vl::com::ByRefAddress(res));
        seen.push_back(vl::FormatA("SE(%ld,%d,%ld,%ld,%s)", s, int(st), t, seat, k ? k : "-"));
    }
    void OnOtherEvent(long e, long v, VARIANT* d) override
    {
        if (d && d->vt == VT_I8)
            detail = d->llVal;
        seen.push_back(vl::FormatA("OE(%ld,%ld)", e, v));
    }
    void OnMainEvent(long s, long t, VARIANT* m) override
    {
        // Stores the integer and not its address. mainValue starts at 0, so a 3 in it can only
        // have come through this pointer.
        if (m && m->vt == VT_BYREF && m->byref)
            mainValue = *static_cast<LONG*>(m->byref);
        seen.push_back(vl::FormatA("ME(%ld,%ld)", s, t));
    }
    void FillWindowState(tagSCallWindowState& state) const override
    {
        // Without a fill function the state keeps what the base put there, which is the case of a
        // window kind that adds nothing.
        if (fill)
            fill(state);
    }
};

CPoint Centre(const CRect& r)
{
    return r.CenterPoint();
}

TEST(CallWindowBase, WithoutServerItPaintsPinsMinimisesAndDrags)
{
    Probe dlg;
    dlg.SetShowPos(100, 50);
    bool dragPosted = false;
    bool topmostAfterPin = false;
    CString pinTip, closeTip;
    COLORREF band = 0, logoCentre = 0;
    dlg.drive = [&](Probe& d) {
        const HWND hwnd = d.GetSafeHwnd();
        CRect rc;
        d.GetWindowRect(&rc);
        // The window takes the picture's size, 280 by 196, at the position asked for: 100 + 280 =
        // 380 and 50 + 196 = 246.
        EXPECT_EQ(rc, CRect(100, 50, 380, 246));
        EXPECT_EQ(d.GetMainSession(), 0) << "no server, no main session";
        // Painted through the base: the title band is the picture's blue, not white.
        CClientDC dc(&d);
        d.DrawBackground(&dc);
        band = kit::SurfacePixel(hwnd, 200, 10 + 20);
        logoCentre = kit::SurfacePixel(hwnd, 95 + 5, 28 + 9);

        // A press outside the buttons starts the layer's drag.
        kit::MouseDown(hwnd, 40, 100);
        MSG msg;
        // PM_REMOVE takes the drag message out of the queue as well as finding it, so no drag
        // starts in the middle of the script and the clicks below still reach the buttons.
        dragPosted = ::PeekMessage(&msg, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE)
            && msg.wParam == HTCAPTION;
        kit::MouseUp(hwnd, 40, 100);

        const CPoint pin = Centre(d.GetButtonRect(CSCallBaseDlg::eBtnPin));
        kit::MouseMove(hwnd, pin.x, pin.y);
        pinTip = d.GetTipText();
        EXPECT_EQ(d.GetButtonState(CSCallBaseDlg::eBtnPin), 1);
        kit::Click(hwnd, pin.x, pin.y);
        topmostAfterPin = (d.GetExStyle() & WS_EX_TOPMOST) != 0;
        // The second click undoes the first, so the window must no longer be topmost once the
        // dialog has ended.
        kit::Click(hwnd, pin.x, pin.y);
        const CPoint close = Centre(d.GetButtonRect(CSCallBaseDlg::eBtnClose));
        kit::MouseMove(hwnd, close.x, close.y);
        closeTip = d.GetTipText();
        // The pointer is on the close button now, so the pin button must have given up the state 1
        // it had while the pointer was over it.
        EXPECT_EQ(d.GetButtonState(CSCallBaseDlg::eBtnPin), 0);
        const CPoint min = Centre(d.GetButtonRect(CSCallBaseDlg::eBtnMin));
        kit::Click(hwnd, min.x, min.y);
        kit::Click(hwnd, close.x, close.y);
        // Probe's close handler only records the click, so the script has to end the dialog
        // itself.
        d.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
    EXPECT_TRUE(dragPosted);
    EXPECT_TRUE(topmostAfterPin);
    EXPECT_FALSE(dlg.IsTopMost());
    EXPECT_EQ(pinTip, CString(L"点击固定"));
    EXPECT_EQ(closeTip, CString(L"关闭"));
    const std::vector<std::string> expected = {"pin(1)", "pin(0)", "min", "close"};
    EXPECT_EQ(dlg.seen, expected);
    // White and grey have equal channels and would fail both checks. Blue must exceed red by more
    // than 60 in the title band, and green must do so at the logo's centre.
    EXPECT_GT(GetBValue(band), GetRValue(band) + 60) << std::hex << band;
    EXPECT_GT(GetGValue(logoCentre), GetRValue(logoCentre) + 60) << std::hex << logoCentre;
}

TEST(CallWindowBase, ExtraHeightMakesTheWindowTallerAndShorterAgain)
{
    Probe dlg;
    std::vector<int> heights;
    dlg.drive = [&](Probe& d) {
        // The value is the total extra height and not a step: asking for 40 twice stays at 196 +
        // 40 = 236, then 10 gives 206 and 0 returns to 196.
        for (int extra : {40, 40, 10, 0}) {
            d.SetExtraHeight(extra);
            CRect rc;
            d.GetWindowRect(&rc);
            heights.push_back(rc.Height());
        }
        d.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
    const std::vector<int> expected = {236, 236, 206, 196};
    EXPECT_EQ(heights, expected);
}

// The read-out is the base's part (visibility, session) and then whatever the window's kind adds;
// a kind that adds nothing answers with no kind.
TEST(CallWindowBase, TheReadOutAsksTheWindowForWhatItsKindShows)
{
    const struct {
        const char* name;
        bool fills;
        INT kind;
        INT status;
        LONG session;
        const wchar_t* text;
    } cases[] = {
        {"a kind that adds nothing", false, eSCallWindowNone, 0, 0, L""},
        {"a talking window's own fields", true, eSCallWindowTalking, 7, 42, L"通话中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe dlg;
        if (c.fills)
            dlg.fill = [&c](tagSCallWindowState& state) {
                state.nKind = c.kind;
                state.nStatus = c.status;
                state.lSessionID = c.session;
                wcscpy(state.szText, c.text);
            };
        tagSCallWindowState state;
        LRESULT answered = 0;
        dlg.drive = [&](Probe& d) {
            // SendMessage returns only after the window has handled the message, so the state on
            // this stack can be passed by address and is complete when the call comes back.
            answered = ::SendMessage(d.GetSafeHwnd(), WM_SCALL_READ_STATE, 0, reinterpret_cast<LPARAM>(&state));
            d.EndDialog(IDCANCEL);
        };
        dlg.DoModal();
        EXPECT_EQ(answered, 1);
        // Visibility is the base's part, so it must be set in both rows, including the one whose
        // fill function is empty.
        EXPECT_TRUE(state.bVisible);
        EXPECT_EQ(state.nKind, c.kind);
        EXPECT_EQ(state.nStatus, c.status);
        EXPECT_EQ(state.lSessionID, c.session);
        EXPECT_EQ(std::wstring(state.szText), c.text);
    }
}

// The click on the close button opens the box from inside onClose, so two modal loops are nested
// when WM_CLOSE arrives. The box has to end first, with IDCANCEL, for RunMsgBox to return and the
// window's own DoModal to finish.
TEST(CallWindowBase, ClosingTheWindowClosesItsOpenBox)
{
    Probe dlg;
    INT_PTR boxResult = -1;
    dlg.onClose = [&](Probe& d) {
        CNormalMsgBox box(eMsgBoxWarning, &d);
        box.SetCaption(L"关闭提示");
        box.SetMessage(L"是否结束本次呼叫?");
        // Set up before RunMsgBox, which does not return while the box is open; the timer fires
        // inside the box's loop.
        QTimer::singleShot(50, [&d] { d.PostMessage(WM_CLOSE); });
        boxResult = d.RunMsgBox(box);
    };
    dlg.drive = [&](Probe& d) {
        const CPoint close = Centre(d.GetButtonRect(CSCallBaseDlg::eBtnClose));
        kit::Click(d.GetSafeHwnd(), close.x, close.y);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(boxResult, IDCANCEL);
    // The box was a local of onClose and is gone by now, so the window must not keep a pointer to
    // it.
    EXPECT_EQ(dlg.GetOpenMsgBox(), nullptr);
}

// ---- with the server ----------------------------------------------------------------------------

struct BaseWithServer : qpuitest::ServerFixture {};

TEST_F(BaseWithServer, EventsReachTheWindowOnItsThreadWithTheirPointersCopied)
{
    Start();
    Probe dlg;
    dlg.SetServer(server);
    LONG sentValue = 3;
    dlg.drive = [&](Probe& d) {
        // The main session is the address used for RecvMainMsg below, so the window must have been
        // given one by the time the script runs.
        EXPECT_GT(d.GetMainSession(), 0);
        std::thread engine([&] {
            server->RecvActionReturn(7, 1, 2, 0);
            char keyword[] = "UNoAnswer";
            VARIANT res = vl::com::ByRefVariant(keyword);
            server->RecvStateEvent(7, 9, 0, 1, &res);
            // The event has not been handled yet, as the window's thread is waiting in join.
            // Seeing "UNoAnswer" later and not "XNoAnswer" proves that the text was copied during
            // the call.
            keyword[0] = 'X'; // the window keeps its own copy
            VARIANT rid;
            rid.vt = VT_I8;
            // The value needs more than 32 bits, so it would not survive being squeezed into a
            // LONG on the way.
            rid.llVal = 0x123456789ALL;
            server->RecvOtherEvent(1, 7, &rid);
            VARIANT msg = vl::com::ByRefVariant(&sentValue);
            server->RecvMainMsg(5, &msg, d.GetMainSession());
        });
        // The script runs on the window's own thread, so joining here would hang if any server
        // call waited for the window to handle its event. It also means that the engine's local
        // variables are gone before the events are delivered.
        engine.join();
        // The events are handled only while this thread pumps. The wait ends at the fourth one or
        // at the time limit, and the size check after DoModal then reports any that are missing.
        kit::PumpUntil([&] { return d.seen.size() >= 4; }, 3000);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    ASSERT_EQ(dlg.seen.size(), 4u);
    EXPECT_EQ(dlg.seen[0], "AR(7,1,2,0)");
    EXPECT_EQ(dlg.seen[1], "SE(7,9,0,1,UNoAnswer)");
    EXPECT_EQ(dlg.seen[2], "OE(1,7)");
    EXPECT_EQ(dlg.detail, 0x123456789ALL);
    EXPECT_EQ(dlg.seen[3], vl::FormatA("ME(%ld,5)", dlg.GetMainSession()));
    EXPECT_EQ(dlg.mainValue, 3);
    EXPECT_EQ(sentValue, 3) << "the sender's integer stays the sender's";
    // Closed, the window hears nothing more.
    server->RecvActionReturn(7, 1, 2, 0);
    kit::PumpMessages(50);
    EXPECT_EQ(dlg.seen.size(), 4u);
}

// A bus that keeps what each message carried.
class FakeBus : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<FakeBus, &CLSID_VLDIOBusService>,
                public IDispatchImpl<IVLDIOBusService> {
public:
    BEGIN_COM_MAP(FakeBus)
        COM_INTERFACE_ENTRY(IVLDIOBusService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLDIOBusService)
    END_COM_MAP()
    struct Seen {
        int src, dst;
        LONG type;
        ULONG cookie;
        tagVLMSG_INTER_MASSISTANT record;
        // The copied record still contains the sender's phone pointers, so the texts are taken as
        // strings of their own while the call is running.
        std::wstring name, country, area, phone, ext;
    };
    // Static because the object is created through its class registration and the test never holds
    // it. The list outlives each bus object, so a test must clear it before use.
    static inline std::vector<Seen> seen;
    HRESULT BroadCastMsg(emVLSV_MODEL_TYPE src, emVLSV_MODEL_TYPE dst, LONG type, VARIANT* msg, ULONG cookie,
        LONG* res) override
    {
        auto* r = static_cast<tagVLMSG_INTER_MASSISTANT*>(vl::com::ByRefAddress(msg));
        // A message that is not a plain reference to a record is refused and not recorded.
        if (!r || msg->vt != VT_BYREF)
            return E_INVALIDARG;
        // Writes null as "(null)", so the test can tell a part that was not sent from one sent
        // empty.
        auto text = [](LPCWSTR s) { return s ? std::wstring(s) : std::wstring(L"(null)"); };
        seen.push_back({src, dst, type, cookie, *r, r->TLMName, text(r->PhoneItem.pstrCountry),
            text(r->PhoneItem.pstrArea), text(r->PhoneItem.pstrPhone), text(r->PhoneItem.pstrExtend)});
        if (res)
            *res = 0;
        return S_OK;
    }
};

TEST(CallWindowBase, NotifyMainAppSendsTheCallToTheMainProgram)
{
    vltest::ClassRegistration bus(CLSID_VLDIOBusService, &FakeBus::CreateInstance);
    FakeBus::seen.clear();
    Probe dlg;
    // Without a member there is no call to report: the answer is FALSE, and the later count of
    // exactly one message shows that nothing was sent here. The dialog is never opened, so the
    // notice needs no window.
    EXPECT_FALSE(dlg.NotifyMainApp(2, 1, nullptr));

    std::wstring longName(80, L'名');
    char area[] = "010", number[] = "12345678";
    PHONE_INFO phone {0, nullptr, area, number, nullptr};
    CALL_PARTY_INFO party {};
    // This is 2^32 + 7, while the record's field must come out as 7: the upper half is dropped.
    party.uOrgID = 0x100000007ULL;
    party.uContactPersonID = 42;
    party.nContactType = 3;
    party.uHeadImageID = 9;
    party.pstrUsr = longName.data();
    party.pPhone = &phone;
    tagSCallMember member {};
    // The main session is expected twice in the message, as the bus cookie and in lReserved.
    member.nMainSessionID = 1002;
    member.pCallParty = &party;
    EXPECT_TRUE(dlg.NotifyMainApp(2, 1, &member));
    ASSERT_EQ(FakeBus::seen.size(), 1u);
    const auto& s = FakeBus::seen[0];
    EXPECT_EQ(s.src, eVLSV_MODEL_QPUICOM);
    EXPECT_EQ(s.dst, eVLSV_MODEL_MAINAPP);
    EXPECT_EQ(s.type, 5);
    EXPECT_EQ(s.cookie, 1002u);
    EXPECT_EQ(s.record.nAction, 2);
    EXPECT_EQ(s.record.eCallType, 1);
    EXPECT_EQ(s.record.lOrgId, 7) << "the low 32 bits";
    EXPECT_EQ(s.record.lLMId, 42);
    EXPECT_EQ(s.record.nLMType, 3);
    EXPECT_EQ(s.record.nHeadImage, 9);
    EXPECT_EQ(s.record.lReserved, 1002);
    EXPECT_EQ(s.record.PhoneItem.nPhoneType, 0);
    // The name has 80 characters and the record takes 62, so a longer name is shortened and the
    // message is still sent.
    EXPECT_EQ(s.name, std::wstring(62, L'名')) << "cut to 62 and terminated";
    EXPECT_EQ(s.area, L"010");
    EXPECT_EQ(s.phone, L"12345678");
    EXPECT_EQ(s.country, L"(null)");
    EXPECT_EQ(s.ext, L"(null)");
}

} // namespace

namespace {

// A base window on a logical UI thread of its own, as the factory runs the call windows.
class ProbeThread : public CWinThread {
public:
    std::function<void(Probe&)> onClose;
    // Set from the window's thread once its loop is running, which tells the test that messages
    // may be posted. The Probe lives on that thread's stack, so the pointer is valid only until
    // DoModal returns and is then set back to null.
    std::atomic<Probe*> dlg {nullptr};
    std::atomic<bool> done {false};
    INT_PTR result = 0;
    BOOL InitInstance() override
    {
        Probe probe;
        probe.onClose = onClose;
        probe.SetShowPos(0, 0);
        // This script only publishes the pointer and does not end the dialog; a message posted by
        // the test does that.
        probe.drive = [this](Probe& p) { dlg = &p; };
        m_pMainWnd = &probe;
        result = probe.DoModal();
        m_pMainWnd = nullptr;
        dlg = nullptr;
        // Set last, so that a test which sees done may read result.
        done = true;
        // The whole life of the window was spent in DoModal above, so FALSE ends the thread
        // without entering a message loop of its own.
        return FALSE;
    }
};

TEST(CallWindowBase, ABoxOfOneCallWindowHoldsUpNoOther)
{
    std::atomic<bool> boxOpen {false};
    INT_PTR boxResult = -1;
    auto* asking = new ProbeThread;
    // By default an MFC thread object deletes itself when its thread ends. The test still reads
    // done and result after that, so it keeps ownership and deletes both objects at the end.
    asking->m_bAutoDelete = FALSE;
    asking->onClose = [&](Probe& p) {
        CNormalMsgBox box(eMsgBoxWarning, &p);
        box.SetCaption(L"关闭提示");
        box.SetMessage(L"是否结束本次呼叫?");
        // Raised just before the box opens and lowered once RunMsgBox returns, so it stays true
        // for as long as the box is up.
        boxOpen = true;
        boxResult = p.RunMsgBox(box);
        boxOpen = false;
    };
    auto* other = new ProbeThread;
    other->m_bAutoDelete = FALSE;
    ASSERT_TRUE(asking->CreateThread());
    ASSERT_TRUE(other->CreateThread());
    ASSERT_TRUE(kit::PumpUntil([&] { return asking->dlg && other->dlg; }, 3000));

    // The first window asks; its box runs modally on that window's thread.
    Probe* first = asking->dlg;
    // The click is posted and not sent: its handler stays inside the box's modal loop, and sending
    // would hold this thread until the box closed.
    const CPoint close = Centre(first->GetButtonRect(CSCallBaseDlg::eBtnClose));
    ::PostMessage(first->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(close.x, close.y));
    ::PostMessage(first->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(close.x, close.y));
    ASSERT_TRUE(kit::PumpUntil([&] { return boxOpen.load(); }, 3000));

    // The other window goes on and ends while the box stays open.
    ::PostMessage(other->dlg.load()->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
    // Had the first window's box blocked the other thread, IDOK would not be handled and this wait
    // would run out. boxOpen is checked afterwards to show that the box was still up when the
    // other window ended.
    EXPECT_TRUE(kit::PumpUntil([&] { return other->done.load(); }, 3000));
    EXPECT_EQ(other->result, IDOK);
    EXPECT_TRUE(boxOpen);

    // Closing the asking window closes its box first.
    ::PostMessage(first->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(kit::PumpUntil([&] { return asking->done.load(); }, 3000));
    // boxResult began as -1, so IDCANCEL shows that RunMsgBox really returned before the window's
    // own dialog finished.
    EXPECT_EQ(boxResult, IDCANCEL);
    // done is set while InitInstance is still running, so the threads get a little time to finish
    // before their objects are deleted.
    kit::PumpMessages(50);
    delete asking;
    delete other;
}

} // namespace
