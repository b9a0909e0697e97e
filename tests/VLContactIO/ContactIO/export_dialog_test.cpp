// The export: contacts as rows of the exchange file, the dialog's group list and checks,
// the file it writes byte for byte, and a failed write.
#include "dialog_fixture.h"

#include "ExportDlg.h"
#include "ImportText.h"

#include "win/codepage.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace contactio;

namespace fs = std::filesystem;

namespace {

// The 23 column names in file order, kept as UTF-8 here and turned into GBK where a test compares
// bytes. The row in the byte-for-byte test has to follow this order, empty columns included.
constexpr const char* kHeader = "分组,姓名,性别,移动电话,办公电话,家庭电话,其他电话,QQ,MSN,SKYPE,飞信,企业邮箱,私人邮箱,生日,"
                                "家庭住址,家庭邮编,公司,行业,公司地址,公司邮编,部门,职务,备注";

ExportFields AllFields()
{
    ExportFields f;
    f.fill(true);
    return f;
}

// Reads in binary mode so that the line ends come back as written. A file that cannot be opened
// gives an empty string, which then fails the comparison rather than the read.
std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fake book's stored contact as the contact service hands it out.
struct StoredRecord {
    _structVLLM_CONTACTINFO record {};
    // The fake contact is needed just for this call: GetContactContent fills the record with its
    // own allocated copies, so the record outlives the object. The id must be in the book, since
    // the fake looks it up without a check.
    StoredRecord(BookPtr book, LONG id)
    {
        CComPtr<FakeContactObj> c = MakeFake<FakeContactObj>(book, id);
        c->GetContactContent(&record);
    }
    // Frees the strings and arrays the fake allocated. The struct owns them, so pass it by
    // reference; a copy would free them a second time.
    ~StoredRecord() { FreeVLLMContactInfo(&record); }
};

class ExportTest : public DialogTest {
protected:
    // The base set-up comes first because the steps below fill its book. The process id in the
    // folder name keeps test processes that run side by side apart.
    void SetUp() override
    {
        DialogTest::SetUp();
        dir = fs::temp_directory_path() / ("contactio-export-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const LONG id = book->AddContactNow(1, L"张三", {L"13812345678", L"13987654321"});
        // This reference points into the contacts vector, so it must not be used after the second
        // AddContactNow below, which may move the elements.
        BookContact& c = book->contacts.back();
        // Type 1 comes out in the office column: area 010 and number 12345678 give 01012345678,
        // and the country code is left out.
        c.phones.push_back({1, L"86", L"010", L"12345678", L""});
        c.sex = 0;
        c.birthday = L"1980-05-06 00:00:00";
        c.homeAddress = L"北京海淀";
        c.company = L"某公司";
        c.trade = 7;
        c.title = L"经理";
        c.department = L"销售";
        // Commas separate the columns of the file, so this remark checks them: the inner one is
        // expected as a full-width comma and the trailing one is expected to vanish.
        c.remark = L"好友,同学,";
        c.ims = {{0, L"12345"}, {0, L"67890"}};
        c.mails = {{0, L"zs@home.cn"}, {1, L"zs@corp.cn"}};
        stored = id;
        // Sits in group 2, so its name must not turn up in the export of group 1; the byte
        // comparison would show it.
        book->AddContactNow(2, L"黑名单里的人");
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        DialogTest::TearDown();
    }
    // Runs the dialog on step 1 with the fields ticked and the path filled, presses Export.
    INT_PTR Export(const fs::path& path, const ExportFields& fields)
    {
        CExportDlg dlg;
        return RunModal(dlg, [&] {
            for (int i = 0; i < eExportFieldCount; ++i)
                dlg.m_chkFields[i].SetCheck(fields[i] ? 1 : 0);
            Click(dlg, IDC_EXPORT_NEXT);
            dlg.m_edtPath.SetWindowText(path.wstring().c_str());
            Click(dlg, IDC_EXPORT_EXPORT);
            // A finished export has closed the dialog. After a refused path or a failed write it
            // is still open, and without Cancel the modal loop would not end.
            if (::IsWindow(dlg.GetSafeHwnd()))
                Click(dlg, IDC_EXPORT_CANCEL);
        });
    }

    fs::path dir;
    LONG stored = 0;
};

TEST_F(ExportTest, ContactsBecomeRowsOfTheTickedFields)
{
    StoredRecord r(book, stored);
    CComPtr<IVLContactService> service = MakeContactService(book);
    // The service is passed along because the record carries the trade as a number: code 7 becomes
    // the name 软件 through TradeCodeToName.
    const email_info all = CExportDlg::ContactToInfo(r.record, L"我的好友", AllFields(), service);
    EXPECT_EQ(all.strGroup, "我的好友");
    EXPECT_EQ(all.strName, "张三");
    EXPECT_EQ(all.strSex, "男");
    EXPECT_EQ(all.strMobile, "13812345678，|13987654321");
    EXPECT_EQ(all.strOfficePhone, "01012345678"); // the export display form
    EXPECT_EQ(all.strHomePhone, "");
    EXPECT_EQ(all.strQQ, "12345|67890");
    EXPECT_EQ(all.strPrivateEmail, "zs@home.cn");
    EXPECT_EQ(all.strCompanyEmail, "zs@corp.cn");
    // The stored value is 1980-05-06 00:00:00; the time part is dropped.
    EXPECT_EQ(all.strBirthday, "1980-05-06");
    EXPECT_EQ(all.strHomeCountry, "北京海淀");
    EXPECT_EQ(all.strIndustry, "软件");
    EXPECT_EQ(all.strNote, "好友，同学");

    // The empty braces start all fields as false, so whatever is not ticked below must come out as
    // an empty string, even though the record holds a value for it.
    ExportFields some {};
    some[eExportName] = some[eExportRemark] = true;
    const email_info two = CExportDlg::ContactToInfo(r.record, L"我的好友", some, service);
    EXPECT_EQ(two.strName, "张三");
    EXPECT_EQ(two.strNote, "好友，同学");
    EXPECT_EQ(two.strGroup, "");
    EXPECT_EQ(two.strMobile, "");
    EXPECT_EQ(two.strSex, "");

    // Codes 0 and 1 have their own words; 2 and the undefined 9 both give 保密, so an unknown code
    // still yields text.
    const struct {
        BYTE sex;
        const char* text;
    } sexes[] = {{0, "男"}, {1, "女"}, {2, "保密"}, {9, "保密"}};
    for (const auto& s : sexes) {
        // Changes the local record alone, not the book. The failure message casts the code to int
        // because a BYTE would print as a character.
        r.record.bSex = s.sex;
        EXPECT_EQ(CExportDlg::ContactToInfo(r.record, L"", AllFields(), service).strSex, s.text) << int(s.sex);
    }
}

TEST_F(ExportTest, TheFileHoldsTheGroupByteForByte)
{
    const fs::path path = dir / "friends.csv";
    EXPECT_EQ(Export(path, AllFields()), IDOK);
    EXPECT_EQ(tips, std::vector<std::wstring> {L"导出完毕！"});
    // The group is the one the dialog preselects. A CRLF stands between header and row, and
    // nothing follows the last column.
    const std::string expected = vl::Utf8ToGbk(std::string(kHeader) +
        "\r\n我的好友,张三,男,13812345678，|13987654321,01012345678,,,12345|67890,,,,zs@corp.cn,zs@home.cn,"
        "1980-05-06,北京海淀,,某公司,软件,,,销售,经理,好友，同学");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ExportTest, NoFieldTickedWritesTheHeaderOnly)
{
    const fs::path path = dir / "empty.txt";
    EXPECT_EQ(Export(path, ExportFields {}), IDOK);
    // With nothing ticked no contact row follows, and the header ends in a bare line feed instead
    // of the CRLF that precedes a row. The .txt ending is accepted as well as .csv.
    EXPECT_EQ(ReadBytes(path), vl::Utf8ToGbk(kHeader) + "\n");
}

TEST_F(ExportTest, AFailedWriteLeavesTheEarlierFile)
{
    // The path is a folder: nothing can be written there.
    const fs::path blocked = dir / "blocked.csv";
    fs::create_directories(blocked);
    CExportDlg dlg;
    RunModal(dlg, [&] {
        dlg.m_chkFields[eExportName].SetCheck(1);
        Click(dlg, IDC_EXPORT_NEXT);
        dlg.m_edtPath.SetWindowText(blocked.wstring().c_str());
        Click(dlg, IDC_EXPORT_EXPORT);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd())) << "the dialog stays for another path";
        Click(dlg, IDC_EXPORT_CANCEL);
    });
    EXPECT_EQ(tips, std::vector<std::wstring> {L"创建文件失败!"});
    EXPECT_TRUE(fs::is_directory(blocked));

    // An earlier export in a folder that became read-only stays as it was.
    const fs::path kept = dir / "ro" / "friends.csv";
    fs::create_directories(kept.parent_path());
    { std::ofstream(kept, std::ios::binary) << "earlier"; }
    // Takes away the right to add or replace entries in the folder, while the file itself stays
    // writable. Opening it in place would therefore succeed; the expected failure holds for a
    // writer that has to create an entry in the folder.
    fs::permissions(kept.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    tips.clear();
    Export(kept, AllFields());
    // Must be undone before TearDown, which could not delete the file from a read-only folder.
    fs::permissions(kept.parent_path(), fs::perms::owner_all);
    // A superuser writes through the folder's mode; the check needs an ordinary user.
    if (::geteuid() != 0) {
        EXPECT_EQ(tips, std::vector<std::wstring> {L"创建文件失败!"});
        EXPECT_EQ(ReadBytes(kept), "earlier");
    }
}

TEST_F(ExportTest, TheGroupListAndItsChecks)
{
    // friends tells whether group 1 is in the book. When it is, it is preselected even if another
    // group comes first, as in the second case; when it is not, the prompt text shows and the
    // selected item data is 0.
    const struct {
        std::vector<BookGroup> groups;
        bool friends;
        const wchar_t* shown;
    } cases[] = {
        {{{1, L"我的好友"}, {2, L"黑名单"}, {3, L"陌生人"}}, true, L"我的好友"},
        {{{60, L"客户"}, {2, L"黑名单"}, {1, L"我的好友"}, {3, L"陌生人"}}, true, L"我的好友"},
        {{{2, L"黑名单"}, {3, L"陌生人"}, {60, L"客户"}}, false, L"请选择一个分组导入"},
    };
    for (const auto& c : cases) {
        book->groups = c.groups;
        tips.clear();
        CExportDlg dlg;
        RunModal(dlg, [&] {
            std::vector<std::wstring> names;
            // An empty description means the combo box has no such key, so names ends up with the
            // groups on offer; 2 and 3 must be missing.
            for (const auto& g : book->groups)
                if (!dlg.m_cmbGroup.GetDescriptionByKey(g.id).IsEmpty())
                    names.push_back(g.name);
            EXPECT_EQ(std::count(names.begin(), names.end(), L"黑名单"), 0);
            EXPECT_EQ(std::count(names.begin(), names.end(), L"陌生人"), 0);
            CString shown;
            dlg.m_cmbGroup.GetWindowText(shown);
            EXPECT_EQ(std::wstring(shown.GetString()), c.shown);
            EXPECT_EQ(dlg.m_cmbGroup.GetCurrentSelItemData(), c.friends ? 1 : 0);

            Click(dlg, IDC_EXPORT_NEXT);
            EXPECT_EQ(dlg.GetStep(), 1);
            // Three presses walk through the checks in order: empty path, then the .doc ending,
            // then the group. The upper-case .CSV passes the ending check, so the third press
            // either asks for a group or exports.
            Click(dlg, IDC_EXPORT_EXPORT);
            dlg.m_edtPath.SetWindowText(L"/tmp/x.doc");
            Click(dlg, IDC_EXPORT_EXPORT);
            dlg.m_edtPath.SetWindowText(L"/tmp/x.CSV");
            Click(dlg, IDC_EXPORT_EXPORT);
            Click(dlg, IDC_EXPORT_CANCEL);
        });
        std::vector<std::wstring> expected {L"请选择导出文件存放路径！", L"导出文件格式错误，请确认后重试！"};
        if (!c.friends)
            expected.push_back(L"请选择导出分组名称！");
        else
            expected.push_back(L"导出完毕！");
        EXPECT_EQ(tips, expected) << c.friends;
    }
}

TEST_F(ExportTest, SelectAllTicksEveryField)
{
    CExportDlg dlg;
    RunModal(dlg, [&] {
        // The box state is set by hand and the click then runs the handler, which copies that
        // state to the field boxes.
        dlg.m_chkAll.SetCheck(1);
        Click(dlg, IDC_EXPORT_ALL);
        for (bool f : dlg.GetTickedFields())
            EXPECT_TRUE(f);
        dlg.m_chkAll.SetCheck(0);
        Click(dlg, IDC_EXPORT_ALL);
        for (bool f : dlg.GetTickedFields())
            EXPECT_FALSE(f);
        Click(dlg, IDC_EXPORT_CANCEL);
    });
}

} // namespace
