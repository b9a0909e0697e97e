/*
 * Implements the COM log object that appends stamped UTF-8 lines to a per-module file in the
 * program's log folder. SetModleName has to come first: it picks the prefix and opens the file,
 * and until then WriteLog refuses every line. One process-wide lock covers opening, writing and
 * closing for all objects.
 */
#include "LogFile.h"

#include "win/codepage.h"
#include "win/debug.h"
#include "win/format.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <cwchar>
#include <filesystem>
#include <mutex>

namespace {

// One lock for every LogFile object of the process, over their states and files.
std::mutex g_logLock;

// Indexed by emModleName, so the order must follow that enum: 7 gives "VLContactProtoDll_", while
// 24 or -1 falls back to entry 0.
const wchar_t* const kPrefixes[] = {
    L"Unknow_", L"Velmor_", L"DataBase_", L"KXHelp_", L"VLAuthProto_", L"VLAuthUtilityLayer_",
    L"VLContactApp_", L"VLContactProtoDll_", L"VLLogFile_", L"VLPhoneFormat_", L"VLServiceM_",
    L"ContactIO_", L"Profile_", L"Restart_", L"Plexon_", L"Varnex_", L"Sqlite_", L"TemplateStore_",
    L"QPZRQProto_", L"QPKernel_", L"QPUI_", L"GroupSendMail_", L"VLQuickDialUI_", L"VLWebLink_",
};

} // namespace

const wchar_t* LogPrefixOfModule(int module)
{
    if (module < 0 || module >= int(std::size(kPrefixes)))
        return kPrefixes[0];
    return kPrefixes[module];
}

void CLogFile::FinalRelease()
{
    std::lock_guard lock(g_logLock);
    m_file.Close();
}

HRESULT CLogFile::SetModleName(emModleName eModleName)
{
    std::lock_guard lock(g_logLock);
    // The first call settles the module and the file; later ones return S_OK without another
    // attempt, even after a failed open.
    if (m_state != FileState::None)
        return S_OK;

    std::filesystem::path folder = vl::ProgramFolder() + "log/";
    std::error_code ec;
    // A folder that cannot be made is only traced to the debugger; the Open below decides the
    // state.
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)) {
        OutputDebugStringW(vl::FormatW(L"创建日志目录失败，错误码 = %d\r\n", ec.value()).c_str());
    }

    // The file is named after the UTC date when it is opened and kept past midnight.
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    const std::string name = vl::DayFileName(vl::WideToUtf8(LogPrefixOfModule(eModleName)), utc);
    if (!m_file.Open((folder / name).string())) {
        m_state = FileState::Failed;
        return S_FALSE;
    }
    m_state = FileState::Open;
    return S_OK;
}

HRESULT CLogFile::WriteLog(BSTR bstrText, ULONG dwThreadID)
{
    std::lock_guard lock(g_logLock);
    if (m_state == FileState::None || !bstrText)
        return S_FALSE;

    SYSTEMTIME now;
    // Entries carry local time while the file name carries the UTC date: at UTC+8, a line of 07:00
    // on the 13th lands in the file of the 12th.
    GetLocalTime(&now);
    std::string entry = vl::FormatA("%04d-%02d-%02d %02d:%02d:%02d  ThreadId:0x%x  ", now.wYear, now.wMonth,
        now.wDay, now.wHour, now.wMinute, now.wSecond, unsigned(dwThreadID));
    entry += vl::WideToUtf8(std::wstring_view(bstrText, std::wcslen(bstrText))); // up to the first zero
    entry += "\r\n";
    return m_file.Write(entry) ? S_OK : S_FALSE;
}

OBJECT_ENTRY_AUTO(CLSID_LogFile, CLogFile)
VL_DECLARE_SERVER_MODULE(LIBID_VLLogFileLib)
