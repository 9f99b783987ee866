// A small CSV reader for imported snippet tables: one delimiter, double quotes around a field
// (a doubled quote inside stands for one), records of any length, fields kept untrimmed. Records
// end at LF, CRLF or CR; blank lines are no records. A quote inside an unquoted field and text
// after a closing quote are kept as they are; only a quoted field left open at the end of the
// text is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace import_ {

struct CsvCursor {
  std::string_view text;
  char delimiter = ',';
  std::size_t pos = 0;
};

using CsvRecord = std::vector<std::string>;

// The next record, its failure, or none at the end of the text.
std::optional<qm::Result<CsvRecord>> next_csv_record(CsvCursor& cursor);

}  // namespace import_
