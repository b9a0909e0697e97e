// Feeds arbitrary bytes, as the access link delivers them, to the contact protocol library's
// receiver: header checks, the dispatcher and every record decoder. Nothing may read past
// what it was given, allocate without bound or crash, and every record handed to the callback
// must hold terminated fields.
#include "ContactProtoReceiver.h"

#include "VLLogFile/VLLogFile_i.h"

#include "com/atl.h"

#include <cstring>

namespace {

// Takes the log lines and drops them, so that no line waits for a log server.
class NullLog : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<NullLog, &CLSID_LogFile>,
                public IDispatchImpl<ILogFile> {
public:
    BEGIN_COM_MAP(NullLog)
        COM_INTERFACE_ENTRY(ILogFile)
    END_COM_MAP()
    HRESULT SetModleName(emModleName) override { return S_OK; }
    HRESULT WriteLog(BSTR, ULONG) override { return S_OK; }
};

template <size_t N>
size_t Touch(const char (&field)[N])
{
    return strnlen(field, N) == N ? 1 : 0; // a field without its terminator
}

size_t Touch(const ProtoContactCommon& c)
{
    size_t bad = Touch(c.name) + Touch(c.birthday) + Touch(c.webSite) + (c.remark.size() > 999 ? 1 : 0);
    for (const auto& p : c.phones)
        bad += Touch(p.number) + Touch(p.extension);
    for (const auto& e : c.emails)
        bad += Touch(e.address);
    for (const auto& im : c.ims)
        bad += Touch(im.account);
    return bad;
}

// Reads everything it is handed; an unterminated field stops the run.
class Reader : public VLContactEvCtrl {
public:
    void OnResponse(int, int, VARIANT* data, VARIANT* extra) override
    {
        size_t bad = 0;
        if (extra && extra->vt == vl::contactproto::kVtLpstr)
            bad += strnlen(static_cast<const char*>(extra->byref), 26) == 26 ? 1 : 0;
        if (data && data->vt == vl::contactproto::kVtLpstr)
            bad += strnlen(static_cast<const char*>(data->byref), 25) == 25 ? 1 : 0;
        if (data && data->vt == VT_BYREF) {
            // The packet's command decides the record type, as it does for the library's caller.
            switch (m_command) {
            case 0x81000202:
            case 0x81000206: bad += Touch(static_cast<ProtoAddResult*>(data->byref)->text); break;
            case 0x81000205:
                for (const auto& g : *static_cast<ProtoGroupList*>(data->byref))
                    bad += Touch(g.name) + Touch(g.delContactTime);
                break;
            case 0x81000213:
                for (const auto& o : *static_cast<ProtoOrgList*>(data->byref))
                    bad += Touch(o.name) + Touch(o.orgId) + Touch(o.text96);
                break;
            case 0x81000214:
                for (const auto& d : *static_cast<ProtoDeptList*>(data->byref))
                    bad += Touch(d.deptId) + Touch(d.parentId);
                break;
            case 0x80000212:
                for (const auto& c : *static_cast<ProtoContactList*>(data->byref))
                    bad += Touch(c) + Touch(c.lastUpdate);
                break;
            case 0x80000217:
                for (const auto& c : *static_cast<ProtoOrgContactList*>(data->byref))
                    bad += Touch(c) + Touch(c.deptId) + Touch(c.mapUserId);
                break;
            default: break;
            }
        }
        if (bad)
            __builtin_trap();
    }
    uint32_t m_command = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    auto* factory = new vl::atl::ClassFactory(&NullLog::CreateInstance);
    factory->AddRef();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_LogFile, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Reader reader;
    static ContactProtoReceiver receiver(nullptr);
    receiver.SetCallback(&reader);
    reader.m_command = size >= 8 ? (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) |
            (uint32_t(data[6]) << 8) | uint32_t(data[7])
                                 : 0;
    receiver.ReceivePacket(data, size);
    return 0;
}
