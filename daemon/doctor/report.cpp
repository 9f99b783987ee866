/*
 * Renders the same rows in two forms, both built up in one string. report_text measures all titles
 * before it writes the first row, while report_json writes its layout by hand and leaves only the
 * strings to the JSON writer. Both look at the kind of fix to decide how it is shown.
 */
#include "daemon/doctor/report.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/json/write.h"
#include "core/text/utf8.h"

namespace doctor {

std::string report_text(const std::vector<Check>& rows) {
  std::size_t width = 0;
  for (const Check& row : rows) width = std::max(width, utf8::count(row.title));
  std::string out;
  for (const Check& row : rows) {
    // Cannot wrap below zero, since width is the largest of these counts. With titles of 5 and 9
    // characters the shorter one gets 4 spaces.
    std::string padding(width - utf8::count(row.title), ' ');
    out += fmt::format("{} {}{}  {}", status_mark(row.status), row.title, padding, row.detail);
    if (row.status != Status::Ok) {
      out += fmt::format("\n    why: {}", row.why);
      if (row.fix) {
        // A guide is advice to read, so its text is printed in full; other fixes show their label
        // and the command that applies them.
        if (const auto* guide = std::get_if<fix::Guide>(&*row.fix))
          out += fmt::format(" \u00b7 fix: {}", guide->text);
        else
          out += fmt::format(" \u00b7 fix: {} (doctor --fix)", fix_label(*row.fix));
      }
    }
    out += '\n';
  }
  return out;
}

namespace {

void member(std::string& out, const char* key, std::string_view value, bool last = false) {
  out += "    ";
  json::append_string(out, key);
  out += ": ";
  json::append_string(out, value);
  out += last ? "\n" : ",\n";
}

// Writes one of three shapes: null without a fix, an object such as {"guide": "…"} for a fix that
// carries a path or text, and the bare id for the others. No comma follows, so it must stay the
// last member of a row.
void fix_member(std::string& out, const std::optional<Fix>& fix) {
  out += "    \"fix\": ";
  if (!fix) {
    out += "null\n";
    return;
  }
  const char* key = nullptr;
  std::string_view payload;
  if (const auto* reveal = std::get_if<fix::Reveal>(&*fix)) {
    key = "reveal";
    payload = reveal->path;
  } else if (const auto* guide = std::get_if<fix::Guide>(&*fix)) {
    key = "guide";
    payload = guide->text;
  }
  if (!key) {
    json::append_string(out, fix_id(*fix));
    out += '\n';
    return;
  }
  out += "{\n      ";
  json::append_string(out, key);
  out += ": ";
  json::append_string(out, payload);
  out += "\n    }\n";
}

}  // namespace

std::string report_json(const std::vector<Check>& rows) {
  // Without this case an empty list would print its brackets on two lines.
  if (rows.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Check& row = rows[i];
    out += "  {\n";
    member(out, "id", row.id);
    member(out, "name", row.title);
    member(out, "status", status_name(row.status));
    member(out, "detail", row.detail);
    member(out, "why", row.why);
    fix_member(out, row.fix);
    out += i + 1 < rows.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

}  // namespace doctor
