// Our CSV reader: comma-separated text into rows, for `table:` bodies and the `csv` pipe stage.
// The dialect: double-quote quoting where a doubled quote stands for one and a quote opens a field
// only as its first character; records end at LF, CR or CRLF; empty lines give no row; rows keep
// their own lengths; every field is trimmed of Unicode White_Space; a leading byte-order mark is
// dropped. The first row comes back like any other.
#pragma once

#include <string>
#include <string_view>

#include "core/pipe/value.h"
#include "core/result.h"

namespace pipe_ {

// Never fails on text input; the error text is the reader's own message.
qm::Result<Rows> parse_csv(std::string_view text);

}  // namespace pipe_
