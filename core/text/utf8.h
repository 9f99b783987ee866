// UTF-8 helpers shared by every module: strict validation, lossy decoding, counting Unicode scalar
// values (the unit every character count in this program uses), White_Space trimming and full
// Unicode case mapping.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <string_view>

namespace utf8 {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart).
std::string lossy(std::string_view text);

// Number of Unicode scalar values; ill-formed bytes count one each.
std::size_t count(std::string_view text);

// The first `n` scalar values of `text` (all of it when shorter).
std::string_view take(std::string_view text, std::size_t n);

// Decodes one scalar value at `pos` and advances `pos`; ill-formed bytes give U+FFFD and advance one.
char32_t next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp`.
void append(std::string& out, char32_t cp);

// True for the Unicode White_Space characters.
bool is_white_space(char32_t cp);

// `text` without leading and trailing Unicode White_Space.
std::string_view trim(std::string_view text);

// The words of a text: runs of characters between Unicode white space (and `also`, when given),
// empty runs dropped.
std::vector<std::string> split_words(std::string_view text, char32_t also = 0);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full Unicode case mappings (one character may become several, as ß to SS).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// UTF-16 conversions for key events and text views; ill-formed input becomes U+FFFD.
std::u16string to_utf16(std::string_view text);
std::string from_utf16(std::u16string_view text);

// ASCII-only lower case, for names compared case-insensitively.
std::string ascii_lower(std::string_view text);

}  // namespace utf8
