/*
 * Checks, decodes and encodes UTF-8, and builds trimming, word splitting, UTF-16 conversion and
 * case mapping on that. sequence_length decides what is well formed; next turns its answer into a
 * code point, while bad_length says how many ill-formed bytes one U+FFFD replaces. Forward walks
 * advance at least one byte per turn, so they end on arbitrary bytes. Functions returning a
 * string_view point into the caller's text, which must outlive the result.
 */
#include "core/text/utf8.h"

#include <unicode/ustring.h>

#include <vector>

namespace utf8 {

namespace {

// Length of the well-formed sequence at `pos`, or 0 when the bytes there are ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t pos) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The byte at pos is read unchecked, so pos must be below the size of the text.
  unsigned char c = b(pos);
  std::size_t left = s.size() - pos;
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 are left out because they could only write ASCII in two bytes, an
  // overlong form.
  if (c >= 0xC2 && c <= 0xDF) return (left >= 2 && (b(pos + 1) & 0xC0) == 0x80) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    unsigned char c1 = b(pos + 1);
    // After E0 a second byte below A0 would be an overlong form of a code point under U+0800.
    if (c == 0xE0 && (c1 < 0xA0 || c1 > 0xBF)) return 0;
    // ED followed by A0 or more would encode a surrogate, U+D800 to U+DFFF, which UTF-8 does not
    // allow.
    if (c == 0xED && (c1 < 0x80 || c1 > 0x9F)) return 0;
    if ((c1 & 0xC0) != 0x80 || (b(pos + 2) & 0xC0) != 0x80) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    unsigned char c1 = b(pos + 1);
    // The same two limits for four bytes: F0 needs 90 or more to reach U+10000, and F4 at most 8F
    // to stay within U+10FFFF.
    if (c == 0xF0 && (c1 < 0x90 || c1 > 0xBF)) return 0;
    if (c == 0xF4 && (c1 < 0x80 || c1 > 0x8F)) return 0;
    if ((c1 & 0xC0) != 0x80 || (b(pos + 2) & 0xC0) != 0x80 || (b(pos + 3) & 0xC0) != 0x80) return 0;
    return 4;
  }
  return 0;
}

// Length of the maximal subpart of an ill-formed sequence (at least 1), as U+FFFD substitution counts it.
std::size_t bad_length(std::string_view s, std::size_t pos) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(pos);
  // The length the lead byte promises; a stray continuation byte or an impossible lead promises 1
  // and is skipped alone.
  std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  std::size_t n = 1;
  while (n < need && pos + n < s.size()) {
    unsigned char x = b(pos + n);
    unsigned char lo = 0x80, hi = 0xBF;
    // Only the second byte has narrowed ranges, the same as in sequence_length. E2 82 followed by
    // 'A' counts as one bad run of 2, but ED A0 80 stops at once and gives three runs of 1.
    if (n == 1) {
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (x < lo || x > hi) break;
    ++n;
  }
  return n;
}

}  // namespace

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t n = sequence_length(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// Decodes the character at pos and moves pos past it. The caller keeps pos below the size of the
// text. An ill-formed run yields U+FFFD, which a caller cannot tell from a U+FFFD really written
// in the text.
char32_t next(std::string_view text, std::size_t& pos) {
  std::size_t n = sequence_length(text, pos);
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  char32_t cp;
  switch (n) {
    case 1: cp = b(pos); break;
    case 2: cp = ((b(pos) & 0x1F) << 6) | (b(pos + 1) & 0x3F); break;
    case 3: cp = ((b(pos) & 0x0F) << 12) | ((b(pos + 1) & 0x3F) << 6) | (b(pos + 2) & 0x3F); break;
    case 4:
      cp = ((b(pos) & 0x07) << 18) | ((b(pos + 1) & 0x3F) << 12) | ((b(pos + 2) & 0x3F) << 6) |
           (b(pos + 3) & 0x3F);
      break;
    default:
      pos += bad_length(text, pos);
      return 0xFFFD;
  }
  pos += n;
  return cp;
}

// Encodes cp by its size without checking it, which is why from_utf16 replaces lone surrogates
// first. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Well-formed sequences are copied byte for byte, so valid text comes back unchanged and the
// result is always valid UTF-8.
std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t n = sequence_length(text, pos);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad_length(text, pos);
    } else {
      out.append(text.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

// Counts code points, not bytes or visible glyphs. In ill-formed parts each byte counts as one,
// unlike in next, where a whole bad run is one character.
std::size_t count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = sequence_length(text, pos);
    pos += len == 0 ? 1 : len;
    ++n;
  }
  return n;
}

// Steps exactly as count does, so the result holds n characters by count's measure, or the whole
// text if it has fewer. A well-formed sequence is never cut.
std::string_view take(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    std::size_t len = sequence_length(text, pos);
    pos += len == 0 ? 1 : len;
  }
  return text.substr(0, pos);
}

// The zero width space U+200B lies just past the range below and does not count as white space.
bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// White space among the ASCII characters, tested without the full table.
inline bool is_ascii_space(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    // An ASCII byte is its own character: no decoding needed to test it.
    if (auto c = static_cast<unsigned char>(text[pos]); c < 0x80) {
      if (!is_ascii_space(c)) return text.substr(at);
      ++pos;
      continue;
    }
    if (!is_white_space(next(text, pos))) return text.substr(at);
  }
  // All white space: the empty view still points at the end of text, not at null.
  return text.substr(text.size());
}

std::string_view trim_end(std::string_view text) {
  // Walks back one character at a time: the start of the last character is found by skipping at
  // most three continuation bytes, so trimming costs what the trailing white space costs.
  std::size_t end = text.size();
  while (end > 0) {
    if (auto c = static_cast<unsigned char>(text[end - 1]); c < 0x80) {
      if (!is_ascii_space(c)) break;
      --end;
      continue;
    }
    // For "a" followed by C2 A0, end is 3 and start moves from 2 to 1; next decodes U+00A0 there
    // and stops at 3, so the character is white space and end drops to 1.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    char32_t cp = next(text.substr(0, end), pos);
    if (pos != end) {
      // Not one well-formed character: the last byte stands alone (and is not white space).
      return text.substr(0, end);
    }
    if (!is_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Splits at white space and, when also is not 0, at that character too. Empty words are not
// stored, so runs of separators and those at either end add nothing.
std::vector<std::string> split_words(std::string_view text, char32_t also) {
  std::vector<std::string> words;
  std::string word;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = next(text, pos);
    if ((also != 0 && cp == also) || is_white_space(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      // The original bytes are copied, not the decoded character, so ill-formed bytes stay in the
      // word as they were.
      word.append(text.substr(start, pos - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

namespace {

std::string map_case(std::string_view text, bool upper) {
  if (text.empty()) return {};
  // ICU's conversion fails on ill-formed UTF-8, so the text is repaired first; this copy is also
  // what every failure below returns, with its case unchanged.
  std::string valid = lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes; the extra one leaves room for the
  // terminating NUL.
  std::vector<UChar> src(valid.size() + 1);
  int32_t src_len = 0;
  u_strFromUTF8(src.data(), static_cast<int32_t>(src.size()), &src_len, valid.data(),
                static_cast<int32_t>(valid.size()), &status);
  if (U_FAILURE(status)) return valid;
  // Full mappings can grow the text (ß → SS, ŉ → ʼN); three times is the worst case.
  std::vector<UChar> dst(static_cast<std::size_t>(src_len) * 3 + 1);
  status = U_ZERO_ERROR;
  // The empty locale is ICU's root locale, so the result does not depend on the user's language,
  // as it would with the Turkish dotted i.
  int32_t dst_len = upper ? u_strToUpper(dst.data(), static_cast<int32_t>(dst.size()), src.data(), src_len, "", &status)
                          : u_strToLower(dst.data(), static_cast<int32_t>(dst.size()), src.data(), src_len, "", &status);
  if (U_FAILURE(status)) return valid;
  // One UTF-16 unit becomes at most three bytes, and a surrogate pair four for its two units, so
  // this always fits.
  std::string out(static_cast<std::size_t>(dst_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, dst.data(), dst_len, &status);
  if (U_FAILURE(status)) return valid;
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) { return map_case(text, false); }
std::string to_upper(std::string_view text) { return map_case(text, true); }

// Ill-formed input arrives as U+FFFD from next, so the result holds no unpaired surrogate.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = next(text, pos);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate counts only with a low one right after it, and the pair is consumed
    // together; one left alone, of either kind, falls to the next branch and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    append(out, cp);
  }
  return out;
}

// Bytes of multi-byte characters lie outside A to Z, so they pass unchanged and the length stays
// the same.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace utf8
