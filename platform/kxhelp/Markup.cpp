#include "Markup.h"

#include "Log.h"

#include "win/codepage.h"
#include "win/files.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

enum class Encoding { Utf8, Utf8WithBom, Gbk };

const char kUtf8Bom[] = "\xEF\xBB\xBF";

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The encoding named by the XML declaration at the head of the file ("" when none).
std::string DeclaredEncoding(std::string_view head)
{
    if (head.substr(0, 5) != "<?xml")
        return {};
    const size_t end = head.find("?>");
    const std::string_view declaration = head.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t'))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t'))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return {};
    return Lower(declaration.substr(at + 1, close - at - 1));
}

std::optional<Encoding> DetectEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 3) == kUtf8Bom)
        return Encoding::Utf8WithBom;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return std::nullopt; // UTF-16: no file of the system is written so
    const std::string name = DeclaredEncoding(bytes.substr(0, 256));
    if (name.empty() || name == "utf-8" || name == "utf8")
        return Encoding::Utf8;
    if (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "cp936" || name == "x-gbk")
        return Encoding::Gbk;
    return std::nullopt;
}

// The index of the '>' that closes the start tag whose name begins at `at`.
size_t StartTagEnd(const std::string& text, size_t at)
{
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        }
    }
    return std::string::npos;
}

// Where the end tag of an element without child elements begins, its content starting at
// `at`: the first "</" outside comments, CDATA sections and processing instructions.
size_t EndTagStart(const std::string& text, size_t at)
{
    static const struct {
        const char* open;
        const char* close;
    } kSkipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 2, "</") == 0)
            return at;
        bool skipped = false;
        for (const auto& skip : kSkipped) {
            if (text.compare(at, std::strlen(skip.open), skip.open) == 0) {
                const size_t close = text.find(skip.close, at);
                if (close == std::string::npos)
                    return std::string::npos;
                at = close + std::strlen(skip.close);
                skipped = true;
                break;
            }
        }
        if (!skipped)
            return std::string::npos; // a child element: not ours to overwrite
    }
    return std::string::npos;
}

bool IsElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element;
}

bool Matches(const pugi::xml_node& node, const std::string& name)
{
    return IsElement(node) && (name.empty() || name == node.name());
}

pugi::xml_node FindFrom(pugi::xml_node node, const std::string& name)
{
    for (; node; node = node.next_sibling()) {
        if (Matches(node, name))
            return node;
    }
    return {};
}

bool HasChildElements(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (IsElement(child))
            return true;
    }
    return false;
}

// Element positions from the document down, each counted among element siblings.
std::vector<int> PathOf(pugi::xml_node node)
{
    std::vector<int> path;
    for (; node && IsElement(node); node = node.parent()) {
        int index = 0;
        for (pugi::xml_node before = node.previous_sibling(); before; before = before.previous_sibling())
            index += IsElement(before) ? 1 : 0;
        path.insert(path.begin(), index);
    }
    return path;
}

pugi::xml_node Resolve(pugi::xml_node node, const std::vector<int>& path)
{
    for (int index : path) {
        pugi::xml_node hit;
        for (pugi::xml_node child = node.first_child(); child && !hit; child = child.next_sibling()) {
            if (IsElement(child) && index-- == 0)
                hit = child;
        }
        node = hit;
    }
    return node;
}

// Writes beside the target and renames over it, so a failed write never leaves half a file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    return vl::ReplaceFileContents(path, bytes);
}

} // namespace

struct CMarkup::Impl {
    std::string text; // the document as UTF-8, exactly as read (plus SetData's changes)
    Encoding encoding = Encoding::Utf8;
    bool loaded = false;
    pugi::xml_document document;
    pugi::xml_node parent;
    pugi::xml_node main;
    pugi::xml_node child;

    void Clear()
    {
        text.clear();
        loaded = false;
        document.reset();
        parent = document;
        main = child = {};
    }

    bool Parse()
    {
        const pugi::xml_parse_result result =
            document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) {
            kxhelp::Log("XML refused: %s at byte %lld", result.description(), static_cast<long long>(result.offset));
            return false;
        }
        return true;
    }
};

CMarkup::CMarkup() : m(std::make_unique<Impl>())
{
    m->parent = m->document;
}

CMarkup::~CMarkup() = default;

BOOL CMarkup::Load(std::wstring_view path)
{
    m->Clear();
    const std::string file = vl::WideToUtf8(path);
    std::string bytes;
    if (!vl::ReadWholeFile(file, bytes))
        return FALSE;
    const std::optional<Encoding> encoding = DetectEncoding(bytes);
    if (!encoding) {
        kxhelp::Log("XML file %s refused: its encoding is neither GBK nor UTF-8", file.c_str());
        return FALSE;
    }
    m->encoding = *encoding;
    switch (*encoding) {
    case Encoding::Gbk:
        m->text = vl::GbkToUtf8(bytes);
        break;
    case Encoding::Utf8WithBom:
        m->text = bytes.substr(3);
        break;
    case Encoding::Utf8:
        m->text = std::move(bytes);
        break;
    }
    if (!m->Parse()) {
        kxhelp::Log("XML file %s refused", file.c_str());
        m->Clear();
        return FALSE;
    }
    m->loaded = true;
    m->parent = m->document;
    return TRUE;
}

BOOL CMarkup::Save(std::wstring_view path) const
{
    if (!m->loaded)
        return FALSE;
    std::string bytes;
    switch (m->encoding) {
    case Encoding::Gbk:
        bytes = vl::Utf8ToGbk(m->text);
        break;
    case Encoding::Utf8WithBom:
        bytes = kUtf8Bom + m->text;
        break;
    case Encoding::Utf8:
        bytes = m->text;
        break;
    }
    return WriteFileAtomically(vl::WideToUtf8(path), bytes) ? TRUE : FALSE;
}

BOOL CMarkup::FindElem(std::wstring_view name)
{
    const pugi::xml_node start = m->main ? m->main.next_sibling() : m->parent.first_child();
    const pugi::xml_node found = FindFrom(start, vl::WideToUtf8(name));
    if (!found)
        return FALSE;
    m->main = found;
    m->child = {};
    return TRUE;
}

BOOL CMarkup::FindChildElem(std::wstring_view name)
{
    if (!m->main && !FindElem())
        return FALSE;
    const pugi::xml_node start = m->child ? m->child.next_sibling() : m->main.first_child();
    const pugi::xml_node found = FindFrom(start, vl::WideToUtf8(name));
    if (!found)
        return FALSE;
    m->child = found;
    return TRUE;
}

BOOL CMarkup::IntoElem()
{
    if (!m->main)
        return FALSE;
    m->parent = m->main;
    m->main = m->child;
    m->child = {};
    return TRUE;
}

BOOL CMarkup::OutOfElem()
{
    if (!IsElement(m->parent))
        return FALSE;
    m->child = m->main;
    m->main = m->parent;
    m->parent = m->parent.parent();
    return TRUE;
}

std::wstring CMarkup::GetAttrib(std::wstring_view name) const
{
    if (!m->main)
        return {};
    return vl::Utf8ToWide(m->main.attribute(vl::WideToUtf8(name).c_str()).value());
}

std::wstring CMarkup::GetData() const
{
    if (!m->main || HasChildElements(m->main))
        return {};
    std::string data;
    for (pugi::xml_node node = m->main.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            data += node.value();
    }
    return vl::Utf8ToWide(data);
}

BOOL CMarkup::SetData(std::wstring_view text)
{
    if (!m->main || HasChildElements(m->main))
        return FALSE;
    const ptrdiff_t nameAt = m->main.offset_debug();
    if (nameAt < 0)
        return FALSE;
    const size_t tagEnd = StartTagEnd(m->text, static_cast<size_t>(nameAt));
    if (tagEnd == std::string::npos)
        return FALSE;

    const std::string data = vl::WideToUtf8(EscapeText(text));
    std::string changed = m->text;
    if (m->text[tagEnd - 1] == '/') {
        // <Name/> becomes <Name>data</Name>
        changed.replace(tagEnd - 1, 2, ">" + data + "</" + m->main.name() + ">");
    } else {
        const size_t contentEnd = EndTagStart(m->text, tagEnd + 1);
        if (contentEnd == std::string::npos)
            return FALSE;
        changed.replace(tagEnd + 1, contentEnd - tagEnd - 1, data);
    }

    const std::vector<int> parentPath = PathOf(m->parent);
    const std::vector<int> mainPath = PathOf(m->main);
    std::swap(m->text, changed);
    if (!m->Parse()) {
        std::swap(m->text, changed);
        m->Parse();
        m->parent = Resolve(m->document, parentPath);
        m->main = Resolve(m->document, mainPath);
        return FALSE;
    }
    m->parent = Resolve(m->document, parentPath);
    m->main = Resolve(m->document, mainPath);
    m->child = {};
    return TRUE;
}

std::wstring CMarkup::EscapeText(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

BOOL CMarkup::SaveBytes(std::wstring_view path, std::string_view bytes)
{
    return WriteFileAtomically(vl::WideToUtf8(path), std::string(bytes)) ? TRUE : FALSE;
}
