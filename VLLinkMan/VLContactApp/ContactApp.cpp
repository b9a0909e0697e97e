#include "ContactApp.h"

#include "ContactRequestManager.h"
#include "ContactSync.h"

#include "VLLogClient.h"
#include "win/kernel.h"

using namespace vl::contacts;

void CComEvent::OnResponse(int sequence, int result, VARIANT* data, VARIANT* extra)
{
    OnCommandResponse(kNoPacket, sequence, result, data, extra);
}

void CComEvent::OnCommandResponse(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra)
{
    // A packet never stands for the login record, which the application hands in itself.
    if (command == kNoPacket)
        command = ~0u;
    if (sequence >= 0 && result >= 0 && m_app)
        m_app->OnAnswer(command, sequence, result, data, extra);
}

CContactApp::CContactApp() : m_storePath(ContactDBHelper::ContactDbPath()) {}

CContactApp::~CContactApp() = default;

HRESULT CContactApp::FinalConstruct()
{
    m_state = eVLLM_MODULE_INIT;
    m_ownerSlot = std::make_shared<OwnerSlot>();
    m_ownerSlot->owner = this;
    m_sync = std::make_unique<ContactSyncStateMachine>(*this);
    m_event.SetApp(this);
    m_requests = std::make_unique<ContactRequestManager>(&m_event);
    return S_OK;
}

void CContactApp::FinalRelease()
{
    {
        std::lock_guard answers(m_answerLock);
        m_closing = true;
    }
    // The completion thread finishes its rebuild and event before the application goes; when
    // its own event handler let the application go, the thread ends on its own.
    if (m_completion.joinable()) {
        if (m_completion.get_id() == std::this_thread::get_id())
            m_completion.detach();
        else
            m_completion.join();
    }
    SaveStore();
    {
        std::lock_guard user(m_userLock);
        m_userName.clear();
    }
    m_sync.reset();
    m_requests.reset();
    {
        TreeGuard tree(TreeMutex());
        m_ownerSlot->owner = nullptr;
        m_activeOrg.Release();
        DropTree();
    }
    m_memStore.Close();
    m_fileStore.Close();
}

std::wstring CContactApp::UserKey()
{
    std::lock_guard user(m_userLock);
    return m_userName;
}

HRESULT CContactApp::get_ModuleState(emVLLM_MODULE_STATE* pState)
{
    if (!pState)
        return E_POINTER;
    *pState = m_state;
    return S_OK;
}

HRESULT CContactApp::SetLogPath(BSTR)
{
    return S_OK;
}

HRESULT CContactApp::StartupContactApp(BSTR sUserName)
{
    if (!sUserName)
        return S_FALSE;
    std::lock_guard answers(m_answerLock);
    if (m_closing)
        return S_OK;
    VLWriteLog(L"联系人模块启动！");
    // A second start finds changes of the first in memory: they reach the file before the
    // stores are opened again from it.
    SaveStore();
    {
        std::lock_guard user(m_userLock);
        m_userName = vl::com::BstrToWString(sUserName);
    }
    {
        std::lock_guard files(m_filesLock);
        if (!m_fileStore.Open(m_storePath.c_str(), FALSE))
            VLWriteLog(L"初始化数据库失败");
        else
            m_fileStore.BecomeCopyTarget();
        // From a copy of the file on, the file is kept up to date with the rows each change
        // writes; a memory store that is no copy of it goes to the file whole.
        if (!m_memStore.Open(m_storePath.c_str(), TRUE) || !m_memStore.LoadFromDb(m_fileStore.Connection()))
            VLWriteLog(L"初始化内存数据库失败");
        else
            m_memStore.TrackChanges();
    }
    PendingContactRequest login;
    login.sequence = 1;
    login.type = kReqLogin;
    m_requests->AddPendingRequest(std::move(login));
    VLWriteLog(L"发送登录包 用户ID = %s！", vl::com::BstrToWString(sUserName).c_str());
    m_sync->OnAnswer(kNoPacket, 1, 0, nullptr, nullptr);
    return S_OK;
}

void CContactApp::OnAnswer(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra)
{
    std::lock_guard answers(m_answerLock);
    if (m_closing || !m_sync)
        return;
    m_sync->OnAnswer(command, sequence, result, data, extra);
}

bool CContactApp::SaveStore(bool durable)
{
    std::lock_guard files(m_filesLock);
    if (!m_memStore.IsOpened() || !m_fileStore.IsOpened() || !m_fileStore.Connection())
        return false;
    return m_memStore.SaveChangesTo(m_fileStore, durable) != FALSE;
}

void CContactApp::StartCompletionThread(DWORD startTick)
{
    if (m_completion.joinable()) {
        if (m_completion.get_id() == std::this_thread::get_id())
            m_completion.detach();
        else
            m_completion.join();
    }
    m_completion = std::thread([this, startTick] {
        CreateLinkmanMemTree();
        const DWORD ms = GetTickCount() - startTick;
        // Nothing of the application is touched after the event: its handler may let it go.
        FireCommonEvent(2, 18, 0);
        VLWriteLog(L"%s", SyncDoneText(ms).c_str());
    });
}

void CContactApp::FireContactEvent(LONG type, LONG result, const tagContactEventInfo* info, ULONG cookie)
{
    VARIANT v = vl::com::ByRefVariant(info);
    m_cpEvents.Fire([&](_IContactAppEvents* sink) { sink->OnContactEvent(type, result, info ? &v : nullptr, cookie); });
}

void CContactApp::FireDepartmentEvent(LONG type, LONG result, const tagDepartmentEventInfo* info, ULONG cookie)
{
    VARIANT v = vl::com::ByRefVariant(info);
    m_cpEvents.Fire(
        [&](_IContactAppEvents* sink) { sink->OnDepartmentEvent(type, result, info ? &v : nullptr, cookie); });
}

void CContactApp::FireCommonEvent(LONG type, LONG result, ULONG reserved)
{
    m_cpEvents.Fire([&](_IContactAppEvents* sink) { sink->OnCommonEvent(type, result, reserved); });
}
