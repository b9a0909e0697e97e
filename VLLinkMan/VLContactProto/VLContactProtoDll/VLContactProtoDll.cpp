// The library's four exports and the process-wide request object and receiver.
#include "COperateContactData.h"
#include "ContactProtoReceiver.h"

#include <memory>
#include <mutex>

using namespace vl::contactproto;

namespace {

// Each of the four exports takes `lock` before touching the pointers, so creation, lookup and
// release never overlap.
struct Library {
    std::mutex lock;
    std::unique_ptr<COperateContactData> ctrl;
    std::unique_ptr<ContactProtoReceiver> receiver;
};

Library& Instance()
{
    static Library library;
    return library;
}

} // namespace

extern "C" VL_EXPORT int InitDllData()
{
    Library& lib = Instance();
    std::lock_guard lock(lib.lock);
    // A repeated call keeps the existing pair, so a pointer already handed out and the registered
    // callback stay in place.
    if (lib.ctrl && lib.receiver)
        return 0;
    // Without the link the library still builds every packet; it only sends nothing.
    CComPtr<IR5ABCom> link;
    if (FAILED(vl::com::CreateInstance(CLSID_R5ABCom, &link)))
        link.Release();
    lib.ctrl = std::make_unique<COperateContactData>(link);
    lib.receiver = std::make_unique<ContactProtoReceiver>(link);
    return (lib.ctrl && lib.receiver) ? 0 : E_POINTER;
}

// The object stays owned by the library: the pointer is good until ReleaseDllData destroys it, and
// the caller must not delete it.
extern "C" VL_EXPORT int GetContactCtrlObj(VLContactCtrl** ppCtrl)
{
    Library& lib = Instance();
    std::lock_guard lock(lib.lock);
    if (!ppCtrl || !lib.ctrl)
        return E_POINTER;
    *ppCtrl = lib.ctrl.get();
    return 0;
}

extern "C" VL_EXPORT VLContactEvCtrl* SetContactEvCtrlBack(VLContactEvCtrl* pEvCtrl)
{
    Library& lib = Instance();
    std::lock_guard lock(lib.lock);
    // Before InitDllData there is no receiver to hold the callback, and the returned argument does
    // not tell; register after the objects exist.
    if (pEvCtrl && lib.receiver)
        lib.receiver->SetCallback(pEvCtrl);
    return pEvCtrl;
}

extern "C" VL_EXPORT void ReleaseDllData()
{
    Library& lib = Instance();
    std::lock_guard lock(lib.lock);
    lib.ctrl.reset();
    lib.receiver.reset();
}
