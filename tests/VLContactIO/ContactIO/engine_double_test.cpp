// The import engine on the real stack: the service manager logged in at the access double
// with the demo scenario, the contacts application synchronised from the double's contact
// server, the engine's requests going out through the contact service and its answers coming
// back as the service's events. The double's own record of what arrived, and the private book
// it keeps, are the evidence: the engine and the double encode apart.
#include "double_login.h"
#include "engine_fixture.h"

namespace {

constexpr LONG kFriends = 102; // "朋友" in the demo scenario

// The demo account logged in once for the whole program; each test scripts the double anew.
class ImportOnTheDouble : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        s_login = new importdouble::LoggedIn;
        ASSERT_TRUE(s_login->online) << "the account never came online";
        s_double = s_login->dbl.get();
    }
    static void TearDownTestSuite()
    {
        delete s_login;
        s_login = nullptr;
        CoUninitialize();
    }

    void SetUp() override
    {
        ASSERT_TRUE(link.Connect(&engine));
        engine.m_pContactService = link.m_pContactService;
        g_pImportList = nullptr;
        g_bImportFromFile = 1;
        g_bSkipFirstRow = 1;
        g_nImportGroupID = kFriends;
        s_double->Do(R"({"cmd":"clear"})");
    }
    void TearDown() override
    {
        s_double->Do(R"({"cmd":"set","key":"contacts.results","value":{}})");
        profile.ClearListIsFull(&g_pImportList);
        engine.m_pContactService.Release();
        link.Release();
        CPhoneHelper::Reset();
    }

    void FileRows(std::vector<email_info> rows)
    {
        profile.AddItem(*new email_info(HeaderRow()), &g_pImportList);
        for (auto& r : rows)
            profile.AddItem(*new email_info(r), &g_pImportList);
    }
    // A run as the wizard starts it, then the answers until the run ends; the most requests
    // ever outstanding at once is kept.
    bool RunToEnd()
    {
        engine.CheckAllRows(g_pImportList);
        engine.m_bUploading = 1;
        engine.ContinueRun(engine.UploadNext(g_pImportList));
        return importdouble::Pump(
            [this] {
                mostOutstanding = std::max(mostOutstanding, engine.PendingRequestCount());
                return engine.finished > 0;
            },
            20);
    }
    // The contact requests the double's contact server received, by command.
    std::vector<gltest::Json> ContactRequests(const char* command)
    {
        std::vector<gltest::Json> out;
        for (auto& p : s_double->Received(R"(,"class":2)"))
            if (p.get("contact.command_hex", std::string()) == command)
                out.push_back(p);
        return out;
    }
    // The names of the double's private book in one group.
    std::vector<std::string> NamesInGroup(LONG group)
    {
        std::vector<std::string> names;
        gltest::Json book = s_double->Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
        if (auto list = book.get_child_optional("value"))
            for (auto& kv : *list)
                if (kv.second.get("group", 0L) == group)
                    names.push_back(kv.second.get("name", std::string()));
        return names;
    }

    static inline importdouble::LoggedIn* s_login = nullptr;
    static inline gltest::AccessDouble* s_double = nullptr;

    CContactServiceLink link;
    RecordingEngine engine;
    CProfile profile;
    size_t mostOutstanding = 0;
};

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ImportOnTheDouble, NewRowsAreAddedOneAtATimeAndAStoredMobileIsLeftAlone)
{
    engine.m_bSkipDuplicates = 1;
    FileRows({Person("导入甲", "13700001111,"), Person("赵敏", "13923450001,"), Person("导入乙", "13700002222,")});
    ASSERT_TRUE(RunToEnd());

    EXPECT_EQ(mostOutstanding, 1u);
    EXPECT_EQ(ContactRequests("0x11000206").size(), 2u);
    const auto names = NamesInGroup(kFriends);
    EXPECT_TRUE(Contains(names, "导入甲"));
    EXPECT_TRUE(Contains(names, "导入乙"));
    EXPECT_EQ(RowAt(g_pImportList, 2)->nCheckState, eRowDuplicate);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadNotSent);
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 3 条 同步成功2条,失败1条（其中新添加 2 条，忽略 1 条重复记录）。");
}

TEST_F(ImportOnTheDouble, OverwriteChangesTheContactFoundByMobileAndKeepsItsName)
{
    engine.m_bSkipDuplicates = 0;
    email_info row = Person("赵敏", "13923450001,");
    row.strNote = "覆盖导入";
    FileRows({row});
    ASSERT_TRUE(RunToEnd());

    auto changes = ContactRequests("0x11000208");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(ContactRequests("0x11000206").empty());
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadUpdated);
    gltest::Json book = s_double->Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
    int zhaomin = 0;
    for (auto& kv : book.get_child("value"))
        if (kv.second.get("id", 0L) == 50001) {
            ++zhaomin;
            EXPECT_EQ(kv.second.get("name", std::string()), "赵敏");
        }
    EXPECT_EQ(zhaomin, 1);
}

TEST_F(ImportOnTheDouble, ARefusedAddFailsItsRowAndTheRestStillGo)
{
    s_double->Do(R"({"cmd":"set","key":"contacts.results","value":{"0x11000206":5891}})");
    FileRows({Person("拒收甲", "13700003333,"), Person("拒收乙", "13700004444,")});
    ASSERT_TRUE(RunToEnd());

    EXPECT_EQ(ContactRequests("0x11000206").size(), 2u);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadFailed);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadFailed);
    EXPECT_FALSE(Contains(NamesInGroup(kFriends), "拒收甲"));
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 2 条 同步成功0条,失败2条（其中新添加 0 条，更新 0 条记录）。");
}

} // namespace
