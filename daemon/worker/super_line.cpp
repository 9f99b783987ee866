/*
 * Works on the configuration as plain text, line by line, without parsing it, so the lines around
 * the setting are copied through. The scan for an existing setting comes first; an insertion point
 * is worked out just when that scan finds none.
 */
#include "daemon/worker/super_line.h"

#include <fmt/format.h>

namespace worker {
namespace {

constexpr std::string_view BOM = "\xef\xbb\xbf";

bool is_document_start(std::string_view line) {
  if (!line.starts_with("---")) return false;
  line.remove_prefix(3);
  return line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '\r' || line.front() == '\n';
}

// Where a new first setting goes: after a byte-order mark, and after a `---` line that only
// blank lines, comments and directives come before.
std::size_t insertion_point(std::string_view text) {
  std::size_t start = text.starts_with(BOM) ? BOM.size() : 0;
  std::size_t pos = start;
  // "# a\n---\nx: 1" gives 8, just after the `---` line, while "# a\nx: 1" stops at the setting
  // and gives 0.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, next - pos);
    if (is_document_start(line)) return next;
    // For a line of nothing but line-break characters the search gives npos, and npos + 1 wraps to
    // 0, which leaves `bare` empty.
    std::string_view bare = line.substr(0, line.find_last_not_of("\r\n") + 1);
    if (!(bare.empty() || bare.front() == '#' || bare.front() == '%')) break;
    pos = next;
  }
  return start;
}

}  // namespace

std::string with_super_line(std::string_view text, std::string_view combination) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, next - pos);
    // `pos` moves along with the line, so that the mark stays in the copied prefix when the
    // setting is on the first line.
    if (pos == 0 && line.starts_with(BOM)) {
      line.remove_prefix(BOM.size());
      pos = BOM.size();
    }
    if (line.starts_with("super:")) {
      return fmt::format("{}super: {}{}{}", text.substr(0, pos), combination,
                         end == std::string_view::npos ? "" : "\n", text.substr(next));
    }
    pos = next;
  }
  std::size_t at = insertion_point(text);
  std::string prefix(text.substr(0, at));
  // A `---` that ends the text without a line break needs one, or the setting would land on the
  // same line.
  if (!prefix.empty() && prefix.back() != '\n' && at > (text.starts_with(BOM) ? BOM.size() : 0)) prefix += '\n';
  return fmt::format("{}super: {}\n{}", prefix, combination, text.substr(at));
}

}  // namespace worker
