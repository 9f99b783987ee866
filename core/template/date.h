// Dates of `${date:PATTERN}` placeholders: the local time and a strftime-style pattern. The C
// library's formatter cannot tell a bad pattern, so patterns are checked against our own list of
// conversions first; a pattern that does not pass is typed as written.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace template_ {

// A moment as the local clock shows it; `fields` carries the zone's offset and name as well.
struct LocalTime {
  std::tm fields{};
};

// `when` in the local time zone (TZ), through localtime_r.
LocalTime local_time(std::time_t when);
LocalTime local_now();

// True when every `%` of the pattern starts a conversion we format: optional flags among
// `_ - 0 ^ #`, then one of a A b B c C d D e F g G h H I j k l m M n p P r R s S t T u U V w W x X
// y Y z Z %. Field widths, the E and O modifiers, a lone `%` at the end and a NUL byte are refused.
bool date_pattern_ok(std::string_view pattern);

// The pattern formatted with `when`; the pattern text itself when date_pattern_ok refuses it.
std::string format_date(const std::string& pattern, const LocalTime& when);

}  // namespace template_
