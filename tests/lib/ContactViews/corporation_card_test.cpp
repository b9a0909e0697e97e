// The enterprise card list box: the labels of the organisation's numbers, the extension row,
// the user's own phones, hidden numbers, the base data and refilling.
#include "LACorporationCardListBox.h"
#include "contact_fixtures.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vxtest;

namespace {

// The short form of an outgoing number, which Fill expands into a full record.
struct Out {
    LONG type;
    const wchar_t* number;
};

// The card box with the records its lists point to. Fill passes raw pointers, so outs and own keep
// every record until the fixture ends, even after a second Fill. The destructor removes the box's
// window before those records are freed.
struct Corp {
    Spy spy{420, 520, {}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    CLACorporationCardListBox box;
    std::vector<std::unique_ptr<tagOutPhoneInfoNode>> outs;
    std::vector<std::unique_ptr<tagPhoneInfoNode>> own;

    Corp()
    {
        box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE, CRect(0, 0, 400, 500), parent.get(), 12);
        box.InitListBox(spy.hwnd(), tagLACCDisplyAttribute{});
    }
    ~Corp() { box.DestroyWindow(); }

    // Builds the two pointer lists and hands them over in a single call. Records are added to
    // those of earlier calls rather than replacing them, so pointers from an earlier Fill stay
    // valid while the box is being refilled.
    void Fill(const std::vector<Out>& numbers, const std::vector<tagPhoneInfoNode>& phones,
              const tagPhoneInfoNode* extension = nullptr)
    {
        std::list<tagOutPhoneInfoNode*> outList;
        for (const Out& o : numbers) {
            auto rec = std::make_unique<tagOutPhoneInfoNode>();
            rec->nType = o.type;
            // The numbers used here are at most eight characters long, so wcsncpy fills the rest
            // of the 63 with nulls and the text is terminated.
            wcsncpy(rec->TPhoneNumber, o.number, 63);
            wcsncpy(rec->TShowNumber, o.number, 63);
            outList.push_back(rec.get());
            outs.push_back(std::move(rec));
        }
        std::list<tagPhoneInfoNode*> phoneList;
        for (const tagPhoneInfoNode& p : phones) {
            // Each record has its own allocation, so growth of the vector moves only the owning
            // pointers and the addresses in phoneList stay good.
            own.push_back(std::make_unique<tagPhoneInfoNode>(p));
            phoneList.push_back(own.back().get());
        }
        // The extension is copied because the call takes a pointer to a changeable record. Without
        // an extension the box gets null, not an empty record.
        tagPhoneInfoNode ext = extension ? *extension : tagPhoneInfoNode();
        box.SetLADLinkPhone(outList, phoneList, extension ? &ext : nullptr);
    }
    // Label and shown value of every phone line, in order.
    std::vector<std::pair<std::wstring, std::wstring>> PhoneLines()
    {
        std::vector<std::pair<std::wstring, std::wstring>> out;
        // The label comes from the row's data but the value from its edit control, so the check
        // covers what the user sees.
        for (tagLACCItemData* row : box.ShownRows())
            if (row->eMode == eLACorporationItemMode_LinkPhone) {
                CString v;
                row->pInfoEdit->GetWindowText(v);
                out.emplace_back(row->strLabel.str(), v.str());
            }
        return out;
    }
};

using Lines = std::vector<std::pair<std::wstring, std::wstring>>;

// Phones and messengers have no row until they are filled in, so a new card holds exactly these
// five.
TEST(CorporationCard, InitShowsTheSingleRowsOnly)
{
    Corp c;
    std::vector<eLACorporationItemMode> kinds;
    for (auto* row : c.box.ShownRows())
        kinds.push_back(row->eMode);
    EXPECT_EQ(kinds, (std::vector<eLACorporationItemMode>{
                         eLACorporationItemMode_Name, eLACorporationItemMode_CorporationName,
                         eLACorporationItemMode_CorporationAddress, eLACorporationItemMode_CorporationEmail,
                         eLACorporationItemMode_CorporationWeb}));
    // The name row comes first and is 80 high. Its edit is disabled, so the name can't be typed
    // over.
    EXPECT_EQ(c.box.GetItemHeight(0), 80);
    EXPECT_FALSE(c.box.NameRow()->pNameEdit->IsWindowEnabled());
}

// Types 3 and 4 both count as main numbers and share one numbering, which appears only when there
// is more than one. Type 1 is the direct line, 2 the trial number and 6 the service number; type 9
// stands for a type the card doesn't know.
TEST(CorporationCard, OutgoingNumbersAreLabelledByRole)
{
    tagPhoneInfoNode extension = contactfx::Phone(6, L"8001");
    struct Case {
        const char* what;
        std::vector<Out> numbers;
        bool withExtension;
        Lines expected;
    };
    // In the first case the extension goes between the second main number and the service number.
    // The second case passes the same extension, but no number follows the mains, so there is no
    // place at which it is added.
    const Case cases[] = {
        {"two mains, a service number and an extension",
            {{3, L"62000001"}, {4, L"62000002"}, {6, L"95000000"}},
            true,
            {{L"总机1", L"62000001"}, {L"总机2", L"62000002"}, {L"分机号", L"8001"}, {L"客服总机", L"95000000"}}},
        {"two mains and nothing after them leave out the extension", {{3, L"62000001"}, {3, L"62000002"}}, true,
            {{L"总机1", L"62000001"}, {L"总机2", L"62000002"}}},
        {"a single main number", {{3, L"62000001"}, {1, L"62000003"}, {2, L"62000004"}, {9, L"62000005"}}, false,
            {{L"总机", L"62000001"}, {L"Velmor直线号", L"62000003"}, {L"体验号码", L"62000004"},
                {L"未知号码", L"62000005"}}},
        {"hidden numbers among others are skipped", {{1, L"隐藏号码"}, {1, L"62000003"}}, false,
            {{L"Velmor直线号", L"62000003"}}},
        {"a single hidden number leaves no phone line", {{1, L"隐藏号码"}}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new card for each case keeps the lines of one case out of the next.
        Corp c;
        c.Fill(k.numbers, {}, k.withExtension ? &extension : nullptr);
        EXPECT_EQ(c.PhoneLines(), k.expected);
    }
}

// One outgoing number and three own phones give three lines, since the own phone of type 6 is
// dropped. Type 4 is shown here with the fax label.
TEST(CorporationCard, OwnPhonesFollowWithoutTheExtensionAndWithTheFaxNamed)
{
    Corp c;
    c.Fill({{3, L"62000001"}},
        {contactfx::Phone(0, L"13800138000"), contactfx::Phone(6, L"8001"), contactfx::Phone(4, L"62000009")});
    const Lines lines = c.PhoneLines();
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, L"总机");
    EXPECT_EQ(lines[1].first, L"手机号码");
    EXPECT_EQ(lines[2].first, L"传真号码");
    // The phones sit after the address and before the e-mail row.
    std::vector<eLACorporationItemMode> kinds;
    for (auto* row : c.box.ShownRows())
        kinds.push_back(row->eMode);
    // Indexes 0 to 2 hold the name, company and address. The three phones take 3 to 5, which puts
    // the e-mail row at 6.
    EXPECT_EQ(kinds[3], eLACorporationItemMode_LinkPhone);
    EXPECT_EQ(kinds[6], eLACorporationItemMode_CorporationEmail);
}

TEST(CorporationCard, RefillingShowsOnlyTheSecondSet)
{
    Corp c;
    // The first filling makes three lines, two numbered mains and a mobile. The second has one
    // number and an empty phone list, so both kinds of old line must go.
    c.Fill({{3, L"62000001"}, {3, L"62000002"}}, {contactfx::Phone(0, L"13800138000")});
    c.Fill({{1, L"62000003"}}, {});
    EXPECT_EQ(c.PhoneLines(), (Lines{{L"Velmor直线号", L"62000003"}}));

    auto im = [](LONG type, const wchar_t* account) { return std::make_unique<tagIMInfoNode>(tagIMInfoNode{type, account}); };
    auto a = im(0, L"10001"), b = im(1, L"x@msn"), d = im(2, L"sky");
    // The messenger rows follow the same rule: the second call replaces the two accounts instead
    // of adding a third.
    c.box.SetLADLinkIM({a.get(), b.get()});
    c.box.SetLADLinkIM({d.get()});
    int ims = 0;
    for (auto* row : c.box.ShownRows())
        if (row->eMode == eLACorporationItemMode_IM) {
            // Counting the rows matters as much as the text check, because the loop would pass
            // without checking anything if no messenger row were left.
            ++ims;
            CString v;
            row->pInfoEdit->GetWindowText(v);
            EXPECT_EQ(v, L"sky");
        }
    EXPECT_EQ(ims, 1);
}

TEST(CorporationCard, BaseInfoShowsTheSexTextAndThePicture)
{
    struct Case {
        int sex;
        const wchar_t* text;
        UINT picture;
    };
    // Values 0, 1 and 2 each have a text and a picture. A value outside them, here 5, leaves the
    // text empty and falls back to the picture used for 2.
    const Case cases[] = {{0, L"男", 1028}, {1, L"女", 1029}, {2, L"保密", 1027}, {5, L"", 1027}};
    for (const Case& k : cases) {
        Corp c;
        c.box.SetLADBaseInfo(1, L"钱七", k.sex, L"研发部", L"工程师");
        CString sex, dept;
        c.box.NameRow()->pSexEdit->GetWindowText(sex);
        c.box.NameRow()->pDepartmentEdit->GetWindowText(dept);
        EXPECT_EQ(sex, k.text);
        EXPECT_EQ(dept, L"研发部");
        EXPECT_EQ(c.box.GetHeadImageId(), k.picture);
    }
}

TEST(CorporationCard, CompanyTextsKeepTheirValueWhenGivenNothing)
{
    Corp c;
    c.box.SetLACorporationNameInfo(L"某公司");
    // An empty text is ignored, so the company name set just before remains.
    c.box.SetLACorporationNameInfo(L"");
    auto mail1 = std::make_unique<tagEmailInfoNode>(tagEmailInfoNode{0, L"a@corp.example", 0});
    auto mail2 = std::make_unique<tagEmailInfoNode>(tagEmailInfoNode{1, L"b@corp.example", 0});
    auto mail3 = std::make_unique<tagEmailInfoNode>(tagEmailInfoNode{0, L"c@corp.example", 0});
    // One row shows one address. Of the three given, the last is the one displayed; it has type 0,
    // like the first.
    c.box.SetLACorporationMailInfo({mail1.get(), mail2.get(), mail3.get()});
    CString name, mail;
    for (auto* row : c.box.ShownRows()) {
        // Only some rows own these edits and the pointer is null in the rest, hence the tests. If
        // no row had one, the strings would stay empty and the checks below would fail.
        if (row->pCorporationNameEdit)
            row->pCorporationNameEdit->GetWindowText(name);
        if (row->pCorporationEmailEdit)
            row->pCorporationEmailEdit->GetWindowText(mail);
    }
    EXPECT_EQ(name, L"某公司");
    EXPECT_EQ(mail, L"c@corp.example");
}

} // namespace
