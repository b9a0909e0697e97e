// Paths, defaults, themes, the sound scheme, autostart and the install record.
#include "ClientConfig.h"

#include "DataBase_records.h"
#include "AppLog.h"
#include "VLServiceLayer.h"

#include "kxhelp/DocFileHelper.h"
#include "kxhelp/KXHelp.h"
#include "mfc/shellapi.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/program_folder.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>

namespace shell {

namespace {

// Built in: the edition of this client, which every versioned configuration file must name.
constexpr wchar_t kEditionTag[] = L"1.0.0";

// The built-in hosts all name the loopback listeners, where the service double answers.
constexpr const wchar_t* kDefaultLocatorHosts[] = {L"localhost", L"localhost", L"localhost"};
constexpr wchar_t kDefaultAccessHost[] = L"localhost";
constexpr wchar_t kDefaultAccessAddress[] = L"127.0.0.1";
constexpr wchar_t kPortalHost[] = L"127.0.0.1";
constexpr wchar_t kUpdateHost[] = L"http://127.0.0.1";
constexpr wchar_t kCustomerServiceNumber[] = L"400-810-0000";

constexpr wchar_t kAppKey[] = L"Software\\velmor";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"velmor";

// The sizes are compared first, so std::equal cannot run past the end of b.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
        return std::towlower(x) == std::towlower(y);
    });
}

// The address stays empty unless the lookup fills it; BuildServerAddressArray then puts its
// default in place.
std::wstring ResolveByNameService(const std::wstring& host)
{
    std::wstring address;
    CSOperation::DomainToIPEx(host, address);
    return address;
}

// Stored as a function in m_dataBase, so the service layer is asked when the sound scheme is
// loaded and not when this object is constructed.
CComPtr<IDataBase> ServiceLayerDataBase()
{
    return CVLServiceLayer::GetInstance()->GetDataBase();
}

// The XDG autostart entry that stands behind the Run value.
std::wstring AutostartEntryPath()
{
    // The startup folder is created if it does not exist. An empty result means there is no usable
    // folder, and both callers test for it.
    wchar_t folder[MAX_PATH + 1] {};
    if (SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return {};
    return std::wstring(folder) + L"/velmor.desktop";
}

// A desktop-entry Exec argument: quoted, with the characters the format reserves escaped.
std::string QuoteExecArgument(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        // A reserved character passes two rounds of unescaping: the key file's string rule turns
        // the two backslashes into one, and that one escapes the character inside the quotes. A
        // dollar sign in the path is thus written with two backslashes before it.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

// Sets up just the two replaceable hooks; the paths and values come from SetDefaults, which Load
// calls.
CClientConfig::CClientConfig()
    : m_resolver(ResolveByNameService)
    , m_dataBase(ServiceLayerDataBase)
{
}

CClientConfig::~CClientConfig()
{
    FreeSoundTip();
}

CClientConfig& CClientConfig::Instance()
{
    static CClientConfig config;
    return config;
}

// An override wins over the folder of the executable. SetDefaults derives the other folders from
// this result, so an override has to be in place before it runs.
std::wstring CClientConfig::ProgramFolder() const
{
    if (!m_strProgramFolderOverride.empty())
        return m_strProgramFolderOverride;
    return CSOperation::GetModuleExeFolderPath();
}

void CClientConfig::FreeSoundTip()
{
    vldb::FreeSoundItemArray(&m_SoundTip.Array);
}

// Fills the defaults first, then lets the configuration files work on top of them. A failed
// server, setup or filter file returns at once, leaving themes, sounds and utilities unloaded. The
// lock is held throughout while SetDefaults and LoadThemes take it again, so m_lock has to be
// recursive.
bool CClientConfig::Load()
{
    std::lock_guard lock(m_lock);
    SetDefaults();
    if (!LoadServerXml())
        return false;
    // SetDefaults has already built these URLs; they are built again so that they follow the
    // address as it stands after the server file.
    if (!m_strMainIpAddress.empty())
        BuildWebRequestUrls(m_strMainIpAddress);
    if (!LoadSetupXml() || !LoadFilterXml())
        return false;
    LoadThemes();
    UnpackDialGifPacket();
    LoadSoundScheme(*this, m_SoundTip);
    // The scheme can still be empty here, for instance without a database, and then the player is
    // left as it is.
    if (m_SoundTip.Array.uSize > 0)
        ApplySoundScheme(m_SoundTip);
    CreateUpdateXml(m_strUpdateXmlPath);
    LoadUtilityXml();
    return true;
}

// Order matters: the executable path and the program folder come first, because the folders, the
// autostart test and the registration check below are computed from them. The folders for
// configuration, gifs, logs and utilities are created on the way.
void CClientConfig::SetDefaults()
{
    std::lock_guard lock(m_lock);
    m_strExeFullPath = CSOperation::GetModuleExeFullPath();
    m_strAppFolder = ProgramFolder();
    // Skin and sound folders end in a slash because file names are appended to them directly. The
    // configuration and gif folders have none and get it where they are used.
    m_strSkinFolder = m_strAppFolder + L"/skin/";
    m_strSoundFolder = m_strAppFolder + L"/sound/";
    m_strConfigFolder = m_strAppFolder + L"/configure";
    CSOperation::CreateFolder(m_strConfigFolder);
    m_strGifFolder = m_strAppFolder + L"/gif";
    CSOperation::CreateFolder(m_strGifFolder);
    m_strLogFolder = m_strAppFolder + L"/log";
    CSOperation::CreateFolder(m_strLogFolder);
    m_strUtilityFolder = m_strAppFolder + L"/utility";
    CSOperation::CreateFolder(m_strUtilityFolder);

    m_strServerXmlPath = m_strConfigFolder + L"/server.xml";
    m_strSetupXmlPath = m_strConfigFolder + L"/setup.xml";
    m_strFilterXmlPath = m_strConfigFolder + L"/filter.xml";
    m_strUpdateXmlPath = m_strConfigFolder + L"/update.xml";
    m_strUtilityXmlPath = m_strConfigFolder + L"/utility.xml";
    m_strHelpFilePath = m_strAppFolder + L"/Help.chm";

    m_strUpdateModuleUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/file/Update.exe";
    m_strUpdateXmlUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/version/update.xml";
    m_strHelpFileUrl = std::wstring(kUpdateHost) + L"/help.html";
    m_strCompanyWebSite = std::wstring(kUpdateHost) + L"/";
    m_strServiceWebSite = vl::FormatW(L"http://%s/qz-website/page/qzuserregister/service.jsp", kPortalHost);
    m_strDefaultSkin = kInstalledSkin;
    m_lstThemes.clear();
    m_clrSystemBase = CColor::Hls2Rgb(217, 105, 200);
    const std::wstring product = CSOperation::GetProductVersion(nullptr);
    m_strConfigVersion = product.empty() ? kEditionTag : product;
    m_strFileVersion = kEditionTag;

    m_strMainIpAddress = kPortalHost;
    m_strClubIpAddress = kPortalHost;
    m_nPortalPort = 80;
    BuildWebRequestUrls(m_strMainIpAddress);
    m_strTemplateCSVUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/Template/addressbook.csv";
    m_strTemplateTXTUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/Template/addressbook.txt";
    m_strMSMTemplateCSVUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/Template/msmaddressbook.csv";
    m_strMSMTemplateTXTUrl = std::wstring(kUpdateHost) + L"/velmor/pcupdate/Template/msmaddressbook.txt";
    // The list is left empty; the built-in hosts come from SetDefaultServers, which is not called
    // here.
    m_lstServers.clear();

    // Reads the present system state, so a later ApplyRunWithSystem changes nothing unless the
    // setting was changed in between.
    m_bRunWithSystem = IsRunWithSystemSet();
    m_nScreenCaptureMode = 0;
    m_nScreenCapturePreMode = 0;
    m_strCpuSequence.clear();
    m_strCustomerServicePhoneNumber = kCustomerServiceNumber;
    m_CapturePhoneNumberHotkey = {0, 120};
    m_CaptureMsgHotkey = {3, 190};
    m_bChangeAccountMode = false;
    // The part before the at sign must start and end with a letter or digit, so a_b is accepted
    // and a_ is not. The last label has two letters or is one of the listed names in all lower or
    // all upper case: com and COM match, Com and info do not.
    m_strEmailRegex = L"^(([0-9a-zA-Z]+)|([0-9a-zA-Z]+[_.0-9a-zA-Z-]*[0-9a-zA-Z]+))@([a-zA-Z0-9-]+[.])+([a-zA-Z]{2}|"
                      L"net|NET|com|COM|gov|GOV|mil|MIL|org|ORG|edu|EDU|int|INT)$";

    SetDefaultRegularExpressions();
    SetDefaultConnectors();
    SetDefaultPrefixes();
    SetDefaultShortNumbers();

    // The restart helper is a program of ours beside this one.
    m_strRestartExePath = vl::Utf8ToWide(vl::ExecutableFolder()) + L"velmor-restart";
    // Runs last because it compares the stored record with the paths set above. Its result is not
    // used, so a registry that cannot be written does not stop the start.
    CheckAppRegistration();
}

void CClientConfig::SetDefaultServers()
{
    std::lock_guard lock(m_lock);
    m_lstServers.clear();
    for (const wchar_t* host : kDefaultLocatorHosts) {
        tagServerDomainItem item;
        // The built-in hosts are far shorter than 127 characters, so wcsncpy terminates them; a
        // host of that length would get no terminator from it.
        wcsncpy(item.szHost, host, 127);
        item.nPort = kLocatorPort;
        m_lstServers.push_back(item);
    }
    // The address array is derived from m_lstServers and has to be rebuilt whenever the list
    // changes.
    BuildServerAddressArray();
}

// Turns the host list into the address records that GetAuthServers returns, in the same order and
// with one record for each host.
bool CClientConfig::BuildServerAddressArray()
{
    std::lock_guard lock(m_lock);
    // With no hosts the earlier array is kept, so addresses already in use are not lost.
    if (m_lstServers.empty())
        return false;
    m_DMUServerArray.clear();
    for (const tagServerDomainItem& server : m_lstServers) {
        // An empty host name and a failed lookup both fall back to the loopback defaults, so no
        // host is dropped from the array.
        std::wstring host = server.szHost[0] ? std::wstring(server.szHost) : std::wstring(kDefaultAccessHost);
        std::wstring address = m_resolver ? m_resolver(host) : std::wstring();
        if (address.empty())
            address = kDefaultAccessAddress;
        VL_SERVER_INFO entry {};
        const std::string ansi = vl::WideToGbk(address);
        // The copy stops one short of the field's size and the entry starts zeroed, so ServerIP is
        // terminated even when the address is cut.
        std::copy_n(ansi.begin(), std::min<size_t>(ansi.size(), sizeof(entry.ServerIP) - 1), entry.ServerIP);
        // Keeps the low 16 bits: 70000 would become 4464.
        entry.Port = USHORT(server.nPort & 0xFFFF);
        m_DMUServerArray.push_back(entry);
    }
    return true;
}

// The type name works as a key: AddRegularExpression replaces the pattern stored here under the
// same type.
void CClientConfig::SetDefaultRegularExpressions()
{
    std::lock_guard lock(m_lock);
    m_lstRegularExpressions.clear();
    // Two-digit group, one further digit and eight more make eleven digits in total.
    m_lstRegularExpressions.push_back({L"TMobilePhone", L"((13[0-9]|14[0-9]|15[0-9]|17[0-9]|18[0-9])\\d{8})"});
    // The area code may stand with or without its leading zero: 0571 followed by 7 or 8 digits
    // matches, and so does 571.
    m_lstRegularExpressions.push_back(
        {L"FixTelPhone", L"((0[3-9][0-9][0-9]|0[1|2][0|1|2|3|5|7|8|9]|[3-9][0-9][0-9])\\d{7,8})"});
    // These eleven prefixes are the ones SetDefaultPrefixes lists, so a change belongs in both
    // places. The fixed-line pattern below accepts 106 as well.
    m_lstRegularExpressions.push_back({L"TMobilePhoneWithPrefix",
        L"((86|086|0086|190|96435|96556|96484|12593|17951|17909|179697)(13[0-9]|14[0-9]|15[0-9]|17[0-9]|18[0-9])"
        L"\\d{8})"});
    m_lstRegularExpressions.push_back({L"FixTelPhoneWithPrefix",
        L"((86|086|0086|190|96435|96556|96484|12593|17951|17909|179697|106)(0[3-9][0-9][0-9]|0[1|2][0|1|2|3|5|7|8|"
        L"9]|[3-9][0-9][0-9])\\d{7,8})"});
    // Three groupings of ten digits, 3-3-4, 3-4-3 and 4-3-3, with an optional hyphen and blank
    // between the groups. 400-810-0000 matches the first.
    m_lstRegularExpressions.push_back({L"ServicePhone",
        L"([4|8]00-?\\s?[0-9]{3}-?\\s?[0-9]{4}|[4|8]00-?\\s?[0-9]{4}-?\\s?[0-9]{3}|[4|8]00[0-9]-?\\s?[0-9]{3}-?\\s?"
        L"[0-9]{3})"});
}

void CClientConfig::SetDefaultConnectors()
{
    // Assignment replaces the whole list, so a repeated run adds no duplicates. The same goes for
    // the prefixes and short numbers below.
    std::lock_guard lock(m_lock);
    m_arrConnectors = {L"(", L")", L"[", L"]", L"{", L"}", L"【", L"】", L"/", L"\\", L"*", L"-", L"－", L"#"};
}

void CClientConfig::SetDefaultPrefixes()
{
    std::lock_guard lock(m_lock);
    m_arrPrefixes = {L"86", L"086", L"0086", L"190", L"96435", L"96556", L"96484", L"12593", L"17951", L"17909",
        L"179697"};
}

void CClientConfig::SetDefaultShortNumbers()
{
    std::lock_guard lock(m_lock);
    m_arrShortNumbers = {L"110", L"112", L"114", L"117", L"119", L"120", L"122", L"160", L"10000", L"10001",
        L"10010", L"10050", L"10060", L"10086", L"11185", L"18886", L"12121", L"12312", L"12315", L"12319", L"12320",
        L"12333", L"12348", L"12358", L"12365", L"12366", L"12369", L"12580", L"95500", L"95501", L"95502", L"95505",
        L"95508", L"95511", L"95512", L"95515", L"95516", L"95518", L"95519", L"95522", L"95528", L"95533", L"95555",
        L"95558", L"95559", L"95561", L"95566", L"95567", L"95568", L"95569", L"95577", L"95585", L"95588", L"95590",
        L"95595", L"95596", L"95598", L"95599", L"96100", L"96118", L"96178", L"96198", L"96310", L"96588",
        L"118114", L"1013088", L"1013089", L"95105366", L"95105768", L"95105105", L"96020008"};
}

void CClientConfig::SetDefaultUtilities()
{
    std::lock_guard lock(m_lock);
    m_lstUtilities.clear();
    tagUtilityDetail detail;
    // GetDefaultUtility finds this entry by the id 1.
    detail.llProductId = 1;
    detail.strProductName = L"Velmor群发短信";
    detail.strInstallName = L"VelmorBulkSMS";
    detail.strProductDescription = L"向大量手机号码一次发送短信的助手。";
    detail.strRegPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorBulkSMS";
    detail.strRegKey = L"InstallLocation";
    detail.strWebPath = vl::FormatW(L"http://%s/utility/VelmorBulkSMS.exe", kPortalHost);
    m_lstUtilities.push_back(detail);
}

// Keeps one pattern for a type: a different pattern removes the old entry and goes to the end of
// the list, while an equal one leaves the list untouched. An empty type or pattern is ignored.
void CClientConfig::AddRegularExpression(const std::wstring& type, const std::wstring& pattern)
{
    if (type.empty() || pattern.empty())
        return;
    std::lock_guard lock(m_lock);
    for (auto it = m_lstRegularExpressions.begin(); it != m_lstRegularExpressions.end();) {
        if (EqualsNoCase(it->strType, type)) {
            if (EqualsNoCase(it->strPattern, pattern))
                return;
            // erase returns the following element, so the iterator is advanced in the other branch
            // alone.
            it = m_lstRegularExpressions.erase(it);
        } else {
            ++it;
        }
    }
    m_lstRegularExpressions.push_back({type, pattern});
}

// ---- themes and packs ----

void CClientConfig::LoadThemes()
{
    namespace fs = std::filesystem;
    // Works in two passes, unpacking first and listing afterwards, because a directory iterator
    // need not report folders created while it runs. A theme unpacked now is therefore listed in
    // the same start.
    std::lock_guard lock(m_lock);
    std::error_code ec;
    std::vector<std::wstring> folders;
    for (fs::directory_iterator it(vl::ToPath(m_strSkinFolder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = vl::FromPath(it->path().filename());
        std::error_code typeError;
        // The length test leaves out a file called just ".DAT", whose folder name would be empty.
        // "Blue.dat" is unpacked into "Blue".
        if (it->is_regular_file(typeError) && name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), L".DAT")) {
            // A skin pack is unpacked into a folder of its name beside it, at every start;
            // the pack stays.
            const std::wstring folder = m_strSkinFolder + name.substr(0, name.rfind(L'.'));
            // An existing folder is reused, and the pack is released into it again.
            if (!CSOperation::IsPathFileFolder(folder))
                CSOperation::CreateFolder(folder);
            CDocFileHelper pack;
            if (CDocFileHelper::IsStorageFile(m_strSkinFolder + name) && pack.OpenDocFile(m_strSkinFolder + name))
                pack.ReleaseToAssignedFolder(folder + L"/");
        }
    }
    for (fs::directory_iterator it(vl::ToPath(m_strSkinFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::wstring name = vl::FromPath(it->path().filename());
        if (it->is_directory(typeError) && !name.empty() && name[0] != L'.')
            folders.push_back(name);
    }
    // Listed by name, as the file system the themes were made on lists them.
    std::sort(folders.begin(), folders.end());
    // Command ids follow the sorted position: the first theme gets kFirstThemeCommandId, the next
    // one more. Adding a folder can thus shift the ids of the themes after it, so an id should not
    // be stored across starts.
    m_lstThemes.clear();
    int index = 0;
    for (const std::wstring& name : folders) {
        auto theme = std::make_unique<tagThemeItem>();
        theme->strName = name;
        theme->strThemeFile = m_strSkinFolder + name + L"/theme.xml";
        theme->nCommandId = kFirstThemeCommandId + index++;
        // The default skin is matched without regard to case. If no folder matches, no theme is
        // selected and GetSelectedThemePath returns an empty string.
        theme->bSelected = EqualsNoCase(name, m_strDefaultSkin) ? 1 : 0;
        m_lstThemes.push_back(std::move(theme));
    }
}

// Unlike a skin pack, this one is deleted after use, so its absence is the normal case on later
// starts.
void CClientConfig::UnpackDialGifPacket()
{
    const std::wstring pack = m_strAppFolder + L"/DialGifPacket.DAT";
    if (!vl::FileExists(pack))
        return;
    // Returns before the deletion, so the pack is still there for the next start when the folder
    // could not be made.
    if (!CSOperation::CreateFolder(m_strGifFolder))
        return;
    CDocFileHelper reader;
    if (CDocFileHelper::IsStorageFile(pack) && reader.OpenDocFile(pack))
        reader.ReleaseToAssignedFolder(m_strGifFolder + L"/");
    CSOperation::DelFile(pack);
}

std::wstring CClientConfig::GetSelectedThemePath()
{
    std::lock_guard lock(m_lock);
    // The first selected theme wins, in the sorted order LoadThemes gave the list.
    for (const auto& theme : m_lstThemes)
        if (theme->bSelected)
            return theme->strThemeFile;
    return {};
}

// Names the theme of the installed skin whatever is selected, without testing that the file
// exists.
std::wstring CClientConfig::GetInstalledThemePath()
{
    std::lock_guard lock(m_lock);
    return m_strSkinFolder + kInstalledSkin + L"/theme.xml";
}

// ---- sound scheme ----

void CClientConfig::LoadSoundScheme(CClientConfig& config, tagVLSoundTip& scheme)
{
    // Without a database the scheme is left as passed in, and the callers see that from its size.
    CComPtr<IDataBase> db = config.m_dataBase ? config.m_dataBase() : CComPtr<IDataBase>();
    if (!db)
        return;
    // Stored items win. The defaults below are built just for an empty table and then saved, so
    // that the next load finds them there.
    ThrowIfFailed(db->Sound_GetAll(&scheme));
    if (scheme.Array.uSize > 0)
        return;
    scheme.bEnable = 1;
    auto* items = static_cast<tagVLSoundTipItem*>(CoTaskMemAlloc(3 * sizeof(tagVLSoundTipItem)));
    if (!items)
        return;
    // CoTaskMemAlloc returns raw memory, so the items are set to empty values before their fields
    // are assigned.
    std::fill_n(items, 3, tagVLSoundTipItem {});
    const std::pair<tagEVLSoundTipType, const wchar_t*> defaults[] = {
        {eVLSoundTipType_SMessage, L"smsg.wav"}, {eVLSoundTipType_Call, L"rcall.wav"},
        {eVLSoundTipType_System, L"system.wav"}};
    for (int i = 0; i < 3; ++i) {
        items[i].eType = defaults[i].first;
        items[i].bIEnable = 1;
        items[i].bSystemEnable = 1;
        items[i].pstrFilePath = CTString::CoAllocAndCopy((config.m_strSoundFolder + defaults[i].second).c_str());
    }
    // The scheme takes over the array before the database calls. If one of them throws, the memory
    // still belongs to the scheme and is released by FreeSoundTip.
    scheme.Array.uSize = 3;
    scheme.Array.pArray = items;
    // The table is cleared before the three defaults are added, so they do not mix with earlier
    // rows.
    ThrowIfFailed(db->Sound_Reset());
    ThrowIfFailed(db->Sound_AddArray(&scheme.Array));
}

void CClientConfig::ApplySoundScheme(const tagVLSoundTip& scheme)
{
    // The player is used without a test, so the shell must have set it before a scheme that holds
    // items is applied.
    ISoundPlayer* player = Shell().sound;
    player->SetMasterEnable(scheme.bEnable != 0);
    for (USHORT i = 0; i < scheme.Array.uSize; ++i) {
        const tagVLSoundTipItem& item = scheme.Array.pArray[i];
        // Translates the stored type into the name the player knows the sound by. An unknown type
        // gives null and is skipped.
        const wchar_t* name = item.eType == eVLSoundTipType_System ? L"SOUND_SYS"
            : item.eType == eVLSoundTipType_Call                   ? L"SOUND_CALL"
            : item.eType == eVLSoundTipType_SMessage               ? L"SOUND_SMSG"
                                                                   : nullptr;
        if (name)
            player->AddSound(name, L"WAV", item.pstrFilePath ? item.pstrFilePath : L"", item.bIEnable != 0);
    }
}

void CClientConfig::ReloadSoundScheme()
{
    std::lock_guard lock(m_lock);
    // The old array is released before loading, because the load stores a new array pointer in the
    // same structure.
    FreeSoundTip();
    LoadSoundScheme(*this, m_SoundTip);
    if (m_SoundTip.Array.uSize > 0)
        ApplySoundScheme(m_SoundTip);
}

// ---- install record and autostart ----

bool CClientConfig::CheckAppRegistration()
{
    // The record counts as current when both values exist and name this folder and this
    // executable, compared without case. Otherwise it is written anew, for example after the
    // program was moved.
    CRegistry registry(HKEY_LOCAL_MACHINE);
    std::wstring folder, file;
    if (registry.Open(kAppKey) && registry.Read(L"AppFolder", folder) && registry.Read(L"ExecuteFile", file)
        && !folder.empty() && !file.empty() && EqualsNoCase(folder, m_strAppFolder)
        && EqualsNoCase(file, m_strExeFullPath))
        return true;
    // Closed first because WriteAppRegistration opens the same key through an object of its own.
    registry.Close();
    return WriteAppRegistration();
}

bool CClientConfig::WriteAppRegistration()
{
    CRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.Open(kAppKey) && !registry.CreateKey(kAppKey))
        return false;
    const std::pair<const wchar_t*, const std::wstring*> values[] = {
        {L"AppFolder", &m_strAppFolder}, {L"ExecuteFile", &m_strExeFullPath}};
    for (const auto& [name, wanted] : values) {
        // A value that already matches is not written again. The first failed write ends the loop,
        // and a value written before it stays.
        std::wstring stored;
        if (registry.Read(name, stored) && !stored.empty() && EqualsNoCase(stored, *wanted))
            continue;
        if (!registry.Write(name, *wanted))
            return false;
    }
    return true;
}

// Autostart counts as set when three things hold: the Run value names an existing file, that file
// is this executable, and the desktop entry exists. If one is missing the answer is false, which
// lets ApplyRunWithSystem write both parts again.
bool CClientConfig::IsRunWithSystemSet() const
{
    CRegistry registry(HKEY_LOCAL_MACHINE);
    std::wstring value;
    if (!registry.Open(kRunKey) || !registry.Read(kRunValue, value) || value.empty())
        return false;
    // The fallback serves a call made before SetDefaults has stored the path.
    const std::wstring exe = m_strExeFullPath.empty() ? CSOperation::GetModuleExeFullPath() : m_strExeFullPath;
    if (!vl::FileExists(value) || !EqualsNoCase(value, exe))
        return false;
    const std::wstring entry = AutostartEntryPath();
    return !entry.empty() && vl::FileExists(entry);
}

// Brings the system in line with m_bRunWithSystem. If the wish and the present state agree,
// nothing is written and the result is true.
bool CClientConfig::ApplyRunWithSystem()
{
    std::lock_guard lock(m_lock);
    CRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.Open(kRunKey) && !registry.CreateKey(kRunKey))
        return false;
    const bool set = IsRunWithSystemSet();
    const std::wstring entry = AutostartEntryPath();
    if (m_bRunWithSystem && !set) {
        // Without an entry path the result is false even though the Run value was written;
        // IsRunWithSystemSet goes on reporting "not set", so the next call tries again.
        if (!registry.Write(kRunValue, m_strExeFullPath) || entry.empty())
            return false;
        std::ofstream out(vl::ToPath(entry), std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=Velmor\nExec="
            << QuoteExecArgument(vl::WideToUtf8(m_strExeFullPath)) << "\nX-GNOME-Autostart-enabled=true\n";
        // A failed open or write leaves the stream in an error state, so this one test after the
        // flush covers both.
        return bool(out.flush());
    }
    if (!m_bRunWithSystem && set) {
        // Both parts are removed, mirroring the branch above that writes both.
        registry.DeleteValue(kRunValue);
        vl::DeleteFile(entry);
    }
    return true;
}

// ---- getters ----

std::wstring CClientConfig::GetSkinFolderPath()
{
    // The getters return copies made under the lock, so the caller's string stays valid when
    // another thread reloads the configuration.
    std::lock_guard lock(m_lock);
    return m_strSkinFolder;
}

std::wstring CClientConfig::GetLogPath()
{
    std::lock_guard lock(m_lock);
    return m_strLogFolder;
}

std::wstring CClientConfig::GetHelpFileUrl()
{
    std::lock_guard lock(m_lock);
    return m_strHelpFileUrl;
}

std::wstring CClientConfig::GetCompanyWebSite()
{
    std::lock_guard lock(m_lock);
    return m_strCompanyWebSite;
}

std::wstring CClientConfig::GetRegisterUrl()
{
    std::lock_guard lock(m_lock);
    return m_strRegisterUrl;
}

std::wstring CClientConfig::GetForgetPasswordUrl()
{
    std::lock_guard lock(m_lock);
    return m_strForgetPasswordUrl;
}

std::wstring CClientConfig::GetUpdateXmlUrl()
{
    std::lock_guard lock(m_lock);
    return m_strUpdateXmlUrl;
}

std::wstring CClientConfig::GetUpdateModuleUrl()
{
    std::lock_guard lock(m_lock);
    return m_strUpdateModuleUrl;
}

std::wstring CClientConfig::GetSMImportTemplateUrl(bool csv)
{
    std::lock_guard lock(m_lock);
    return csv ? m_strMSMTemplateCSVUrl : m_strMSMTemplateTXTUrl;
}

std::wstring CClientConfig::GetVersionText()
{
    std::lock_guard lock(m_lock);
    // The edition tag stands in for an empty version, so the text shown is not blank.
    return m_strFileVersion.empty() ? std::wstring(kEditionTag) : m_strFileVersion;
}

std::vector<VL_SERVER_INFO> CClientConfig::GetAuthServers()
{
    std::lock_guard lock(m_lock);
    // A copy of what BuildServerAddressArray last produced; it is empty as long as that has not
    // succeeded.
    return m_DMUServerArray;
}

int CClientConfig::GetCaptureMode()
{
    std::lock_guard lock(m_lock);
    return m_nScreenCaptureMode;
}

bool CClientConfig::GetDefaultUtility(tagUtilityDetail& detail)
{
    std::lock_guard lock(m_lock);
    // The first entry with id 1 is copied out. If there is none, detail keeps the values the
    // caller passed in.
    for (const tagUtilityDetail& utility : m_lstUtilities)
        if (utility.llProductId == 1) {
            detail = utility;
            break;
        }
    return true;
}

} // namespace shell
