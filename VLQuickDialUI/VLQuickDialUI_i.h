// Type library VLQuickDialUILib: the quick-dial server. The main program creates one
// QuickDialUI object, hands it the web-service address once (SetHttpInfo), and then opens the
// quick-dial window for a user and organisation. Every method returns at once with S_OK;
// the window runs on a UI thread of its own.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(LIBID_VLQuickDialUILib, "{012C3D93-F4A2-444C-92EA-7AD0C565A5C7}");
VL_DEFINE_GUID(CLSID_QuickDialUI, "{6D580D78-F7A2-4F6A-9341-454EA7D57731}");
VL_DEFINE_GUID(APPID_VLQuickDialUI, "{F2ECE76E-D6F0-4C16-8D28-C6DC5F0EB4B0}");

struct IQuickDialUI : IDispatch {
    // Raises the open window, or opens one; the user and organisation go to the task data.
    virtual HRESULT OpenDialog(ULONGLONG userid, ULONGLONG orgid) = 0;
    virtual HRESULT SwitchOrgID(ULONGLONG orgid) = 0;
    // A new task was pushed for the user.
    virtual HRESULT NewTask() = 0;
    // Once, before the first OpenDialog.
    virtual HRESULT SetHttpInfo(BSTR addr, USHORT port) = 0;
};
VL_DEFINE_IID(IQuickDialUI, "{C295E8C7-A410-4E8C-9DFF-3DC63690D573}");
inline constexpr IID IID_IQuickDialUI = __uuidof(IQuickDialUI);

// Source interface without methods: offered, never fired.
struct _IQuickDialUIEvents : IDispatch {};
VL_DEFINE_IID(_IQuickDialUIEvents, "{47E0533F-5882-4029-93B2-A0D6B9F935F0}");
inline constexpr IID DIID__IQuickDialUIEvents = __uuidof(_IQuickDialUIEvents);
