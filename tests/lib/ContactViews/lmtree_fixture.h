// Fixtures of the contact-tree tests: the real contacts application synchronised once per
// program from the service double's contact server after a real login (two organisations
// with nested departments, the personal book with "我的好友" and "陌生人", unconfirmed
// members), a notify window that records and frees what the trees send, the skin record of
// the trees drawn from solid test images, and recorders for what is not built here: the
// group-mail server, the import/export server's state, the mail launcher and message boxes.
#pragma once

#include "VLContactAppCom_i.h"
#include "common/double_control.h"
#include "common/fake_log_file.h"
#include "gatelink_i.h"

#include "ContactTreeServices.h"
#include "ELMTree.h"
#include "MenuEx.h"
#include "PLMTree.h"
#include "common/contact_tree_fill.h"
#include "common/group_mail_stub.h"
#include "common/skin_fake.h"

#include "mfc/desktop.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace lmtreetest {

namespace kit = vl::mfc::test;

// Counts the application's common events: the first one ends the synchronisation.
class EventSink final : public _IContactAppEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid != IID_IUnknown && iid != __uuidof(_IContactAppEvents)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<_IContactAppEvents*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        const ULONG r = --m_ref;
        if (r == 0)
            delete this;
        return r;
    }
    HRESULT OnDepartmentEvent(LONG, LONG, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnContactEvent(LONG, LONG, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnCommonEvent(LONG, LONG, ULONG) override
    {
        std::lock_guard lock(m_mutex);
        ++m_common;
        m_changed.notify_all();
        return S_OK;
    }
    bool WaitCommon(int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_common > 0; });
    }

private:
    std::atomic<ULONG> m_ref{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_common = 0;
};

// The books of the double, as the trees' tests read them. The second organisation's
// departments hold generated members for the limits of the group menus: 6001 three members
// with mobiles and a sub-department 6002 of four; 6003 101 mobiles, 6004 100; 6005 241
// mailboxes, 6006 240.
inline std::string Scenario()
{
    std::string members;
    int id = 6100;
    auto add = [&](int dept, int count, bool mail, int order0 = 0) {
        for (int i = 0; i < count; ++i, ++id) {
            const int own = mail ? (dept == 6006 ? 6600 + i : 7000 + i) : id;
            members += ",{\"id\": " + std::to_string(own) + ", \"name\": \"员工" + std::to_string(own) +
                       "\", \"dept\": " + std::to_string(dept) + ", \"order\": " + std::to_string(order0 + i);
            if (mail)
                members += ", \"emails\": [{\"type\": 0, \"address\": \"m" + std::to_string(own) +
                           "@example.com\"}]";
            else
                members += ", \"phones\": [{\"type\": 0, \"country\": \"86\", \"number\": \"139" +
                           std::to_string(10000000 + own) + "\"}]";
            members += "}";
        }
    };
    add(6001, 3, false);
    add(6002, 4, false);
    add(6003, 101, false);
    add(6004, 100, false);
    add(6005, 241, true);
    add(6006, 240, true);
    return std::string(R"({
  "accounts": {"alice": {"password": "pw", "user_id": 77}},
  "contacts": {
    "groups": [{"id": 1, "name": "我的好友", "public": 7}, {"id": 2, "name": "陌生人", "public": 4},
               {"id": 3, "name": "同事", "public": 7}, {"id": 4, "name": "共享组", "public": 1},
               {"id": 5, "name": "Team", "public": 7}],
    "private_contacts": [
      {"id": 11, "name": "张三", "group": 1, "sex": 0, "public": 7,
       "phones": [{"type": 0, "country": "86", "number": "13800138000"}, {"type": 1, "area": "010", "number": "62345678"}],
       "emails": [{"type": 0, "address": "zs@example.com"}]},
      {"id": 12, "name": "李四", "group": 1, "sex": 1, "public": 7, "phones": [{"type": 1, "number": "12"}]},
      {"id": 13, "name": "Abc", "group": 3, "public": 7, "phones": [{"type": 0, "country": "86", "number": "13900139000"}]},
      {"id": 14, "name": "王五", "group": 3, "public": 7},
      {"id": 15, "name": "13512345678", "group": 2, "public": 4,
       "phones": [{"type": 0, "country": "86", "number": "13512345678"}]}],
    "orgs": [
      {"id": 500, "name": "北方公司", "root": 5000,
       "departments": [{"id": 5001, "parent": 5000, "name": "销售部", "order": 2},
                       {"id": 5002, "parent": 5001, "name": "华南区", "order": 1},
                       {"id": 5003, "parent": 5000, "name": "未分配部门", "order": 0},
                       {"id": 5004, "parent": 5000, "name": "研发部", "order": 1}],
       "contacts": [{"id": 21, "name": "赵六", "dept": 5001, "order": 2, "phones": [{"type": 0, "country": "86", "number": "13700137000"}]},
                    {"id": 22, "name": "钱七", "dept": 5001, "order": 1, "status": 1},
                    {"id": 23, "name": "孙八", "dept": 5002, "order": 1,
                     "phones": [{"type": 1, "area": "020", "number": "83456789"}]},
                    {"id": 24, "name": "周九", "dept": 5004, "order": 1},
                    {"id": 25, "name": "吴十", "dept": 5000, "order": 1}]},
      {"id": 600, "name": "南方公司", "root": 6000,
       "departments": [{"id": 6001, "parent": 6000, "name": "工程部", "order": 1},
                       {"id": 6002, "parent": 6001, "name": "测试组", "order": 1},
                       {"id": 6003, "parent": 6000, "name": "客服部", "order": 2},
                       {"id": 6004, "parent": 6000, "name": "市场部", "order": 3},
                       {"id": 6005, "parent": 6000, "name": "行政部", "order": 4},
                       {"id": 6006, "parent": 6000, "name": "财务部", "order": 5}],
       "contacts": [{"id": 31, "name": "郑一", "dept": 6000, "order": 1})") +
           members + "]}]}}";
}

// The double, the login and the synchronised application, made on first use and kept for
// the whole program (a synchronisation takes a while).
class Books {
public:
    static Books& Get()
    {
        static Books* books = (s_made = true, new Books());
        return *books;
    }
    IContactApp* App() const { return m_app; }
    CComPtr<IOrg> Org(LONG id) const
    {
        CComPtr<IOrg> org;
        m_app->FindOrg(id, &org);
        return org;
    }
    CComPtr<IContact> Contact(LONG org, LONG id) const
    {
        CComPtr<IContact> c;
        m_app->FindContact(org, id, &c);
        return c;
    }
    CComPtr<IDepartment> Department(LONG org, LONG id) const
    {
        CComPtr<IDepartment> d;
        m_app->FindDepartment(org, id, &d);
        return d;
    }
    bool Ready() const { return m_ready; }
    // Every group and organisation collapsed again: the trees write their expansion back when
    // they are reset, and each test starts from the same book.
    void CollapseAll() const
    {
        std::function<void(IDepartmentCollect*)> collapse = [&](IDepartmentCollect* departments) {
            LONG n = 0;
            if (!departments || FAILED(departments->get_Count(&n)))
                return;
            for (LONG i = 0; i < n; ++i) {
                CComPtr<IDepartment> d;
                if (FAILED(departments->get_Item(i, &d)) || !d)
                    continue;
                d->put_Expand(VARIANT_FALSE);
                CComPtr<IDepartmentCollect> subs;
                d->GetSubDepCollect(&subs);
                collapse(subs);
            }
        };
        for (LONG id : {0, 500, 600}) {
            CComPtr<IOrg> org = Org(id);
            if (!org)
                continue;
            org->put_Expand(VARIANT_FALSE);
            CComPtr<IDepartmentCollect> departments;
            org->GetDepCollect(&departments);
            collapse(departments);
        }
    }
    // Lets the application, the link and the double go (before the program ends).
    static void Shutdown()
    {
        if (!s_made)
            return;
        Books& b = Get();
        if (b.m_app && b.m_cookie)
            AtlUnadvise(b.m_app, __uuidof(_IContactAppEvents), b.m_cookie);
        b.m_app.Release();
        if (b.m_link)
            b.m_link->Disconnect();
        b.m_link.Release();
        b.m_double.reset();
    }

private:
    class States final : public _IVelmorComEvents {
    public:
        HRESULT QueryInterface(REFIID iid, void** ppv) override
        {
            if (iid != IID_IUnknown && iid != __uuidof(_IVelmorComEvents)) {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            *ppv = static_cast<_IVelmorComEvents*>(this);
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++m_ref; }
        ULONG Release() override
        {
            const ULONG r = --m_ref;
            if (r == 0)
                delete this;
            return r;
        }
        HRESULT OnReceiveData(VARIANT, LONG) override { return S_OK; }
        HRESULT OnStateChangeNotify(INT state, VARIANT, SHORT) override
        {
            std::lock_guard lock(m_mutex);
            m_states.push_back(state);
            m_changed.notify_all();
            return S_OK;
        }
        bool Wait(int state)
        {
            std::unique_lock lock(m_mutex);
            return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
                return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
            });
        }

    private:
        std::atomic<ULONG> m_ref{0};
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::vector<int> m_states;
    };

    Books()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        vltest::FakeLogFile::Install();
        m_double = std::make_unique<gltest::AccessDouble>(Scenario(), "127.0.0.2");
        if (FAILED(vl::com::CreateInstance(CLSID_VelmorCom, &m_link)))
            return;
        auto* states = new States();
        CComPtr<IUnknown> statesRef(static_cast<IUnknown*>(static_cast<_IVelmorComEvents*>(states)));
        DWORD linkCookie = 0;
        AtlAdvise(m_link, statesRef, __uuidof(_IVelmorComEvents), &linkCookie);
        std::string locator = "127.0.0.2";
        m_link->SetServer(locator.data(), USHORT(m_double->Port("LOCATOR")));
        m_link->LocateAccessServer();
        if (!states->Wait(4))
            return;
        std::vector<uint8_t> login(94, 0);
        login[3] = 94;
        login[4] = 0x10;
        login[7] = 0x01;
        login[11] = 0x05;
        std::memcpy(login.data() + 12, "alice", 5);
        std::memcpy(login.data() + 62, "pw", 2);
        ULONG queued = 0;
        m_link->SendLogInCommand(reinterpret_cast<char*>(login.data()), INT(login.size()), &queued);
        if (!states->Wait(9))
            return;
        AtlUnadvise(m_link, __uuidof(_IVelmorComEvents), linkCookie);

        if (FAILED(vl::com::CreateInstance(CLSID_ContactApp, &m_app)))
            return;
        m_sink = new EventSink();
        CComPtr<IUnknown> sinkRef(static_cast<IUnknown*>(m_sink));
        AtlAdvise(m_app, sinkRef, __uuidof(_IContactAppEvents), &m_cookie);
        m_app->StartupContactApp(CComBSTR(L"77"));
        m_ready = m_sink->WaitCommon(20000);
    }

    static inline bool s_made = false;
    std::unique_ptr<gltest::AccessDouble> m_double;
    CComPtr<IVelmorCom> m_link;
    CComPtr<IContactApp> m_app;
    EventSink* m_sink = nullptr;  // held by the application's connection
    DWORD m_cookie = 0;
    bool m_ready = false;
};

// The double and the link end with the tests, not at exit: the double is a process of its own.
class BooksEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Books::Shutdown(); }
};
inline ::testing::Environment* const kBooksEnvironment = ::testing::AddGlobalTestEnvironment(new BooksEnvironment);

// One notification as the owner got it.
struct Notice {
    WORD code;
    WORD high;
    LPARAM lParam;
    tagLMHoverInfo hover;  // a copy of the shared record for code 9
    tagLMTreeRenameGroup rename;  // a copy of the sent packet for code 4
    CString name;  // codes 16 and 17: the carried record's contact, read when the notice arrived
    ULONG objectRefs = 0;  // codes 0, 1, 5, 6, 14: the carried object's references on arrival
};

// The trees' owner: records every notification and, at Clear, frees what each carried.
class CTreeOwner : public CWnd {
public:
    CTreeOwner(int w = 300, int h = 400)
    {
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"owner", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                 nullptr, nullptr);
    }
    ~CTreeOwner() override
    {
        Clear();
        if (m_hWnd)
            DestroyWindow();
    }

    std::vector<Notice> heard;

    std::vector<Notice> Of(int code) const
    {
        std::vector<Notice> out;
        for (const Notice& n : heard)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
    template <class T>
    T* Last(int code) const
    {
        const auto all = Of(code);
        return all.empty() ? nullptr : reinterpret_cast<T*>(all.back().lParam);
    }
    void Clear()
    {
        for (const Notice& n : heard)
            Free(n);
        heard.clear();
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_LMTREE_NOTIFY) {
            Notice n{LOWORD(wParam), HIWORD(wParam), lParam, {}, {}};
            if (n.code == eLMTree_Hover && lParam)
                n.hover = *reinterpret_cast<tagLMHoverInfo*>(lParam);
            if (n.code == eLMTree_RenameGroup && lParam)
                n.rename = *reinterpret_cast<tagLMTreeRenameGroup*>(lParam);
            if ((n.code == eLMTree_Memo || n.code == eLMTree_CallHistory) && lParam)
                n.name = reinterpret_cast<LMTREEITEMDATA*>(lParam)->contactName;
            if (IsObjectCode(n.code) && lParam) {
                auto* object = reinterpret_cast<IDispatch*>(lParam);
                object->AddRef();
                n.objectRefs = object->Release();
            }
            heard.push_back(n);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }

private:
    static bool IsObjectCode(WORD code)
    {
        return code == eLMTree_AddLinkMan || code == eLMTree_DelLinkMan || code == eLMTree_ShowDetail ||
               code == eLMTree_ModifyDetail || code == eLMTree_DelStranger;
    }
    static void Free(const Notice& n) { FreeLMTreeNotice(MAKEWPARAM(n.code, n.high), n.lParam); }
};

// Message boxes answered by the test and recorded.
class MessageBoxes {
public:
    struct Box {
        std::wstring text, caption;
        UINT type;
    };
    std::vector<Box> shown;
    int answer = IDYES;

    MessageBoxes()
    {
        m_old = vl::mfc::SetMessageBoxAnswerer([this](const vl::mfc::MessageBoxRequest& r) {
            shown.push_back({r.text, r.caption, r.type});
            return (r.type & MB_YESNO) ? answer : IDOK;
        });
    }
    ~MessageBoxes() { vl::mfc::SetMessageBoxAnswerer(m_old); }

private:
    vl::mfc::MessageBoxAnswerer m_old;
};

// The outside programs the shell would start, recorded instead.
class Launches {
public:
    std::vector<std::vector<std::wstring>> argv;
    Launches()
    {
        m_old = vl::mfc::desktop::SetLauncher([this](const std::vector<std::wstring>& a) {
            argv.push_back(a);
            return true;
        });
    }
    ~Launches() { vl::mfc::desktop::SetLauncher(m_old); }

private:
    vl::mfc::desktop::Launcher m_old;
};

using vltest::FakeGroupMail;
using vltest::GroupMailServer;

// The import/export server's state, as the personal tree asks for it.
class FakeImExport : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IImExportMan> {
public:
    BEGIN_COM_MAP(FakeImExport)
        COM_INTERFACE_ENTRY(IImExportMan)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    emContactIOState state = eContactIOState_Stop;
    HRESULT OpenDlg(BSTR, emDlgType) override { return S_OK; }
    HRESULT get_ContactIOState(emContactIOState* v) override
    {
        *v = state;
        return S_OK;
    }
    HRESULT put_ContactIOState(emContactIOState v) override
    {
        state = v;
        return S_OK;
    }
};

// The trees' skin record from solid cells: arrows, three sex heads, the dial and message
// buttons, a light background and a frame colour.
constexpr COLORREF kArrowColours[2] = {RGB(90, 0, 0), RGB(0, 90, 0)};
constexpr COLORREF kHeadColours[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 210)};
constexpr COLORREF kDialColour = RGB(10, 120, 10), kMessageColour = RGB(10, 10, 140);
constexpr COLORREF kBackground = RGB(250, 250, 240), kFrame = RGB(1, 2, 3);

inline std::unique_ptr<tagLMTreeControlResource> TreeSkin()
{
    auto rec = std::make_unique<tagLMTreeControlResource>();
    vxtest::LoadRecordImage(rec->GroupArrow, rec->GroupArrowInUse,
                            vxtest::MakeStrip({kArrowColours[0], kArrowColours[1]}, 9, 0, 9));
    vxtest::LoadRecordImage(rec->SexImageList, rec->SexImageListInUse,
                            vxtest::MakeStrip({kHeadColours[0], kHeadColours[1], kHeadColours[2]}, 12, 0, 12));
    vxtest::LoadRecordImage(rec->DPhoneList, rec->DPhoneListInUse, vxtest::MakeStrip({kDialColour, kDialColour}, 16, 0, 16));
    vxtest::LoadRecordImage(rec->SMImageList, rec->SMImageListInUse,
                            vxtest::MakeStrip({kMessageColour, kMessageColour}, 16, 0, 16));
    rec->crBkgnd = kBackground;
    rec->crFrame = kFrame;
    return rec;
}

inline constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_SHOWSELALWAYS;

// The texts of a menu's items in order; a separator is "-", a disabled item ends in " x".
inline std::vector<std::wstring> MenuTexts(CMenuBase* menu)
{
    std::vector<std::wstring> out;
    if (!menu)
        return out;
    for (const tagMenuItemBase* item : menu->Items()) {
        if (item->eType == eMenuItemType_Separator) {
            out.push_back(L"-");
            continue;
        }
        std::wstring text = item->strText.GetString();
        if (item->dwState & kMenuItemDisabled)
            text += L" x";
        out.push_back(text);
    }
    return out;
}

} // namespace lmtreetest
