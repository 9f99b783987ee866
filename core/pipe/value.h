// The value that flows from one pipe stage to the next. The first stage always receives Text; the
// final value decides what the chord types or pastes.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace pipe_ {

// One row of cells; rows of one table may differ in length.
using Row = std::vector<std::string>;
// Tabular data, the first row being the header.
using Rows = std::vector<Row>;

// The bytes of every cell together: what a rendering of the rows reserves beside its markup.
inline std::size_t cell_bytes(const Rows& rows) {
  std::size_t bytes = 0;
  for (const Row& row : rows) {
    for (const std::string& cell : row) bytes += cell.size();
  }
  return bytes;
}

struct Value {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  // One item per line.
  struct Lines {
    std::vector<std::string> items;
    bool operator==(const Lines&) const = default;
  };
  struct Rows {
    std::vector<Row> rows;
    bool operator==(const Rows&) const = default;
  };
  // Markdown to be rendered as rich text; only the `md` stage makes it.
  struct Markdown {
    std::string text;
    bool operator==(const Markdown&) const = default;
  };
  // Rows to be rendered as a real table; only the `table` stage makes it.
  struct Table {
    std::vector<Row> rows;
    bool operator==(const Table&) const = default;
  };

  std::variant<Text, Lines, Rows, Markdown, Table> v;

  bool operator==(const Value&) const = default;
};

}  // namespace pipe_
