// The configuration object and its five files: a first start writes them byte for byte as
// the writers lay them out; fixture files show what a reader keeps, merges or rewrites.
#include "ClientConfig.h"

#include "shell_test_util.h"

#include "kxhelp/Markup.h"
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

#include "kxhelp/Color.h"
#include "kxhelp/DocFileHelper.h"
#include "kxhelp/Registry.h"
#include "kxhelp/SOperation.h"
#include "VLServiceLayer.h"

using namespace shell;

namespace {

using shelltest::NewFolder;
using shelltest::ReadBytes;
using shelltest::WriteBytes;

// The blank between the closing mark and the line break belongs to the expected text. Whole files
// are compared with strings that begin with this line, so dropping the blank would fail those
// comparisons.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n";

// The files of a first start, as the writers lay them out (UTF-8 here; GBK on disk).
const std::string kServerXml = std::string(kDeclaration) +
    "<xmlRoot Software=\"Velmor\" Ver=\"1.0.0\">\r\n"
    "\t<DMUServer Describe=\"接入管理服务器\">\r\n"
    "\t\t<Server Port=\"3319\">localhost</Server>\r\n"
    "\t\t<Server Port=\"3319\">localhost</Server>\r\n"
    "\t\t<Server Port=\"3319\">localhost</Server>\r\n"
    "\t</DMUServer>\r\n"
    "\t<Update Describe=\"升级程序\">\r\n"
    "\t\t<UpdateModule>http://127.0.0.1/velmor/pcupdate/file/Update.exe</UpdateModule>\r\n"
    "\t\t<UpdateXml>http://127.0.0.1/velmor/pcupdate/version/update.xml</UpdateXml>\r\n"
    "\t</Update>\r\n"
    "\t<HelpFileUrl Describe=\"帮助文档\">http://127.0.0.1/help.html</HelpFileUrl>\r\n"
    "\t<CompanyWebSit Describe=\"公司主站\">http://127.0.0.1/</CompanyWebSit>\r\n"
    "\t<ServiceWebSit Describe=\"注册协议\">http://127.0.0.1/qz-website/page/qzuserregister/service.jsp</ServiceWebSit>\r\n"
    "\t<HttpRequest Describe=\"Web服务器\">\r\n"
    "\t\t<MainIpAddress>127.0.0.1</MainIpAddress>\r\n"
    "\t\t<ClubIpAddress>127.0.0.1</ClubIpAddress>\r\n"
    "\t\t<Port>80</Port>\r\n"
    "\t</HttpRequest>\r\n"
    "\t<TemplateCSV Describe=\"CSV导入模板\">\r\n"
    "\t\t<IpAddress>http://127.0.0.1/velmor/pcupdate/Template/addressbook.csv</IpAddress>\r\n"
    "\t</TemplateCSV>\r\n"
    "\t<TemplateTXT Describe=\"TXT导入模板\">\r\n"
    "\t\t<IpAddress>http://127.0.0.1/velmor/pcupdate/Template/addressbook.txt</IpAddress>\r\n"
    "\t</TemplateTXT>\r\n"
    "\t<MSMTemplateCSV Describe=\"多人短信CSV导入模板\">\r\n"
    "\t\t<IpAddress>http://127.0.0.1/velmor/pcupdate/Template/msmaddressbook.csv</IpAddress>\r\n"
    "\t</MSMTemplateCSV>\r\n"
    "\t<MSMTemplateTXT Describe=\"多人短信TXT导入模板\">\r\n"
    "\t\t<IpAddress>http://127.0.0.1/velmor/pcupdate/Template/msmaddressbook.txt</IpAddress>\r\n"
    "\t</MSMTemplateTXT>\r\n"
    "</xmlRoot>\r\n";

// Serves both as fixture input and as expected output, so its layout has to follow the writer's to
// the byte. Colour and hot keys are fixed at 1,2,3 and 0/120, 3/190; a test that needs other
// values, or a section missing, edits the returned text.
std::string SetupXml(int mode, int preMode, const std::string& skin, bool changeAccount)
{
    return std::string(kDeclaration) +
        "<xmlRoot Software=\"Velmor\">\r\n"
        "\t<system>\r\n"
        "\t\t<CpuSequence></CpuSequence>\r\n"
        "\t\t<RunWithSystem>false</RunWithSystem>\r\n"
        "\t\t<ScreenCapturePhoneNumberMode>" + std::to_string(mode) + "</ScreenCapturePhoneNumberMode>\r\n"
        "\t\t<ScreenCapturePhoneNumberPreMode>" + std::to_string(preMode) + "</ScreenCapturePhoneNumberPreMode>\r\n"
        "\t\t<DefaultSkin>" + skin + "</DefaultSkin>\r\n"
        "\t\t<SystemBaseColor>1,2,3</SystemBaseColor>\r\n"
        "\t\t<CustomerServicePhoneNumber>400-810-0000</CustomerServicePhoneNumber>\r\n"
        "\t</system>\r\n"
        "\t<HotKey>\r\n"
        "\t\t<CapturePhoneNumberHotkey>\r\n\t\t\t<ModifyKey>0</ModifyKey>\r\n\t\t\t<VKey>120</VKey>\r\n"
        "\t\t</CapturePhoneNumberHotkey>\r\n"
        "\t\t<CaptureMsgHotkey>\r\n\t\t\t<ModifyKey>3</ModifyKey>\r\n\t\t\t<VKey>190</VKey>\r\n"
        "\t\t</CaptureMsgHotkey>\r\n"
        "\t</HotKey>\r\n"
        "\t<ChangeAccontMode>" + (changeAccount ? "true" : "false") + "</ChangeAccontMode>\r\n"
        "</xmlRoot>\r\n";
}

class ConfigTest : public ::testing::Test {
protected:
    // Folder, resolver and database source have to be in place before a test calls Load, because
    // Load makes its folders, resolves the servers and sets up the sounds from them.
    void SetUp() override
    {
        // The autostart entry goes into this test's own folder, never the user's.
        setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
        config.SetProgramFolder(vl::FromPath(home));
        // An empty string is the answer for a host that does not resolve. Here that is every name
        // but localhost, so no test that keeps this resolver depends on the network.
        config.SetResolver([](const std::wstring& host) {
            return host == L"localhost" ? std::wstring(L"127.0.0.1") : std::wstring();
        });
        // An empty function stands for having no database. The sound test replaces it with one
        // that returns a real database.
        config.SetDataBaseSource({});
    }

    std::filesystem::path Conf(const char* name) { return home / "configure" / name; }
    // Converts the GBK file to UTF-8 so that it can be compared with the literals in this source,
    // which contain Chinese text in UTF-8.
    std::string Utf8File(const char* name) { return vl::GbkToUtf8(ReadBytes(Conf(name))); }

    std::filesystem::path home = NewFolder("config");
    CClientConfig config;
};

TEST_F(ConfigTest, FirstStartWritesTheFiveFilesByteForByte)
{
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(Utf8File("server.xml"), kServerXml);
    EXPECT_EQ(ReadBytes(Conf("server.xml")), vl::Utf8ToGbk(kServerXml)); // GBK bodies
    // The built-in defaults of the colour, written as its red, green and blue bytes.
    const COLORREF base = config.m_clrSystemBase;
    // A fresh configuration selects the skin installed with the program.
    std::string setup = SetupXml(0, 0, "Default", false);
    // The template carries the placeholder colour 1,2,3, five characters long. It is swapped for
    // the bytes of the colour that Load left in memory, so the check holds for whatever default
    // the program computes.
    setup.replace(setup.find("1,2,3"), 5,
        std::to_string(GetRValue(base)) + "," + std::to_string(GetGValue(base)) + "," + std::to_string(GetBValue(base)));
    EXPECT_EQ(Utf8File("setup.xml"), setup);

    const std::string filter = Utf8File("filter.xml");
    // Calling rfind with position 0 can match only at the very start, so a result of 0 means the
    // file begins with this text. The long tail of built-in patterns is not spelled out; the
    // checks after it sample the section borders and the end of the file.
    EXPECT_EQ(filter.rfind(std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\">\r\n\t<Filters Ver=\"1.0.0\">\r\n"
                                                      "\t\t<Item fType=\"TMobilePhone\">((13[0-9]|14[0-9]|15[0-9]|17[0-9]|"
                                                      "18[0-9])\\d{8})</Item>\r\n",
                  0),
        0u);
    EXPECT_NE(filter.find("\t</Filters>\r\n\t<ConnectorLib Ver=\"1.0.0\">\r\n\t\t<Item>(</Item>\r\n"), std::string::npos);
    EXPECT_NE(filter.find("\t\t<Item>【</Item>\r\n"), std::string::npos);
    EXPECT_NE(filter.find("\t\t<Item>96020008</Item>\r\n\t</ShortPhoneLib>\r\n</xmlRoot>\r\n"), std::string::npos);

    const std::string utility = Utf8File("utility.xml");
    EXPECT_EQ(utility.rfind(std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\">\r\n\t<utility  describe=\"第三方应用\">\r\n"
                                                       "\t\t<Item>\r\n\t\t\t<detail>\r\n\t\t\t\t<productid>1</productid>\r\n",
                  0),
        0u);
    EXPECT_NE(utility.find("\t\t\t</reglocation>\r\n\t\t\t<webpath>http://127.0.0.1/utility/VelmorBulkSMS.exe</webpath>\r\n"
                           "\t\t</Item>\r\n\t</utility>\r\n</xmlRoot>\r\n"),
        std::string::npos);

    const std::string update = Utf8File("update.xml");
    // The time between the two tags changes from run to run, so only the text before it and the
    // text after it are compared.
    EXPECT_EQ(update.rfind(std::string(kDeclaration) + "<updateload>\r\n\t<LastUpdateTime>", 0), 0u);
    EXPECT_NE(update.find("\r\n</LastUpdateTime>\r\n</updateload>\r\n"), std::string::npos);

    // Asserted before the loop, because a loop over an empty list would pass without checking
    // anything. The resolver's answer for localhost equals the built-in address here; the test
    // with an unresolved host uses a different answer to tell the two apart.
    ASSERT_EQ(config.m_DMUServerArray.size(), 3u);
    for (const VL_SERVER_INFO& server : config.m_DMUServerArray) {
        EXPECT_STREQ(server.ServerIP, "127.0.0.1");
        EXPECT_EQ(server.Port, 3319);
    }
    for (const char* folder : {"configure", "gif", "log", "utility"})
        EXPECT_TRUE(std::filesystem::is_directory(home / folder)) << folder;
}

TEST_F(ConfigTest, ASecondStartLeavesEveryFileAsItIs)
{
    ASSERT_TRUE(config.Load());
    // The new content is not even XML. A load that parsed update.xml and replaced it on failure,
    // as happens with server.xml and filter.xml, would therefore show up here.
    WriteBytes(Conf("update.xml"), "kept by the updater");
    const std::string server = ReadBytes(Conf("server.xml"));
    CClientConfig again;
    again.SetProgramFolder(vl::FromPath(home));
    again.SetDataBaseSource({});
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(ReadBytes(Conf("update.xml")), "kept by the updater");
    EXPECT_EQ(ReadBytes(Conf("server.xml")), server);
}

} // namespace

namespace {

// A fixture file, what the configuration holds after loading it, and whether the reader
// rewrote it.
struct FixtureCase {
    const char* name;
    const char* file;
    std::string content; // UTF-8; stored as GBK
    // Compared with whether the text on disk differs after the load. A reader that wrote back
    // identical bytes would count as not having rewritten the file.
    bool rewritten;
    // May be left empty when a case has nothing to check beyond the rewritten flag; the loop tests
    // it before calling.
    std::function<void(CClientConfig&, const std::string& after)> check;
};

// The servers and the elements after them are passed separately, so a case can shorten or blank
// one part and keep the other valid. The describe text is a plain x, unlike the writer's, so a
// rewritten file differs from its fixture even where the values survive.
std::string Server(const std::string& version, const std::string& servers, const std::string& rest)
{
    return std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\" Ver=\"" + version + "\">\r\n" +
        "\t<DMUServer Describe=\"x\">\r\n" + servers + "\t</DMUServer>\r\n" + rest + "</xmlRoot>\r\n";
}

// The values differ from the built-in ones, so a check can tell a value read from the file from a
// default. The main address carries a port of its own, 8080, beside the separate Port element with
// 8081, which shows which of them ends up in the links.
const std::string kServerRest =
    "\t<Update Describe=\"x\">\r\n\t\t<UpdateModule>http://u.test/Update.exe</UpdateModule>\r\n"
    "\t\t<UpdateXml>http://u.test/update.xml</UpdateXml>\r\n\t</Update>\r\n"
    "\t<HelpFileUrl Describe=\"x\">http://h.test/help?a=1&amp;b=2</HelpFileUrl>\r\n"
    "\t<CompanyWebSit Describe=\"x\">http://c.test/</CompanyWebSit>\r\n"
    "\t<ServiceWebSit Describe=\"x\">http://s.test/terms</ServiceWebSit>\r\n"
    "\t<HttpRequest Describe=\"x\">\r\n\t\t<MainIpAddress>portal.test:8080</MainIpAddress>\r\n"
    "\t\t<ClubIpAddress>club.test</ClubIpAddress>\r\n\t\t<Port>8081</Port>\r\n\t</HttpRequest>\r\n"
    "\t<TemplateCSV Describe=\"x\">\r\n\t\t<IpAddress>http://t.test/a.csv</IpAddress>\r\n\t</TemplateCSV>\r\n"
    "\t<TemplateTXT Describe=\"x\">\r\n\t\t<IpAddress>http://t.test/a.txt</IpAddress>\r\n\t</TemplateTXT>\r\n"
    "\t<MSMTemplateCSV Describe=\"x\">\r\n\t\t<IpAddress>http://t.test/m.csv</IpAddress>\r\n\t</MSMTemplateCSV>\r\n"
    "\t<MSMTemplateTXT Describe=\"x\">\r\n\t\t<IpAddress>http://t.test/m.txt</IpAddress>\r\n\t</MSMTemplateTXT>\r\n";

// Gives one version to all four sections, in the order Filters, ConnectorLib, PrefixLib,
// ShortPhoneLib. A case about versions therefore makes the sections outdated together.
std::string Filter(const std::string& version, const std::string& filters, const std::string& connectors,
    const std::string& prefixes, const std::string& shorts)
{
    auto section = [&](const char* name, const std::string& items) {
        return "\t<" + std::string(name) + " Ver=\"" + version + "\">\r\n" + items + "\t</" + name + ">\r\n";
    };
    return std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\">\r\n" + section("Filters", filters) +
        section("ConnectorLib", connectors) + section("PrefixLib", prefixes) + section("ShortPhoneLib", shorts) +
        "</xmlRoot>\r\n";
}

std::string UtilityItem(const std::string& id, bool withWebPath)
{
    return "\t\t<Item>\r\n\t\t\t<detail>\r\n\t\t\t\t<productid>" + id +
        "</productid>\r\n\t\t\t\t<productname>名称" + id +
        "</productname>\r\n\t\t\t\t<installname>inst" + id +
        "</installname>\r\n\t\t\t\t<productdescription>d</productdescription>\r\n\t\t\t</detail>\r\n"
        "\t\t\t<reglocation>\r\n\t\t\t\t<regpath>SOFTWARE\\x</regpath>\r\n\t\t\t\t<key>InstallLocation</key>\r\n"
        "\t\t\t</reglocation>\r\n" +
        (withWebPath ? "\t\t\t<webpath>http://w.test/" + id + ".exe</webpath>\r\n" : std::string()) + "\t\t</Item>\r\n";
}

std::string Utility(const std::string& items)
{
    return std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\">\r\n\t<utility  describe=\"x\">\r\n" + items +
        "\t</utility>\r\n</xmlRoot>\r\n";
}

// The middle server has an empty port. The third is complete again, which shows whether the reader
// skips a bad entry or stops at it.
const std::string kThreeServers = "\t\t<Server Port=\"4001\">a.test</Server>\r\n\t\t<Server Port=\"\">b.test</Server>\r\n"
                                  "\t\t<Server Port=\"4003\">c.test</Server>\r\n";

// Joins host and port into one string per server, so a single comparison covers the number of
// servers, their order and their ports.
std::vector<std::wstring> Hosts(const CClientConfig& config)
{
    std::vector<std::wstring> hosts;
    for (const tagServerDomainItem& server : config.m_lstServers)
        hosts.push_back(std::wstring(server.szHost) + L":" + std::to_wstring(server.nPort));
    return hosts;
}

const std::vector<std::wstring> kDefaultHosts = {L"localhost:3319", L"localhost:3319", L"localhost:3319"};

// Each entry gives a case name, the file it concerns, the content, whether the load must change
// the file, and the checks on the result. The entries do not depend on one another, since the loop
// below gives each its own folder and configuration object.
std::vector<FixtureCase> FixtureCases()
{
    return {
        {"server.xml of another version is replaced by the defaults", "server.xml",
            Server("0.9.0", kThreeServers, kServerRest), true,
            [](CClientConfig& c, const std::string& after) {
                EXPECT_EQ(after, kServerXml);
                EXPECT_EQ(Hosts(c), kDefaultHosts);
                EXPECT_EQ(c.m_strMainIpAddress, L"127.0.0.1");
            }},
        {"the version is compared ignoring case; an empty Port ends the server list", "server.xml",
            Server("1.0.0", kThreeServers, kServerRest), false,
            [](CClientConfig& c, const std::string&) {
                // Reading stops at b.test because its port is empty, so c.test:4003 is lost
                // although it is complete. One usable server is enough for the file to be left
                // alone.
                EXPECT_EQ(Hosts(c), std::vector<std::wstring> {L"a.test:4001"});
                EXPECT_EQ(c.m_strHelpFileUrl, L"http://h.test/help?a=1&b=2");
                EXPECT_EQ(c.m_nPortalPort, 8081);
                EXPECT_EQ(c.m_strMSMTemplateTXTUrl, L"http://t.test/m.txt");
                // The portal host of the file reaches the links and the web-request list.
                EXPECT_EQ(c.GetHttpRequestUrl(1), L"http://portal.test:8080/qz-website/client/sendMessage.do");
                EXPECT_EQ(c.GetRegisterUrl(), L"http://portal.test:8080/qz-website/qzuser/goRegister.do");
            }},
        {"a server list that ends at once is rewritten", "server.xml",
            Server("1.0.0", "\t\t<Server Port=\"4001\"></Server>\r\n", kServerRest), true,
            [](CClientConfig& c, const std::string&) { EXPECT_EQ(Hosts(c), kDefaultHosts); }},
        {"an element missing after the servers rewrites the file with what was read before it", "server.xml",
            Server("1.0.0", kThreeServers,
                kServerRest.substr(0, kServerRest.find("\t<CompanyWebSit"))),
            true,
            [](CClientConfig& c, const std::string& after) {
                // The servers are the exception to keeping what was read: a.test:4001 was
                // readable, but the list returns to the defaults. The help address, which also
                // came before the gap, is kept, as the next check shows.
                EXPECT_EQ(Hosts(c), kDefaultHosts);
                EXPECT_NE(after.find("<HelpFileUrl Describe=\"帮助文档\">http://h.test/help?a=1&amp;b=2</HelpFileUrl>"),
                    std::string::npos);
                // The first missing element is filled from the built-in values. The writer's own
                // describe text in both checks shows that the element was written anew and not
                // copied from the fixture.
                EXPECT_NE(after.find("<CompanyWebSit Describe=\"公司主站\">http://127.0.0.1/</CompanyWebSit>"),
                    std::string::npos);
            }},
        {"present but empty elements give their fallbacks", "server.xml",
            Server("1.0.0", kThreeServers,
                "\t<Update Describe=\"x\">\r\n\t\t<UpdateModule></UpdateModule>\r\n\t\t<UpdateXml/>\r\n\t</Update>\r\n"
                "\t<HelpFileUrl Describe=\"x\"></HelpFileUrl>\r\n\t<CompanyWebSit/>\r\n\t<ServiceWebSit/>\r\n"
                "\t<HttpRequest>\r\n\t\t<MainIpAddress/>\r\n\t\t<ClubIpAddress/>\r\n\t\t<Port/>\r\n\t</HttpRequest>\r\n"
                "\t<TemplateCSV><IpAddress/></TemplateCSV>\r\n\t<TemplateTXT><IpAddress/></TemplateTXT>\r\n"
                "\t<MSMTemplateCSV><IpAddress/></MSMTemplateCSV>\r\n\t<MSMTemplateTXT><IpAddress/></MSMTemplateTXT>\r\n"),
            false,
            [](CClientConfig& c, const std::string&) {
                // These fallbacks are not the first-start values. A new file has
                // /velmor/pcupdate/file/Update.exe and /help.html, while an element that is
                // present but empty gives /velmor/file/Update.exe and
                // /WebSite/download/callback/Help.chm. Merging the two sets of constants would
                // break this case or the first-start test.
                EXPECT_EQ(c.m_strUpdateModuleUrl, L"http://127.0.0.1/velmor/file/Update.exe");
                EXPECT_EQ(c.m_strUpdateXmlUrl, L"http://127.0.0.1/velmor/version/update.xml");
                EXPECT_EQ(c.m_strHelpFileUrl, L"http://127.0.0.1/WebSite/download/callback/Help.chm");
                EXPECT_EQ(c.m_strMainIpAddress, L"127.0.0.1");
                EXPECT_EQ(c.m_nPortalPort, 80);
            }},
        {"a file that does not parse is replaced", "server.xml", "<xmlRoot Ver=\"1.0.0\"><DMUServer>", true,
            [](CClientConfig&, const std::string& after) { EXPECT_EQ(after, kServerXml); }},
        {"PreMode 2 with Mode 4 loads as 4/4", "setup.xml", SetupXml(4, 2, "Blue", true), false,
            [](CClientConfig& c, const std::string&) {
                EXPECT_EQ(c.m_nScreenCaptureMode, 4);
                // The correction happens in memory only: the file still says 2 after the load,
                // because the case expects it not to be rewritten.
                EXPECT_EQ(c.m_nScreenCapturePreMode, 4);
                EXPECT_EQ(c.m_strDefaultSkin, L"Blue");
                EXPECT_EQ(c.m_clrSystemBase, RGB(1, 2, 3));
                EXPECT_TRUE(c.m_bChangeAccountMode);
            }},
        {"a setup.xml without HotKey is rewritten with its system values and the hot-key defaults", "setup.xml",
            [] {
                std::string s = SetupXml(2, 0, "Blue", false);
                // Both offsets are taken before the next replacement. They stay valid because it
                // puts in exactly as many characters as it takes out, 12 for 12.
                const size_t from = s.find("\t<HotKey>"), to = s.find("\t<ChangeAccontMode>");
                s.replace(s.find("<ModifyKey>0"), 12, "<ModifyKey>9"); // never read: the section goes
                return s.erase(from, to - from);
            }(),
            true,
            [](CClientConfig& c, const std::string& after) {
                // The fixture was written with modes 2 and 0 and comes back as 2 and 2, so the
                // rewrite stores the adjusted previous mode. Skin and colour are still those of
                // the fixture.
                EXPECT_EQ(after, SetupXml(2, 2, "Blue", false));
                EXPECT_EQ(c.m_CapturePhoneNumberHotkey.wVirtualKey, 120);
                EXPECT_EQ(c.m_CaptureMsgHotkey.wModifiers, 3);
            }},
        {"empty setup values give their defaults", "setup.xml",
            [] {
                std::string s = SetupXml(0, 0, "", false);
                // Leaves the elements in place but empty. That is a different case from a missing
                // section: the values get defaults in memory and the file is not rewritten.
                s.replace(s.find("1,2,3"), 5, "");
                s.replace(s.find("<VKey>120"), 9, "<VKey>");
                return s;
            }(),
            false,
            [](CClientConfig& c, const std::string&) {
                EXPECT_EQ(c.m_strDefaultSkin, CClientConfig::kInstalledSkin);
                // An empty colour must not turn into black or keep part of an old value; it gives
                // the colour computed from these three components.
                EXPECT_EQ(c.m_clrSystemBase, CColor::Hls2Rgb(217, 105, 200));
                EXPECT_EQ(c.m_CapturePhoneNumberHotkey.wVirtualKey, 120);
            }},
        {"a TMobilePhone item replaces only that pattern; lists merge", "filter.xml",
            Filter("1.0.0", "\t\t<Item fType=\"TMobilePhone\">1\\d{10}</Item>\r\n", "\t\t<Item>~</Item>\r\n",
                "\t\t<Item>86</Item>\r\n", "\t\t<Item>12345</Item>\r\n"),
            false,
            [](CClientConfig& c, const std::string&) {
                std::vector<std::wstring> types;
                // Patterns other than the mobile one are reduced to their type name, so the
                // comparison covers the order and the one replaced pattern. The replaced type
                // moves from the front of the list, where the defaults have it, to the end.
                for (const auto& e : c.m_lstRegularExpressions)
                    types.push_back(e.strType + L"=" + (e.strType == L"TMobilePhone" ? e.strPattern : L""));
                EXPECT_EQ(types, (std::vector<std::wstring> {L"FixTelPhone=", L"TMobilePhoneWithPrefix=",
                                     L"FixTelPhoneWithPrefix=", L"ServicePhone=", L"TMobilePhone=1\\d{10}"}));
                // The defaults alone are 14 connectors and 71 short numbers, as the next case
                // counts them. One new item in the file makes them 15 and 72, with the new
                // connector placed last.
                EXPECT_EQ(c.m_arrConnectors.size(), 15u);
                EXPECT_EQ(c.m_arrConnectors.back(), L"~");
                EXPECT_EQ(c.m_arrPrefixes.size(), 11u);
                EXPECT_EQ(c.m_arrShortNumbers.size(), 72u);
            }},
        {"empty sections keep the defaults", "filter.xml", Filter("1.0.0", "", "", "", ""), false,
            [](CClientConfig& c, const std::string&) {
                EXPECT_EQ(c.m_lstRegularExpressions.size(), 5u);
                EXPECT_EQ(c.m_arrConnectors.size(), 14u);
                EXPECT_EQ(c.m_arrShortNumbers.size(), 71u);
            }},
        {"a filter.xml of another version is rewritten", "filter.xml",
            Filter("2.0", "\t\t<Item fType=\"TMobilePhone\">1\\d{10}</Item>\r\n", "", "", ""), true,
            [](CClientConfig& c, const std::string& after) {
                // A merged mobile pattern would stand at the end of the list, as in the case
                // above. Finding the type at the front shows that the item of the outdated file
                // was not taken over.
                EXPECT_EQ(c.m_lstRegularExpressions.front().strType, L"TMobilePhone");
                EXPECT_NE(after.find("<Filters Ver=\"1.0.0\">"), std::string::npos);
            }},
        {"an item without its type is rewritten", "filter.xml",
            Filter("1.0.0", "\t\t<Item>1\\d{10}</Item>\r\n", "", "", ""), true, {}},
        {"the third utility item without webpath is ignored, the file kept", "utility.xml",
            Utility(UtilityItem("7", true) + UtilityItem("1", true) + UtilityItem("9", false)), false,
            [](CClientConfig& c, const std::string&) {
                std::vector<LONGLONG> ids;
                for (const auto& u : c.m_lstUtilities)
                    ids.push_back(u.llProductId);
                // The items keep the order of the file. The incomplete third one is dropped
                // without affecting the two before it and without causing a rewrite.
                EXPECT_EQ(ids, (std::vector<LONGLONG> {7, 1}));
                EXPECT_EQ(c.m_lstUtilities.front().strProductName, L"名称7");
                tagUtilityDetail detail;
                c.GetDefaultUtility(detail);
                // The default utility here is product 1, although product 7 comes first in the
                // list; the web path tells which of the two was returned.
                EXPECT_EQ(detail.strWebPath, L"http://w.test/1.exe");
            }},
        {"an empty utility element leaves the list empty", "utility.xml", Utility(""), false,
            [](CClientConfig& c, const std::string&) { EXPECT_TRUE(c.m_lstUtilities.empty()); }},
        {"a utility.xml without its utility element is rewritten", "utility.xml",
            std::string(kDeclaration) + "<xmlRoot Software=\"Velmor\">\r\n</xmlRoot>\r\n", true,
            [](CClientConfig& c, const std::string&) {
                // A missing element and an empty one are treated differently: the empty one above
                // is accepted as a list of nothing, while the missing one brings back the single
                // built-in item, product 1.
                ASSERT_EQ(c.m_lstUtilities.size(), 1u);
                EXPECT_EQ(c.m_lstUtilities.front().llProductId, 1);
            }},
    };
}

// Each case starts from a folder that holds only its own fixture, with a new configuration object,
// so nothing from an earlier case can hide a wrong result. The resolver answers any host with one
// address, so the invented names need no lookup.
TEST_F(ConfigTest, FixtureFiles)
{
    for (const FixtureCase& c : FixtureCases()) {
        SCOPED_TRACE(c.name);
        const auto folder = NewFolder("fixture");
        WriteBytes(folder / "configure" / c.file, vl::Utf8ToGbk(c.content));
        CClientConfig loaded;
        loaded.SetProgramFolder(vl::FromPath(folder));
        loaded.SetResolver([](const std::wstring&) { return std::wstring(L"10.0.0.1"); });
        loaded.SetDataBaseSource({});
        loaded.Load();
        const std::string after = vl::GbkToUtf8(ReadBytes(folder / "configure" / c.file));
        // The file is read back as UTF-8 and compared with the UTF-8 fixture. This works because
        // the fixture texts survive the way to GBK and back unchanged.
        EXPECT_EQ(after != c.content, c.rewritten);
        if (c.check)
            c.check(loaded, after);
    }
}

TEST_F(ConfigTest, MarkupInValuesSurvivesASaveAndALoad)
{
    ASSERT_TRUE(config.Load());
    // Has an ampersand, angle brackets and quotes in one value. Written raw, the part with the 2
    // in brackets would open an element and the file would no longer parse, so the writer has to
    // escape and the reader has to undo it exactly once.
    config.m_strHelpFileUrl = L"http://h.test/help.do?a=1&b=<2>&c=\"3\"";
    config.m_strCustomerServicePhoneNumber = L"400&<800>";
    ASSERT_TRUE(config.SaveServerXml());
    ASSERT_TRUE(config.SaveSetupXml());
    EXPECT_NE(Utf8File("server.xml").find("help.do?a=1&amp;b=&lt;2&gt;&amp;c=&quot;3&quot;</HelpFileUrl>"),
        std::string::npos);
    CClientConfig again;
    again.SetProgramFolder(vl::FromPath(home));
    again.SetDataBaseSource({});
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.m_strHelpFileUrl, L"http://h.test/help.do?a=1&b=<2>&c=\"3\"");
    EXPECT_EQ(again.m_strCustomerServicePhoneNumber, L"400&<800>");
}

TEST_F(ConfigTest, LongValuesAreWrittenWhole)
{
    ASSERT_TRUE(config.Load());
    // The 3000 characters take 6000 bytes in GBK, since each of them is a two-byte character. A
    // writer that formatted lines through a fixed buffer would cut the address or break a
    // character in half.
    config.m_strHelpFileUrl = L"http://h.test/" + std::wstring(3000, L'页');
    ASSERT_TRUE(config.SaveServerXml());
    CClientConfig again;
    again.SetProgramFolder(vl::FromPath(home));
    again.SetDataBaseSource({});
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.m_strHelpFileUrl, config.m_strHelpFileUrl);
}

TEST_F(ConfigTest, CaptureModesAndChangeAccountModeUpdateOnlyTheirElements)
{
    // A hand-edited file keeps its own layout; only the two values change.
    std::string edited = SetupXml(0, 0, "Blue", false);
    // A replacement of length 0 is an insertion. The comment in the markup is something the writer
    // never produces itself, so it would vanish if the setters wrote the whole file again.
    edited.replace(edited.find("\t<HotKey>"), 0, "\t<!-- kept -->\r\n");
    WriteBytes(Conf("setup.xml"), vl::Utf8ToGbk(edited));
    ASSERT_TRUE(config.Load());
    config.SetScreenCaptureModes(4, 2);
    config.SetChangeAccountMode(true);
    std::string expected = edited;
    // The search finds the first match, which is right because the Mode element stands before
    // PreMode. Once that one is changed, the longer PreMode text is looked for separately; its
    // tail would match the shorter search too.
    expected.replace(expected.find("Mode>0<"), 7, "Mode>4<");
    expected.replace(expected.find("PreMode>0<"), 10, "PreMode>2<");
    expected.replace(expected.find("<ChangeAccontMode>false"), 23, "<ChangeAccontMode>true");
    EXPECT_EQ(Utf8File("setup.xml"), expected);
    EXPECT_EQ(config.m_nScreenCaptureMode, 4);
    // The setter stores 4 and 2 as given. Loading the same pair from a file gives 4 and 4, as the
    // fixture case shows, so the adjustment belongs to reading and not to setting.
    EXPECT_EQ(config.m_nScreenCapturePreMode, 2);

    // Without the elements, the whole file is written.
    WriteBytes(Conf("setup.xml"), "<xmlRoot/>");
    config.SetChangeAccountMode(false);
    EXPECT_EQ(Utf8File("setup.xml").find("<ChangeAccontMode>false</ChangeAccontMode>") != std::string::npos, true);
    // The mode comes from memory, since the file on disk had lost it. Falling back to a complete
    // write therefore also restores values that the caller did not ask to change.
    EXPECT_NE(Utf8File("setup.xml").find("<ScreenCapturePhoneNumberMode>4<"), std::string::npos);
}

TEST_F(ConfigTest, AConfigurationFolderThatCannotBeMadeFailsTheLoadAndKeepsTheDefaults)
{
    // A plain file that occupies the folder's name makes creating the folder fail whatever rights
    // the user running the test has.
    WriteBytes(home / "configure", "a file where the folder should be");
    EXPECT_FALSE(config.Load());
    // A failed load still leaves a usable configuration: the default servers are present and the
    // web addresses are already built from the default host.
    EXPECT_EQ(Hosts(config), kDefaultHosts);
    EXPECT_EQ(config.GetHttpRequestUrl(2), L"http://127.0.0.1/qz-website/client/validateMessage.do");
    EXPECT_EQ(ReadBytes(home / "configure"), "a file where the folder should be");
}

TEST_F(ConfigTest, ThemesAreTheSkinFoldersInNameOrder)
{
    // The names are created out of order and include one with a leading dot, to show that the list
    // is sorted and that the hidden folder is left out.
    for (const char* name : {"Phonestyle", "Blue", ".hidden"})
        std::filesystem::create_directories(home / "skin" / name);
    WriteBytes(home / "skin" / "Extra.DAT", "not a pack");
    WriteBytes(home / "DialGifPacket.DAT", "not a pack");
    // The skin is written in lower case while the folder is Phonestyle. The expected list marks it
    // as selected all the same, and the path below uses the folder's own spelling.
    WriteBytes(Conf("setup.xml"), vl::Utf8ToGbk(SetupXml(0, 0, "phonestyle", false)));
    ASSERT_TRUE(config.Load());
    std::vector<std::wstring> themes;
    // Packs name, command id and selection mark into one string. The ids count up from 32900 in
    // the sorted order, so a new skin shifts the ids of those after it.
    for (const auto& theme : config.m_lstThemes)
        themes.push_back(theme->strName + L":" + std::to_wstring(theme->nCommandId) + (theme->bSelected ? L"*" : L""));
    // The pack's folder is made beside it and is a theme folder from then on.
    EXPECT_EQ(themes, (std::vector<std::wstring> {L"Blue:32900", L"Extra:32901", L"Phonestyle:32902*"}));
    EXPECT_EQ(config.GetSelectedThemePath(), vl::FromPath(home) + L"/skin/Phonestyle/theme.xml");
    EXPECT_TRUE(std::filesystem::exists(home / "skin" / "Extra.DAT"));
    EXPECT_FALSE(std::filesystem::exists(home / "DialGifPacket.DAT"));
    // A pack that does not open goes all the same.
    WriteBytes(home / "DialGifPacket.DAT", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "sectors");
    ASSERT_TRUE(config.Load());
    EXPECT_FALSE(std::filesystem::exists(home / "DialGifPacket.DAT"));

    WriteBytes(Conf("setup.xml"), vl::Utf8ToGbk(SetupXml(0, 0, "Missing", false)));
    ASSERT_TRUE(config.Load());
    // A selected skin that is not installed gives an empty path and not the path of the default
    // skin; callers have to be ready for that.
    EXPECT_EQ(config.GetSelectedThemePath(), L"");
    // The program's own skin stays where the build installs it, whichever is selected.
    EXPECT_EQ(config.GetInstalledThemePath(), vl::FromPath(home) + L"/skin/Default/theme.xml");
}

TEST_F(ConfigTest, AHostThatDoesNotResolveGetsTheBuiltInAddress)
{
    WriteBytes(Conf("server.xml"),
        vl::Utf8ToGbk(Server("1.0.0",
            "\t\t<Server Port=\"70000\">nowhere.test</Server>\r\n\t\t<Server Port=\"4002\">localhost</Server>\r\n",
            kServerRest)));
    config.SetResolver([](const std::wstring& host) {
        return host == L"localhost" ? std::wstring(L"10.9.8.7") : std::wstring();
    });
    ASSERT_TRUE(config.Load());
    ASSERT_EQ(config.m_DMUServerArray.size(), 2u);
    EXPECT_STREQ(config.m_DMUServerArray[0].ServerIP, "127.0.0.1");
    EXPECT_STREQ(config.m_DMUServerArray[1].ServerIP, "10.9.8.7");
    // The port keeps its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(config.m_DMUServerArray[0].Port, USHORT(70000 & 0xFFFF));
    EXPECT_EQ(config.GetAuthServers()[1].Port, 4002);
}

} // namespace

namespace {

// Opens the key anew for each question, so the answer is what is stored and not what the
// configuration object remembers. A missing key and a missing value both read as the same marker,
// which lets one comparison cover absence too.
std::wstring RegistryValue(const wchar_t* key, const wchar_t* name)
{
    CRegistry registry(HKEY_LOCAL_MACHINE);
    std::wstring value;
    if (!registry.Open(key) || !registry.Read(name, value))
        return L"<none>";
    return value;
}

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(ConfigTest, TheInstallRecordNamesThisProgramAndIsMendedWhenItDiffers)
{
    // Setting the defaults is enough to write the install record; no Load is needed and no
    // configuration file is involved.
    config.SetDefaults();
    EXPECT_EQ(RegistryValue(L"Software\\velmor", L"AppFolder"), vl::FromPath(home));
    EXPECT_EQ(RegistryValue(L"Software\\velmor", L"ExecuteFile"), CSOperation::GetModuleExeFullPath());
    {
        // The inner block ends this registry object before the check runs, so the check opens the
        // key for itself and finds the foreign folder there.
        CRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.Open(L"Software\\velmor"));
        registry.Write(L"AppFolder", L"/elsewhere");
    }
    // True is returned even though the record was wrong at first; it says that the record is right
    // now, not that it was found right.
    EXPECT_TRUE(config.CheckAppRegistration());
    EXPECT_EQ(RegistryValue(L"Software\\velmor", L"AppFolder"), vl::FromPath(home));
}

TEST_F(ConfigTest, AutostartIsTheRunValueWithAnXdgEntryBehindIt)
{
    // Lies under the folder that SetUp put into XDG_CONFIG_HOME. Without that setting the test
    // would write into the autostart folder of the user who runs it.
    const std::filesystem::path entry = home / "xdg" / "autostart" / "velmor.desktop";
    config.SetDefaults();
    const std::wstring exe = config.m_strExeFullPath;
    EXPECT_FALSE(config.m_bRunWithSystem);

    config.m_bRunWithSystem = true;
    ASSERT_TRUE(config.ApplyRunWithSystem());
    EXPECT_EQ(RegistryValue(kRunKey, L"velmor"), exe);
    // The line breaks on both sides make this a check of the whole line. The path is quoted in the
    // entry, while the registry value checked above holds it bare.
    EXPECT_NE(ReadBytes(entry).find("\nExec=\"" + vl::WideToUtf8(exe) + "\"\n"), std::string::npos);
    EXPECT_TRUE(config.IsRunWithSystemSet());

    // Already set: nothing is written again.
    WriteBytes(entry, "[Desktop Entry]\nExec=kept\n");
    ASSERT_TRUE(config.ApplyRunWithSystem());
    EXPECT_EQ(ReadBytes(entry), "[Desktop Entry]\nExec=kept\n");

    config.m_bRunWithSystem = false;
    ASSERT_TRUE(config.ApplyRunWithSystem());
    // Switching off removes both halves, the registry value and the desktop entry; one left behind
    // would still count as a trace of autostart.
    EXPECT_EQ(RegistryValue(kRunKey, L"velmor"), L"<none>");
    EXPECT_FALSE(std::filesystem::exists(entry));

    // Another program's value is left alone when autostart is not wanted.
    {
        CRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.CreateKey(kRunKey));
        registry.Write(L"velmor", L"/usr/bin/true");
    }
    ASSERT_TRUE(config.ApplyRunWithSystem());
    // Switching off removes the value only when it names this program. Switching on, a few lines
    // below, has no such restraint and replaces the foreign path with its own.
    EXPECT_EQ(RegistryValue(kRunKey, L"velmor"), L"/usr/bin/true");
    config.m_bRunWithSystem = true;
    ASSERT_TRUE(config.ApplyRunWithSystem());
    EXPECT_EQ(RegistryValue(kRunKey, L"velmor"), exe);
    config.m_bRunWithSystem = false;
    // Clears the value written just before, so the test does not leave autostart switched on in
    // the registry.
    config.ApplyRunWithSystem();
}

// Records what the configuration registers with the sound player.
class SoundRecorder : public ISoundPlayer {
public:
    bool master = false;
    std::vector<std::wstring> sounds;
    void SetMasterEnable(bool enable) override { master = enable; }
    void AddSound(const std::wstring& name, const std::wstring& kind, const std::wstring& path, bool enable) override
    {
        // Joins the four arguments into one line, such as SOUND_SYS|WAV|path|1, so that a whole
        // scheme can be compared as a list, including its order.
        sounds.push_back(name + L"|" + kind + L"|" + path + L"|" + (enable ? L"1" : L"0"));
    }
};

TEST_F(ConfigTest, TheDefaultSoundSchemeReachesTheDatabaseAndThePlayer)
{
    CVLServiceLayer layer;
    CVLServiceLayer::SetInstance(&layer);
    SoundRecorder player;
    ShellHooks hooks;
    hooks.sound = &player;
    // The hooks hold the address of a local recorder. The earlier hooks are kept so that they can
    // be put back before the recorder goes out of scope.
    const ShellHooks previous = SetShellHooks(hooks);
    // The lambda refers to the local service layer, so the configuration may ask for the database
    // only while this test body is running.
    config.SetDataBaseSource([&layer] { return layer.GetDataBase(); });

    ASSERT_TRUE(config.Load());
    const std::wstring sound = vl::FromPath(home) + L"/sound/";
    EXPECT_TRUE(player.master);
    EXPECT_EQ(player.sounds, (std::vector<std::wstring> {L"SOUND_SMSG|WAV|" + sound + L"smsg.wav|1",
                                 L"SOUND_CALL|WAV|" + sound + L"rcall.wav|1", L"SOUND_SYS|WAV|" + sound + L"system.wav|1"}));

    // The database keeps the scheme: a change there is what a reload applies.
    tagVLSoundTipItem item {};
    item.eType = eVLSoundTipType_Call;
    item.bIEnable = 0;
    item.bSystemEnable = 1;
    // The field is a pointer to non-const text, hence the cast. It relies on the update only
    // reading the path, since writing into a literal is undefined.
    item.pstrFilePath = const_cast<wchar_t*>(L"/x/ring.wav");
    ASSERT_EQ(layer.GetDataBase()->Sound_Update(&item), S_OK);
    // Forgets the three calls made during Load, so that the search below can match only what the
    // reload registered.
    player.sounds.clear();
    config.ReloadSoundScheme();
    // The update changed the row of the call sound and did not add a fourth. The changed path and
    // the switched-off flag, the final 0, then reach the player.
    EXPECT_EQ(config.m_SoundTip.Array.uSize, 3);
    EXPECT_NE(std::find(player.sounds.begin(), player.sounds.end(), L"SOUND_CALL|WAV|/x/ring.wav|0"),
        player.sounds.end());

    // Hooks and service instance are global and point at locals of this test, so they are reset
    // before those locals are destroyed.
    SetShellHooks(previous);
    CVLServiceLayer::SetInstance(nullptr);
    layer.ReleaseDataBase();
}

} // namespace

namespace {

// The worker uses only the two getters that return their results by value and never touches the
// public members, which the other thread replaces during a load. The test covers that arrangement,
// so code on other threads should keep to such getters.
TEST_F(ConfigTest, WorkersReadCopiesWhileTheGuiThreadReloads)
{
    ASSERT_TRUE(config.Load());
    std::atomic<bool> done {false};
    std::atomic<int> reads {0};
    std::thread worker([&] {
        while (!done) {
            const std::wstring url = config.GetHttpRequestUrl(1);
            const auto servers = config.GetAuthServers();
            // Holds for any host in use, default or a.test or b.test. A string caught in the
            // middle of being replaced would not reliably begin like this, and an empty server
            // list would mean the reload shows its cleared state.
            EXPECT_EQ(url.rfind(L"http://", 0), 0u);
            EXPECT_FALSE(servers.empty());
            ++reads;
        }
    });
    for (int i = 0; i < 20; ++i) {
        config.Load();
        // Alternates between two hosts, so the address strings really change while the worker
        // reads; reloading the same file alone would put equal text in place.
        config.BuildWebRequestUrls(i % 2 ? L"a.test" : L"b.test");
    }
    // The twenty reloads may finish before the worker has been scheduled at all. Waiting for ten
    // reads makes sure that it ran.
    while (reads < 10)
        std::this_thread::yield();
    done = true;
    // The worker uses locals and the fixture by reference, so it has to end before the body does.
    // Destroying a thread that was not joined would also terminate the program.
    worker.join();
}

} // namespace

namespace {

class LogRecorder : public IAppLog {
public:
    std::vector<std::wstring> lines;
    void Write(const std::wstring& line) override { lines.push_back(line); }
};

TEST_F(ConfigTest, AFileThatDoesNotParseIsNotedInTheLogAndReplaced)
{
    LogRecorder log;
    ShellHooks hooks;
    hooks.log = &log;
    const ShellHooks previous = SetShellHooks(hooks);
    ASSERT_TRUE(config.Load()); // missing files are simply written
    EXPECT_TRUE(log.lines.empty());
    // The item is still open when the section closes, so the markup is mismatched although the
    // version is current.
    WriteBytes(Conf("filter.xml"), "<xmlRoot><Filters Ver=\"1.0.0\"><Item fType=\"a\">b</Filters>");
    ASSERT_TRUE(config.Load());
    // Exactly one line: the other files are intact and add nothing, just as the missing files of
    // the first load added nothing.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(L"filter.xml"), std::wstring::npos);
    // The broken text stopped inside the first section, so finding the last section shows that the
    // whole file was written again.
    EXPECT_NE(Utf8File("filter.xml").find("<ShortPhoneLib Ver=\"1.0.0\">"), std::string::npos);
    SetShellHooks(previous);
}

} // namespace

namespace {

// A small structured-storage pack (512-byte sectors): streams under 4096 bytes go into the
// mini stream, larger ones into sectors of their own; a storage holds its own streams.
struct PackEntry {
    std::u16string name;
    int type; // 1 storage, 2 stream
    std::string data;
    int parent; // index of the storage holding it; 0 the root
};

// Plans the sectors first and writes afterwards. The order is header, sector table in sector 0,
// directory from sector 1, mini table, mini stream, then the large streams. Sector n starts at
// byte (n + 1) * 512 because the header is not counted. One sector holds each table, so a pack
// must stay within 128 sectors and its small streams within 128 * 64 = 8192 bytes.
std::string BuildPack(const std::vector<PackEntry>& items)
{
    const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNone = 0xFFFFFFFF;
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    auto put16 = [](std::string& b, size_t at, uint16_t v) {
        b[at] = char(v);
        b[at + 1] = char(v >> 8);
    };
    const size_t entries = items.size() + 1;
    // Rounds up to whole sectors, with one entry added for the root: six items make seven entries
    // of 128 bytes, 896 in all, and so two sectors.
    const uint32_t dirSectors = uint32_t((entries * 128 + 511) / 512);
    std::string mini;
    std::vector<uint32_t> miniFat, starts(items.size());
    std::vector<std::string> big;
    uint32_t next = 1 + dirSectors; // sector 0 holds the sector table
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& d = items[i].data;
        if (items[i].type != 2)
            continue;
        if (d.size() < 4096) {
            // Small streams are addressed in 64-byte units within the mini stream. A 300-byte
            // stream after an 8-byte one starts at unit 1 and takes five units, whose links read
            // 2, 3, 4, 5 and then the end mark.
            starts[i] = uint32_t(mini.size() / 64);
            const uint32_t n = uint32_t((d.size() + 63) / 64);
            for (uint32_t k = 0; k < n; ++k)
                miniFat.push_back(k + 1 < n ? starts[i] + k + 1 : kEnd);
            // Pads to a full unit, so the next stream begins on a unit boundary and its start
            // number stays right.
            mini += d + std::string(n * 64 - d.size(), '\0');
        }
    }
    const uint32_t miniFatSector = miniFat.empty() ? kEnd : next;
    if (!miniFat.empty())
        ++next;
    const uint32_t miniStart = mini.empty() ? kEnd : next;
    const uint32_t miniSectors = uint32_t((mini.size() + 511) / 512);
    next += miniSectors;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].type == 2 && items[i].data.size() >= 4096) {
            // Large streams follow the mini stream in item order. 5000 bytes take 10 sectors; in
            // the skin pack, with two directory sectors, one for the mini table and one for the
            // mini stream, they fill sectors 5 to 14.
            starts[i] = next;
            next += uint32_t((items[i].data.size() + 511) / 512);
        }
    // 128 links of 4 bytes fill the one sector set aside for the table. What is not linked below
    // stays marked as free.
    std::vector<uint32_t> fat(128, kFree);
    fat[0] = 0xFFFFFFFD;
    // Links consecutive sectors and closes with the end mark: a run of 10 from sector 5 sets link
    // 5 to 6 and so on, and link 14 to the end.
    auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 < count ? first + k + 1 : kEnd;
    };
    chain(1, dirSectors);
    if (!miniFat.empty())
        chain(miniFatSector, 1);
    if (miniSectors)
        chain(miniStart, miniSectors);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].type == 2 && items[i].data.size() >= 4096)
            chain(starts[i], uint32_t((items[i].data.size() + 511) / 512));

    std::string file(size_t(next + 1) * 512, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), sig, 8);
    put16(file, 0x18, 0x3E);
    put16(file, 0x1A, 3);
    put16(file, 0x1C, 0xFFFE);
    // Sizes are stored as powers of two: 2^9 = 512 for sectors and, in the next line, 2^6 = 64 for
    // mini units. They have to agree with the divisions above.
    put16(file, 0x1E, 9);
    put16(file, 0x20, 6);
    put32(file, 0x2C, 1);
    put32(file, 0x30, 1);
    // The size from which a stream gets sectors of its own. It must equal the limit used in the
    // loops above, or a reader would look for a stream in the wrong place.
    put32(file, 0x38, 4096);
    put32(file, 0x3C, miniFatSector);
    put32(file, 0x40, miniFat.empty() ? 0 : 1);
    put32(file, 0x44, kEnd);
    // The header lists where the sector table is kept. Only the first of the 109 places is used,
    // pointing to sector 0; the damaged pack with its table outside the file alters this very
    // field.
    for (int i = 0; i < 109; ++i)
        put32(file, 0x4C + 4 * i, i == 0 ? 0 : kFree);
    for (size_t i = 0; i < fat.size(); ++i)
        put32(file, 512 + 4 * i, fat[i]);
    for (size_t i = 0; !miniFat.empty() && i < 128; ++i)
        put32(file, size_t(miniFatSector + 1) * 512 + 4 * i, i < miniFat.size() ? miniFat[i] : kFree);

    // Directory: each level a chain of right siblings under its parent's child link.
    auto entryAt = [](uint32_t id) { return size_t(1024 + 512 * (id / 4) + 128 * (id % 4)); }; // sector 1 on
    auto writeEntry = [&](uint32_t id, const std::u16string& name, int type, uint32_t start, uint64_t size) {
        const size_t at = entryAt(id);
        for (size_t i = 0; i < name.size() && i < 31; ++i)
            put16(file, at + 2 * i, uint16_t(name[i]));
        // The length is in bytes and includes the closing zero: theme.xml with 9 characters gives
        // 20. The zero itself comes from the file having been filled with zeros.
        put16(file, at + 0x40, uint16_t(2 * (std::min<size_t>(name.size(), 31) + 1)));
        file[at + 0x42] = char(type);
        put32(file, at + 0x44, kNone);
        put32(file, at + 0x48, kNone);
        put32(file, at + 0x4C, kNone);
        put32(file, at + 0x74, start);
        put32(file, at + 0x78, uint32_t(size));
    };
    // The root entry does not hold a stream of its own; its start and size describe the mini
    // stream in which the small ones are found.
    writeEntry(0, u"Root Entry", 5, miniStart, mini.size());
    std::vector<uint32_t> last(items.size() + 1, kNone); // last child written under each storage
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t id = uint32_t(i + 1);
        writeEntry(id, items[i].name, items[i].type, items[i].type == 2 ? starts[i] : kEnd,
            items[i].type == 2 ? items[i].data.size() : 0);
        // Entry numbers are item positions plus one, so parent 3 means the third item. A storage
        // must stand before its content in the list: writing its entry resets its child link,
        // which would cut off children written earlier.
        const uint32_t parent = uint32_t(items[i].parent);
        // The first child hangs on the parent's child link, later ones on the right link of the
        // one before. In the skin pack the root points to 1, then 1 to 2, 2 to 3 and 3 to 5, while
        // 4 hangs below 3.
        if (last[parent] == kNone)
            put32(file, entryAt(parent) + 0x4C, id);
        else
            put32(file, entryAt(last[parent]) + 0x48, id);
        last[parent] = id;
    }
    if (!mini.empty())
        std::memcpy(file.data() + size_t(miniStart + 1) * 512, mini.data(), mini.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].type == 2 && items[i].data.size() >= 4096)
            std::memcpy(file.data() + size_t(starts[i] + 1) * 512, items[i].data.data(), items[i].data.size());
    return file;
}

// Steps of 7 run through all 256 byte values, zero included, before they repeat. A copy that
// stopped at a zero byte would therefore come out short, and different seeds keep the streams
// apart.
std::string Pattern(size_t size, char seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char(seed + i * 7);
    return s;
}

TEST_F(ConfigTest, PacksAreUnpackedIntoTheirFolders)
{
    // Chosen to take each way through the unpacker: a small stream, a large one, a stream in a
    // subfolder, and two names that are not plain file names and must not be followed as paths.
    const std::vector<PackEntry> skin = {
        {u"theme.xml", 2, "<theme/>", 0},
        {u"frame.bmp", 2, Pattern(5000, 'a'), 0},
        {u"icons", 1, "", 0},
        {u"tray.ico", 2, Pattern(300, 'z'), 3},
        {u"..", 2, "escape", 0},
        {u"a/b", 2, "escape", 0},
    };
    WriteBytes(home / "skin" / "Green.DAT", BuildPack(skin));
    // Exactly 4096 bytes, the smallest size that is stored in ordinary sectors and not in the mini
    // stream.
    WriteBytes(home / "DialGifPacket.DAT", BuildPack({{u"ring.gif", 2, Pattern(4096, 'g'), 0}}));
    ASSERT_TRUE(config.Load());
    const auto green = home / "skin" / "Green";
    EXPECT_EQ(ReadBytes(green / "theme.xml"), "<theme/>");
    EXPECT_TRUE(ReadBytes(green / "frame.bmp") == Pattern(5000, 'a'));
    EXPECT_TRUE(ReadBytes(green / "icons" / "tray.ico") == Pattern(300, 'z'));
    // The name with a slash is not split into a folder and a file below it.
    EXPECT_FALSE(std::filesystem::exists(green / "a"));
    EXPECT_FALSE(std::filesystem::exists(home / "skin" / "escape"));
    EXPECT_TRUE(std::filesystem::exists(home / "skin" / "Green.DAT")); // unpacked again at every start
    EXPECT_TRUE(ReadBytes(home / "gif" / "ring.gif") == Pattern(4096, 'g'));
    EXPECT_FALSE(std::filesystem::exists(home / "DialGifPacket.DAT"));
    // Checked first because calling front on an empty list is undefined. The skin unpacked during
    // this load is already listed, so the packs are handled before the folders are collected.
    ASSERT_FALSE(config.m_lstThemes.empty());
    EXPECT_EQ(config.m_lstThemes.front()->strName, L"Green");
}

TEST_F(ConfigTest, DamagedPacksAreRefusedWithoutHarm)
{
    // A valid pack with one small and one large stream, from which the damaged ones are derived.
    // It has three directory entries in one sector, and the large stream is entry 2.
    const std::string good = BuildPack({{u"theme.xml", 2, "<theme/>", 0}, {u"big.bmp", 2, Pattern(6000, 'b'), 0}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string loop = good;
    // The link of sector 1 changes from the end mark to 1, so a reader that follows it without a
    // limit would never finish. The explicit length is needed because the bytes contain zeros, at
    // which a plain literal would end.
    loop.replace(512 + 4 * 1, 4, std::string("\x01\x00\x00\x00", 4)); // the directory chains to itself
    std::string outside = good;
    // Little-endian, these bytes give sector 65536, more than 33 million bytes into a file of
    // under 9000.
    outside.replace(0x4C, 4, std::string("\x00\x00\x01\x00", 4)); // the sector table lies past the end
    std::string bigSize = good;
    // Changes the size field of entry 2 to 0x7F000000, about two billion bytes, while its sectors
    // still hold 6000.
    bigSize.replace(1024 + 128 * 2 + 0x78, 4, std::string("\x00\x00\x00\x7F", 4)); // a stream larger than the file
    const Case cases[] = {
        {"truncated", good.substr(0, 700)},
        {"directory loop", loop},
        {"table outside", outside},
        {"stream past the end", bigSize},
        {"header only", good.substr(0, 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = NewFolder("pack");
        WriteBytes(folder / "p.DAT", c.bytes);
        CDocFileHelper pack;
        // The damage may be noticed on opening or only while unpacking, and either is accepted. If
        // the pack does open, unpacking it must report failure.
        if (pack.OpenDocFile(vl::FromPath(folder / "p.DAT"))) {
            EXPECT_FALSE(pack.ReleaseToAssignedFolder(vl::FromPath(folder / "out")));
        }
        // Only the large stream is checked. A small one unpacked before the damage was met may
        // remain, so a failed unpacking does not promise an empty folder.
        EXPECT_FALSE(std::filesystem::exists(folder / "out" / "big.bmp"));
    }
}

} // namespace
