// Recorders of what the contacts window reaches outside itself, a stand-in main window, and
// contact objects with a content and a department for the card and the dial pad.
#pragma once

#include "LinkManHost.h"

#include "CallRequest.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"

#include "../service_stubs.h"

#include <string>
#include <vector>

using namespace shell;

namespace lmtest {

namespace kit = vl::mfc::test;

// Stands in for the host and opens nothing: calls are kept as text or copies for the tests to
// read. The main window is borrowed, so it must outlive the host.
class RecordingHost : public ILinkManHost {
public:
    explicit RecordingHost(CWnd* main) : m_main(main) {}
    // Entries in opened start with the kind of window and a colon, followed by the arguments, so a
    // test can check the kind by prefix.
    std::vector<std::wstring> opened, tips, urls;
    std::vector<tagCallRequest> calls;
    std::vector<LONG> groupMessages; // group id, org id pairs
    // What DialRequest returns. A test can change it to play a call that the host answers
    // differently.
    int dialAnswer = 1;
    bool groupWindowOpen = false;

    void OpenAMLinkManWindowForGroup(IDispatch* d, const std::wstring& number) override
    {
        // The comparison is written as 1 or 0, so only the presence of the object is recorded:
        // add:1:123 for an object and the number 123. No reference is taken.
        opened.push_back(L"add:" + std::to_wstring(d != nullptr) + L":" + number);
    }
    void OpenAMLinkManWindowForContact(IDispatch*, LONG org, LONG group, LONG id) override
    {
        opened.push_back(L"modify:" + std::to_wstring(org) + L"," + std::to_wstring(group) + L"," + std::to_wstring(id));
    }
    void OpenAMLinkManWindow(const tagAddLinkManRequest& r) override
    {
        opened.push_back(L"stranger:" + std::to_wstring(r.orgId));
    }
    void OpenLMDetailWindow(IDispatch* c) override { opened.push_back(L"detail:" + std::to_wstring(c != nullptr)); }
    void OpenSMessageConversation(LONG org, LONG type, const std::wstring& number, int flag, LONGLONG identity,
        LONG id) override
    {
        // For example sms:0,2,13800138000,0,-1,41 means org 0, type 2, the number, flag 0,
        // identity -1 and id 41.
        opened.push_back(L"sms:" + std::to_wstring(org) + L"," + std::to_wstring(type) + L"," + number + L"," +
            std::to_wstring(flag) + L"," + std::to_wstring(identity) + L"," + std::to_wstring(id));
    }
    bool FindMoreSMessageWindow() override { return groupWindowOpen; }
    void OpenMoreSMessageWindow(const std::wstring& key, LONG group, LONG org) override
    {
        opened.push_back(L"group:" + key);
        // Two entries go in per call, so call n, counted from 0, has its group at 2n and its org
        // at 2n + 1.
        groupMessages.push_back(group);
        groupMessages.push_back(org);
    }
    int DialRequest(const tagCallRequest* r) override
    {
        // The request is copied, so the tests can read it after the caller's own record is gone.
        // The pointer must not be null.
        calls.push_back(*r);
        return dialAnswer;
    }
    int ShowTip(const std::wstring& text, UINT) override
    {
        tips.push_back(text);
        // Answers at once as if the user had pressed OK, so no message box holds up a test.
        return IDOK;
    }
    void OpenUrl(const std::wstring& url) override { urls.push_back(url); }
    CWnd* MainWindow() override { return m_main; }

private:
    CWnd* m_main;
};

// A top-level window standing for the main window.
class CMainStandIn : public CWnd {
public:
    CMainStandIn(int x, int y, int w, int h)
    {
        // The window is created visible because a child window counts as visible only while its
        // parents are.
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h,
            nullptr, nullptr);
    }
    ~CMainStandIn() override
    {
        // The handle is null if a test has already destroyed the window or if its creation failed.
        if (m_hWnd)
            DestroyWindow();
    }
};

// Gives the phone record writable strings of its own instead of pointers to literals or to the
// double's number.
inline LPWSTR Dup(const wchar_t* s)
{
    return vl::com::TaskStrDup(s);
}

// A contact with a department and a content the test fills.
class ContentContact : public svctest::FakeContact {
public:
    std::wstring department = L"销售部";
    ContentContact() { subPhone = L""; }
    // Only declared here, because the body creates a NamedDepartment, which is defined further
    // down.
    HRESULT get_Department(IDepartment** p) override;
    HRESULT get_Org(IOrg**) override { return E_NOTIMPL; }
};

// A department that knows nothing but its name. The other methods answer E_NOTIMPL, so code that
// comes to need more of a department has to get it added here.
class NamedDepartment : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDepartment> {
public:
    BEGIN_COM_MAP(NamedDepartment)
        COM_INTERFACE_ENTRY(IDepartment)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::wstring name;
    HRESULT get_OrgServerID(LONG*) override { return E_NOTIMPL; }
    HRESULT put_OrgServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_PGroupServerID(LONG*) override { return E_NOTIMPL; }
    HRESULT put_PGroupServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG*) override { return E_NOTIMPL; }
    HRESULT put_GroupServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_GroupType(LONG*) override { return E_NOTIMPL; }
    // The string is allocated anew for each call and, by COM's rules, belongs to the caller, who
    // frees it with SysFreeString.
    HRESULT get_DepartmentName(BSTR* p) override
    {
        *p = SysAllocString(name.c_str());
        return S_OK;
    }
    HRESULT put_DepartmentName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Order(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Order(LONG) override { return E_NOTIMPL; }
    HRESULT get_GPublicFlag(LONG*) override { return E_NOTIMPL; }
    HRESULT get_ParentOrg(IOrg**) override { return E_NOTIMPL; }
    HRESULT put_ParentOrg(IOrg*) override { return E_NOTIMPL; }
    HRESULT get_ParentDepartment(IDepartment**) override { return E_NOTIMPL; }
    HRESULT put_ParentDepartment(IDepartment*) override { return E_NOTIMPL; }
    HRESULT get_Expand(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Expand(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT AddSubDepartmentObject(IDepartment*) override { return E_NOTIMPL; }
    HRESULT Remove() override { return E_NOTIMPL; }
    HRESULT Update(BSTR) override { return E_NOTIMPL; }
    HRESULT GetSubDepCollect(IDepartmentCollect**) override { return E_NOTIMPL; }
    HRESULT AddContactObject(IContact*) override { return E_NOTIMPL; }
    HRESULT AddContact(_structVLLM_CONTACTINFO*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetContactCollect(IContactCollect**) override { return E_NOTIMPL; }
    HRESULT GetHavePhoneContactCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetHaveMobileContactCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetHaveMailboxContactCount(LONG*) override { return E_NOTIMPL; }
};

// Each call makes a new department with a copy of the current name, so a later change of the
// contact's department does not reach objects already handed out. The reference from Make passes
// to the caller, which is why there is no AddRef. The definition is inline because it stands in a
// header.
inline HRESULT ContentContact::get_Department(IDepartment** p)
{
    auto* d = svctest::Make<NamedDepartment>();
    d->name = department;
    *p = d;
    return S_OK;
}

// A contact service that finds one contact, by ids or by a typed number.
class OneContactService : public svctest::StubContactService {
public:
    ContentContact* contact = nullptr; // one reference held by the test
    std::wstring number;               // the number that finds it
    // Matches on the id alone and ignores the organisation. A miss also returns S_OK, with a null
    // byref, so the caller has to look at the pointer and not at the result code.
    HRESULT FindContact(LONG, LONG id, VARIANT* out) override
    {
        out->vt = VT_BYREF;
        out->byref = nullptr;
        if (contact && contact->id == id) {
            // The caller receives a reference of its own and must release it; the one held by the
            // test stays untouched.
            contact->AddRef();
            // The variant carries a plain void pointer, so the cast to IContact has to come first:
            // the receiver reads the address back as that interface.
            out->byref = static_cast<IContact*>(contact);
        }
        return S_OK;
    }
    // Compares the text exactly as typed, with a null phone taken as empty. A miss returns
    // S_FALSE, which still passes SUCCEEDED, and leaves the phone record unfilled.
    HRESULT FindContactByInputPhone(BYTE, BSTR phone, VLSV_PHONE_INFO* formatted, VARIANT* out) override
    {
        out->vt = VT_EMPTY;
        if (!contact || number != (phone ? phone : L""))
            return S_FALSE;
        formatted->nPhoneType = 0;
        // The whole number goes into the phone part, with an empty area and extension: nothing is
        // split off.
        formatted->pstrCountry = Dup(L"86");
        formatted->pstrArea = Dup(L"");
        formatted->pstrPhone = Dup(number.c_str());
        formatted->pstrExtend = Dup(L"");
        contact->AddRef();
        out->vt = VT_BYREF;
        out->byref = static_cast<IContact*>(contact);
        return S_OK;
    }
    // Succeeds with an empty variant whatever the number, so the contact can be found by phone
    // only through FindContactByInputPhone.
    HRESULT GetAllContactByPhone(VLSV_PHONE_INFO*, VARIANT* out) override
    {
        out->vt = VT_EMPTY;
        return S_OK;
    }
};

} // namespace lmtest
