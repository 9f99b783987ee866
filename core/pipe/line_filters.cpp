// Filters that work line by line (or row by row): lines, sort, uniq, and the line splitting that
// several filters share.
#include <algorithm>
#include <set>

#include "core/pipe/filter.h"
#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace pipe_ {

qm::Result<std::vector<std::string>> split_lines(Value value) {
  if (auto* lines = std::get_if<Value::Lines>(&value.v)) return std::move(lines->items);
  auto* text = std::get_if<Value::Text>(&value.v);
  if (text == nullptr) return qm::fail(std::string(EXPECTS_TEXT));
  std::vector<std::string> out;
  std::size_t pos = 0;
  std::string_view line;
  while (lines::next(text->text, pos, line)) {
    if (!utf8::trim(line).empty()) out.emplace_back(line);
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += items[i];
  }
  return out;
}

FilterResult lines(Value value) {
  auto items = split_lines(std::move(value));
  if (!items) return qm::fail(std::move(items).error());
  return Value{Value::Lines{std::move(*items)}};
}

// std::string compares its chars as unsigned, which is byte order of the UTF-8 text; a vector of
// strings compares cell by cell, a prefix first.
FilterResult sort(Value value) {
  if (auto* rows = std::get_if<Value::Rows>(&value.v)) {
    if (rows->rows.size() > 1) std::stable_sort(rows->rows.begin() + 1, rows->rows.end());
    return value;
  }
  auto items = split_lines(std::move(value));
  if (!items) return qm::fail(std::move(items).error());
  std::stable_sort(items->begin(), items->end());
  return Value{Value::Lines{std::move(*items)}};
}

namespace {

template <class T>
std::vector<T> first_occurrences(std::vector<T> items) {
  std::set<T> seen;
  std::vector<T> kept;
  for (T& item : items) {
    if (seen.insert(item).second) kept.push_back(std::move(item));
  }
  return kept;
}

}  // namespace

FilterResult uniq(Value value) {
  if (auto* rows = std::get_if<Value::Rows>(&value.v))
    return Value{Value::Rows{first_occurrences(std::move(rows->rows))}};
  auto items = split_lines(std::move(value));
  if (!items) return qm::fail(std::move(items).error());
  return Value{Value::Lines{first_occurrences(std::move(*items))}};
}

}  // namespace pipe_
