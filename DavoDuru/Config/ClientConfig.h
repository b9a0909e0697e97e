// The main program's one configuration object: where the client's folders and files lie, the
// settings of the XML files in the configuration folder, the server list, the web addresses
// and portal sign-on links, the themes of the skin folder, the sound scheme kept in the
// database, and the autostart entry.
//
// Every change (Load, the setters, the Save* writers) runs on the GUI thread; the settings
// window's UI threads run there too. Other threads read through the IClientConfig getters,
// which hand out copies under the object's lock.
#pragma once

#include "ShellHooks.h"
#include "VersionNumber.h"

#include "DataBase_i.h"
#include "VLServiceM_i.h"
#include "com/atl.h"
#include "win/types.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMarkup;

namespace shell {

// A locator server of server.xml.
struct tagServerDomainItem {
    wchar_t szHost[128] {}; // at most 127 characters
    int32_t nPort = 0;
};

struct tagThemeItem {
    BYTE bSelected = 0;
    std::wstring strName;      // the theme's folder in the skin folder
    std::wstring strThemeFile; // skin folder + name + "/theme.xml"
    int32_t nCommandId = 0;    // 32900 for the first theme found, one more for each further one
};

// An entry of the web-request list.
struct tagHttpRequest {
    int32_t nType = 0;
    std::wstring strUrl;
    std::wstring strKeyName;
};

struct tagRegularExpression {
    std::wstring strType;
    std::wstring strPattern;
};

// A companion application: where its installation is recorded and where it is downloaded.
struct tagUtilityDetail {
    LONGLONG llProductId = 0;
    std::wstring strProductName;
    std::wstring strInstallName;
    std::wstring strProductDescription;
    std::wstring strRegPath;
    std::wstring strRegKey;
    std::wstring strWebPath;
};

// Modifier flags and virtual-key code of a hot key.
struct tagHotKeyItem {
    WORD wModifiers = 0;
    WORD wVirtualKey = 0;
};

class CClientConfig : public IClientConfig {
public:
    static constexpr int kFirstThemeCommandId = 32900;
    // The skin the build draws and installs beside the program; a fresh configuration selects it.
    static constexpr const wchar_t* kInstalledSkin = L"Default";
    static constexpr int kLocatorPort = 3319;

    // Resolves a host name to a dotted IPv4 address; empty when it does not resolve.
    using Resolver = std::function<std::wstring(const std::wstring& host)>;
    // The database the sound scheme lives in; null when there is none.
    using DataBaseSource = std::function<CComPtr<IDataBase>()>;

    CClientConfig();
    ~CClientConfig() override;
    CClientConfig(const CClientConfig&) = delete;
    CClientConfig& operator=(const CClientConfig&) = delete;

    // The process's configuration.
    static CClientConfig& Instance();

    // For tests: the program folder (without a trailing '/') in place of the layer's, a
    // name resolver in place of the name service, and the sound scheme's database in place
    // of the service layer's.
    void SetProgramFolder(const std::wstring& folder) { m_strProgramFolderOverride = folder; }
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    void SetDataBaseSource(DataBaseSource source) { m_dataBase = std::move(source); }

    // ---- loading and saving (GUI thread) ----
    bool Load();
    void SetDefaults();
    bool LoadServerXml();
    bool SaveServerXml();
    bool LoadSetupXml();
    bool SaveSetupXml();
    bool LoadFilterXml();
    bool SaveFilterXml();
    bool LoadUtilityXml();
    bool SaveUtilityXml();
    // Writes a default update.xml only when no file exists at the path.
    bool CreateUpdateXml(const std::wstring& path);

    void SetScreenCaptureModes(int mode, int preMode);
    void SetChangeAccountMode(bool on);
    bool ApplyRunWithSystem();
    bool IsRunWithSystemSet() const;
    bool CheckAppRegistration();
    bool WriteAppRegistration();

    void LoadThemes();
    void UnpackDialGifPacket();
    static void LoadSoundScheme(CClientConfig& config, tagVLSoundTip& scheme);
    void ApplySoundScheme(const tagVLSoundTip& scheme);
    void ReloadSoundScheme();

    void SetDefaultServers();
    bool BuildServerAddressArray();
    void SetDefaultRegularExpressions();
    void SetDefaultConnectors();
    void SetDefaultPrefixes();
    void SetDefaultShortNumbers();
    void SetDefaultUtilities();
    void AddRegularExpression(const std::wstring& type, const std::wstring& pattern);

    // ---- portal links and the web-request list ----
    void BuildWebRequestUrls(const std::wstring& portalHost);
    std::wstring GetOrgRegisterPageUrl(const std::wstring& account, const std::wstring& hash);
    std::wstring GetOrgListUrl(const std::wstring& account, const std::wstring& hash);
    std::wstring GetOrgInfoUrl(const std::wstring& account, const std::wstring& hash, LONGLONG orgId);
    std::wstring GetChangeAccountUrl(const std::wstring& account, const std::wstring& hash);
    std::wstring GetChangeEmailUrl(const std::wstring& account, const std::wstring& hash);

    // ---- getters (copies, any thread) ----
    std::wstring GetSkinFolderPath();
    std::wstring GetRegisterUrl();
    std::wstring GetForgetPasswordUrl();
    std::wstring GetUpdateXmlUrl();
    std::wstring GetUpdateModuleUrl();
    std::wstring GetSelectedThemePath();
    // theme.xml of the program's own skin (kInstalledSkin in the skin folder).
    std::wstring GetInstalledThemePath();
    // Copies the entry with product id 1; leaves `detail` alone when there is none.
    bool GetDefaultUtility(tagUtilityDetail& detail);

    // IClientConfig
    std::wstring GetLogPath() override;
    std::vector<VL_SERVER_INFO> GetAuthServers() override;
    int GetCaptureMode() override;
    std::wstring GetHttpRequestUrl(int type) override;
    std::wstring GetCompanyWebSite() override;
    std::wstring GetPersonalHomePageUrl(const std::wstring& account, const std::wstring& hash) override;
    std::string GetClubIndexUrl(const std::wstring& account, const std::wstring& hash, const std::wstring& userName,
        const std::wstring& mobile) override;
    std::wstring GetQuickDialCenterUrl(const std::wstring& account, const std::wstring& hash, LONGLONG orgId) override;
    std::wstring GetPayPageUrl(const std::wstring& account, const std::wstring& hash, LONGLONG orgId) override;
    std::wstring GetPhoneNumberManageUrl(const std::wstring& account, const std::wstring& hash,
        LONGLONG orgId) override;
    std::wstring GetHelpFileUrl() override;
    std::wstring GetVersionText() override;
    std::wstring GetSMImportTemplateUrl(bool csv) override;

    // ---- paths ----
    std::wstring m_strExeFullPath;
    std::wstring m_strAppFolder; // no trailing '/'
    std::wstring m_strSkinFolder;  // ends in '/'
    std::wstring m_strSoundFolder; // ends in '/'
    std::wstring m_strConfigFolder;
    std::wstring m_strGifFolder;
    std::wstring m_strLogFolder;
    std::wstring m_strUtilityFolder;
    std::wstring m_strServerXmlPath;
    std::wstring m_strSetupXmlPath;
    std::wstring m_strFilterXmlPath;
    std::wstring m_strUpdateXmlPath;
    std::wstring m_strUtilityXmlPath;
    std::wstring m_strHelpFilePath;
    std::wstring m_strRestartExePath;

    std::wstring m_strConfigVersion;
    std::wstring m_strFileVersion;

    // ---- server.xml ----
    std::list<tagServerDomainItem> m_lstServers;
    std::vector<VL_SERVER_INFO> m_DMUServerArray;
    std::wstring m_strUpdateModuleUrl;
    std::wstring m_strUpdateXmlUrl;
    std::wstring m_strHelpFileUrl;
    std::wstring m_strCompanyWebSite;
    std::wstring m_strServiceWebSite;
    std::wstring m_strMainIpAddress;
    std::wstring m_strClubIpAddress;
    int m_nPortalPort = 0;
    std::wstring m_strTemplateCSVUrl;
    std::wstring m_strTemplateTXTUrl;
    std::wstring m_strMSMTemplateCSVUrl;
    std::wstring m_strMSMTemplateTXTUrl;
    std::wstring m_strRegisterUrl;
    std::wstring m_strForgetPasswordUrl;
    std::list<tagHttpRequest> m_lstWebRequests;
    // The client code the portal's sign-in check expects.
    int m_nPortalAuthCode = 47316;

    // ---- setup.xml ----
    bool m_bRunWithSystem = false;
    int m_nScreenCaptureMode = 0; // 4: capture off
    int m_nScreenCapturePreMode = 0;
    std::wstring m_strCpuSequence;
    std::wstring m_strDefaultSkin;
    COLORREF m_clrSystemBase = 0;
    std::wstring m_strCustomerServicePhoneNumber;
    tagHotKeyItem m_CapturePhoneNumberHotkey; // hot-key control flags: 1 Shift, 2 Ctrl, 4 Alt, 8 extended
    tagHotKeyItem m_CaptureMsgHotkey;         // RegisterHotKey flags: 1 Alt, 2 Ctrl, 4 Shift, 8 Win
    bool m_bChangeAccountMode = false;

    // ---- filter.xml ----
    std::list<tagRegularExpression> m_lstRegularExpressions;
    std::vector<std::wstring> m_arrConnectors;
    std::vector<std::wstring> m_arrPrefixes;
    std::vector<std::wstring> m_arrShortNumbers;

    std::wstring m_strEmailRegex;
    std::list<std::unique_ptr<tagThemeItem>> m_lstThemes;
    tagVLSoundTip m_SoundTip {}; // item array and paths in COM task memory
    std::list<tagUtilityDetail> m_lstUtilities;

private:
    std::wstring ProgramFolder() const;
    std::wstring SignOnUrl(const std::wstring& account, const std::wstring& hash, const std::wstring& target,
        const int* port) const;
    bool WriteConfigFile(const std::wstring& path, const std::string& body) const;
    bool UpdateSetupElements(const std::function<bool(class CMarkup&)>& edit);
    void FreeSoundTip();

    std::wstring m_strProgramFolderOverride;
    Resolver m_resolver;
    DataBaseSource m_dataBase;
    // Guards what the getters copy out against the GUI thread's changes.
    mutable std::recursive_mutex m_lock;
};

} // namespace shell
