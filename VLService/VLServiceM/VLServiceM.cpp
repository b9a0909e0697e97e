// The service manager server: its classes and the four exports.
#include "Services.h"

// Pairs each of the eight class ids with its class, so that a client's request for a CLSID finds
// the right factory; a class without an entry cannot be created this way.
OBJECT_ENTRY_AUTO(CLSID_VLServiceSession, CVLServiceSession)
OBJECT_ENTRY_AUTO(CLSID_VLContactService, CVLContactService)
OBJECT_ENTRY_AUTO(CLSID_VLAccountService, CVLAccountService)
OBJECT_ENTRY_AUTO(CLSID_VLTelephoneService, CVLTelephoneService)
OBJECT_ENTRY_AUTO(CLSID_VLMsgService, CVLMsgService)
OBJECT_ENTRY_AUTO(CLSID_VLPNLocaleService, CVLPNLocaleService)
OBJECT_ENTRY_AUTO(CLSID_VLDIOBusService, CVLDIOBusService)
OBJECT_ENTRY_AUTO(CLSID_VLMonitorService, CVLMonitorService)

VL_DECLARE_SERVER_MODULE(LIBID_VLServiceMLib)
