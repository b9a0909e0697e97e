// The type library of the word-capture program VLPlatform: a local server (a program of its
// own, started by COM for the main program) that reads telephone numbers off the screen and
// sends them to a window of its client as WM_COPYDATA.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(LIBID_VLPlatformLib, "{5C7E32F2-0264-420C-8BC1-0EF0C6632C0A}");
VL_DEFINE_GUID(CLSID_GetWordEngine, "{1842AA20-2005-4721-830D-8CF01E8E50A3}");
VL_DEFINE_GUID(APPID_VLPlatform, "{6CCC7569-C90E-4C3C-8D70-FF85996B2008}");

// Capture modes: bit value 1 the text under a resting mouse, bit value 2 highlighted text.
enum eGetWordCaptureMode : short {
    eGetWordMode_Cursor = 1,
    eGetWordMode_Selection = 2,
    eGetWordMode_Both = 3,
};

struct IGetWordEngine : IUnknown {
    // hWindow receives the captures; processId is the client's, whose own windows are never
    // read. nRetValue: 0 the capture plug-in is loaded, 1 it cannot be.
    virtual HRESULT InitGetWord(UINT hWindow, ULONG processId, ULONG* nRetValue) = 0;
    // Capture switches on only for VARIANT_TRUE (-1); every other value switches it off.
    virtual HRESULT EnableCaption(VARIANT_BOOL on) = 0;
    // Takes effect at the next EnableCaption(VARIANT_TRUE).
    virtual HRESULT SetCaptureMode(short mode) = 0;
    virtual HRESULT SetCapHotkey(LONG modifiers, LONG virtualKey) = 0;
    virtual HRESULT GetCaptureMode(short* mode) = 0;
    virtual HRESULT ReleaseGetWord() = 0;
};
VL_DEFINE_IID(IGetWordEngine, "{000C4B5C-F91C-4501-9753-184AEB98C643}");

// Clients may connect to it; the program fires none of these: results travel as WM_COPYDATA.
struct _IGetWordEngineEvents : IUnknown {
    virtual HRESULT OnCursorCapturePhone(LONG pstrPhone, LONG relevance) = 0;
    virtual HRESULT OnHighlightCapturePhone(BSTR pstrPhone, VARIANT* relevance) = 0;
    virtual HRESULT OnHotkeyCapturePhone(BSTR pstrPhone, VARIANT* relevance) = 0;
};
VL_DEFINE_IID(_IGetWordEngineEvents, "{D55F88EC-C4AF-418B-ABD2-D1C29A32CF90}");

// The dwData word of every result: the kind in bits 0-15, bit 31 a failure whose reason is
// in bits 16-30 (the text is then a message for the user; otherwise it is the number).
enum CaptureResultCode : DWORD {
    eCapture_CursorNumber = 0x00000000,
    eCapture_HighlightNumber = 0x00000002,
    eCapture_CursorInClient = 0x80010000,
    eCapture_CursorCheckFailed = 0x80020000,
    eCapture_HighlightInClient = 0x80010002,
    eCapture_HighlightCheckFailed = 0x80020002,
    eCapture_HighlightNoText = 0x80030002,
};
// The kind alone (bits 0-15). This program sends 0 and 2; a receiver takes 1 as a
// highlighted number too.
enum CaptureResultKind : WORD { eCaptureKind_Cursor = 0, eCaptureKind_Selection = 1, eCaptureKind_Highlight = 2 };

// The six calls between a client and the program: the client's proxy and the program's stub
// (each registers once per process).
void RegisterGetWordEngineProxy();
void RegisterGetWordEngineStub();
