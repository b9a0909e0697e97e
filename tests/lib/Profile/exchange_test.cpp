// The contact exchange file through CProfile: the writer's exact bytes and the reader's rows.
#include "profile_test_util.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace proftest;

namespace {

const std::string kHeader =
    "分组,姓名,性别,移动电话,办公电话,家庭电话,其他电话,QQ,MSN,SKYPE,飞信,企业邮箱,私人邮箱,生日,家庭住址,家庭邮编,"
    "公司,行业,公司地址,公司邮编,部门,职务,备注";

email_info* Contact(const std::string& group, const std::string& name, const std::string& mobile)
{
    auto* r = new email_info;
    r->strGroup = group;
    r->strName = name;
    r->strMobile = mobile;
    return r;
}

class ExchangeTest : public ::testing::Test {
protected:
    void TearDown() override { profile.ClearListIsFull(&list); }

    // Writes `utf8` as GBK (or as is) to a file and reads it back.
    Node* Read(const std::string& content, bool asGbk = true)
    {
        fs::path path = Folder("read") / "in.csv";
        WriteBytes(path, asGbk ? Gbk(content) : content);
        profile.ClearListIsFull(&list);
        list = profile.LoadFileToInfo(path.string());
        return list;
    }

    CProfile profile;
    Node* list = nullptr;
};

TEST_F(ExchangeTest, EmptyListWritesTheHeaderAndTheLineEndByName)
{
    struct Case {
        const char* name;
        std::string tail;
    } cases[] = {{"x.csv", ""}, {"x.txt", "\n"}, {"x.CSV", "\n"}, {"x.dat", "\n"}};
    fs::path folder = Folder("empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = folder / c.name;
        EXPECT_TRUE(profile.PutInfoToFile(nullptr, path.string()));
        std::string bytes = ReadBytes(path);
        EXPECT_EQ(Gbk(kHeader).size(), 152u);
        EXPECT_EQ(bytes, Gbk(kHeader) + c.tail);
    }
}

TEST_F(ExchangeTest, ContactsFollowEachBehindCrLfWithNoFinalLineEnd)
{
    email_info* a = Contact("同事", "张三", "13800000000");
    a->strNote = "第一行\r\n第二行";
    a->strHomeCountry = "中国";
    a->strHomeProvince = "广东";
    a->strHomeCity = "深圳";
    a->strHomeStreet = "南山路1号";
    a->strCompanyCity = "北京";
    a->strCompanyStreet = "长安街";
    email_info* b = Contact("朋友", "李四", "");
    ASSERT_TRUE(profile.AddItem(*a, &list));
    ASSERT_TRUE(profile.AddItem(*b, &list));

    fs::path path = Folder("two") / "out.txt";
    ASSERT_TRUE(profile.PutInfoToFile(list, path.string()));
    std::string line1 = "同事,张三,,13800000000,,,,,,,,,,,中国广东深圳南山路1号,,,,北京长安街,,,,第一行  第二行";
    std::string line2 = "朋友,李四,,,,,,,,,,,,,,,,,,,,,";
    EXPECT_EQ(ReadBytes(path), Gbk(kHeader) + "\n" + "\r\n" + Gbk(line1) + "\r\n" + Gbk(line2));

    // Read back: the header first, then the contacts, addresses whole in the street fields.
    Node* back = profile.LoadFileToInfo(path.string());
    ListGuard guard(profile, back);
    auto nodes = Nodes(back);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->bFirst, 1);
    EXPECT_EQ(nodes[0]->pInfo->strGroup, "分组");
    EXPECT_EQ(nodes[0]->pInfo->strMobile, "移动电话"); // line 1 keeps its telephone names bare
    EXPECT_EQ(nodes[1]->bFirst, 0);
    EXPECT_EQ(nodes[1]->bGroupPending, 0);
    EXPECT_EQ(nodes[1]->pInfo->strName, "张三");
    EXPECT_EQ(nodes[1]->pInfo->strMobile, "13800000000,");
    EXPECT_EQ(nodes[1]->pInfo->strHomeStreet, "中国广东深圳南山路1号");
    EXPECT_EQ(nodes[1]->pInfo->strCompanyStreet, "北京长安街");
    EXPECT_EQ(nodes[1]->pInfo->strNote, "第一行  第二行\r\n");
    EXPECT_EQ(nodes[2]->pInfo->strGroup, "朋友");
}

TEST_F(ExchangeTest, AFailedWriteReportsFailureAndKeepsTheExistingFile)
{
    fs::path folder = Folder("fail");
    // A folder that cannot exist: its parent is a file.
    WriteBytes(folder / "plain", "x");
    EXPECT_FALSE(profile.PutInfoToFile(nullptr, (folder / "plain" / "out.csv").string()));

    // A write that runs out of room part way leaves the earlier file as it was.
    fs::path path = folder / "keep.csv";
    WriteBytes(path, "earlier contents");
    for (int i = 0; i < 50; ++i)
        profile.AddItem(*Contact("组", "名字" + std::to_string(i), "13800000000"), &list);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 300;
    setrlimit(RLIMIT_FSIZE, &small);
    BOOL ok = profile.PutInfoToFile(list, path.string());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(path), "earlier contents");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u); // no temporary file left beside it
}

// A new export is readable as the user's umask says, like any file the user saves; one
// written over keeps the mode its owner gave it.
TEST_F(ExchangeTest, ANewFileTakesTheUmaskAndAnOldOneKeepsItsMode)
{
    fs::path folder = Folder("modes");
    const mode_t old = ::umask(077);
    const bool written = profile.PutInfoToFile(nullptr, (folder / "private.csv").string());
    ::umask(022);
    const bool shared = profile.PutInfoToFile(nullptr, (folder / "shared.csv").string());
    ::umask(old);
    ASSERT_TRUE(written && shared);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "private.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "shared.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_EQ(::chmod((folder / "shared.csv").c_str(), 0640), 0);
    ASSERT_TRUE(profile.PutInfoToFile(nullptr, (folder / "shared.csv").string()));
    ASSERT_EQ(::stat((folder / "shared.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ExchangeTest, RowsFromLineTwoOn)
{
    struct Case {
        const char* what;
        std::string line;
        bool record;
        std::string group, name, sex, mobile;
    } cases[] = {
        {"empty third field", "g,n,,13800000000", true, "g", "n", " ", "13800000000,"},
        {"empty group", ",n", true, "我的好友", "n", "", ""},
        {"commas and spaces", " , ,, ,", false, "", "", "", ""},
        {"full-width comma", "g,a，b", true, "g", "a,b", "", ""},
        {"quote", "g,O'Neil", true, "g", "O’Neil", "", ""},
        {"four columns and CR LF", "g,n,m,139 \r\n", true, "g", "n", "m", "139,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last line of the file: a line end would stay in the last field.
        auto nodes = Nodes(Read(kHeader + "\n" + c.line));
        ASSERT_EQ(nodes.size(), c.record ? 2u : 1u);
        if (!c.record)
            continue;
        const email_info& r = *nodes[1]->pInfo;
        EXPECT_EQ(r.strGroup, c.group);
        EXPECT_EQ(r.strName, c.name);
        EXPECT_EQ(r.strSex, c.sex);
        EXPECT_EQ(r.strMobile, c.mobile);
        EXPECT_TRUE(r.strNote.empty());
    }
}

TEST_F(ExchangeTest, AFullLineKeepsItsLineEndInTheNote)
{
    auto nodes = Nodes(Read(kHeader + "\r\ng,n,男,1,2,3,4,q,m,s,f,ce,pe,b,ha,hp,c,i,ca,cp,d,t,note\r\n"));
    ASSERT_EQ(nodes.size(), 2u);
    const email_info& r = *nodes[1]->pInfo;
    EXPECT_EQ(r.strNote, "note\r\n");
    EXPECT_EQ(r.strOtherPhone, "4,");
    EXPECT_EQ(r.strCompanyEmail, "ce");
    EXPECT_EQ(r.strPrivateEmail, "pe");
    EXPECT_EQ(r.strCompanyStreet, "ca");
    EXPECT_EQ(r.strTitle, "t");
}

TEST_F(ExchangeTest, ALongLineIsReadInTwoPieces)
{
    std::string note(5200, 'x');
    std::string line = "g,n,,13800000000,,,,,,,,,,,,,,,,,,," + note;
    line.resize(5200);
    auto nodes = Nodes(Read(kHeader + "\n" + line));
    for (auto& p : profile.GetReadProblems())
        ADD_FAILURE() << p.line << " " << p.reason;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]->pInfo->strGroup.size(), 81u);
}

TEST_F(ExchangeTest, ABlankLineBeforeTheHeaderMakesItLineTwo)
{
    auto nodes = Nodes(Read("\r\n" + kHeader + "\r\n"));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->pInfo->strMobile, "移动电话,");
    EXPECT_EQ(nodes[0]->pInfo->strOtherPhone, "其他电话,");
}

TEST_F(ExchangeTest, Utf8WithByteOrderMarkReadsAsItsGbkTwin)
{
    std::string text = kHeader + "\r\n同事,张三,男,13800000000\r\n,李四,,139\r\n";
    std::vector<std::vector<std::string>> seen;
    for (std::string bytes : {Gbk(text), "\xEF\xBB\xBF" + text, text}) {
        fs::path path = Folder("twins") / "in.txt";
        WriteBytes(path, bytes);
        Node* head = profile.LoadFileToInfo(path.string());
        ListGuard guard(profile, head);
        std::vector<std::string> rows;
        for (const Node* n : Nodes(head))
            rows.push_back(n->pInfo->strGroup + "|" + n->pInfo->strName + "|" + n->pInfo->strMobile);
        seen.push_back(rows);
    }
    ASSERT_EQ(seen[0].size(), 3u);
    EXPECT_EQ(seen[0][1], "同事|张三|13800000000,");
    EXPECT_EQ(seen[0][2], "我的好友|李四|139,");
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(ExchangeTest, MalformedRowsAreSkippedAndReportedWithTheirLineNumbers)
{
    std::string gbk = Gbk(kHeader) + "\r\n" + Gbk("甲,一,,1") + "\r\n" + std::string(300, 'g') + ",long\r\n"
        + Gbk("乙,二,,2") + "\r\n" + "bad\x81\x20,x\r\n" + std::string("nul\0,y\r\n", 8) + Gbk("丙,三,,3") + "\r\n";
    fs::path path = Folder("problems") / "in.csv";
    WriteBytes(path, gbk);
    list = profile.LoadFileToInfo(path.string());
    auto nodes = Nodes(list);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1]->pInfo->strName, "一");
    EXPECT_EQ(nodes[2]->pInfo->strName, "二");
    EXPECT_EQ(nodes[3]->pInfo->strName, "三");
    const auto& problems = profile.GetReadProblems();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].line, 3);
    EXPECT_NE(problems[0].reason.find("255"), std::string::npos);
    EXPECT_EQ(problems[1].line, 5);
    EXPECT_EQ(problems[2].line, 6);
}

TEST_F(ExchangeTest, FieldsAreCutAtACharacterBoundary)
{
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "名"; // 400 bytes in GBK
    auto nodes = Nodes(Read(kHeader + "\ng," + longName + "\n"));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(Gbk(nodes[1]->pInfo->strName).size(), 254u); // 255 would split a character
}

TEST_F(ExchangeTest, AMissingFileGivesNoList)
{
    EXPECT_EQ(profile.LoadFileToInfo((Folder("missing") / "none.csv").string()), nullptr);
    EXPECT_EQ(profile.GetReadProblems().size(), 1u);
}

TEST(ProfileListTest, ListOperations)
{
    CProfile profile;
    Node* head = reinterpret_cast<Node*>(0x1);
    profile.InitializeList(&head);
    EXPECT_EQ(head, nullptr);
    profile.ClearListIsFull(&head);
    EXPECT_EQ(head, nullptr);

    ASSERT_EQ(profile.AddItem(*new email_info, &head), 1);
    ASSERT_EQ(profile.AddItem(*new email_info, &head), 1);
    auto nodes = Nodes(head);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->bFirst, 1);
    EXPECT_EQ(nodes[1]->bFirst, 0);
    for (const Node* n : nodes) {
        EXPECT_EQ(n->nRowId, 0);
        EXPECT_EQ(n->bImport, 1);
        EXPECT_EQ(n->bGroupPending, 0);
    }

    email_info source;
    source.strName = "王五";
    profile.CopyToNode(source, head->pNext);
    EXPECT_EQ(head->pNext->pInfo->strName, "王五");
    profile.ClearListIsFull(&head);
    EXPECT_EQ(head, nullptr);

    // Appends to two lists in turn, a node added behind the profile's back, and a list
    // cleared by another profile object and built again: every row lands at its list's end.
    Node* other = nullptr;
    auto named = [](const char* name) {
        auto* info = new email_info;
        info->strName = name;
        return info;
    };
    profile.AddItem(*named("a1"), &head);
    profile.AddItem(*named("b1"), &other);
    profile.AddItem(*named("a2"), &head);
    Node* outside = new Node;
    outside->pInfo = named("a3");
    head->pNext->pNext = outside;
    profile.AddItem(*named("a4"), &head);
    profile.AddItem(*named("b2"), &other);
    auto names = [](Node* list) {
        std::string all;
        for (Node* n = list; n; n = n->pNext)
            all += n->pInfo->strName + " ";
        return all;
    };
    EXPECT_EQ(names(head), "a1 a2 a3 a4 ");
    EXPECT_EQ(names(other), "b1 b2 ");
    CProfile().ClearListIsFull(&head);
    profile.AddItem(*named("c1"), &head);
    profile.AddItem(*named("c2"), &head);
    EXPECT_EQ(names(head), "c1 c2 ");
    profile.ClearListIsFull(&head);
    profile.ClearListIsFull(&other);

    std::string text = "（010）【分机】＋86－１＃";
    profile.ChinaStringChangeEnglishString(text);
    EXPECT_EQ(text, "(010)[分机]+86-１#");
}

} // namespace
