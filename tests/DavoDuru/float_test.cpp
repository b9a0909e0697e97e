// The floating window on the offscreen surface with a fake screen: placement by quadrant,
// the pin, the tool strip's place, the fades on the stored alpha, the swallowed Escape, the
// SMS button and the results of account requests by cookie.
#include "FloatWnd.h"
#include "LinkManHost.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "layer_fakes.h"
#include "service_stubs.h"

#include "common/contact_object_stubs.h"

#include <gtest/gtest.h>

using namespace shell;

using namespace svctest;

namespace {

class Desktop : public IFloatDesktop {
public:
    CRect WorkAreaAt(POINT) override { return CRect(0, 0, 1920, 1040); }
    POINT CursorPos() override { return cursor; }
    void CopyText(const std::wstring& text) override { copied.push_back(text); }
    void OpenAddContact(const std::wstring& number) override { added.push_back(number); }
    int MessageBox(const std::wstring& text, UINT) override
    {
        boxes.push_back(text);
        return IDOK;
    }
    POINT cursor {0, 0};
    std::vector<std::wstring> copied, added, boxes;
};

// Exposes the message filters.
class TestFloat : public CFloatWnd {
public:
    BOOL Filter(MSG* msg) { return PreTranslateMessage(msg); }
};
class TestStrip : public CFloatToolWindow {
public:
    using CFloatToolWindow::CFloatToolWindow;
    BOOL Filter(MSG* msg) { return PreTranslateMessage(msg); }
};

class FloatTest : public ::testing::Test {
protected:
    FloatTest() : m_guard(Hooks())
    {
        CVLServiceLayer::SetInstance(&layer);
        window.SetDesktop(&desktop);
        window.CreateFloatWindow();
    }
    ~FloatTest() override
    {
        window.DestroyFloat();
        CVLServiceLayer::SetInstance(nullptr);
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        return h;
    }
    CRect WindowRect()
    {
        CRect r;
        window.GetWindowRect(&r);
        return r;
    }
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    Desktop desktop;
    TestFloat window;
};

} // namespace

TEST_F(FloatTest, PlacementFollowsTheRoomAroundThePoint)
{
    struct Case {
        POINT anchor;
        bool expanded;
        int quadrant;
        CRect rect;
    };
    const Case cases[] = {
        {{1800, 500}, false, 0, CRect(1574, 515, 1820, 552)},
        {{100, 500}, false, 1, CRect(100, 515, 346, 552)},
        {{1800, 1020}, false, 2, CRect(1574, 968, 1820, 1005)},
        {{100, 1000}, true, 3, CRect(100, 885, 346, 985)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadrant);
        if (bool(window.Flags() & CFloatWnd::kFlagExpanded) != c.expanded)
            window.ToggleExpanded(IDC_FW_MARK_PERSONAL);
        window.PlaceAtPoint(c.anchor.x, c.anchor.y);
        EXPECT_EQ(window.Quadrant(), c.quadrant);
        EXPECT_EQ(WindowRect(), c.rect);
        // The strip: 158 x 21, its top 23 pixels above the window, shifted in quadrants 1 and 3.
        const CRect strip = window.GetToolStripRect();
        EXPECT_EQ(strip.Width(), 158);
        EXPECT_EQ(strip.Height(), 21);
        EXPECT_EQ(strip.top, c.rect.top - 23);
        EXPECT_EQ(strip.left, c.rect.left + ((c.quadrant & 1) ? 86 : 0));
    }
}

TEST_F(FloatTest, APinnedWindowKeepsItsPlaceButTakesTheNumber)
{
    window.PlaceAtPoint(100, 500);
    const CRect before = WindowRect();
    window.TogglePin();
    EXPECT_TRUE(window.IsPinned());
    window.SetNumber(L"13800138000", L"13800138000");
    window.PlaceAtPoint(900, 300);
    EXPECT_EQ(WindowRect(), before);
    EXPECT_EQ(window.NumberText(), L"13800138000");
    // Closing unpins and collapses.
    window.CloseFloat();
    EXPECT_EQ(window.Flags(), UINT(CFloatWnd::kFlagAlways));
}

TEST_F(FloatTest, FadesStepTheStoredAlpha)
{
    window.FadeIn();
    EXPECT_TRUE(window.IsWindowVisible());
    int ticks = 0;
    while (window.Alpha() < 240 && ticks < 50) {
        window.Tick(CFloatWnd::kTimerFadeIn);
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);
    window.Tick(CFloatWnd::kTimerFadeIn); // the 13th tick only stops the timer
    EXPECT_EQ(window.Alpha(), 240);

    window.FadeOut();
    int outTicks = 0;
    while (window.IsWindowVisible() && outTicks < 50) {
        window.Tick(CFloatWnd::kTimerFadeOut);
        ++outTicks;
    }
    // 12 steps of 20 to 0, hidden on the 13th tick: 650 ms at one tick every 50 ms.
    EXPECT_EQ(outTicks, 13);
    EXPECT_EQ(outTicks * 50, 650);
    EXPECT_EQ(window.Alpha(), 0);
}

TEST_F(FloatTest, EscapeIsSwallowedInTheWindowAndTheStrip)
{
    TestStrip strip(&window);
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_KEYUP)}) {
        for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_CANCEL)}) {
            MSG msg {};
            msg.hwnd = window.GetSafeHwnd();
            msg.message = message;
            msg.wParam = key;
            EXPECT_TRUE(window.Filter(&msg));
            EXPECT_TRUE(strip.Filter(&msg));
        }
    }
    MSG other {};
    other.hwnd = window.GetSafeHwnd();
    other.message = WM_KEYDOWN;
    other.wParam = 'A';
    EXPECT_FALSE(window.Filter(&other));
}

TEST_F(FloatTest, TheSmsButtonWantsAWholeMobileNumber)
{
    struct Case {
        const wchar_t* text;
        bool enabled;
    };
    const Case cases[] = {{L"13800138000", true}, {L"1380013800", false}, {L"075526000001", false}};
    for (const Case& c : cases) {
        window.SetNumber(c.text, c.text);
        EXPECT_EQ(window.IsSmsEnabled(), c.enabled) << c.text;
    }
    // The personal identity mark enables it regardless.
    window.ToggleExpanded(IDC_FW_MARK_PERSONAL);
    EXPECT_TRUE(window.IsSmsEnabled());
}

TEST_F(FloatTest, CopyAndAddUseTheNumberAndNothingWhenEmpty)
{
    window.CopyNumberToClipboard();
    window.OnAddContact();
    EXPECT_TRUE(desktop.copied.empty());
    EXPECT_TRUE(desktop.added.empty());
    window.SetNumber(L"13800138000", L"138 0013 8000");
    window.CopyNumberToClipboard();
    window.OnAddContact();
    EXPECT_EQ(desktop.copied, std::vector<std::wstring> {L"138 0013 8000"});
    EXPECT_EQ(desktop.added, std::vector<std::wstring> {L"13800138000"});
}

TEST_F(FloatTest, ResultsOfOtherWindowsNeverShowAMessage)
{
    const LONG_PTR own = LONG_PTR(reinterpret_cast<uintptr_t>(window.GetSafeHwnd()));
    struct Case {
        INT type;
        INT ok;
        LONG_PTR cookie;
        std::vector<std::wstring> boxes;
    };
    const Case cases[] = {
        {10, 0, own + 1, {}},
        {10, 0, own, {L"身份切换失败，系统将自动回滚到前一个身份！"}},
        {10, 1, own, {}},
        {5, 0, own + 1, {}},
        {5, 0, own, {L"切换接听话机失败！"}},
        {9, 0, own + 1, {}},
        {9, 0, own, {L"切换去电号码失败！"}},
        {8, 0, own, {L"取消对外号码绑定失败！"}},
        {14, 0, own + 1, {}},
        {14, 0, own, {L"设置短信设置失败！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.ok);
        desktop.boxes.clear();
        tagRouterMessage msg;
        msg.nType = c.type;
        msg.nParam = c.ok;
        msg.lValue = c.cookie;
        window.OnRouterMsg(&msg);
        EXPECT_EQ(desktop.boxes, c.boxes);
    }
    // Outgoing-number results allow switching again whoever asked.
    EXPECT_TRUE(window.IsOutPhoneSwitchAllowed());
}

TEST_F(FloatTest, DialBuildsOneMemberCarryingTheNumber)
{
    tagCallRequest request;
    CFloatWnd::BuildDialRequest(L"13800138000", request);
    EXPECT_EQ(request.nRequestType, 0);
    ASSERT_EQ(request.nMemberCount, 1);
    const tagCallMember& m = request.Members[0];
    EXPECT_EQ(std::wstring(m.TPhoneNumber), L"13800138000");
    EXPECT_EQ(m.nContactType, 3);
    EXPECT_EQ(m.nSex, 2);
    EXPECT_EQ(m.nContactId, 0);
}

namespace {

// What the floating window's own desktop hands to the contacts window and the conversations.
class ContactsHost : public ILinkManHost {
public:
    void OpenAMLinkManWindow(const tagAddLinkManRequest& r) override
    {
        opened.push_back(L"add:" + std::to_wstring(r.kind) + L"," + std::to_wstring(r.orgId) + L"," +
            std::to_wstring(r.groupId) + L"," + r.phone.strPhoneNumber);
    }
    void OpenSMessageConversation(LONG org, LONG type, const std::wstring& number, int flag, LONGLONG identity,
        LONG id) override
    {
        opened.push_back(L"sms:" + std::to_wstring(org) + L"," + std::to_wstring(type) + L"," + number + L"," +
            std::to_wstring(flag) + L"," + std::to_wstring(identity) + L"," + std::to_wstring(id));
    }
    std::vector<std::wstring> opened;
};

} // namespace

TEST_F(FloatTest, AddContactAndSmsOpenTheContactEditorAndTheConversation)
{
    auto host = std::make_shared<ContactsHost>();
    SetLinkManHost(host);
    window.SetDesktop(nullptr);
    struct Case {
        const wchar_t* raw;
        std::vector<std::wstring> opened;
    };
    // A mobile number goes to the conversation in its display form, with the current identity
    // (0, personal) and a stranger's kind when no contact owns it; a fixed-line number opens no
    // conversation. The editor gets the raw number in add mode without a group.
    const Case cases[] = {
        {L"13800138000", {L"add:2,0,0,13800138000", L"sms:0,3,13800138000,0,-1,0"}},
        {L"075526000001", {L"add:2,0,0,075526000001"}},
    };
    for (const Case& c : cases) {
        host->opened.clear();
        window.SetNumber(c.raw, c.raw);
        window.OnAddContact();
        window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FW_SMS, BN_CLICKED), 0);
        EXPECT_EQ(host->opened, c.opened) << c.raw;
    }
    SetLinkManHost(nullptr);
}

// The contact service as the dial sees it: a number it formats, perhaps the contact that has
// it (answered by reference, one reference the caller's), and every contact of a number.
class DialContacts : public svctest::StubContactService {
public:
    IContact* contact = nullptr;
    std::vector<CComPtr<IContact>> owners;
    HRESULT FindContactByInputPhone(BYTE, BSTR phone, VLSV_PHONE_INFO* formatted, VARIANT* found) override
    {
        formatted->pstrPhone = static_cast<LPWSTR>(CoTaskMemAlloc((wcslen(phone) + 1) * sizeof(wchar_t)));
        wcscpy(formatted->pstrPhone, phone);
        if (!contact)
            return S_FALSE;
        contact->AddRef();
        found->vt = VT_BYREF;
        found->byref = contact;
        return S_OK;
    }
    HRESULT GetAllContactByPhone(VLSV_PHONE_INFO*, VARIANT* all) override
    {
        auto* list = svctest::Make<ContactListCollect>();
        list->items = owners;
        all->vt = VT_BYREF;
        all->byref = static_cast<IContactCollect*>(list);
        return S_OK;
    }
};

ULONG References(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

// Dialling a number: a contact found for it fills the member and its reference goes back; a
// number no contact has is a stranger's (contact type 0), one some contact has stays type 3.
TEST_F(FloatTest, DialReleasesTheContactItFoundAndMarksStrangers)
{
    CComPtr<DialContacts> contacts;
    contacts.Attach(svctest::Make<DialContacts>());
    layer.m_pContact = contacts;
    CComPtr<svctest::FakeContact> zhang;
    zhang.Attach(svctest::Make<svctest::FakeContact>());
    zhang->id = 41;
    zhang->name = L"张三";
    zhang->type = emContactType(2);
    const ULONG before = References(zhang);

    contacts->contact = zhang;
    tagCallRequest request;
    CFloatWnd::BuildDialRequest(L"13800138000", request);
    EXPECT_EQ(request.Members[0].nContactId, 41);
    EXPECT_EQ(std::wstring(request.Members[0].TName), L"张三");
    EXPECT_EQ(References(zhang), before) << "the found contact's reference is released";

    contacts->contact = nullptr;
    CFloatWnd::BuildDialRequest(L"10086", request);
    EXPECT_EQ(request.Members[0].nContactType, 0) << "nobody has the number";
    contacts->owners.push_back(CComPtr<IContact>(zhang));
    CFloatWnd::BuildDialRequest(L"10086", request);
    EXPECT_EQ(request.Members[0].nContactType, 3) << "somebody has it";
    contacts->owners.clear();
    layer.m_pContact.Release();
}
