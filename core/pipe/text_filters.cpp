// Filters that map every text of a value: upper, lower and trim.
#include "core/pipe/filter.h"
#include "core/text/utf8.h"

namespace pipe_ {

// Changes the value in place and hands it back. Text is mapped as one string, Lines and Rows item
// by item and cell by cell, header included. Markdown and Table are final, so they fail here.
FilterResult map_text(Value value, std::string (*map)(std::string_view)) {
  if (auto* text = std::get_if<Value::Text>(&value.v)) {
    text->text = map(text->text);
  } else if (auto* lines = std::get_if<Value::Lines>(&value.v)) {
    for (std::string& item : lines->items) item = map(item);
  } else if (auto* rows = std::get_if<Value::Rows>(&value.v)) {
    for (Row& row : rows->rows)
      for (std::string& cell : row) cell = map(cell);
  } else {
    return qm::fail(std::string(AFTER_FINAL_STAGE));
  }
  return value;
}

FilterResult upper(Value value) { return map_text(std::move(value), utf8::to_upper); }

FilterResult lower(Value value) { return map_text(std::move(value), utf8::to_lower); }

FilterResult trim(Value value) {
  // Capturing nothing lets the lambda convert to the plain function pointer that map_text takes.
  return map_text(std::move(value), [](std::string_view s) { return std::string(utf8::trim(s)); });
}

}  // namespace pipe_
