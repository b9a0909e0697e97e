#include "VLjsonParse.h"

#include "VLLogClient.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

using boost::property_tree::ptree;

// All answers of all objects are read one at a time.
std::mutex& ParseLock()
{
    static std::mutex lock;
    return lock;
}

// A key that is missing or whose text does not convert.
struct ReadError {};

// The reader recurses once per level of nesting; the answers are three levels deep, so
// anything beyond this is refused before it can exhaust the stack.
constexpr int kMaxNesting = 64;

bool NestingWithin(const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

const ptree& Child(const ptree& node, const char* key)
{
    auto it = node.find(key);
    if (it == node.not_found())
        throw ReadError {};
    return it->second;
}

// Decimal text wholly consumed and in range: 12 and "12" read, "12a", "1.0" and " 12" do not.
template <class T>
T Number(const ptree& node, const char* key)
{
    const std::string& s = Child(node, key).data();
    T value {};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc {} || end != s.data() + s.size())
        throw ReadError {};
    return value;
}

int32_t Int(const ptree& node, const char* key)
{
    return Number<int32_t>(node, key);
}

uint32_t Uint(const ptree& node, const char* key)
{
    return Number<uint32_t>(node, key);
}

bool Flag(const ptree& node, const char* key)
{
    const std::string& s = Child(node, key).data();
    if (s == "1" || s == "true")
        return true;
    if (s == "0" || s == "false")
        return false;
    throw ReadError {};
}

std::string Text(const ptree& node, const char* key)
{
    return Child(node, key).data();
}

struct ParserPoints {
    const wchar_t* name;
    int emptyText; // 0: the text goes to the reader even when empty
    int readError;
};

void LogFailure(const ParserPoints& p, int point)
{
    VLWriteLog(L"func %s deal failed at %d", p.name, point);
}

// An optional integer: missing or not converting, it is logged with its own number and
// the element keeps its default.
void OptionalInt(const ParserPoints& p, const ptree& node, const char* key, int point, int32_t& out)
{
    try {
        out = Int(node, key);
    } catch (const ReadError&) {
        LogFailure(p, point);
    }
}

template <class Item, class ReadItem>
void ReadData(const ptree& root, std::vector<Item>& out, ReadItem&& readItem)
{
    for (const auto& child : Child(root, "data")) {
        Item item;
        readItem(child.second, item);
        out.push_back(std::move(item));
    }
}

template <class Read>
bool Run(const ParserPoints& p, const std::string& text, Read&& read)
{
    VLWriteLog(L"enter func %s", p.name);
    if (p.emptyText && text.empty()) {
        LogFailure(p, p.emptyText);
        return false;
    }
    {
        std::lock_guard lock(ParseLock());
        try {
            if (!NestingWithin(text, kMaxNesting))
                throw ReadError {};
            ptree root;
            std::istringstream in(text);
            boost::property_tree::read_json(in, root);
            read(root);
            return true;
        } catch (const ReadError&) {
        } catch (const std::exception&) {
        }
    }
    LogFailure(p, p.readError);
    return false;
}

// The answers of the list pages: "result", "datacount", then the elements.
template <class Item, class ReadItem>
bool RunCountedList(const ParserPoints& p, const std::string& text, QDList<Item>& out, ReadItem&& readItem)
{
    return Run(p, text, [&](const ptree& root) {
        out.result = Int(root, "result");
        out.datacount = Uint(root, "datacount");
        ReadData(root, out.data, readItem);
    });
}

} // namespace

bool VLjsonParse::taskInfoParse(const std::string& text, QDList<QDTaskItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::taskInfoParse", 23, 56};
    return Run(p, text, [&](const ptree& root) {
        out.result = Int(root, "result");
        ReadData(root, out.data, [](const ptree& e, QDTaskItem& item) {
            item.taskId = Uint(e, "taskId");
            item.taskName = Text(e, "taskName");
            item.createUserName = Text(e, "createUserName");
            item.createTime = Text(e, "createTime");
            item.isPublic = Flag(e, "isPublic");
            item.totalPhoneNum = Uint(e, "totalPhoneNum");
            item.totalMemberNum = Uint(e, "totalMemberNum");
        });
        out.datacount = static_cast<uint32_t>(out.data.size());
    });
}

bool VLjsonParse::phoneInfoParse(const std::string& text, QDList<QDPhoneItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::phoneInfoParse", 72, 120};
    return RunCountedList(p, text, out, [](const ptree& e, QDPhoneItem& item) {
        item.phoneId = Uint(e, "phoneId");
        item.batchId = Uint(e, "batchId");
        item.userName = Text(e, "userName");
        item.phoneNo = Text(e, "phoneNo");
        item.desc = Text(e, "desc");
        item.province = Text(e, "province");
        item.city = Text(e, "city");
        OptionalInt(p, e, "channel", 108, item.channel);
        item.phoneType = Int(e, "phoneType");
        item.isPublic = Flag(e, "isPublic");
    });
}

bool VLjsonParse::followInfoParse(const std::string& text, QDList<QDFollowItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::followInfoParse", 168, 213};
    return RunCountedList(p, text, out, [](const ptree& e, QDFollowItem& item) {
        OptionalInt(p, e, "callType", 198, item.callType);
        item.duration = Uint(e, "duration");
        item.connectStatus = Uint(e, "connectStatus");
        item.dialedStatus = Uint(e, "dialedStatus");
        item.dialedTime = Text(e, "dialedTime");
        item.userName = Text(e, "userName");
        item.desc = Text(e, "desc");
    });
}

bool VLjsonParse::rankInfoParse(const std::string& text, QDList<QDRankItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::rankInfoParse", 227, 262};
    return RunCountedList(p, text, out, [](const ptree& e, QDRankItem& item) {
        item.rank = Uint(e, "rank");
        item.userId = Uint(e, "userId");
        item.totalDialedNum = Uint(e, "totalDialedNum");
        item.totalConnectNum = Uint(e, "totalConnectNum");
        item.totalPurposeNum = Uint(e, "totalPurposeNum");
        item.purposeRate = Text(e, "purposeRate");
        item.userName = Text(e, "userName");
    });
}

bool VLjsonParse::statusInfoParse(const std::string& text, QDList<QDStatusItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::statusInfoParse", 278, 308};
    return RunCountedList(p, text, out, [](const ptree& e, QDStatusItem& item) {
        item.phoneStatus = Int(e, "phoneStatus");
        item.num = Uint(e, "num");
    });
}

bool VLjsonParse::dialedInfoParse(const std::string& text, QDList<QDDialedItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::dialedInfoParse", 323, 354};
    return RunCountedList(p, text, out, [](const ptree& e, QDDialedItem& item) {
        item.connectTimes = Uint(e, "connectTimes");
        item.dialedTimes = Uint(e, "dialedTimes");
        item.lastDialedTime = Text(e, "lastDialedTime");
    });
}

bool VLjsonParse::taskExecutionInfoParse(const std::string& text, QDList<QDExecutionItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::taskExecutionInfoParse", 367, 398};
    return RunCountedList(p, text, out, [](const ptree& e, QDExecutionItem& item) {
        item.totalNum = Uint(e, "totalNum");
        item.totalFinishedNum = Uint(e, "totalFinishedNum");
        item.selfFinishedNum = Uint(e, "selfFinishedNum");
    });
}

bool VLjsonParse::SubmitDialResultResponese(const std::string& text, QDSubmitResult& out)
{
    static const ParserPoints p {L"VLjsonParse::SubmitDialResultResponese", 0, 476};
    return Run(p, text, [&](const ptree& root) {
        out.result = Int(root, "result");
        out.confirmed = out.result == 1;
    });
}

bool VLjsonParse::GetPhoneIdFromNum(const std::string& text, QDPhoneIdResult& out)
{
    static const ParserPoints p {L"VLjsonParse::GetPhoneIdFromNum", 491, 521};
    return Run(p, text, [&](const ptree& root) {
        out.result = Int(root, "result");
        out.hasDialedInfo = Flag(root, "hasDialedInfo");
        ReadData(root, out.data, [](const ptree& e, QDPhoneIdItem& item) {
            item.phoneId = Uint(e, "phoneId");
            item.userName = Text(e, "userName");
            item.desc = Text(e, "desc");
        });
    });
}

bool VLjsonParse::CallResultHandlerResp(const std::string& text, QDCallResultResp& out)
{
    static const ParserPoints p {L"VLjsonParse::CallResultHandlerResp", 0, 545};
    return Run(p, text, [&](const ptree& root) { out.result = Int(root, "result"); });
}

bool VLjsonParse::ParseSendSMSResp(const std::string& text, QDSendSMSResult& out)
{
    static const ParserPoints p {L"VLjsonParse::ParseSendSMSResp", 0, 570};
    return Run(p, text, [&](const ptree& root) {
        out.responseKey = Int(root, "responseKey");
        out.desc = Text(root, "desc");
    });
}
