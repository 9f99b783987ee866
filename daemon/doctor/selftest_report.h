// The self-test's plain parts: the rows it checks, how the window process's `view` file reads,
// texts quoted for the details, and the `results.md` report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doctor {

struct CheckResult {
  std::string name;
  bool passed = false;
  std::string detail;
};

// The window's state: the key flag is set only when the first line is exactly "1"; the text is
// everything after the first line feed (none: no flag, no text).
struct View {
  bool key = false;
  std::string text;
};
View parse_view(std::string_view file);
// "1" or "0", a line feed and the text, as the window process writes it.
std::string format_view(bool key, std::string_view text);

// The text in double quotes with backslash escapes (\t, \n, \r, \", \\, other controls as \u{..}).
std::string quoted(std::string_view text);

// The report: heading, "{version} — {passed}/{rows} passed", the table with "|" escaped in details.
std::string selftest_report(const std::vector<CheckResult>& rows, std::string_view version);
// One table line of the report (also printed as it is formed).
std::string report_row(const CheckResult& row);

// The text without its trailing line feeds.
std::string_view without_trailing_newlines(std::string_view text);

// Whether a folder may hold the self-test's files: it is created (0700) when missing; a symbolic
// link, anything but a folder, or a folder owned by someone else is refused with the reason.
std::string private_folder_problem(const std::string& path);

}  // namespace doctor
