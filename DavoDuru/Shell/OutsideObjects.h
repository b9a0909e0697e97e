// The objects of other servers the main window creates by class id: the quick-dial window
// and the group-mail window, through their servers' own declarations. The main window goes
// on without either when its server is not registered.
#pragma once

#include "com/com.h"
#include "ContactTreeServices.h" // IGroupSendMail, as the contact trees call it
#include "VLQuickDialUI_i.h"

