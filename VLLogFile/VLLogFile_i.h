// Type library VLLogFileLib: the log server's interface, module names and class id.
#pragma once

#include "com/com.h"

enum emModleName : int {
    eUnknowModle = 0,
    eVelmorModle = 1,
    eDataBaseModle = 2,
    eKXHelpModle = 3,
    eVLAuthProtoModle = 4,
    eVLAuthUtilityLayerModle = 5,
    eVLContactAppModle = 6,
    eVLContactProtoDllModle = 7,
    eVLLogFileModle = 8,
    eVLPhoneFormatModle = 9,
    eVLServiceMModle = 10,
    eContactIOModle = 11,
    eProfileModle = 12,
    eRestartModle = 13,
    ePlexonModle = 14,
    eVarnexModle = 15,
    eSqliteModle = 16,
    eTemplateStoreModle = 17,
    eQPZRQProtoModle = 18,
    eQPKernelModle = 19,
    eQPUIModle = 20,
    eGroupSendMailModle = 21,
    eVLQuickDialUI = 22,
    eVLWebLink = 23,
};

struct ILogFile : IDispatch {
    // S_OK; S_FALSE when this call tried to open the file and failed.
    virtual HRESULT SetModleName(emModleName eModleName) = 0;
    // S_OK when the line was written; S_FALSE without a file, with a null text, or on a failed write.
    virtual HRESULT WriteLog(BSTR bstrText, ULONG dwThreadID) = 0;
};
VL_DEFINE_IID(ILogFile, "{AB771DB0-C68D-4C57-8CFA-7D71A94359B4}");

VL_DEFINE_GUID(LIBID_VLLogFileLib, "{11B09DAE-AA16-4E74-9D41-0EE7A1C3DF7E}");
VL_DEFINE_GUID(CLSID_LogFile, "{41393B3D-CE9B-4D14-BD3F-DEF2C8B96415}");
