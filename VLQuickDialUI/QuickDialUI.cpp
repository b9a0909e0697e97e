#include "QuickDialUI.h"

#include "DialFlow.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialMainframe.h"

#include <atomic>

VL_DECLARE_SERVER_MODULE(LIBID_VLQuickDialUILib)

OBJECT_ENTRY_AUTO(CLSID_QuickDialUI, CQuickDialUI)

namespace {

std::atomic<int> g_liveObjects {0};

} // namespace

HRESULT CQuickDialUI::FinalConstruct()
{
    ++g_liveObjects;
    return S_OK;
}

void CQuickDialUI::FinalRelease()
{
    if (--g_liveObjects > 0)
        return;
    LogPrint(L"enter func %s", L"CQuickDialUI::FinalRelease");
    // The window goes first (its pages read the task data and dial through the flow); then
    // the session is closed and the numbers are handed back within their bound.
    vlqd::CMainframeLauncher::Instance().EndWhenClosed([] {
        if (g_liveObjects.load() > 0)
            return; // made again while the window closed
        vlqd::CDialFlow::DestroyInstance();
        vlqd::CQuickDialData::DestroyInstance();
    });
}

HRESULT CQuickDialUI::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IQuickDialUI ? S_OK : S_FALSE;
}

HRESULT CQuickDialUI::OpenDialog(ULONGLONG userid, ULONGLONG orgid)
{
    LogPrint(L"enter func %s(userid = %I64d, orgid = %I64d)", L"CQuickDialUI::OpenDialog", userid, orgid);
    vlqd::CMainframeLauncher::Instance().Open();
    vlqd::Data().SetUserInfo(userid, orgid);
    return S_OK;
}

HRESULT CQuickDialUI::SwitchOrgID(ULONGLONG orgid)
{
    LogPrint(L"enter func %s orgid = %I64d", L"CQuickDialUI::SwitchOrgID", orgid);
    vlqd::Data().SetUserInfo(vlqd::Data().GetUserId(), orgid);
    return S_OK;
}

HRESULT CQuickDialUI::NewTask()
{
    LogPrint(L"enter func %s", L"CQuickDialUI::NewTask");
    vlqd::Data().NewTask();
    return S_OK;
}

HRESULT CQuickDialUI::SetHttpInfo(BSTR addr, USHORT port)
{
    const std::wstring address = vl::com::BstrToWString(addr);
    LogPrint(L"enter func %s addr = %s, port = %d", L"CQuickDialUI::SetHttpInfo", address.c_str(), int(port));
    vlqd::CDialFlow::GetInstance()->Init();
    vlqd::Data().Init();
    vlqd::Data().SetHttpInfo(address, port);
    return S_OK;
}
