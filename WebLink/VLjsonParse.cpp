#include "VLjsonParse.h"

#include "VLLogClient.h"

#include <boost/property_tree/json_parser/detail/parser.hpp>
#include <boost/property_tree/json_parser/detail/read.hpp>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>
#include <vector>

namespace weblink {

namespace {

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

// What a look over the raw text tells before it is read: whether it nests too deep, and
// at most how many values it holds (each follows an opening bracket or a comma, or is the
// document itself), so that the document's arrays are sized once.
struct Outline {
    bool nestingWithin = true;
    size_t maxValues = 1;
    size_t maxDepth = 0;
};

Outline Survey(const std::string& text, int limit)
{
    Outline o;
    // Where the reader starts: it takes the three bytes after a leading 0xEF for a
    // byte-order mark, whatever they are, and a quote among them must not hide what follows.
    std::string_view rest(text);
    if (!rest.empty() && static_cast<unsigned char>(rest[0]) == 0xef)
        rest.remove_prefix(std::min<size_t>(3, rest.size()));
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : rest) {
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
            if (++depth > limit) {
                o.nestingWithin = false;
                return o;
            }
            ++o.maxValues;
            if (size_t(depth) > o.maxDepth)
                o.maxDepth = size_t(depth);
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            ++o.maxValues;
        }
    }
    return o;
}

// An answer as read. Every value is a node of one array and every key and text a stretch
// of one buffer, so a whole answer takes three blocks of memory rather than several per
// value. An object's members stay in the order received, and a key looked up finds the
// first member of that name: the answers are objects of a few keys, read a key at a time.
class Document {
public:
    static constexpr size_t kNone = size_t(-1);

    struct Span {
        size_t at = 0;
        size_t size = 0;
    };
    struct Node {
        Span key;
        Span text; // empty for arrays and objects
        size_t first = kNone;
        size_t last = kNone;
        size_t next = kNone;
    };

    Document(size_t textSize, size_t maxValues)
    {
        // Keys and texts come out no longer than they are written.
        m_chars.reserve(textSize);
        m_nodes.reserve(maxValues);
        m_nodes.emplace_back();
    }

    std::string_view View(Span s) const { return std::string_view(m_chars).substr(s.at, s.size); }
    const Node& At(size_t index) const { return m_nodes[index]; }

    size_t AddChild(size_t parent, Span key)
    {
        const size_t index = m_nodes.size();
        m_nodes.emplace_back().key = key;
        Node& p = m_nodes[parent];
        if (p.last == kNone)
            p.first = index;
        else
            m_nodes[p.last].next = index;
        p.last = index;
        return index;
    }

    // Keys and texts are written one at a time, each at the end of the buffer.
    Span StartText() const { return Span {m_chars.size(), 0}; }
    void Append(Span& s, const char* first, const char* last)
    {
        m_chars.append(first, last);
        s.size += size_t(last - first);
    }
    Span& TextOf(size_t index) { return m_nodes[index].text; }

private:
    std::string m_chars;
    std::vector<Node> m_nodes;
};

// Builds a Document from the events of Boost's JSON reader, the same tree its own
// property-tree builder makes: arrays' elements have empty keys, words and numbers are
// kept as written, and a repeated key adds a second member.
class DocumentBuilder {
public:
    typedef char char_type;

    DocumentBuilder(Document& doc, size_t maxDepth) : m_doc(doc) { m_stack.reserve(maxDepth + 1); }

    void on_null() { Set("null"); }
    void on_boolean(bool b) { Set(b ? "true" : "false"); }

    // The reader walks the answer's own characters, so a number or a run of plain
    // characters comes as one stretch of them; an escape gives its characters one by one.
    template <typename Range>
    void on_number(Range units)
    {
        NewValue();
        Append(units.begin(), units.end());
    }

    void on_begin_string() { NewValue(); }
    template <typename Range>
    void on_code_units(Range units)
    {
        Append(units.begin(), units.end());
    }
    void on_code_unit(char c) { Append(&c, &c + 1); }
    void on_end_string() {}

    void on_begin_array()
    {
        NewTree();
        m_stack.back().kind = kArray;
    }
    void on_end_array() { EndTree(); }
    void on_begin_object()
    {
        NewTree();
        m_stack.back().kind = kObject;
    }
    void on_end_object() { EndTree(); }

private:
    enum Kind { kArray, kObject, kKey, kLeaf };
    struct Layer {
        Kind kind;
        size_t node;
    };

    void Set(std::string_view word)
    {
        NewValue();
        Append(word.data(), word.data() + word.size());
    }

    void Append(const char* first, const char* last)
    {
        m_doc.Append(m_target == Document::kNone ? m_key : m_doc.TextOf(m_target), first, last);
    }

    void EndTree()
    {
        if (m_stack.back().kind == kLeaf)
            m_stack.pop_back();
        m_stack.pop_back();
    }

    size_t NewTree()
    {
        if (m_stack.empty()) {
            m_stack.push_back({kLeaf, 0});
            return 0;
        }
        const Layer l = m_stack.back();
        size_t child;
        switch (l.kind) {
        case kArray:
            child = m_doc.AddChild(l.node, Document::Span {});
            break;
        case kLeaf:
            m_stack.pop_back();
            return NewTree();
        case kObject: // the reader gives a key first
        case kKey:
            child = m_doc.AddChild(l.node, m_key);
            m_stack.back().kind = kObject;
            break;
        }
        m_stack.push_back({kLeaf, child});
        return child;
    }

    // Where the next key or text goes.
    void NewValue()
    {
        if (!m_stack.empty()) {
            Layer& l = m_stack.back();
            if (l.kind == kLeaf) {
                m_stack.pop_back();
                NewValue();
                return;
            }
            if (l.kind == kObject) {
                l.kind = kKey;
                m_key = m_doc.StartText();
                m_target = Document::kNone;
                return;
            }
        }
        m_target = NewTree();
        m_doc.TextOf(m_target) = m_doc.StartText();
    }

    Document& m_doc;
    std::vector<Layer> m_stack;
    Document::Span m_key;
    size_t m_target = Document::kNone; // kNone: the key
};

// A value of a Document.
class Value {
public:
    Value(const Document& doc, size_t index) : m_doc(&doc), m_index(index) {}

    std::string_view Text() const { return m_doc->View(m_doc->At(m_index).text); }

    // The first member of that name.
    Value Child(std::string_view key) const
    {
        for (size_t i = m_doc->At(m_index).first; i != Document::kNone; i = m_doc->At(i).next) {
            if (m_doc->View(m_doc->At(i).key) == key)
                return Value(*m_doc, i);
        }
        throw ReadError {};
    }

    template <class Fn>
    void ForEachChild(Fn&& fn) const
    {
        for (size_t i = m_doc->At(m_index).first; i != Document::kNone; i = m_doc->At(i).next)
            fn(Value(*m_doc, i));
    }

private:
    const Document* m_doc;
    size_t m_index;
};

// Decimal text wholly consumed and in range: 12 and "12" read, "12a", "1.0" and " 12" do not.
template <class T>
T Number(const Value& node, const char* key)
{
    const std::string_view s = node.Child(key).Text();
    T value {};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc {} || end != s.data() + s.size())
        throw ReadError {};
    return value;
}

int32_t Int(const Value& node, const char* key)
{
    return Number<int32_t>(node, key);
}

uint32_t Uint(const Value& node, const char* key)
{
    return Number<uint32_t>(node, key);
}

bool Flag(const Value& node, const char* key)
{
    const std::string_view s = node.Child(key).Text();
    if (s == "1" || s == "true")
        return true;
    if (s == "0" || s == "false")
        return false;
    throw ReadError {};
}

std::string Text(const Value& node, const char* key)
{
    return std::string(node.Child(key).Text());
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
void OptionalInt(const ParserPoints& p, const Value& node, const char* key, int point, int32_t& out)
{
    try {
        out = Int(node, key);
    } catch (const ReadError&) {
        LogFailure(p, point);
    }
}

template <class Item, class ReadItem>
void ReadData(const Value& root, std::vector<Item>& out, ReadItem&& readItem)
{
    root.Child("data").ForEachChild([&](const Value& element) {
        Item item;
        readItem(element, item);
        out.push_back(std::move(item));
    });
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
            const Outline outline = Survey(text, kMaxNesting);
            if (!outline.nestingWithin)
                throw ReadError {};
            Document doc(text.size(), outline.maxValues);
            DocumentBuilder builder(doc, outline.maxDepth);
            boost::property_tree::json_parser::detail::utf8_utf8_encoding encoding;
            boost::property_tree::json_parser::detail::read_json_internal(
                text.data(), text.data() + text.size(), encoding, builder, std::string());
            read(Value(doc, 0));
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
    return Run(p, text, [&](const Value& root) {
        out.result = Int(root, "result");
        out.datacount = Uint(root, "datacount");
        ReadData(root, out.data, readItem);
    });
}

} // namespace

bool VLjsonParse::taskInfoParse(const std::string& text, QDList<QDTaskItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::taskInfoParse", 23, 56};
    return Run(p, text, [&](const Value& root) {
        out.result = Int(root, "result");
        ReadData(root, out.data, [](const Value& e, QDTaskItem& item) {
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
    return RunCountedList(p, text, out, [](const Value& e, QDPhoneItem& item) {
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
    return RunCountedList(p, text, out, [](const Value& e, QDFollowItem& item) {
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
    return RunCountedList(p, text, out, [](const Value& e, QDRankItem& item) {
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
    return RunCountedList(p, text, out, [](const Value& e, QDStatusItem& item) {
        item.phoneStatus = Int(e, "phoneStatus");
        item.num = Uint(e, "num");
    });
}

bool VLjsonParse::dialedInfoParse(const std::string& text, QDList<QDDialedItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::dialedInfoParse", 323, 354};
    return RunCountedList(p, text, out, [](const Value& e, QDDialedItem& item) {
        item.connectTimes = Uint(e, "connectTimes");
        item.dialedTimes = Uint(e, "dialedTimes");
        item.lastDialedTime = Text(e, "lastDialedTime");
    });
}

bool VLjsonParse::taskExecutionInfoParse(const std::string& text, QDList<QDExecutionItem>& out)
{
    static const ParserPoints p {L"VLjsonParse::taskExecutionInfoParse", 367, 398};
    return RunCountedList(p, text, out, [](const Value& e, QDExecutionItem& item) {
        item.totalNum = Uint(e, "totalNum");
        item.totalFinishedNum = Uint(e, "totalFinishedNum");
        item.selfFinishedNum = Uint(e, "selfFinishedNum");
    });
}

bool VLjsonParse::SubmitDialResultResponese(const std::string& text, QDSubmitResult& out)
{
    static const ParserPoints p {L"VLjsonParse::SubmitDialResultResponese", 0, 476};
    return Run(p, text, [&](const Value& root) {
        out.result = Int(root, "result");
        out.confirmed = out.result == 1;
    });
}

bool VLjsonParse::GetPhoneIdFromNum(const std::string& text, QDPhoneIdResult& out)
{
    static const ParserPoints p {L"VLjsonParse::GetPhoneIdFromNum", 491, 521};
    return Run(p, text, [&](const Value& root) {
        out.result = Int(root, "result");
        out.hasDialedInfo = Flag(root, "hasDialedInfo");
        ReadData(root, out.data, [](const Value& e, QDPhoneIdItem& item) {
            item.phoneId = Uint(e, "phoneId");
            item.userName = Text(e, "userName");
            item.desc = Text(e, "desc");
        });
    });
}

bool VLjsonParse::CallResultHandlerResp(const std::string& text, QDCallResultResp& out)
{
    static const ParserPoints p {L"VLjsonParse::CallResultHandlerResp", 0, 545};
    return Run(p, text, [&](const Value& root) { out.result = Int(root, "result"); });
}

bool VLjsonParse::ParseSendSMSResp(const std::string& text, QDSendSMSResult& out)
{
    static const ParserPoints p {L"VLjsonParse::ParseSendSMSResp", 0, 570};
    return Run(p, text, [&](const Value& root) {
        out.responseKey = Int(root, "responseKey");
        out.desc = Text(root, "desc");
    });
}

} // namespace weblink
