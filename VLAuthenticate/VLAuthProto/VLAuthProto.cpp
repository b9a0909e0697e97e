// The server library's exports and its one class.
#include "VLAuthProtocol.h"

OBJECT_ENTRY_AUTO(CLSID_VLAuthProtocol, vlap::CVLAuthProtocol)

VL_DECLARE_SERVER_MODULE(LIBID_VLAuthProtoLib)
