/*
 * Reads one record per call by moving the caller's cursor: leading line ends are skipped, then
 * fields are gathered byte by byte up to a line end or the end of the text. The cursor's position
 * is the only state kept between calls.
 */
#include "core/import/csv.h"

namespace import_ {

namespace {

bool at_line_end(const CsvCursor& c) {
  return c.pos < c.text.size() && (c.text[c.pos] == '\n' || c.text[c.pos] == '\r');
}

void skip_line_end(CsvCursor& c) {
  if (c.text[c.pos] == '\r' && c.pos + 1 < c.text.size() && c.text[c.pos + 1] == '\n') ++c.pos;
  ++c.pos;
}

}  // namespace

std::optional<qm::Result<CsvRecord>> next_csv_record(CsvCursor& c) {
  while (at_line_end(c)) skip_line_end(c);
  if (c.pos >= c.text.size()) return std::nullopt;

  CsvRecord record;
  while (true) {
    std::string field;
    if (c.pos < c.text.size() && c.text[c.pos] == '"') {
      ++c.pos;
      while (true) {
        if (c.pos >= c.text.size()) return qm::Result<CsvRecord>(qm::fail("unterminated quoted field"));
        char ch = c.text[c.pos++];
        if (ch != '"') {
          field += ch;
        } else if (c.pos < c.text.size() && c.text[c.pos] == '"') {
          field += '"';
          ++c.pos;
        } else {
          break;
        }
      }
    }
    while (c.pos < c.text.size() && c.text[c.pos] != c.delimiter && !at_line_end(c)) field += c.text[c.pos++];
    // Text after a closing quote has joined the field by now: `"a"b` gives `ab`.
    record.push_back(std::move(field));
    if (c.pos < c.text.size() && c.text[c.pos] == c.delimiter) {
      // Another field follows every delimiter, so `a,` gives two fields, the second empty.
      ++c.pos;
      continue;
    }
    if (at_line_end(c)) skip_line_end(c);
    return qm::Result<CsvRecord>(std::move(record));
  }
}

}  // namespace import_
