/*
 * Cuts a text into words at separators and measures how evenly each word's characters are spread;
 * the first suspicious word ends the scan with one fixed message that does not repeat the word.
 */
#include "daemon/edit/secret.h"

#include <cmath>
#include <map>

#include "core/text/utf8.h"

namespace edit {
namespace {

constexpr const char* SECRET_REFUSED =
    "this looks like a password/token: never put secret values in quillmar.yml. Ask the user to run "
    "`quillmar secret set NAME` and use ${secret:NAME} in the chord.";

bool is_separator(char32_t cp) { return cp == U',' || cp == U';' || cp == U'|' || utf8::is_white_space(cp); }

}  // namespace

bool looks_like_secret(std::string_view word) {
  std::string_view trimmed = utf8::trim(word);
  if (trimmed.size() < 20) return false;
  std::map<char32_t, std::size_t> counts;
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    char32_t cp = utf8::next(trimmed, pos);
    if (utf8::is_white_space(cp)) return false;
    ++counts[cp];
    ++n;
  }
  double entropy = 0;
  for (const auto& [cp, count] : counts) {
    double p = static_cast<double>(count) / static_cast<double>(n);
    // Twenty different characters give log2(20) = 4.32 bits and count as a secret; ten characters
    // used twice each give 3.32 and do not.
    entropy -= p * std::log2(p);
  }
  return entropy > 3.5;
}

qm::Status refuse_secret_body(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t here = pos;
    bool end = pos == text.size();
    // `here` was taken before utf8::next moves `pos`, so the separator stays out of the word. At
    // the end nothing is decoded, but the last word is still tested.
    if (end || is_separator(utf8::next(text, pos))) {
      if (looks_like_secret(text.substr(start, here - start))) return qm::fail(SECRET_REFUSED);
      if (end) break;
      start = pos;
    }
  }
  return {};
}

}  // namespace edit
