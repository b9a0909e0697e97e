// The import wizard and the export dialog on a real X display against the real stack: the
// demo account logged in at the access double, whose address book gains a "我的好友" group.
// The 50-contact exchange file with two unreadable lines goes into that group through the
// wizard, two rows put right on page 3; the double's contact server records every contact.
// Then the group is exported, and the file must be the exchange file the rows make.
#include "wizard_fixture.h"

#include "../dialog_fixture.h"
#include "../double_login.h"
#include "ContactIOResource.h"
#include "ExportDlg.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

constexpr long kMyFriends = 100;

std::string ScenarioWithMyFriends()
{
    std::string text = vltest::ScenarioText("demo");
    const std::string groups = "\"groups\": [";
    const size_t at = text.find(groups);
    if (at != std::string::npos)
        text.insert(at + groups.size(), "\n      {\"id\": 100, \"name\": \"我的好友\", \"public\": 0, \"type\": 0},");
    return text;
}

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImportOnTheDoubleOnDisplay : public WizardTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        login = std::make_unique<importdouble::LoggedIn>(ScenarioWithMyFriends());
        ASSERT_TRUE(login->online) << "the account never came online";
        man = MakeFake<StateMan>();
        dir = fs::path(vl::ProgramFolder()) / "import-double";
        fs::create_directories(dir);
        SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        SetSystemTipAnswerer(nullptr);
        fs::remove_all(dir);
        man.Release();
        login.reset();
        CPhoneHelper::Reset();
        CoUninitialize();
    }
    std::vector<std::string> NamesInGroup(long group)
    {
        std::vector<std::string> names;
        gltest::Json book = login->dbl->Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
        if (auto list = book.get_child_optional("value"))
            for (auto& kv : *list)
                if (kv.second.get("group", 0L) == group)
                    names.push_back(kv.second.get("name", std::string()));
        return names;
    }

    std::unique_ptr<importdouble::LoggedIn> login;
};

} // namespace

TEST_F(ImportOnTheDoubleOnDisplay, FiftyContactsGoIntoMyFriendsAndComeBackOutByteForByte)
{
    fs::path file = dir / "通讯录.csv";
    std::ofstream(file, std::ios::binary) << FiftyContactsWithTwoBadLines();

    Run([&](CEduceLMDlg& d) {
        ChooseFile(d, file.string());
        Next(d);
        ASSERT_TRUE(kit::PumpUntil(
            [&] { return d.CurPage() == 2 && d.m_page3.m_list.GetItemCount() == 2 && !d.Busy(); }, 30000));
        d.m_page3.m_list.SetItemText(0, educe::kColSex, CString(L"男"), CCorrectionList::kMaxEdited);
        d.m_page3.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(0, educe::kColSex), 0);
        d.m_page3.m_list.SetItemText(1, educe::kColHomePostcode, CString(L"100080"), CCorrectionList::kMaxEdited);
        d.m_page3.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(1, educe::kColHomePostcode), 0);
        kit::PumpMessages(20);
        ASSERT_TRUE(d.m_btnNext.IsWindowEnabled());
        Next(d);
        ASSERT_TRUE(kit::PumpUntil([&] { return !tips.empty(); }, 60000));
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 50 条 同步成功50条,失败0条（其中新添加 50 条，忽略 0 条重复记录）。\n"
                       L"已跳过格式错误的行：第 13、41 行");
    // The rows put right on page 3 go up after the others.
    std::vector<FiftyRow> rows = FiftyContactRows(true);
    std::stable_partition(rows.begin(), rows.end(),
        [](const FiftyRow& r) { return r.name != "黄同事8" && r.name != "张同事21"; });
    const std::vector<std::string> stored = NamesInGroup(kMyFriends);
    ASSERT_EQ(stored.size(), 50u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(stored[i], rows[i].name);
    size_t adds = 0;
    for (auto& p : login->dbl->Received(R"(,"class":2)"))
        adds += p.get("contact.command_hex", std::string()) == "0x11000206";
    EXPECT_EQ(adds, 50u);

    // Out again: every field of the group, in the order the contacts were added.
    tips.clear();
    const fs::path out = dir / "我的好友.csv";
    CExportDlg exporter;
    auto click = [&](UINT id) {
        exporter.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(exporter.GetDlgItem(id)->GetSafeHwnd()));
    };
    RunModal(exporter, [&] {
        exporter.m_chkAll.SetCheck(1);
        click(IDC_EXPORT_ALL);
        click(IDC_EXPORT_NEXT);
        exporter.m_edtPath.SetWindowText(vl::Utf8ToWide(out.string()).c_str());
        click(IDC_EXPORT_EXPORT);
        if (::IsWindow(exporter.GetSafeHwnd()))
            click(IDC_EXPORT_CANCEL);
    });
    EXPECT_EQ(tips, std::vector<std::wstring> {L"导出完毕！"});
    EXPECT_EQ(Bytes(out), FiftyContactsExported(rows));
}

TEST_F(ImportOnTheDoubleOnDisplay, AVCardFolderMakesItsGroupAtTheServerFirst)
{
    fs::create_directories(dir / "cards");
    std::ofstream(dir / "cards" / "a.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:名片甲\r\nTEL;TYPE=CELL:13812349001\r\n"
                                               "CATEGORIES:同学\r\nEND:VCARD\r\n";
    std::ofstream(dir / "cards" / "b.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:名片乙\r\nTEL;TYPE=CELL:13912349002\r\n"
                                               "CATEGORIES:同学\r\nEND:VCARD\r\n";
    Run([&](CEduceLMDlg& d) {
        d.m_page1.SetChooser(
            [&](int kind) { return kind == 3 ? vl::Utf8ToWide((dir / "cards").string()) : std::wstring(); });
        d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
        for (int id : {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL})
            d.m_page1.CheckDlgButton(id, BST_UNCHECKED);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_VCARD_BROWSE, BN_CLICKED), 0);
        Next(d);
        ASSERT_TRUE(kit::PumpUntil([&] { return !tips.empty(); }, 30000));
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 2 条 同步成功2条,失败0条（其中新添加 2 条，忽略 0 条重复记录）。");
    // One group request, before the contacts, and both contacts in the group it made.
    std::vector<std::string> commands;
    for (auto& p : login->dbl->Received(R"(,"class":2)")) {
        const std::string c = p.get("contact.command_hex", std::string());
        if (c == "0x11000202" || c == "0x11000206")
            commands.push_back(c);
    }
    EXPECT_EQ(commands, (std::vector<std::string> {"0x11000202", "0x11000206", "0x11000206"}));
    long classmates = 0;
    gltest::Json groups = login->dbl->Do(R"({"cmd":"get","key":"contacts.groups"})");
    for (auto& kv : groups.get_child("value"))
        if (kv.second.get("name", std::string()) == "同学")
            classmates = kv.second.get("id", 0L);
    ASSERT_NE(classmates, 0);
    std::vector<std::string> names = NamesInGroup(classmates);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"名片乙", "名片甲"}));
}
