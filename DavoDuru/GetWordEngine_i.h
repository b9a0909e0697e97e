// The type library of the word-capture program's engine: a local server (a program of its
// own, started for each activation) that watches the mouse and selections and sends what it
// read to a window of the client as WM_COPYDATA.
#pragma once

#include "com/com.h"

// Engine modes of SetCaptureMode.
enum eGetWordCaptureMode : LONG {
    eGetWordMode_Cursor = 1,
    eGetWordMode_Selection = 2,
    eGetWordMode_Both = 3,
};

struct IGetWordEngine : IUnknown {
    // hWnd receives the captures; processId names the client whose own windows are never
    // read. status: 0 ready, anything else: the engine could not start.
    virtual HRESULT InitGetWord(LONG hWnd, LONG processId, LONG* status) = 0;
    virtual HRESULT EnableCaption(VARIANT_BOOL enable) = 0;
    virtual HRESULT SetCaptureMode(LONG mode) = 0;
};
VL_DEFINE_IID(IGetWordEngine, "{3D0E6B41-7A52-4C8E-9F13-5B2A6C7D8E01}");

VL_DEFINE_GUID(CLSID_GetWordEngine, "{3D0E6B41-7A52-4C8E-9F13-5B2A6C7D8E02}");

// The calls between the client and the program: the client's proxy and the program's stub.
// Each registers once per process; the window handle travels as the client's own window id.
void RegisterGetWordEngineProxy();
void RegisterGetWordEngineStub();
