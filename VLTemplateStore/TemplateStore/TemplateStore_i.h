// Type library TemplateStoreLib: the template download server's interface, its events and
// the class id.
#pragma once

#include "com/com.h"

enum emDLFileType : int {
    eNone = 0,
    eImportLinkmanCsv = 1,
    eImportLinkmanTxt = 2,
    eMultipleShortMailCsv = 3,
    eMultipleShortMailTxt = 4,
};

enum emDLStateType : int {
    eDLFinish = 0, // the file is in place
    eDLStop = 1,   // stopped by CloseTemplateStore; nothing was written
    eDLFail = 2,   // the download failed; an earlier file of that name is as it was
};

struct IDLTemplateStore : IDispatch {
    // Starts a download of the address into the file unless one of that type runs; an
    // empty address or path is refused. S_OK in every case.
    virtual HRESULT DownloadFile(emDLFileType eFileType, BSTR bstrServerURL, BSTR bstrSavePath) = 0;
    // Fires OnDLTemplateProgress with the same values.
    virtual HRESULT SetDLProgress(emDLFileType eFileType, LONG lPos) = 0;
    // Fires OnDLTemplateState with the same values.
    virtual HRESULT SetDLState(emDLFileType eFileType, emDLStateType eDLStateType) = 0;
    // Stops the running downloads and returns once their workers have ended; later
    // DownloadFile calls do nothing.
    virtual HRESULT CloseTemplateStore() = 0;
};
VL_DEFINE_IID(IDLTemplateStore, "{F6BE3C7E-CA72-4000-BE0B-1DB068871C7B}");

// Events, fired on the download's worker thread.
struct _IDLTemplateStoreEvents : IDispatch {
    // DISPID 1: percentage 0 to 100 of the download of that type.
    virtual HRESULT OnDLTemplateProgress(emDLFileType eFileType, LONG lPos) = 0;
    // DISPID 2: the end of the download of that type.
    virtual HRESULT OnDLTemplateState(emDLFileType eFileType, emDLStateType eDLStateType) = 0;
};
VL_DEFINE_IID(_IDLTemplateStoreEvents, "{708DA60F-64B1-48A5-8B5B-B8AA1E5277F4}");

VL_DEFINE_GUID(LIBID_TemplateStoreLib, "{D7C82874-652F-4C3C-80D0-D8B2181803B5}");
VL_DEFINE_GUID(CLSID_DLTemplateStore, "{7C5A434D-9552-476B-AD40-D509A0DE5505}");
