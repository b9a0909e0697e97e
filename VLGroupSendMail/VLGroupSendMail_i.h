// The group-mail server's contract: the class GroupSendMail with IGroupSendMail (OpenDlg by
// object or by contact list, CloseDlg) and its empty event interface.
#pragma once

// IGroupSendMail, emGSMailOpenDlgType and CLSID_GroupSendMail are declared once, where the
// contact trees (their first callers) took them.
#include "ContactTreeServices.h"

VL_DEFINE_GUID(LIBID_VLGroupSendMailLib, "{CC725A4A-63E0-4260-B258-9F195C7A0E0E}");

// Offered through a connection point; nothing is ever fired.
struct _IGroupSendMailEvents : IUnknown {};
VL_DEFINE_IID(_IGroupSendMailEvents, "{95B66952-C2A8-4F71-B50C-C358DAD0F42C}");
