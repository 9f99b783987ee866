/*
 * Converts a source in two passes: the reader for its format turns the text into items and notes,
 * then KeyStep goes through the items in order and gives each one with text a key unique in the
 * result. The key step remembers the keys already given out, so item order decides who keeps a
 * contested key. Items are moved from as they become chords.
 */
#include "core/import/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "core/import/import_item.h"
#include "core/text/utf8.h"

namespace import_ {

namespace {

bool is_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_usable_key(std::string_view key) {
  return !key.empty() && key.size() <= 8 && std::all_of(key.begin(), key.end(), is_key_char);
}

// Up to four lower-cased initials of the text's words; words not starting with an ASCII letter
// or digit add nothing.
std::string initials(std::string_view text) {
  std::string out;
  bool word_start = true;
  for (std::size_t pos = 0; pos < text.size() && out.size() < 4;) {
    char32_t cp = utf8::next(text, pos);
    if (utf8::is_white_space(cp)) {
      word_start = true;
      continue;
    }
    // The ASCII test must come first, as isalnum is only defined for unsigned char values and EOF.
    // Only a word's first character counts: "Save as PDF" gives "sap", while "(new) file" gives
    // "f".
    if (word_start && cp < 0x80 && std::isalnum(static_cast<int>(cp)))
      out.push_back(static_cast<char>(std::tolower(static_cast<int>(cp))));
    word_start = false;
  }
  return out;
}

// The first five a-z/0-9 characters of the prefix, A-Z lowered.
std::string prefix_base(std::string_view prefix) {
  std::string base;
  for (char c : utf8::ascii_lower(prefix)) {
    if (base.size() == 5) break;
    if (is_key_char(c)) base.push_back(c);
  }
  return base;
}

// Settles one key per item: the source's own key when usable and free, else a made-up one.
class KeyStep {
 public:
  explicit KeyStep(const std::optional<std::string>& prefix) : prefix_(prefix) {}

  void add(ImportItem& item, ImportResult& result) {
    // Returning here means a blank item uses up neither a key nor a number.
    if (utf8::trim(item.text).empty()) {
      result.notes.push_back(fmt::format("{}: empty text", item.origin));
      return;
    }
    std::string key;
    if (item.keys) key = utf8::to_lower(utf8::trim(*item.keys));
    // The key is trimmed and lowered before the test, so "SIG" after "sig" counts as taken. Only
    // earlier items are known: a made-up key can take one that a later item brings, and that item
    // then gets a new key.
    if (!item.keys || !is_usable_key(key) || used_.contains(key)) {
      key = make_up(item.text);
      result.suggested_keys.push_back(key);
    }
    // The set takes a copy, so this must come before the key is moved into the chord.
    used_.insert(key);
    result.chords.push_back(ImportedChord{std::move(key), std::move(item.text), std::move(item.group),
                                          std::move(item.origin)});
  }

 private:
  std::string make_up(std::string_view text) {
    std::string base;
    if (prefix_) {
      // A given prefix rules out initials altogether. "My Snip" gives the base "mysni" and keys
      // such as "mysni1"; an empty prefix gives bare numbers.
      base = prefix_base(*prefix_);
    } else {
      std::string ini = initials(text);
      if (!ini.empty() && !used_.contains(ini)) return ini;
      base = "k";
    }
    std::string key;
    // The counter is shared by the whole import and does not restart, so numbers skipped because
    // they were taken are not tried again.
    do key = base + std::to_string(++counter_);
    while (used_.contains(key));
    return key;
  }

  // Held by reference: the caller's prefix must outlive this object.
  const std::optional<std::string>& prefix_;
  std::unordered_set<std::string> used_;
  unsigned long counter_ = 0;
};

}  // namespace

std::optional<ImportFormat> parse_format_name(std::string_view name) {
  std::string n = utf8::ascii_lower(name);
  if (n == "csv") return ImportFormat::Csv;
  if (n == "tsv") return ImportFormat::Tsv;
  if (n == "json") return ImportFormat::Json;
  if (n == "yaml" || n == "yml") return ImportFormat::Yaml;
  if (n == "md" || n == "markdown") return ImportFormat::Md;
  if (n == "espanso") return ImportFormat::Espanso;
  return std::nullopt;
}

ImportResult import_chords(ImportFormat format, std::string_view text,
                           const std::optional<std::string>& key_prefix) {
  // Removed before any reader runs, or the mark would become part of the first field or token.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  ImportReading reading;
  switch (format) {
    case ImportFormat::Csv: reading = read_table(text, ','); break;
    case ImportFormat::Tsv: reading = read_table(text, '\t'); break;
    case ImportFormat::Json: reading = read_json(text); break;
    case ImportFormat::Yaml: reading = read_pack(text); break;
    case ImportFormat::Md: reading = read_markdown(text); break;
    case ImportFormat::Espanso: reading = read_espanso(text); break;
  }
  ImportResult result;
  result.notes = std::move(reading.notes);
  KeyStep keys(key_prefix);
  for (ImportItem& item : reading.items) keys.add(item, result);
  return result;
}

}  // namespace import_
