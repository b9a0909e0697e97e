// The group-mail server's stand-in for the callers that open its window: the contact trees
// and the call log.
#pragma once

#include "ContactTreeServices.h"
#include "com/atl.h"

#include <functional>
#include <vector>

namespace vltest {

// The group-mail server's stand-in: records each OpenDlg and CloseDlg; registered for the
// server's class while it lives.
class FakeGroupMail : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IGroupSendMail> {
public:
    BEGIN_COM_MAP(FakeGroupMail)
        COM_INTERFACE_ENTRY(IGroupSendMail)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    struct Call {
        VARTYPE vt;
        void* byref;
        LONG type;
    };
    std::vector<Call> opened;
    int closed = 0;

    // What OpenDlg answers once recorded; a test that takes what it is handed sets it.
    std::function<HRESULT(VARIANT*, emGSMailOpenDlgType)> answer;

    HRESULT OpenDlg(VARIANT* param, emGSMailOpenDlgType type) override
    {
        opened.push_back({param ? param->vt : VARTYPE(0), param ? param->byref : nullptr, type});
        return answer ? answer(param, type) : S_OK;
    }
    HRESULT CloseDlg() override
    {
        ++closed;
        return S_OK;
    }
};

class GroupMailClass : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(GroupMailClass)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()
    CComObject<FakeGroupMail>* mail = nullptr;
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** ppv) override { return mail->QueryInterface(iid, ppv); }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

class GroupMailServer {
public:
    GroupMailServer()
    {
        CComObject<FakeGroupMail>::CreateInstance(&m_mail);
        m_mail->AddRef();
        CComObject<GroupMailClass>::CreateInstance(&m_factory);
        m_factory->AddRef();
        m_factory->mail = m_mail;
        CoRegisterClassObject(CLSID_GroupSendMail, static_cast<IClassFactory*>(m_factory), CLSCTX_ALL, 0,
                              &m_cookie);
    }
    ~GroupMailServer()
    {
        CoRevokeClassObject(m_cookie);
        m_factory->Release();
        m_mail->Release();
    }
    FakeGroupMail& Mail() { return *m_mail; }

private:
    CComObject<FakeGroupMail>* m_mail = nullptr;
    CComObject<GroupMailClass>* m_factory = nullptr;
    DWORD m_cookie = 0;
};

} // namespace vltest
