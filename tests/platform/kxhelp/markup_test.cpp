#include "kxhelp/Markup.h"

#include "test_folder.h"

#include "win/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// GB2312 texts as the configuration writers put them on disk (bytes written out by hand).
#define GBK_JIERU "\xBD\xD3\xC8\xEB\xB9\xDC\xC0\xED\xB7\xFE\xCE\xF1\xC6\xF7" // 接入管理服务器
#define GBK_SHENGJI "\xC9\xFD\xBC\xB6\xB3\xCC\xD0\xF2"                    // 升级程序
#define GBK_BANGZHU "\xB0\xEF\xD6\xFA\xCE\xC4\xB5\xB5"                    // 帮助文档
#define GBK_GONGSI "\xB9\xAB\xCB\xBE\xD6\xF7\xD5\xBE"                     // 公司主站
#define GBK_ZHONGWEN "\xD6\xD0\xCE\xC4"                                   // 中文

// A server.xml the way the configuration writer lays it out: GB2312 declaration with its
// blank before CR LF, tab indents, values unescaped (the '&' of the help address).
const std::string kServerXml =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n"
    "<xmlRoot Software=\"Velmor\" Ver=\"2.0.1\">\r\n"
    "\t<DMUServer Describe=\"" GBK_JIERU "\">\r\n"
    "\t\t<Server Port=\"8000\">dmu1.example.com</Server>\r\n"
    "\t\t<Server Port=\"8001\">dmu2.example.com</Server>\r\n"
    "\t</DMUServer>\r\n"
    "\t<Update Describe=\"" GBK_SHENGJI "\">\r\n"
    "\t\t<UpdateModule>/velmor/file/Update.exe</UpdateModule>\r\n"
    "\t\t<UpdateXml>/velmor/version/update.xml</UpdateXml>\r\n"
    "\t</Update>\r\n"
    "\t<HelpFileUrl Describe=\"" GBK_BANGZHU "\">http://help.example.com/a?x=1&y=2</HelpFileUrl>\r\n"
    "\t<CompanyWebSit Describe=\"" GBK_GONGSI "\"></CompanyWebSit>\r\n"
    "\t<ServiceWebSit/>\r\n"
    "\t<HttpRequest Describe=\"Web\">\r\n"
    "\t\t<MainIpAddress>portal.example.com</MainIpAddress>\r\n"
    "\t\t<Port>80</Port>\r\n"
    "\t</HttpRequest>\r\n"
    "</xmlRoot>\r\n";

class MarkupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = kxtest::TestFolder("markup");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::wstring Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return Path(name);
    }
    std::wstring Path(const std::string& name) { return vl::Utf8ToWide((m_folder / name).string()); }
    std::string Read(const std::string& name)
    {
        std::ifstream file(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path m_folder;
};

TEST_F(MarkupTest, ReadsGbkFileAsWideText)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    ASSERT_TRUE(xml.FindElem(L"xmlRoot"));
    EXPECT_EQ(xml.GetAttrib(L"Ver"), L"2.0.1");
    EXPECT_EQ(xml.GetAttrib(L"Missing"), L"");
    ASSERT_TRUE(xml.IntoElem());

    ASSERT_TRUE(xml.FindElem(L"DMUServer"));
    EXPECT_EQ(xml.GetAttrib(L"Describe"), L"接入管理服务器");
    EXPECT_EQ(xml.GetData(), L""); // it holds elements
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindElem(L"Server"));
    EXPECT_EQ(xml.GetAttrib(L"Port"), L"8000");
    EXPECT_EQ(xml.GetData(), L"dmu1.example.com");
    ASSERT_TRUE(xml.FindElem(L"Server"));
    EXPECT_EQ(xml.GetData(), L"dmu2.example.com");
    EXPECT_FALSE(xml.FindElem(L"Server"));
    EXPECT_EQ(xml.GetData(), L"dmu2.example.com"); // a failed search moves nothing
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetAttrib(L"Describe"), L"接入管理服务器"); // the element entered

    ASSERT_TRUE(xml.FindElem(L"HelpFileUrl"));
    // What the writers put unescaped is read back as written.
    EXPECT_EQ(xml.GetData(), L"http://help.example.com/a?x=1&y=2");
    EXPECT_EQ(xml.GetAttrib(L"Describe"), L"帮助文档");
}

TEST_F(MarkupTest, SearchesOnlyGoForward)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    ASSERT_TRUE(xml.FindElem(L"xmlRoot") && xml.IntoElem());
    ASSERT_TRUE(xml.FindElem(L"HelpFileUrl"));
    EXPECT_FALSE(xml.FindElem(L"Update")); // stands before the current element
    EXPECT_FALSE(xml.FindElem(L"helpfileurl")); // names compare with case
    ASSERT_TRUE(xml.FindElem(L"HttpRequest"));  // elements in between are skipped

    // Children: each search continues after the child found last.
    ASSERT_TRUE(xml.FindChildElem(L"Port"));
    EXPECT_FALSE(xml.FindChildElem(L"MainIpAddress"));
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetData(), L"80");
    ASSERT_TRUE(xml.OutOfElem());
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_FALSE(xml.OutOfElem()); // already at the document
    EXPECT_FALSE(xml.FindElem(L"xmlRoot"));
}

TEST_F(MarkupTest, ChildSearchesAndTheirShortHands)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("theme.xml", "<xmlRoot><Sec><Item a=\"1\"/><Other/><Item a=\"2\"/></Sec>"
                                            "<Sec><Item a=\"3\"/></Sec></xmlRoot>")));
    // Without a current element the first element of the level becomes current.
    ASSERT_TRUE(xml.FindChildElem(L"Sec"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindChildElem(L"Item"));
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetAttrib(L"a"), L"1");
    ASSERT_TRUE(xml.OutOfElem());
    ASSERT_TRUE(xml.FindChildElem(L"Item"));
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetAttrib(L"a"), L"2");
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_FALSE(xml.FindChildElem(L"Item"));
    // Finding the next element starts its children afresh.
    ASSERT_TRUE(xml.FindElem(L"Sec"));
    ASSERT_TRUE(xml.FindChildElem());
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetAttrib(L"a"), L"3");
    // Into an element without a current child: searches start at its first child.
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_FALSE(xml.FindElem());
}

TEST_F(MarkupTest, DataDecodesEntitiesAndCdata)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("data.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<r><a>&lt;x&gt; &amp; <![CDATA[<y>]]></a><b/><c>张三</c></r>")));
    ASSERT_TRUE(xml.FindElem(L"r") && xml.IntoElem());
    ASSERT_TRUE(xml.FindElem(L"a"));
    EXPECT_EQ(xml.GetData(), L"<x> & <y>");
    ASSERT_TRUE(xml.FindElem(L"b"));
    EXPECT_EQ(xml.GetData(), L"");
    ASSERT_TRUE(xml.FindElem(L"c"));
    EXPECT_EQ(xml.GetData(), L"张三");
}

TEST_F(MarkupTest, SavingUnchangedGbkFileGivesTheSameBytes)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    ASSERT_TRUE(xml.Save(Path("copy.xml")));
    EXPECT_EQ(Read("copy.xml"), kServerXml);
}

TEST_F(MarkupTest, SavingFollowsNoLinkPlantedBesideTheFile)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    Write("victim", "keep");
    fs::create_symlink(m_folder / "victim", m_folder / "setup.xml.kxtmp");
    ASSERT_TRUE(xml.Save(Path("setup.xml")));
    EXPECT_EQ(Read("victim"), "keep");
    EXPECT_EQ(Read("setup.xml"), kServerXml);
}

TEST_F(MarkupTest, SetDataChangesOnlyThatTextAndEscapesIt)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    ASSERT_TRUE(xml.FindElem(L"xmlRoot") && xml.IntoElem());
    ASSERT_TRUE(xml.FindElem(L"CompanyWebSit"));
    ASSERT_TRUE(xml.SetData(L"中文 a<b & \"c\">"));
    EXPECT_EQ(xml.GetData(), L"中文 a<b & \"c\">");
    ASSERT_TRUE(xml.FindElem(L"ServiceWebSit")); // the position survives the change
    ASSERT_TRUE(xml.SetData(L"x"));
    ASSERT_TRUE(xml.FindElem(L"HttpRequest") && xml.IntoElem());
    ASSERT_TRUE(xml.FindElem(L"Port"));
    ASSERT_TRUE(xml.SetData(L"8080"));
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetAttrib(L"Describe"), L"Web");
    ASSERT_TRUE(xml.Save(Path("server.xml")));

    std::string expected = kServerXml;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\"></CompanyWebSit>", "\">" GBK_ZHONGWEN " a&lt;b &amp; &quot;c&quot;&gt;</CompanyWebSit>");
    replace("<ServiceWebSit/>", "<ServiceWebSit>x</ServiceWebSit>");
    replace("<Port>80</Port>", "<Port>8080</Port>");
    EXPECT_EQ(Read("server.xml"), expected);

    CMarkup again;
    ASSERT_TRUE(again.Load(Path("server.xml")));
    ASSERT_TRUE(again.FindElem(L"xmlRoot") && again.IntoElem() && again.FindElem(L"CompanyWebSit"));
    EXPECT_EQ(again.GetData(), L"中文 a<b & \"c\">");
}

TEST_F(MarkupTest, SetDataRefusesElementsThatHoldElements)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    EXPECT_FALSE(xml.SetData(L"x")); // no current element
    ASSERT_TRUE(xml.FindElem(L"xmlRoot"));
    EXPECT_FALSE(xml.SetData(L"x"));
    ASSERT_TRUE(xml.Save(Path("copy.xml")));
    EXPECT_EQ(Read("copy.xml"), kServerXml);
}

TEST_F(MarkupTest, Utf8WithByteOrderMarkRoundTrips)
{
    const std::string bytes = "\xEF\xBB\xBF<r a='1'><c>\xE5\xBC\xA0</c><!-- note --></r>\n";
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("bom.xml", bytes)));
    ASSERT_TRUE(xml.FindElem(L"r") && xml.IntoElem() && xml.FindElem(L"c"));
    EXPECT_EQ(xml.GetData(), L"张");
    ASSERT_TRUE(xml.Save(Path("bom2.xml")));
    EXPECT_EQ(Read("bom2.xml"), bytes);
}

TEST_F(MarkupTest, RefusesWhatItCannotRead)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not well-formed", "<r><a></r>"},
        {"no element", "<?xml version=\"1.0\"?>\n"},
        {"empty file", ""},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"Big5\"?><r/>"},
        {"UTF-16", std::string("\xFF\xFE<\0r\0/\0>\0", 10)},
        {"bare markup character", "<r>a < b</r>"},
    };
    for (const auto& c : cases) {
        CMarkup xml;
        ASSERT_TRUE(xml.Load(Write("good.xml", "<r/>")));
        ASSERT_TRUE(xml.FindElem(L"r"));
        EXPECT_FALSE(xml.Load(Write("bad.xml", c.bytes))) << c.name;
        // The earlier document is gone with the failed load.
        EXPECT_FALSE(xml.FindElem()) << c.name;
        EXPECT_FALSE(xml.Save(Path("out.xml"))) << c.name;
    }
    CMarkup xml;
    EXPECT_FALSE(xml.Load(Path("missing.xml")));
    EXPECT_FALSE(xml.Save(Path("out.xml")));
    EXPECT_FALSE(fs::exists(m_folder / "out.xml"));
}

TEST_F(MarkupTest, SaveReportsAFolderItCannotWrite)
{
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Write("server.xml", kServerXml)));
    EXPECT_FALSE(xml.Save(Path("no-such-folder/server.xml")));
}

TEST(CMarkupEscape, EscapesTheMarkupCharacters)
{
    EXPECT_EQ(CMarkup::EscapeText(L"a&b<c>d\"e'f张"), L"a&amp;b&lt;c&gt;d&quot;e'f张");
    EXPECT_EQ(CMarkup::EscapeText(L""), L"");
}

} // namespace
