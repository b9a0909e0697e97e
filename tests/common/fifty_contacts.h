// The exchange files the import tests read, the wizard's and the real program's: the header
// line, one line of 23 columns, and the 50 GBK contacts with two rows to correct and two lines
// the reader cannot take.
#pragma once

#include "win/codepage.h"

#include <string>
#include <vector>

inline std::string ExchangeLine(std::vector<std::string> cols)
{
    cols.resize(23);
    std::string line;
    for (size_t i = 0; i < cols.size(); ++i)
        line += (i ? "," : "") + cols[i];
    return line + "\r\n";
}

inline const char* kHeader = "分组,姓名,性别,移动电话,办公电话,家庭电话,其他电话,QQ,MSN,SKYPE,飞信,企业邮箱,私人邮箱,生日,"
                      "家庭住址,家庭邮编,公司,行业,公司地址,公司邮编,部门,职务,备注\r\n";


// The rows of a 50-contact exchange file, as written or as imported once row 8's sex was put
// right on page 3: name, sex, mobile field.
struct FiftyRow {
    std::string name, sex, mobile;
};
inline std::vector<FiftyRow> FiftyContactRows(bool corrected)
{
    const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    std::vector<FiftyRow> rows;
    for (int i = 0; i < 50; ++i) {
        FiftyRow r {std::string(surnames[i % 10]) + "同事" + std::to_string(i + 1), i % 2 ? "女" : "男",
                    "1381234" + std::to_string(5000 + i)};
        if (i == 7)
            r.sex = corrected ? "男" : "男女男"; // too long: page 3 puts "男" there
        if (i == 30)
            r.mobile += "，|13712340000"; // two mobiles, as the export writes them
        rows.push_back(r);
    }
    return rows;
}

// A GBK exchange file of those 50 contacts (row 21's postcode holds a letter, row 8's sex is
// too long) with two lines the reader cannot take: line 13, bytes that are no GBK text, and
// line 41, a NUL.
inline std::string FiftyContactsWithTwoBadLines()
{
    std::string gbk = vl::Utf8ToGbk(kHeader);
    const std::vector<FiftyRow> rows = FiftyContactRows(false);
    for (int i = 0; i < 50; ++i) {
        const std::string& name = rows[i].name;
        const std::string& sex = rows[i].sex;
        const std::string& mobile = rows[i].mobile;
        const std::string postcode = i == 20 ? "10008x" : "100080"; // no number: page 3
        gbk += vl::Utf8ToGbk(ExchangeLine({"", name, sex, mobile, "", "", "", "", "", "", "", "", "", "1980-01-01",
                                           "北京市海淀区", postcode, "维尔摩科技", "软件", "", "", "研发部", "工程师",
                                           "导入测试"}));
        // Lines 13 and 41 of the file cannot be read: bytes that are no GBK text, and a NUL.
        if (i == 10)
            gbk += "\x81\x20" + vl::Utf8ToGbk(ExchangeLine({"", "坏行"}));
        if (i == 37)
            gbk += std::string("x\0y", 3) + ",\r\n";
    }
    return gbk;
}

// The exchange file an export of every field of the group writes for those rows, in that
// order: the industry goes up as the code of the first trade that names it and comes back as
// that trade's full name; the writer ends lines before, not after, each row.
inline std::string FiftyContactsExported(const std::vector<FiftyRow>& rows)
{
    std::string expected = kHeader;
    expected.resize(expected.size() - 2);
    for (const FiftyRow& r : rows)
        expected += "\r\n我的好友," + r.name + "," + r.sex + "," + r.mobile +
            ",,,,,,,,,,1980-01-01,北京市海淀区,100080,维尔摩科技,计算机(软件/硬件/网络/安全),,,研发部,工程师,导入测试";
    return vl::Utf8ToGbk(expected);
}
