#include "LogFile.h"

#include "win/codepage.h"
#include "win/debug.h"
#include "win/format.h"
#include "win/kernel.h"
#include "win/private_file.h"
#include "win/program_folder.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

// One lock for every LogFile object of the process: the six pieces of a line are never
// interleaved with another line.
std::mutex g_logLock;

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
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

HRESULT CLogFile::SetModleName(emModleName eModleName)
{
    std::lock_guard lock(g_logLock);
    if (m_state != FileState::None)
        return S_OK;

    std::filesystem::path folder = vl::ProgramFolder() + "log/";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)) {
        OutputDebugStringW(vl::FormatW(L"创建日志目录失败，错误码 = %d\r\n", ec.value()).c_str());
    }

    // The file is named after the UTC date when it is opened and kept past midnight.
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    std::wstring name = vl::FormatW(L"%s%04d%02d%02d.log", LogPrefixOfModule(eModleName), utc.wYear, utc.wMonth, utc.wDay);
    std::filesystem::path file = folder / vl::WideToUtf8(name);

    m_file = vl::OpenPrivateFile(file.string(), "ab");
    if (!m_file) {
        m_state = FileState::Failed;
        return S_FALSE;
    }
    m_state = FileState::Open;
    return S_OK;
}

bool CLogFile::WritePiece(const std::wstring& piece)
{
    // Logs are UTF-8 so that Linux tools read them.
    std::string bytes = vl::WideToUtf8(piece);
    if (!m_file || bytes.empty())
        return false;
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    std::fflush(m_file);
    return n > 0;
}

HRESULT CLogFile::WriteLog(BSTR bstrText, ULONG dwThreadID)
{
    std::lock_guard lock(g_logLock);
    if (m_state == FileState::None || !bstrText)
        return S_FALSE;

    SYSTEMTIME now;
    GetLocalTime(&now);
    WritePiece(vl::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
        now.wSecond));
    WritePiece(L"  ");
    WritePiece(vl::FormatW(L"ThreadId:0x%x", dwThreadID));
    WritePiece(L"  ");
    WritePiece(std::wstring(bstrText)); // up to the first zero, the text's own end
    return WritePiece(L"\r\n") ? S_OK : S_FALSE;
}

OBJECT_ENTRY_AUTO(CLSID_LogFile, CLogFile)
VL_DECLARE_SERVER_MODULE(LIBID_VLLogFileLib)
