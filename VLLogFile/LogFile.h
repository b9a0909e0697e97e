/*
 * Declares the COM class behind ILogFile, which ties one object to one module's log file for the
 * object's life.
 */
#pragma once

#include "VLLogFile_i.h"

#include "com/atl.h"
#include "win/log_file.h"

#include <string>

// The file-name prefix of a module; any value outside the table is "Unknow_".
const wchar_t* LogPrefixOfModule(int module);

class CLogFile : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CLogFile, &CLSID_LogFile>,
                 public IDispatchImpl<ILogFile> {
public:
    DECLARE_VL_REGISTRY(L"LogFile Class", L"VLLogFile.LogFile.1", L"VLLogFile.LogFile", L"Both")
    DECLARE_VL_APPID(L"VLLogFile")

    BEGIN_COM_MAP(CLogFile)
    COM_INTERFACE_ENTRY(ILogFile)
    COM_INTERFACE_ENTRY2(IDispatch, ILogFile)
    END_COM_MAP()

    void FinalRelease();

    HRESULT SetModleName(emModleName eModleName) override;
    HRESULT WriteLog(BSTR bstrText, ULONG dwThreadID) override;

private:
    // None leads to Open or Failed on the first SetModleName, and nothing leads back, so an object
    // whose open failed needs replacing before its module can log to a file.
    enum class FileState { None, Open, Failed };

    FileState m_state = FileState::None;
    vl::LogFile m_file;
};
