// velmor-prepare: readies a program folder for a run of velmor against the service double.
// Writes configure/server.xml with the client's own writer (the double's locator and portal
// host), selects the project's skin in setup.xml, and stores an account as the newest one of
// the login history through the database server, with its password remembered.
//
//   velmor-prepare <host> <locator port> [--account NAME --password TEXT --user-id N]
//                  [--auto-login] [--skin NAME] [--portal HOST[:PORT]] [--update-url URL]
#include "ClientConfig.h"

#include "DataBase_i.h"
#include "com/atl.h"
#include "com/runtime.h"
#include "kxhelp/MD5.h"
#include "win/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace shell;

namespace {

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s <host> <locator port> [--account NAME --password TEXT --user-id N] [--auto-login] "
                 "[--skin NAME] [--portal HOST[:PORT]] [--update-url URL]\n",
                 self);
    return 2;
}

bool StoreAccount(const std::wstring& account, const std::wstring& password, const std::wstring& userId, bool autoLogin)
{
    CComPtr<IDataBase> db;
    HRESULT hr = CoCreateInstance(CLSID_DataBase, nullptr, CLSCTX_ALL, __uuidof(IDataBase),
                                  reinterpret_cast<void**>(&db.p));
    if (FAILED(hr) || !db) {
        std::fprintf(stderr, "velmor-prepare: the database server cannot be created (0x%08X)\n", unsigned(hr));
        return false;
    }
    // The digest the service accepts: MD5 of the password's bytes in the ANSI code page.
    const std::string digest = CMD5::EncodeLowerCase(vl::WideToGbk(password));
    std::wstring hash(digest.begin(), digest.end());
    wchar_t now[32] = {};
    time_t t = time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    wcsftime(now, 32, L"%Y-%m-%d %H:%M:%S", &local);
    std::wstring id = userId, login = account, empty;
    tagAccountInfo info {};
    info.pOAInternalID = id.data();
    info.pLoginAccount = login.data();
    info.pQZID = empty.data();
    info.pRegEmail = empty.data();
    info.pRegPhone = empty.data();
    info.pPassword = hash.data();
    info.nRememberPassword = 1;
    info.nAutoLogin = autoLogin ? 1 : 0;
    info.pLastDateTime = now;
    CComBSTR key(id.c_str());
    LONG exists = 0;
    hr = db->IsAccountExist(key, &exists);
    if (SUCCEEDED(hr))
        hr = exists ? db->ModifyAccountInfo(&info) : db->AddAccountInfo(&info);
    std::fill(hash.begin(), hash.end(), L'\0');
    if (hr != S_OK) {
        std::fprintf(stderr, "velmor-prepare: the account was not stored (0x%08X)\n", unsigned(hr));
        return false;
    }
    return true;
}

// Replaces the locator entries of a server.xml the client wrote by one entry for host:port.
bool UseLocator(const std::string& path, const std::string& host, int port)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string body;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        body.append(buffer, n);
    std::fclose(f);
    const std::string open = "\t\t<Server ", close = "\t</DMUServer>";
    const size_t first = body.find(open), end = body.find(close);
    if (first == std::string::npos || end == std::string::npos || end < first)
        return false;
    body.replace(first, end - first, "\t\t<Server Port=\"" + std::to_string(port) + "\">" + host + "</Server>\r\n");
    f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage(argv[0]);
    const std::wstring host = vl::Utf8ToWide(argv[1]);
    const int port = std::atoi(argv[2]);
    std::wstring account, password, userId, skin = L"Default";
    // The portal's web pages may live apart from the locator, as the web double does.
    std::wstring portal = host;
    std::wstring updateUrl;
    bool autoLogin = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? vl::Utf8ToWide(argv[++i]) : std::wstring(); };
        if (a == "--account")
            account = next();
        else if (a == "--password")
            password = next();
        else if (a == "--user-id")
            userId = next();
        else if (a == "--skin")
            skin = next();
        else if (a == "--portal")
            portal = next();
        else if (a == "--update-url")
            updateUrl = next();
        else if (a == "--auto-login")
            autoLogin = true;
        else
            return Usage(argv[0]);
    }
    if (port <= 0 || port > 65535 || (!account.empty() && (password.empty() || userId.empty())))
        return Usage(argv[0]);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    {
        CClientConfig& config = CClientConfig::Instance();
        config.Load();
        config.m_strMainIpAddress = portal;
        config.m_strClubIpAddress = portal;
        if (!updateUrl.empty())
            config.m_strUpdateModuleUrl = updateUrl;
        config.m_strDefaultSkin = skin;
        // The writer lists the built-in locators; the double's one takes their place.
        if (!config.SaveServerXml() || !config.SaveSetupXml() ||
            !UseLocator(vl::WideToUtf8(config.m_strServerXmlPath), vl::WideToUtf8(host), port)) {
            std::fprintf(stderr, "velmor-prepare: the configuration files cannot be written\n");
            status = 1;
        }
        if (!account.empty() && !StoreAccount(account, password, userId, autoLogin))
            status = 1;
    }
    std::fill(password.begin(), password.end(), L'\0');
    CoUninitialize();
    return status;
}
