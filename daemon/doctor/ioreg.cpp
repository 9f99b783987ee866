/*
 * Picks two answers out of the listing by plain text search, without parsing its structure.
 */
#include "daemon/doctor/ioreg.h"

#include <charconv>

namespace doctor {

std::optional<std::int32_t> secure_input_pid(std::string_view listing) {
  auto key = listing.find("kCGSSessionSecureInputPID");
  if (key == std::string_view::npos) return std::nullopt;
  auto eq = listing.find('=', key);
  if (eq == std::string_view::npos) return std::nullopt;
  std::size_t at = eq + 1;
  while (at < listing.size() && (listing[at] == ' ' || listing[at] == '\t' || listing[at] == '\n' || listing[at] == '\r'))
    ++at;
  std::size_t end = at;
  while (end < listing.size() && listing[end] >= '0' && listing[end] <= '9') ++end;
  // No digit after the "=" means no pid, as in "= Yes".
  if (end == at) return std::nullopt;
  std::int32_t pid = 0;
  auto [stop, ec] = std::from_chars(listing.data() + at, listing.data() + end, pid);
  // A number too large for the type, such as 4294967296, gives none instead of a wrapped pid.
  if (ec != std::errc() || stop != listing.data() + end) return std::nullopt;
  return pid;
}

bool console_locked(std::string_view listing) {
  // The match is exact, quotes and spaces included, so any other spelling reads as not locked.
  return listing.find("\"IOConsoleLocked\" = Yes") != std::string_view::npos;
}

}  // namespace doctor
