/*
 * Formats finished rows as text for the terminal, working only from the row's fields and reading
 * no file. list_text and explain_text each write a head line, then one line per context, and share
 * the helpers for joining and for folding line feeds. No result ends with a line feed.
 */
#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/agent/rows.h"

namespace agent {
namespace {

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// Pads `text` with blanks on the right to `width` characters; longer texts are not cut.
std::string pad(std::string_view text, std::size_t width) {
  std::string out(text);
  // Width is counted in characters, not bytes, so accented text still lines up: "md" padded to 7
  // gains five blanks.
  for (std::size_t n = utf8::count(text); n < width; ++n) out += ' ';
  return out;
}

bool is_default(const ContextRow& context) {
  // Matches the one-element list chord_row writes for a default branch, so the two must change
  // together.
  return context.when.size() == 1 && context.when[0] == "default";
}

constexpr const char* SECRET_MARK = " (uses a vault secret)";

}  // namespace

std::string preview(std::string_view text) {
  if (utf8::count(text) <= 120) return std::string(text);
  return std::string(utf8::take(text, 120)) + "\u2026";
}

std::string one_line(std::string_view text) {
  std::string out;
  // Going byte by byte is sound in UTF-8, where a line feed's byte never occurs inside a longer
  // character.
  for (char c : text) {
    if (c == '\n') out += "\u23ce";
    else out += c;
  }
  return out;
}

std::string list_text(const ListRow& row) {
  std::string last = row.contexts.empty() ? one_line(row.preview) : fmt::format("{} contexts", row.contexts.size());
  std::string out = fmt::format("{} {} {} {}:{}  {}", pad(row.keys, 8), pad(row.kind, 7), pad(join(row.where, ","), 20),
                                row.file, row.line, last);
  for (const ContextRow& context : row.contexts) {
    out += fmt::format("\n  \u251c {} {} :{}  {}", pad(context.kind, 7), pad(join(context.when, ","), 18), context.line,
                       one_line(context.preview));
  }
  return out;
}

std::string explain_text(const ListRow& row) {
  std::string where = join(row.where, ", ");
  if (row.contexts.empty()) {
    return fmt::format("super+{} in {}: {} chord from {}:{}{} \u2192 {}", row.keys, where, row.kind, row.file, row.line,
                       row.secret ? SECRET_MARK : "", one_line(row.preview));
  }
  // Without a default branch the chord may match nothing, and the head line then says so.
  bool has_default = false;
  for (const ContextRow& context : row.contexts) has_default = has_default || is_default(context);
  std::string out = fmt::format("super+{} in {}: {} contexts from {}:{} (first match wins{})", row.keys, where,
                                row.contexts.size(), row.file, row.line, has_default ? "" : "; does nothing elsewhere");
  std::size_t i = 0;
  for (const ContextRow& context : row.contexts) {
    // The conditions of one context are alternatives, hence "or" between them.
    std::string condition = is_default(context) ? "otherwise" : "when " + join(context.when, " or ");
    out += fmt::format("\n  {}. {}: {} chord at line {}{} \u2192 {}", ++i, condition, context.kind, context.line,
                       context.secret ? SECRET_MARK : "", one_line(context.preview));
  }
  return out;
}

}  // namespace agent
