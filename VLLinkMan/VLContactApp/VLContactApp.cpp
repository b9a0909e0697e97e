// The ContactApp server library: its class map and the four exports.
#include "ContactApp.h"

VL_DECLARE_SERVER_MODULE(LIBID_VLContactAppLib)
OBJECT_ENTRY_AUTO(CLSID_ContactApp, CContactApp)
