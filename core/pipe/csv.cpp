#include "core/pipe/csv.h"

#include <algorithm>

#include "core/text/utf8.h"

namespace pipe_ {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

enum class State { StartRecord, StartField, InField, InQuoted, AfterQuote };

bool ends_record(char c) { return c == '\n' || c == '\r'; }

}  // namespace

qm::Result<Rows> parse_csv(std::string_view text) {
  text = utf8::trim(text);
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());

  // Room for a record a line (up to a bound: blank lines count too), and for each record as many
  // fields as the one before: a small table then takes one allocation a record instead of one
  // each time a list doubles.
  constexpr std::size_t kReservedRows = 256;
  Rows rows;
  rows.reserve(std::min(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, kReservedRows));
  Row row;
  std::string field;
  State state = State::StartRecord;

  auto end_field = [&] {
    row.emplace_back(utf8::trim(field));
    field.clear();
  };
  auto end_record = [&] {
    end_field();
    rows.push_back(std::move(row));
    row = Row();
    row.reserve(rows.back().size());
  };

  for (char c : text) {
    switch (state) {
      case State::StartRecord:
        // A line ending where a record would start is an empty line (or the LF of a CRLF).
        if (ends_record(c)) break;
        [[fallthrough]];
      case State::StartField:
        if (c == '"') {
          state = State::InQuoted;
        } else if (c == ',') {
          end_field();
          state = State::StartField;
        } else if (ends_record(c)) {
          end_record();
          state = State::StartRecord;
        } else {
          field.push_back(c);
          state = State::InField;
        }
        break;
      case State::InField:
        if (c == ',') {
          end_field();
          state = State::StartField;
        } else if (ends_record(c)) {
          end_record();
          state = State::StartRecord;
        } else {
          field.push_back(c);
        }
        break;
      case State::InQuoted:
        if (c == '"') {
          state = State::AfterQuote;
        } else {
          field.push_back(c);
        }
        break;
      case State::AfterQuote:
        // A second quote is a literal quote; anything else closes the quoted part, and what
        // follows up to the next comma still belongs to the field.
        if (c == '"') {
          field.push_back('"');
          state = State::InQuoted;
        } else if (c == ',') {
          end_field();
          state = State::StartField;
        } else if (ends_record(c)) {
          end_record();
          state = State::StartRecord;
        } else {
          field.push_back(c);
          state = State::InField;
        }
        break;
    }
  }
  // An unclosed quote simply runs to the end of the text.
  if (state != State::StartRecord) end_record();
  return rows;
}

}  // namespace pipe_
