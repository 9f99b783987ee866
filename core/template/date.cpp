#include "core/template/date.h"

#include <memory>

namespace template_ {

LocalTime local_time(std::time_t when) {
  LocalTime out;
  if (localtime_r(&when, &out.fields) == nullptr) {
    // Out of the representable range: fall back to the epoch rather than garbage fields.
    std::time_t zero = 0;
    localtime_r(&zero, &out.fields);
  }
  return out;
}

LocalTime local_now() { return local_time(std::time(nullptr)); }

bool date_pattern_ok(std::string_view pattern) {
  constexpr std::string_view kFlags = "_-0^#";
  constexpr std::string_view kConversions = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\0') return false;  // the C formatter would stop there
    if (pattern[i] != '%') continue;
    ++i;
    while (i < pattern.size() && kFlags.find(pattern[i]) != std::string_view::npos) ++i;
    if (i >= pattern.size() || kConversions.find(pattern[i]) == std::string_view::npos) return false;
  }
  return true;
}

std::string format_date(const std::string& pattern, const LocalTime& when) {
  if (!date_pattern_ok(pattern)) return pattern;
  // strftime answers 0 both for "too small" and for an empty result; a trailing marker byte makes
  // every result non-empty, so 0 can only mean the buffer was too small.
  std::string format = pattern + '.';
  char small[256];
  std::size_t len = std::strftime(small, sizeof small, format.c_str(), &when.fields);
  if (len > 0) return std::string(small, len - 1);
  for (std::size_t size = sizeof small * 8; size <= (std::size_t{1} << 22); size *= 8) {
    auto buffer = std::make_unique<char[]>(size);
    len = std::strftime(buffer.get(), size, format.c_str(), &when.fields);
    if (len > 0) return std::string(buffer.get(), len - 1);
  }
  return pattern;
}

}  // namespace template_
