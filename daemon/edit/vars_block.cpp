/*
 * Finds the `vars:` block as a range of line indexes and then looks for one variable inside it.
 * Both steps ask the structure whether the reader sees a key on a line, and fall back on the look
 * of the line when the structure is unknown.
 */
#include "daemon/edit/vars_block.h"

#include "core/text/utf8.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/scalar.h"

namespace edit {

qm::Result<std::optional<VarsBlock>> find_vars_block(const std::vector<std::string>& lines, const Structure& structure) {
  std::size_t start = 0;
  while (start < lines.size() && !(indentation(lines[start]) == 0 && lines[start].starts_with("vars:") &&
                                   structure.may_be_top_key(start, "vars")))
    ++start;
  if (start == lines.size()) return std::optional<VarsBlock>();
  // Five is the length of "vars:", so `after` is what follows the colon.
  std::string_view after = utf8::trim(std::string_view(lines[start]).substr(5));
  if (!after.empty() && after.front() != '#') return qm::fail("vars: is written inline ({\u2026}); edit it by hand");
  std::size_t end = start + 1;
  while (end < lines.size() && (is_blank(lines[end]) || indentation(lines[end]) > 0)) ++end;
  end = structure.next_top_key(start, end);
  while (end > start + 1 && is_blank(lines[end - 1])) --end;
  return std::optional<VarsBlock>(VarsBlock{start, end});
}

std::optional<std::size_t> find_var_line(const std::vector<std::string>& lines, const VarsBlock& block,
                                         std::string_view name, const Structure& structure) {
  for (std::size_t i = block.start + 1; i < block.end && i < lines.size(); ++i) {
    if (!structure.may_start_var(i)) continue;
    std::string_view line = utf8::trim_start(lines[i]);
    if (line.starts_with("#")) continue;
    // The offset counts from the trimmed line, which is why the key is cut from `line` and not
    // from `lines[i]`.
    std::size_t colon = key_end(line);
    if (colon == std::string_view::npos) continue;
    if (clean_scalar(line.substr(0, colon)) == name) return i;
  }
  return std::nullopt;
}

}  // namespace edit
