// The server library's exports.
#include "VLPhoneFormat_i.h"

#include "com/atl.h"

VL_DECLARE_SERVER_MODULE(LIBID_VLPhoneFormatLib)
