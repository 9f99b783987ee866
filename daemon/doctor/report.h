// The Doctor's rows as the command prints them: a text table for people and a JSON array for
// programs (keys in the row's own order, not sorted, so that the array reads like the table).
#pragma once

#include <string>
#include <vector>

#include "daemon/doctor/check.h"

namespace doctor {

// One line a row (the title padded to the widest title, counted in characters), and for a row
// that is not ok a second line with why it matters and its fix. Ends with the last line break.
std::string report_text(const std::vector<Check>& rows);

// A pretty-printed array, two-space indentation, without a final line break.
std::string report_json(const std::vector<Check>& rows);

}  // namespace doctor
