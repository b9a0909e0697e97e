#include "ExchangeFile.h"

#include "win/codepage.h"
#include "win/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

const char* const kExchangeHeader =
    "分组,姓名,性别,移动电话,办公电话,家庭电话,其他电话,QQ,MSN,SKYPE,飞信,企业邮箱,私人邮箱,生日,家庭住址,家庭邮编,"
    "公司,行业,公司地址,公司邮编,部门,职务,备注";

namespace {

constexpr size_t kPieceBytes = 5119; // a longer line goes on as the next line
constexpr size_t kFieldBytes = 255;
constexpr size_t kMaxFields = 50;
// A line with an empty group falls into this one.
const std::string kDefaultGroup = "我的好友";

// The record field that holds each of the 23 columns on reading.
std::string email_info::* const kReadColumns[23] = {
    &email_info::strGroup, &email_info::strName, &email_info::strSex, &email_info::strMobile,
    &email_info::strOfficePhone, &email_info::strHomePhone, &email_info::strOtherPhone, &email_info::strQQ,
    &email_info::strMSN, &email_info::strSkype, &email_info::strFetion, &email_info::strCompanyEmail,
    &email_info::strPrivateEmail, &email_info::strBirthday, &email_info::strHomeStreet,
    &email_info::strHomePostcode, &email_info::strCompany, &email_info::strIndustry,
    &email_info::strCompanyStreet, &email_info::strCompanyPostcode, &email_info::strDepartment,
    &email_info::strTitle, &email_info::strNote,
};

// Cuts the next line off `rest`: through its LF, at most kPieceBytes counted in GBK, never
// inside a character. `utf8` tells how the bytes are encoded.
std::string_view NextPiece(std::string_view& rest, bool utf8)
{
    size_t i = 0, bytes = 0;
    while (i < rest.size()) {
        size_t len = utf8 ? Utf8CharLength(rest, i) : GbkRawCharLength(rest, i);
        size_t gbk = utf8 ? GbkCharBytes(rest, i) : len;
        if (bytes + gbk > kPieceBytes)
            break;
        bytes += gbk;
        bool lf = rest[i] == '\n';
        i += len;
        if (lf)
            break;
    }
    if (i == 0) // a single character wider than the piece cannot occur; keep moving anyway
        i = 1;
    std::string_view piece = rest.substr(0, i);
    rest.remove_prefix(i);
    return piece;
}

bool OnlySeparators(std::string_view s)
{
    return s.find_first_not_of(" ,\r\n") == std::string_view::npos;
}

} // namespace

void AppendExchangeLine(std::string& out, const email_info& r)
{
    const size_t start = out.size();
    const std::string* columns[] = {&r.strGroup, &r.strName, &r.strSex, &r.strMobile, &r.strOfficePhone,
        &r.strHomePhone, &r.strOtherPhone, &r.strQQ, &r.strMSN, &r.strSkype, &r.strFetion, &r.strCompanyEmail,
        &r.strPrivateEmail, &r.strBirthday};
    for (const std::string* c : columns) {
        out += *c;
        out += ',';
    }
    out += r.strHomeCountry;
    out += r.strHomeProvince;
    out += r.strHomeCity;
    out += r.strHomeStreet;
    for (const std::string* c : {&r.strHomePostcode, &r.strCompany, &r.strIndustry}) {
        out += ',';
        out += *c;
    }
    out += ',';
    out += r.strCompanyCountry;
    out += r.strCompanyProvince;
    out += r.strCompanyCity;
    out += r.strCompanyStreet;
    for (const std::string* c : {&r.strCompanyPostcode, &r.strDepartment, &r.strTitle, &r.strNote}) {
        out += ',';
        out += *c;
    }
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';
}

std::string FormatExchangeLine(const email_info& r)
{
    std::string line;
    AppendExchangeLine(line, r);
    return line;
}

namespace {

// A new file of a unique name beside `path`, created exclusively (no link is followed) with
// 0666, so that the user's umask decides who may read a new export, as for any file saved.
int CreateBeside(const std::string& path, std::string& temp)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), ".%08x", unsigned(random()));
        temp = path + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool WriteExchangeFile(const Node* head, const std::string& path, std::string& error)
{
    std::string temp;
    int fd = CreateBeside(path, temp);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // A file written over keeps the mode its owner gave it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);

    // The text goes out in blocks, each converted whole: line ends and separators are
    // ASCII in both encodings.
    constexpr size_t kBlock = 1 << 20;
    std::string text = kExchangeHeader;
    text.reserve(kBlock + 4096);
    std::string_view tail = path.size() >= 3 ? std::string_view(path).substr(path.size() - 3) : std::string_view();
    if (tail != "csv")
        text += '\n';
    bool ok = true;
    for (const Node* n = head; n && ok; n = n->pNext) {
        if (!n->pInfo)
            continue;
        text += "\r\n";
        AppendExchangeLine(text, *n->pInfo);
        if (text.size() >= kBlock) {
            ok = vl::WriteAllTo(fd, EncodeGbk(text));
            text.clear();
        }
    }
    ok = ok && vl::WriteAllTo(fd, EncodeGbk(text)) && ::fsync(fd) == 0;
    int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + std::strerror(savedErrno);
    }
    return ok;
}

ExchangeRead ParseExchangeFile(std::string_view bytes)
{
    ExchangeRead out;
    bool utf8 = false;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        utf8 = true;
    } else {
        utf8 = IsValidUtf8(bytes);
    }
    // A GBK file that decodes whole is read as its UTF-8 text; only a file with bad bytes
    // is decoded line by line, so that those lines alone are skipped.
    std::string decoded;
    if (!utf8 && DecodeGbkStrict(bytes, decoded)) {
        bytes = decoded;
        utf8 = true;
    }

    int lineNo = 0;
    std::string_view rest = bytes;
    std::string line, work;
    std::vector<std::string_view> fields;
    fields.reserve(kMaxFields);
    while (!rest.empty()) {
        ++lineNo;
        std::string_view piece = NextPiece(rest, utf8);
        if (piece.find('\0') != std::string_view::npos) {
            out.problems.push_back({lineNo, "the line holds a NUL byte"});
            continue;
        }
        if (utf8) {
            line.assign(piece);
        } else if (!DecodeGbkStrict(piece, line)) {
            out.problems.push_back({lineNo, "the line holds bytes that are no GBK text"});
            continue;
        }
        if (GbkLength(TrimView(line)) < 2)
            continue;

        work = line;
        for (size_t pos = work.find(",,"); pos != std::string::npos; pos = work.find(",,", pos))
            work.insert(pos + 1, 1, ' ');
        ReplaceAll(work, "'", "’");
        if (OnlySeparators(work))
            continue;
        if (work.front() == ',')
            work = kDefaultGroup + work;

        fields.clear();
        std::string_view w = work;
        size_t pos = 0;
        while (pos < w.size() && fields.size() < kMaxFields) {
            size_t comma = w.find(',', pos);
            size_t end = comma == std::string_view::npos ? w.size() : comma;
            if (end > pos)
                fields.push_back(w.substr(pos, end - pos));
            pos = end + 1;
        }
        if (fields.empty())
            continue;
        if (GbkLength(fields[0]) >= kFieldBytes) {
            out.problems.push_back({lineNo, "the first field is 255 bytes or longer"});
            continue;
        }

        auto record = std::make_unique<email_info>();
        for (size_t k = 0; k < 23 && k < fields.size(); ++k) {
            std::string value = GbkLength(fields[k]) > kFieldBytes ? CutGbk(fields[k], kFieldBytes)
                                                                   : std::string(fields[k]);
            ReplaceAll(value, "，", ",");
            record.get()->*kReadColumns[k] = std::move(value);
        }
        for (std::string* phone :
             {&record->strMobile, &record->strOfficePhone, &record->strHomePhone, &record->strOtherPhone}) {
            *phone = Trim(*phone);
            if (lineNo != 1 && !phone->empty() && phone->back() != ',')
                phone->push_back(',');
        }
        out.records.push_back(std::move(record));
    }
    return out;
}

} // namespace profile
