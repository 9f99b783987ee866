#include "daemon/runner/error_tail.h"

#include <vector>

#include "core/text/utf8.h"

namespace runner {

namespace {

// Four bytes per character at most; the slack lets the cut fall inside a sequence that then
// lies wholly before the characters that are kept.
constexpr std::size_t KEEP_BYTES = ERROR_TAIL_CHARS * 4 + 4;

}  // namespace

void ErrorTail::append(std::string_view bytes) {
  if (bytes.size() >= KEEP_BYTES) {
    kept_.assign(bytes.substr(bytes.size() - KEEP_BYTES));
    return;
  }
  kept_.append(bytes);
  // Trimming in large steps keeps appends cheap while the buffer stays bounded by twice the limit.
  if (kept_.size() > 2 * KEEP_BYTES) kept_.erase(0, kept_.size() - KEEP_BYTES);
}

std::string ErrorTail::text() const {
  std::string decoded = utf8::lossy(kept_);
  std::vector<std::size_t> starts;
  starts.reserve(utf8::count(decoded));
  for (std::size_t pos = 0; pos < decoded.size();) {
    starts.push_back(pos);
    utf8::next(decoded, pos);
  }
  std::string_view tail = decoded;
  if (starts.size() > ERROR_TAIL_CHARS) tail.remove_prefix(starts[starts.size() - ERROR_TAIL_CHARS]);
  return std::string(utf8::trim(tail));
}

}  // namespace runner
