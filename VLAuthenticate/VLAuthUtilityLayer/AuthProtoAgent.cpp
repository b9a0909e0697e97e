/*
 * Holds the single protocol object of the layer and runs its life: create, advise the sink, start,
 * stop, unadvise, release. m_lock guards only the pointer m_proto; methods copy the pointer under
 * the lock and make their COM calls after letting go of it, so a call that fires events cannot
 * block another thread asking for the object. The copied reference also keeps the object alive if
 * ReleaseProto runs meanwhile.
 */
#include "AuthProtoAgent.h"

#include "RequestCookie.h"

#include "com/atl.h"

#include <vector>

namespace vlau {

CAuthProtoAgent& CAuthProtoAgent::GetInstance()
{
    static CAuthProtoAgent instance;
    return instance;
}

CAuthProtoAgent::~CAuthProtoAgent()
{
    // At process exit: the object goes without unadvising.
    m_proto.Release();
}

CComPtr<IVLAuthProtocol> CAuthProtoAgent::Proto()
{
    std::lock_guard lock(m_lock);
    return m_proto;
}

bool CAuthProtoAgent::CreateProto(const wchar_t* logFolder)
{
    CComPtr<IVLAuthProtocol> old;
    {
        std::lock_guard lock(m_lock);
        // Moved out under the lock and released after it, so the object's teardown never runs with
        // m_lock held.
        old = std::move(m_proto);
    }
    old.Release();

    CComPtr<IUnknown> unk;
    if (FAILED(CoCreateInstance(CLSID_VLAuthProtocol, nullptr, CLSCTX_ALL, IID_IUnknown,
            reinterpret_cast<void**>(&unk)))
        || !unk)
        return false;
    CComPtr<IVLAuthProtocol> proto;
    HRESULT hr = OleRun(unk);
    if (SUCCEEDED(hr))
        hr = unk->QueryInterface(&proto.p);
    unk.Release();
    if (FAILED(hr) || !proto)
        return false;
    {
        std::lock_guard lock(m_lock);
        m_proto = proto;
    }

    CComBSTR folder(logFolder);
    // Handed over before the sink is advised and before StartProto, so the folder is set by the
    // time the protocol starts.
    proto->SetLogDirectPath(folder);

    if (m_sink.AdviseCookie() != CAuthProtoEventSink::kNotAdvised)
        return false;
    CComPtr<IUnknown> container;
    proto->QueryInterface(&container.p);
    DWORD cookie = 0;
    hr = AtlAdvise(container, &m_sink, __uuidof(_IVLAuthProtocolEvents), &cookie);
    if (FAILED(hr))
        return false;
    m_sink.SetAdviseCookie(cookie);
    return true;
}

bool CAuthProtoAgent::StartProto(const tagVLALayerServerInfoArray* servers, const wchar_t* logFolder)
{
    if (!Proto() && !CreateProto(logFolder))
        return false;
    CComPtr<IVLAuthProtocol> proto = Proto();
    if (!proto)
        return false;
    // The caller's list goes on as the protocol's: a 24-byte address and a port per entry.
    std::vector<VL_AUTHSERVER_INFO> entries;
    VL_AUTHSERVER_INFO_ARRAY list {0, nullptr};
    if (servers && servers->pAuthServers && servers->nServerCount > 0) {
        for (INT i = 0; i < servers->nServerCount; ++i) {
            VL_AUTHSERVER_INFO e {};
            static_assert(sizeof e.ServerIP == sizeof servers->pAuthServers[i].ServerIP);
            std::copy(std::begin(servers->pAuthServers[i].ServerIP), std::end(servers->pAuthServers[i].ServerIP),
                e.ServerIP);
            e.Port = servers->pAuthServers[i].Port;
            entries.push_back(e);
        }
        // Taken only after the loop, since push_back may move the buffer; `entries` must outlive
        // the StartProto call below.
        list = {INT(entries.size()), entries.data()};
    }
    // The HRESULT is not passed on: true means that an object was there to start.
    proto->StartProto(servers ? &list : nullptr);
    return true;
}

bool CAuthProtoAgent::ReleaseProto()
{
    CComPtr<IVLAuthProtocol> proto;
    {
        std::lock_guard lock(m_lock);
        proto = std::move(m_proto);
    }
    if (!proto)
        return true;
    // The sink stays advised through the disconnect and the stop, so events raised by these calls
    // still reach it.
    proto->DisConnectServer();
    proto->StopProto();
    CComPtr<IUnknown> unk;
    proto->QueryInterface(&unk.p);
    AtlUnadvise(unk, __uuidof(_IVLAuthProtocolEvents), m_sink.AdviseCookie());
    m_sink.SetAdviseCookie(CAuthProtoEventSink::kNotAdvised);
    proto.Release();
    unk.Release();
    // No answer to a request still outstanding can come from a released object.
    DropRequestCookies();
    return true;
}

bool CAuthProtoAgent::Logout(ULONG cookie)
{
    CComPtr<IVLAuthProtocol> proto = Proto();
    if (!proto)
        return true;
    // Anything but S_OK, S_FALSE included, returns before the disconnect and leaves the link up.
    if (proto->Logout(cookie) != S_OK)
        return false;
    return proto->DisConnectServer() == S_OK;
}

} // namespace vlau
