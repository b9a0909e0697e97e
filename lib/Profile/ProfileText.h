// Text rules shared by the readers: GBK byte counts and cuts over UTF-8 text, trimming,
// strict decoding of outside bytes, and the common finish of a read record.
#pragma once

#include "Profile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

using Records = std::vector<std::unique_ptr<email_info>>;

// Length in bytes of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t Utf8CharLength(std::string_view s, size_t i);
// Bytes the UTF-8 character at s[i] takes once written in GBK.
size_t GbkCharBytes(std::string_view s, size_t i);
// Length of UTF-8 text once written in GBK.
size_t GbkLength(std::string_view utf8);
// The longest prefix of whole characters that takes at most maxBytes in GBK.
std::string CutGbk(std::string_view utf8, size_t maxBytes);
// Length in bytes of the GBK (GB18030) character at s[i], never past the end.
size_t GbkRawCharLength(std::string_view s, size_t i);

bool IsBlank(char c);
std::string Trim(std::string_view s);
std::string_view TrimView(std::string_view s);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);
bool EqualNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
std::string Lower(std::string_view s);

bool IsValidUtf8(std::string_view bytes);
// Strict GBK (GB18030) to UTF-8: false when a byte sequence is not a character.
bool DecodeGbkStrict(std::string_view gbk, std::string& utf8);
// UTF-8 to GBK for whole files: the layer's codec asked once per distinct character.
std::string EncodeGbk(std::string_view utf8);
// UTF-8 as is when valid, else GBK with undecodable bytes as '?'.
std::string DecodeOutsideText(std::string_view bytes);

// Trims the four telephone fields and ends each non-empty one with ",".
void FinishPhones(email_info& info);
// Appends to the end of `head` one node per record (the list takes them); returns the head.
Node* AppendRecords(Node* head, Records& records, int32_t groupPending);

// The bytes of an outside file, at most the first 64 MiB (the address books read are far
// smaller; a larger file is not read past that); nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

} // namespace profile
