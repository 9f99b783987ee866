/*
 * Reads delimited text whose first record is a header that names the columns. Header and rows come
 * from the same cursor, so the header has to be taken first. A failed header or a missing body
 * column ends the read with a note, while a failed record costs only that record.
 */
#include <fmt/format.h>

#include <array>

#include "core/import/csv.h"
#include "core/import/import_item.h"
#include "core/text/utf8.h"

namespace import_ {

namespace {

// Names in these lists must be lower case, because header cells are trimmed and lower-cased before
// they are compared.
constexpr std::array<std::string_view, 4> kKeyNames = {"keys", "trigger", "shortcut", "abbreviation"};
constexpr std::array<std::string_view, 5> kBodyNames = {"expansion", "content", "replace", "snippet", "text"};
constexpr std::array<std::string_view, 3> kGroupNames = {"folder", "group", "label"};

template <std::size_t N>
std::optional<std::size_t> find_column(const std::vector<std::string>& header,
                                       const std::array<std::string_view, N>& names) {
  // The leftmost matching column wins, whatever the order of `names`: the header "text,content"
  // gives column 0.
  for (std::size_t i = 0; i < header.size(); ++i)
    for (std::string_view name : names)
      if (header[i] == name) return i;
  return std::nullopt;
}

}  // namespace

ImportReading read_table(std::string_view text, char delimiter) {
  ImportReading out;
  CsvCursor cursor{text, delimiter};

  std::vector<std::string> header;
  // The outer optional is empty at the end of the input, the inner result holds a record or its
  // error.
  if (auto first = next_csv_record(cursor)) {
    if (!*first) {
      out.notes.push_back(fmt::format("header: {}", first->error()));
      return out;
    }
    for (const std::string& cell : first->value()) header.push_back(utf8::to_lower(utf8::trim(cell)));
  }
  auto key_col = find_column(header, kKeyNames);
  auto body_col = find_column(header, kBodyNames);
  auto group_col = find_column(header, kGroupNames);
  if (!body_col) {
    out.notes.push_back("header needs a `text` column (keys,text[,group])");
    return out;
  }

  for (std::size_t k = 1;; ++k) {
    auto record = next_csv_record(cursor);
    if (!record) break;
    std::string origin = fmt::format("line {}", k + 1);
    if (!*record) {
      out.notes.push_back(fmt::format("{}: {}", origin, record->error()));
      continue;
    }
    const CsvRecord& fields = record->value();
    ImportItem item;
    // A row too short for a column leaves that field at its default. An empty key cell still sets
    // `keys` to an empty string, whereas an empty group cell leaves `group` unset.
    if (key_col && *key_col < fields.size()) item.keys = strip_leading_colons(fields[*key_col]);
    if (*body_col < fields.size()) item.text = fields[*body_col];
    if (group_col && *group_col < fields.size() && !fields[*group_col].empty()) item.group = fields[*group_col];
    item.origin = std::move(origin);
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace import_
