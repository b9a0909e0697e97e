// The configuration object and its five files: a first start writes them byte for byte as
// the writers lay them out; fixture files show what a reader keeps, merges or rewrites.
#include "ClientConfig.h"

#include "shell_test_util.h"

#include "kxhelp/Markup.h"
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using shelltest::NewFolder;
using shelltest::ReadBytes;
using shelltest::WriteBytes;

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
    void SetUp() override
    {
        // The autostart entry goes into this test's own folder, never the user's.
        setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
        config.SetProgramFolder(vl::FromPath(home));
        config.SetResolver([](const std::wstring& host) {
            return host == L"localhost" ? std::wstring(L"127.0.0.1") : std::wstring();
        });
        config.SetDataBaseSource({});
    }

    std::filesystem::path Conf(const char* name) { return home / "configure" / name; }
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
    std::string setup = SetupXml(0, 0, "Phonestyle", false);
    setup.replace(setup.find("1,2,3"), 5,
        std::to_string(GetRValue(base)) + "," + std::to_string(GetGValue(base)) + "," + std::to_string(GetBValue(base)));
    EXPECT_EQ(Utf8File("setup.xml"), setup);

    const std::string filter = Utf8File("filter.xml");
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
    EXPECT_EQ(update.rfind(std::string(kDeclaration) + "<updateload>\r\n\t<LastUpdateTime>", 0), 0u);
    EXPECT_NE(update.find("\r\n</LastUpdateTime>\r\n</updateload>\r\n"), std::string::npos);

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
