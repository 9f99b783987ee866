// Filters that read text into rows: csv and tsv (json has its own file).
#include "core/pipe/csv.h"
#include "core/pipe/filter.h"
#include "core/text/utf8.h"

namespace pipe_ {

FilterResult csv(Value value) {
  std::string joined;
  std::string_view text;
  if (auto* t = std::get_if<Value::Text>(&value.v)) {
    text = t->text;
  } else if (auto* lines = std::get_if<Value::Lines>(&value.v)) {
    // Lines are joined again because a quoted field may span several of them; joined is declared
    // outside the branch since text views it until parsing ends.
    joined = join_lines(lines->items);
    text = joined;
  } else {
    return qm::fail(std::string(EXPECTS_TEXT));
  }
  auto rows = parse_csv(text);
  if (!rows) return qm::fail(std::move(rows).error());
  return Value{Value::Rows{std::move(*rows)}};
}

FilterResult tsv(Value value) {
  // For Text, a line holding only tabs is blank and gives no row.
  auto lines = split_lines(std::move(value));
  if (!lines) return qm::fail(std::move(lines).error());
  Value::Rows out;
  out.rows.reserve(lines->size());
  for (std::string_view line : *lines) {
    Row row;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      // With no tab left, the count is still huge and substr stops at the line's end; "a\tb\t"
      // gives "a", "b" and "".
      row.emplace_back(utf8::trim(line.substr(start, tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    out.rows.push_back(std::move(row));
  }
  return Value{std::move(out)};
}

}  // namespace pipe_
