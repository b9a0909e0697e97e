// The telephony engine's server library: its one class and the four exports.

#include "QPEngine.h"

OBJECT_ENTRY_AUTO(CLSID_QPEngine, qpk::CQPEngine)

VL_DECLARE_SERVER_MODULE(LIBID_QPKernelLib)
