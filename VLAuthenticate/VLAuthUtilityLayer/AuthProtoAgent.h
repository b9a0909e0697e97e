// The layer's only handle on the protocol object: creates it, binds the event sink to it,
// starts and releases it, and forwards every request to it.
#pragma once

#include "AuthProtoEventSink.h"
#include "VLAuthUtilityLayer_i.h"

#include <mutex>

namespace vlau {

class CAuthProtoAgent {
public:
    static CAuthProtoAgent& GetInstance();

    // Creates the protocol object (releasing one held), hands it the log folder and advises
    // the sink. False when the object cannot be created or the sink not advised.
    bool CreateProto(const wchar_t* logFolder);
    // Creates the object when none is held, then starts it with the server list.
    bool StartProto(const tagVLALayerServerInfoArray* servers, const wchar_t* logFolder);
    // Disconnects, stops, unadvises and releases the object; true also with none held.
    bool ReleaseProto();
    // Logout with `cookie`, then an immediate disconnect; true with no object held.
    bool Logout(ULONG cookie);

    // The object, or null.
    CComPtr<IVLAuthProtocol> Proto();
    bool HasProto() { return Proto() != nullptr; }

    // Forwards one request: true when an object is held and the call returned S_OK.
    // `call(IVLAuthProtocol*)` returns the method's HRESULT.
    template <class Call>
    bool Forward(Call&& call)
    {
        CComPtr<IVLAuthProtocol> proto = Proto();
        return proto && call(proto.p) == S_OK;
    }

    CAuthProtoEventSink& Sink() { return m_sink; }

private:
    CAuthProtoAgent() = default;
    ~CAuthProtoAgent();

    CAuthProtoEventSink m_sink;
    std::mutex m_lock;
    CComPtr<IVLAuthProtocol> m_proto;
};

} // namespace vlau
