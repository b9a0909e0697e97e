#include "kxhelp/ContactOPT.h"

#include <gtest/gtest.h>

namespace {

TEST(CEmailOPT, IsEmail)
{
    const struct {
        const wchar_t* text;
        bool email;
    } cases[] = {
        {L"zhang.san@example.com", true},
        {L"a+tag@mail.example.com.cn", true},
        {L"user_1@sub-domain.example.org", true},
        {L"o'brien@example.ie", true},
        {L"", false},
        {L"plainaddress", false},
        {L"@example.com", false},
        {L"user@", false},
        {L"user@@example.com", false},
        {L"us@er@example.com", false},
        {L"user@example", false},       // one label only
        {L"user@example.c", false},     // one-letter top level
        {L"user@example.c0m", false},   // digits in the top level
        {L".user@example.com", false},
        {L"user.@example.com", false},
        {L"us..er@example.com", false},
        {L"user@-example.com", false},
        {L"user@example-.com", false},
        {L"user@exa..mple.com", false},
        {L"user name@example.com", false},
        {L"张三@example.com", false},
        {L"user@example.com ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEmailOPT::IsEmail(c.text) != 0, c.email) << c.text;
}

TEST(CEmailOPT, KindNames)
{
    for (int nameSet : {0, 1}) {
        EXPECT_EQ(CEmailOPT::GetEmailType(L"常用邮箱", nameSet), 0);
        EXPECT_EQ(CEmailOPT::GetEmailType(L"其他邮箱", nameSet), 1);
        EXPECT_EQ(CEmailOPT::GetEmailType(L"工作邮箱", nameSet), -1);
        EXPECT_TRUE(CEmailOPT::IsEmailType(L"其他邮箱", nameSet));
        EXPECT_FALSE(CEmailOPT::IsEmailType(L"", nameSet));
        EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(0, nameSet), L"常用邮箱");
        EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(1, nameSet), L"其他邮箱");
        EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(2, nameSet), L"");
        EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(-1, nameSet), L"");
    }
}

TEST(CIMOPT, KindNamesCompareWithoutCase)
{
    const wchar_t* const names[] = {L"QQ", L"MSN", L"SKYPE", L"FETION"};
    for (int type = 0; type < 4; ++type) {
        EXPECT_EQ(CIMOPT::GetIMDescriptionByType(type), names[type]);
        EXPECT_EQ(CIMOPT::GetIMType(names[type]), type);
    }
    EXPECT_EQ(CIMOPT::GetIMType(L"Skype"), 2);
    EXPECT_EQ(CIMOPT::GetIMType(L"fetion"), 3);
    EXPECT_TRUE(CIMOPT::IsIMType(L"qq"));
    EXPECT_FALSE(CIMOPT::IsIMType(L"ICQ"));
    EXPECT_EQ(CIMOPT::GetIMType(L"飞信"), -1);
    EXPECT_EQ(CIMOPT::GetIMDescriptionByType(4), L"");
}

} // namespace
