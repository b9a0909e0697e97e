// The readers and writers of the configuration folder's XML files. Writers build the whole
// file line by line in the layout below (declaration with its trailing blank, CR LF, tab
// indentation), escape & < > " in every value, and replace the file in one step; bodies are
// GBK under the GB2312 declaration. A reader that finds its file missing, unparsable, of
// another version or incomplete rewrites it from memory.
#include "ClientConfig.h"

#include "AppLog.h"

#include "kxhelp/Color.h"
#include "kxhelp/Markup.h"
#include "kxhelp/SOperation.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/kernel.h"

#include <algorithm>
#include <cwctype>
#include <sys/stat.h>

namespace shell {

namespace {

// The blank before CR LF is part of the layout. The four Save writers open with this constant,
// while CreateUpdateXml spells the same declaration out itself, so a change here has to be made
// there too.
constexpr wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n";
constexpr wchar_t kSoftware[] = L"Velmor";

// Fallbacks for server.xml elements that are present but empty.
constexpr wchar_t kFallbackHost[] = L"127.0.0.1";

// Every value from memory that can hold free text goes through this before it enters a format
// string; numbers, true/false and the fixed element names do not. The returned temporary lives
// until the end of the full expression, which is why callers may pass X(...).c_str() straight to
// FormatW.
std::wstring X(const std::wstring& value)
{
    return CMarkup::EscapeText(value);
}

// The size check has to come first: std::equal walks b for as many characters as a has and would
// otherwise read past the end of a shorter b. It serves the version comparisons and the true/false
// text of setup.xml.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
        return std::towlower(x) == std::towlower(y);
    });
}

// Reads a leading decimal number and ignores what follows it: "80x" gives 80, and text without a
// leading number gives 0. Empty text would also give 0, so callers test for it first wherever
// another fallback applies.
int ToInt(const std::wstring& text)
{
    return int(std::wcstol(text.c_str(), nullptr, 10));
}

// The text of the next element of that name at the current level, if there is one.
bool FindData(CMarkup& xml, const wchar_t* name, std::wstring& data)
{
    // When the element is missing, data keeps its earlier content, so the result has to be tested
    // before data is used. An element that is present but empty returns true with an empty string;
    // the loaders depend on that difference to choose between a fallback value and a rewrite of
    // the file.
    if (!xml.FindElem(name))
        return false;
    data = xml.GetData();
    return true;
}

// Loads the file; a file that is there but cannot be read or parsed is noted in the log
// before its reader rewrites it.
bool LoadFile(CMarkup& xml, const std::wstring& path)
{
    if (xml.Load(path))
        return true;
    // A path with no file at all also gives false, but without a log line.
    if (vl::FileExists(path))
        AppLogWrite(L"[Velmor]配置文件无法解析，按内存中的设置重写: " + path);
    return false;
}

} // namespace

// The result travels up through the Save methods and, when a loader had to rewrite its file,
// through the Load methods as well. A true from a loader therefore means either that the file was
// read or that a new one was written.
bool CClientConfig::WriteConfigFile(const std::wstring& path, const std::string& body) const
{
    if (CMarkup::SaveBytes(path, body))
        return true;
    AppLogWrite(L"[Velmor]配置文件写入失败: " + path);
    return false;
}

// ---- server.xml ----

bool CClientConfig::SaveServerXml()
{
    // The loaders already hold m_lock when they fall back to their Save method, so it is taken
    // twice on one thread. This works only because the mutex is recursive.
    std::lock_guard lock(m_lock);
    SetDefaultServers();
    // The body is collected as wide text and converted to GBK once at the end, so every piece
    // added here has to be wide.
    std::wstring body = kDeclaration;
    body += vl::FormatW(L"<xmlRoot Software=\"%s\" Ver=\"%s\">\r\n", kSoftware, X(m_strConfigVersion).c_str());
    // LoadServerXml does not read the Describe attributes; changing their text has no effect on
    // loading.
    body += vl::FormatW(L"\t<DMUServer Describe=\"%s\">\r\n", L"接入管理服务器");
    for (const tagServerDomainItem& server : m_lstServers)
        body += vl::FormatW(L"\t\t<Server Port=\"%d\">%s</Server>\r\n", int(server.nPort), X(server.szHost).c_str());
    body += L"\t</DMUServer>\r\n";
    body += vl::FormatW(L"\t<Update Describe=\"%s\">\r\n", L"升级程序");
    body += vl::FormatW(L"\t\t<UpdateModule>%s</UpdateModule>\r\n", X(m_strUpdateModuleUrl).c_str());
    body += vl::FormatW(L"\t\t<UpdateXml>%s</UpdateXml>\r\n", X(m_strUpdateXmlUrl).c_str());
    body += L"\t</Update>\r\n";
    body += vl::FormatW(L"\t<HelpFileUrl Describe=\"%s\">%s</HelpFileUrl>\r\n", L"帮助文档", X(m_strHelpFileUrl).c_str());
    // The spelling CompanyWebSit is the one LoadServerXml looks for. Changing it on one side only
    // would make every load treat the file as incomplete and rewrite it.
    body += vl::FormatW(
        L"\t<CompanyWebSit Describe=\"%s\">%s</CompanyWebSit>\r\n", L"公司主站", X(m_strCompanyWebSite).c_str());
    body += vl::FormatW(
        L"\t<ServiceWebSit Describe=\"%s\">%s</ServiceWebSit>\r\n", L"注册协议", X(m_strServiceWebSite).c_str());
    body += vl::FormatW(L"\t<HttpRequest Describe=\"%s\">\r\n\t\t<MainIpAddress>%s</MainIpAddress>\r\n\t\t<ClubIpAddress>"
                        L"%s</ClubIpAddress>\r\n\t\t<Port>%d</Port>\r\n\t</HttpRequest>\r\n",
        L"Web服务器", X(m_strMainIpAddress).c_str(), X(m_strClubIpAddress).c_str(), m_nPortalPort);
    const std::pair<const wchar_t*, const std::wstring*> templates[] = {
        {L"TemplateCSV", &m_strTemplateCSVUrl}, {L"TemplateTXT", &m_strTemplateTXTUrl},
        {L"MSMTemplateCSV", &m_strMSMTemplateCSVUrl}, {L"MSMTemplateTXT", &m_strMSMTemplateTXTUrl}};
    // Paired with templates by index, so both arrays need the same length and order.
    const wchar_t* describes[] = {L"CSV导入模板", L"TXT导入模板", L"多人短信CSV导入模板", L"多人短信TXT导入模板"};
    for (size_t i = 0; i < std::size(templates); ++i)
        body += vl::FormatW(L"\t<%s Describe=\"%s\">\r\n\t\t<IpAddress>%s</IpAddress>\r\n\t</%s>\r\n", templates[i].first,
            describes[i], X(*templates[i].second).c_str(), templates[i].first);
    body += L"</xmlRoot>\r\n";
    return WriteConfigFile(m_strServerXmlPath, vl::WideToGbk(body));
}

// Reads the elements in the order SaveServerXml writes them, because each lookup moves on to the
// next element of that name. A missing element ends the load at once with a rewrite; members taken
// before that point keep the file's values and go into the new file, the rest go in as they were
// in memory.
bool CClientConfig::LoadServerXml()
{
    std::lock_guard lock(m_lock);
    CMarkup xml;
    if (!LoadFile(xml, m_strServerXmlPath) || !xml.FindElem(L"xmlRoot"))
        return SaveServerXml();
    // The attribute belongs to xmlRoot and has to be read before IntoElem moves below it. No
    // member has changed yet, so a file of another version leaves the settings in memory as they
    // were.
    const std::wstring version = xml.GetAttrib(L"Ver");
    if (version.empty() || !EqualsNoCase(version, m_strConfigVersion))
        return SaveServerXml();
    xml.IntoElem();
    if (!xml.FindElem(L"DMUServer"))
        return SaveServerXml();
    xml.IntoElem();
    // Cleared only once DMUServer has been found, so the earlier exits still have the old list to
    // write.
    m_lstServers.clear();
    while (xml.FindElem(L"Server")) {
        const std::wstring port = xml.GetAttrib(L"Port");
        const std::wstring host = xml.GetData();
        // The first entry without a port or host ends the list. Servers read before it are kept
        // and those after it are ignored; if it was the very first, the list is empty and the file
        // is rewritten.
        if (port.empty() || host.empty())
            break;
        tagServerDomainItem item;
        // Copies at most 127 characters. The buffer was zeroed when item was created, so the last
        // of its 128 places stays zero and ends even a longer host that was cut off.
        wcsncpy(item.szHost, host.c_str(), 127);
        item.nPort = ToInt(port);
        m_lstServers.push_back(item);
    }
    xml.OutOfElem();
    if (m_lstServers.empty())
        return SaveServerXml();
    // Runs as soon as the list is complete, so the address array follows the new servers even when
    // a later element is missing.
    BuildServerAddressArray();

    // A present but empty element gives its fallback.
    auto take = [](const std::wstring& data, std::wstring& member, const std::wstring& fallback) {
        member = data.empty() ? fallback : data;
    };
    const std::wstring host = std::wstring(L"http://") + kFallbackHost;
    std::wstring data;
    if (!xml.FindElem(L"Update"))
        return SaveServerXml();
    xml.IntoElem();
    if (!FindData(xml, L"UpdateModule", data))
        return SaveServerXml();
    take(data, m_strUpdateModuleUrl, host + L"/velmor/file/Update.exe");
    if (!FindData(xml, L"UpdateXml", data))
        return SaveServerXml();
    take(data, m_strUpdateXmlUrl, host + L"/velmor/version/update.xml");
    xml.OutOfElem();
    if (!FindData(xml, L"HelpFileUrl", data))
        return SaveServerXml();
    take(data, m_strHelpFileUrl, host + L"/WebSite/download/callback/Help.chm");
    if (!FindData(xml, L"CompanyWebSit", data))
        return SaveServerXml();
    take(data, m_strCompanyWebSite, host + L"/");
    if (!FindData(xml, L"ServiceWebSit", data))
        return SaveServerXml();
    take(data, m_strServiceWebSite, host + L"/qz-website/page/qzuserregister/service.jsp");
    if (!xml.FindElem(L"HttpRequest"))
        return SaveServerXml();
    xml.IntoElem();
    if (!FindData(xml, L"MainIpAddress", data))
        return SaveServerXml();
    take(data, m_strMainIpAddress, kFallbackHost);
    if (!FindData(xml, L"ClubIpAddress", data))
        return SaveServerXml();
    take(data, m_strClubIpAddress, kFallbackHost);
    if (!FindData(xml, L"Port", data))
        return SaveServerXml();
    // Only an empty element gives 80; text that does not start with a number gives 0 through
    // ToInt.
    m_nPortalPort = data.empty() ? 80 : ToInt(data);
    xml.OutOfElem();
    const std::pair<const wchar_t*, std::wstring*> templates[] = {{L"TemplateCSV", &m_strTemplateCSVUrl},
        {L"TemplateTXT", &m_strTemplateTXTUrl}, {L"MSMTemplateCSV", &m_strMSMTemplateCSVUrl},
        {L"MSMTemplateTXT", &m_strMSMTemplateTXTUrl}};
    const wchar_t* fallbacks[] = {L"/velmor/Template/addressbook.csv", L"/velmor/Template/addressbook.txt",
        L"/velmor/Template/msmaddressbook.csv", L"/velmor/Template/msmaddressbook.txt"};
    for (size_t i = 0; i < std::size(templates); ++i) {
        if (!xml.FindElem(templates[i].first))
            return SaveServerXml();
        xml.IntoElem();
        if (!FindData(xml, L"IpAddress", data))
            return SaveServerXml();
        take(data, *templates[i].second, host + fallbacks[i]);
        xml.OutOfElem();
    }
    return true;
}

// ---- setup.xml ----

bool CClientConfig::SaveSetupXml()
{
    std::lock_guard lock(m_lock);
    std::wstring body = kDeclaration;
    body += vl::FormatW(L"<xmlRoot Software=\"%s\">\r\n", kSoftware);
    body += L"\t<system>\r\n";
    body += vl::FormatW(L"\t\t<CpuSequence>%s</CpuSequence>\r\n", X(m_strCpuSequence).c_str());
    // LoadSetupXml does not look for this element, so loading setup.xml leaves m_bRunWithSystem as
    // it is.
    body += vl::FormatW(L"\t\t<RunWithSystem>%s</RunWithSystem>\r\n", m_bRunWithSystem ? L"true" : L"false");
    body += vl::FormatW(
        L"\t\t<ScreenCapturePhoneNumberMode>%d</ScreenCapturePhoneNumberMode>\r\n", m_nScreenCaptureMode);
    body += vl::FormatW(
        L"\t\t<ScreenCapturePhoneNumberPreMode>%d</ScreenCapturePhoneNumberPreMode>\r\n", m_nScreenCapturePreMode);
    body += vl::FormatW(L"\t\t<DefaultSkin>%s</DefaultSkin>\r\n", X(m_strDefaultSkin).c_str());
    // Written as decimal red, green, blue. COLORREF keeps red in its lowest byte, so 0x00C86432 is
    // written as 50,100,200.
    body += vl::FormatW(L"\t\t<SystemBaseColor>%d,%d,%d</SystemBaseColor>\r\n", int(GetRValue(m_clrSystemBase)),
        int(GetGValue(m_clrSystemBase)), int(GetBValue(m_clrSystemBase)));
    body += vl::FormatW(L"\t\t<CustomerServicePhoneNumber>%s</CustomerServicePhoneNumber>\r\n",
        X(m_strCustomerServicePhoneNumber).c_str());
    body += L"\t</system>\r\n";
    body += L"\t<HotKey>\r\n";
    const std::pair<const wchar_t*, const tagHotKeyItem*> keys[] = {
        {L"CapturePhoneNumberHotkey", &m_CapturePhoneNumberHotkey}, {L"CaptureMsgHotkey", &m_CaptureMsgHotkey}};
    for (const auto& [name, key] : keys)
        body += vl::FormatW(L"\t\t<%s>\r\n\t\t\t<ModifyKey>%d</ModifyKey>\r\n\t\t\t<VKey>%d</VKey>\r\n\t\t</%s>\r\n", name,
            int(key->wModifiers), int(key->wVirtualKey), name);
    body += L"\t</HotKey>\r\n";
    // LoadSetupXml and SetChangeAccountMode search for exactly this spelling of the element name;
    // all three places have to agree.
    body += vl::FormatW(L"\t<ChangeAccontMode>%s</ChangeAccontMode>\r\n", m_bChangeAccountMode ? L"true" : L"false");
    body += L"</xmlRoot>\r\n";
    return WriteConfigFile(m_strSetupXmlPath, vl::WideToGbk(body));
}

// Unlike LoadServerXml, this carries on past a missing element: the member keeps its value from
// memory, complete turns false, and one rewrite at the end joins what was read with what was kept.
// The file has no version check.
bool CClientConfig::LoadSetupXml()
{
    std::lock_guard lock(m_lock);
    CMarkup xml;
    if (!LoadFile(xml, m_strSetupXmlPath) || !xml.FindElem(L"xmlRoot"))
        return SaveSetupXml();
    xml.IntoElem();
    bool complete = true;
    std::wstring data;
    // Leaves the element's text in the shared data variable, which the next successful lookup
    // overwrites, so each value has to be used before need is called again.
    auto need = [&](const wchar_t* name) {
        if (FindData(xml, name, data))
            return true;
        complete = false;
        return false;
    };
    if (xml.FindElem(L"system")) {
        xml.IntoElem();
        if (need(L"CpuSequence"))
            m_strCpuSequence = data;
        if (need(L"ScreenCapturePhoneNumberMode"))
            m_nScreenCaptureMode = data.empty() ? 0 : ToInt(data);
        // Only the element's presence counts here. Its value is not used: after a load the
        // pre-mode equals the capture mode just read, so a file with mode 2 and pre-mode 1 gives 2
        // for both.
        need(L"ScreenCapturePhoneNumberPreMode");
        m_nScreenCapturePreMode = m_nScreenCaptureMode;
        // An empty element selects the installed skin, while a missing one keeps the skin already
        // in memory.
        if (need(L"DefaultSkin"))
            m_strDefaultSkin = data.empty() ? std::wstring(kInstalledSkin) : data;
        if (need(L"SystemBaseColor"))
            m_clrSystemBase =
                data.empty() ? CColor::Hls2Rgb(217, 105, 200) : CSOperation::TransTextToColor(data, 0xFFFFFFFF);
        // An empty number is accepted as complete but does not replace the one in memory.
        if (need(L"CustomerServicePhoneNumber") && !data.empty())
            m_strCustomerServicePhoneNumber = data;
        xml.OutOfElem();
    } else {
        complete = false;
    }
    if (xml.FindElem(L"HotKey")) {
        xml.IntoElem();
        // The last two columns are the modifiers and virtual-key code used when an element is
        // empty. The two keys count their modifiers differently, as noted at their members: the 3
        // for CaptureMsgHotkey is 1 Alt plus 2 Ctrl.
        const std::tuple<const wchar_t*, tagHotKeyItem*, WORD, WORD> keys[] = {
            {L"CapturePhoneNumberHotkey", &m_CapturePhoneNumberHotkey, 0, 120},
            {L"CaptureMsgHotkey", &m_CaptureMsgHotkey, 3, 190}};
        for (const auto& [name, key, modifiers, vkey] : keys) {
            if (!xml.FindElem(name)) {
                complete = false;
                // The hot key's element was not entered, so the OutOfElem at the end of the loop
                // body has to be skipped too; otherwise the walk would leave HotKey early.
                continue;
            }
            xml.IntoElem();
            if (need(L"ModifyKey"))
                key->wModifiers = data.empty() ? modifiers : WORD(ToInt(data));
            if (need(L"VKey"))
                key->wVirtualKey = data.empty() ? vkey : WORD(ToInt(data));
            xml.OutOfElem();
        }
        xml.OutOfElem();
    } else {
        complete = false;
    }
    // Any text other than "true", in whatever case, switches the mode off, and so does an empty
    // element.
    if (need(L"ChangeAccontMode"))
        m_bChangeAccountMode = EqualsNoCase(data, L"true");
    return complete ? true : SaveSetupXml();
}

// Changes single values in the existing setup.xml and leaves the rest of the document alone. The
// edit callback starts just inside xmlRoot and returns false when it cannot finish; the chain then
// stops before Save, so a half-made edit never reaches the disk. Any failure falls back to writing
// the whole file from the members. It takes no lock for the edit itself; its callers hold m_lock.
bool CClientConfig::UpdateSetupElements(const std::function<bool(CMarkup&)>& edit)
{
    CMarkup xml;
    if (xml.Load(m_strSetupXmlPath) && xml.FindElem(L"xmlRoot") && xml.IntoElem() && edit(xml)
        && xml.Save(m_strSetupXmlPath))
        return true;
    return SaveSetupXml();
}

void CClientConfig::SetScreenCaptureModes(int mode, int preMode)
{
    std::lock_guard lock(m_lock);
    // The members are set before the file is touched because the fallback in UpdateSetupElements
    // writes the file from them; in the other order it would store the old modes.
    m_nScreenCaptureMode = mode;
    m_nScreenCapturePreMode = preMode;
    UpdateSetupElements([&](CMarkup& xml) {
        if (!xml.FindElem(L"system") || !xml.IntoElem())
            return false;
        if (!xml.FindElem(L"ScreenCapturePhoneNumberMode") || !xml.SetData(std::to_wstring(mode)))
            return false;
        // Searched after ScreenCapturePhoneNumberMode, the order in which SaveSetupXml writes the
        // two.
        return xml.FindElem(L"ScreenCapturePhoneNumberPreMode") && xml.SetData(std::to_wstring(preMode));
    });
}

void CClientConfig::SetChangeAccountMode(bool on)
{
    std::lock_guard lock(m_lock);
    m_bChangeAccountMode = on;
    UpdateSetupElements([&](CMarkup& xml) {
        return xml.FindElem(L"ChangeAccontMode") && xml.SetData(on ? L"true" : L"false");
    });
}

// ---- filter.xml ----

bool CClientConfig::SaveFilterXml()
{
    std::lock_guard lock(m_lock);
    // Each section carries its own version here, whereas server.xml has a single one on its root.
    // The escaped text is kept in a variable because all four sections use it.
    const std::wstring version = X(m_strConfigVersion);
    std::wstring body = kDeclaration;
    body += vl::FormatW(L"<xmlRoot Software=\"%s\">\r\n", kSoftware);
    body += vl::FormatW(L"\t<Filters Ver=\"%s\">\r\n", version.c_str());
    for (const tagRegularExpression& item : m_lstRegularExpressions)
        body += vl::FormatW(L"\t\t<Item fType=\"%s\">%s</Item>\r\n", X(item.strType).c_str(), X(item.strPattern).c_str());
    body += L"\t</Filters>\r\n";
    const std::pair<const wchar_t*, const std::vector<std::wstring>*> lists[] = {
        {L"ConnectorLib", &m_arrConnectors}, {L"PrefixLib", &m_arrPrefixes}, {L"ShortPhoneLib", &m_arrShortNumbers}};
    for (const auto& [name, items] : lists) {
        body += vl::FormatW(L"\t<%s Ver=\"%s\">\r\n", name, version.c_str());
        for (const std::wstring& item : *items)
            body += vl::FormatW(L"\t\t<Item>%s</Item>\r\n", X(item).c_str());
        body += vl::FormatW(L"\t</%s>\r\n", name);
    }
    body += L"</xmlRoot>\r\n";
    return WriteConfigFile(m_strFilterXmlPath, vl::WideToGbk(body));
}

// Entries from the file are added to what memory already holds; nothing is cleared first. Any
// failed check rewrites the file from the lists as they stand then, including entries added before
// the failure.
bool CClientConfig::LoadFilterXml()
{
    std::lock_guard lock(m_lock);
    CMarkup xml;
    if (!LoadFile(xml, m_strFilterXmlPath) || !xml.FindElem(L"xmlRoot"))
        return SaveFilterXml();
    xml.IntoElem();
    // Reads the attribute of the element just found, so it has to be called between FindElem and
    // IntoElem. A missing Ver counts as a mismatch; case is ignored.
    auto versionMatches = [&] {
        const std::wstring version = xml.GetAttrib(L"Ver");
        return !version.empty() && EqualsNoCase(version, m_strConfigVersion);
    };
    if (!xml.FindElem(L"Filters") || !versionMatches())
        return SaveFilterXml();
    xml.IntoElem();
    while (xml.FindElem(L"Item")) {
        const std::wstring type = xml.GetAttrib(L"fType");
        const std::wstring pattern = xml.GetData();
        // One item without a type or pattern sends the whole file to a rewrite, unlike server.xml,
        // where a bad entry merely ends the list.
        if (type.empty() || pattern.empty())
            return SaveFilterXml();
        AddRegularExpression(type, pattern);
    }
    xml.OutOfElem();
    // Tests the list in memory, not the number of items in the file: a Filters section without
    // items passes if expressions were there before.
    if (m_lstRegularExpressions.empty())
        return SaveFilterXml();
    const std::pair<const wchar_t*, std::vector<std::wstring>*> lists[] = {
        {L"ConnectorLib", &m_arrConnectors}, {L"PrefixLib", &m_arrPrefixes}, {L"ShortPhoneLib", &m_arrShortNumbers}};
    for (const auto& [name, items] : lists) {
        if (!xml.FindElem(name) || !versionMatches())
            return SaveFilterXml();
        xml.IntoElem();
        while (xml.FindElem(L"Item")) {
            const std::wstring text = xml.GetData();
            if (text.empty())
                return SaveFilterXml();
            // Keeps each text once, so loading the same file again does not lengthen the lists.
            // The comparison is exact, including case.
            if (std::find(items->begin(), items->end(), text) == items->end())
                items->push_back(text);
        }
        xml.OutOfElem();
        if (items->empty())
            return SaveFilterXml();
    }
    return true;
}

// ---- utility.xml ----

bool CClientConfig::SaveUtilityXml()
{
    std::lock_guard lock(m_lock);
    SetDefaultUtilities();
    std::wstring body = kDeclaration;
    body += vl::FormatW(L"<xmlRoot Software=\"%s\">\r\n", kSoftware);
    body += vl::FormatW(L"\t<utility  describe=\"%s\">\r\n", L"第三方应用");
    for (const tagUtilityDetail& item : m_lstUtilities) {
        body += L"\t\t<Item>\r\n";
        // The product id is a 64-bit LONGLONG, hence %I64d; %d would take only an int.
        body += vl::FormatW(L"\t\t\t<detail>\r\n\t\t\t\t<productid>%I64d</productid>\r\n\t\t\t\t<productname>%s</productname>"
                            L"\r\n\t\t\t\t<installname>%s</installname>\r\n\t\t\t\t<productdescription>%s</"
                            L"productdescription>\r\n\t\t\t</detail>\r\n",
            item.llProductId, X(item.strProductName).c_str(), X(item.strInstallName).c_str(),
            X(item.strProductDescription).c_str());
        body += vl::FormatW(L"\t\t\t<reglocation>\r\n\t\t\t\t<regpath>%s</regpath>\r\n\t\t\t\t<key>%s</key>\r\n\t\t\t</"
                            L"reglocation>\r\n",
            X(item.strRegPath).c_str(), X(item.strRegKey).c_str());
        body += vl::FormatW(L"\t\t\t<webpath>%s</webpath>\r\n", X(item.strWebPath).c_str());
        body += L"\t\t</Item>\r\n";
    }
    body += L"\t</utility>\r\n";
    body += L"</xmlRoot>\r\n";
    return WriteConfigFile(m_strUtilityXmlPath, vl::WideToGbk(body));
}

bool CClientConfig::LoadUtilityXml()
{
    std::lock_guard lock(m_lock);
    CMarkup xml;
    if (!LoadFile(xml, m_strUtilityXmlPath) || !xml.FindElem(L"xmlRoot") || !xml.IntoElem() || !xml.FindElem(L"utility"))
        return SaveUtilityXml();
    xml.IntoElem();
    // Emptied only after the utility element has been found, so the file's entries replace the
    // list instead of adding to it.
    m_lstUtilities.clear();
    while (xml.FindElem(L"Item")) {
        xml.IntoElem();
        tagUtilityDetail item;
        std::wstring id;
        // Each step runs only if the one before it succeeded. The closing OutOfElem brings the
        // walk back from detail to the level of Item, where reglocation and webpath are looked up;
        // without it they would be searched for inside detail.
        bool whole = xml.FindElem(L"detail") && xml.IntoElem() && FindData(xml, L"productid", id)
            && FindData(xml, L"productname", item.strProductName) && FindData(xml, L"installname", item.strInstallName)
            && FindData(xml, L"productdescription", item.strProductDescription) && xml.OutOfElem();
        whole = whole && xml.FindElem(L"reglocation") && xml.IntoElem() && FindData(xml, L"regpath", item.strRegPath)
            && FindData(xml, L"key", item.strRegKey) && xml.OutOfElem();
        whole = whole && FindData(xml, L"webpath", item.strWebPath);
        // An entry that lacks any element is not added and ends the reading; the entries before it
        // stay in the list.
        if (!whole)
            break;
        item.llProductId = std::wcstoll(id.c_str(), nullptr, 10);
        m_lstUtilities.push_back(item);
        // Leaves the finished Item so that the loop can find its next sibling.
        xml.OutOfElem();
    }
    return true;
}

// ---- update.xml ----

bool CClientConfig::CreateUpdateXml(const std::wstring& path)
{
    // An existing file counts as success whatever it contains; it is not opened or checked.
    if (vl::FileExists(path))
        return true;
    SYSTEMTIME written {};
    struct stat info {};
    // If the program file cannot be examined, the current UTC date is used instead.
    if (::stat(vl::WideToUtf8(m_strExeFullPath).c_str(), &info) == 0) {
        // The program file's last write, as a UTC calendar date.
        const ULONGLONG ticks = (ULONGLONG(info.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL;
        // FILETIME counts 100-nanosecond steps from 1601, so the Unix seconds are shifted by the
        // 11644473600 seconds up to 1970 and multiplied by ten million, then split into low and
        // high halves. A file time of 0 seconds gives 116444736000000000 ticks, which is 1970-1-1.
        FILETIME ft {DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
        FileTimeToSystemTime(&ft, &written);
    } else {
        GetSystemTime(&written);
    }
    std::wstring body = L"<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n<updateload>\r\n";
    // Month and day are written without leading zeros, as in 2024-3-5, and the line break before
    // the closing tag belongs to the element's text.
    body += vl::FormatW(L"\t<LastUpdateTime>%d-%d-%d\r\n</LastUpdateTime>\r\n", int(written.wYear), int(written.wMonth),
        int(written.wDay));
    body += L"</updateload>\r\n";
    return WriteConfigFile(path, vl::WideToGbk(body));
}

} // namespace shell
