/*
 * Holds the text formats the self-test exchanges and prints, plus the check on its folder.
 * format_view and parse_view are a pair and must change together, since one reads what the other
 * writes. selftest_report counts the passes first, because the total stands above the table, then
 * adds a report_row for each check.
 */
#include "daemon/doctor/selftest_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/sys/errno_text.h"

namespace doctor {

View parse_view(std::string_view file) {
  auto nl = file.find('\n');
  if (nl == std::string_view::npos) return {};
  // Only the first line feed separates: "1\na\nb" gives the flag and the text "a\nb".
  return {file.substr(0, nl) == "1", std::string(file.substr(nl + 1))};
}

std::string format_view(bool key, std::string_view text) { return fmt::format("{}\n{}", key ? "1" : "0", text); }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  return out + "\"";
}

std::string report_row(const CheckResult& row) {
  std::string detail;
  for (char c : row.detail) {
    // A bare "|" would end the table cell early.
    if (c == '|') detail += '\\';
    detail += c;
  }
  return fmt::format("| {} | {} | {} |", row.name, row.passed ? "PASS" : "FAIL", detail);
}

std::string selftest_report(const std::vector<CheckResult>& rows, std::string_view version) {
  std::size_t passed = 0;
  for (const auto& row : rows) passed += row.passed ? 1 : 0;
  std::string out = fmt::format("# quillmar macOS selftest\n\n{} \u2014 {}/{} passed\n\n", version, passed, rows.size());
  out += "| check | result | detail |\n|---|---|---|\n";
  for (const auto& row : rows) out += report_row(row) + "\n";
  return out;
}

// The result points into the caller's text, which must outlive it.
std::string_view without_trailing_newlines(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

std::string private_folder_problem(const std::string& path) {
  // A folder that already exists is no failure here, but it may be anyone's, so the tests below
  // apply to it as well.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fmt::format("{}: {}", path, sys::errno_text(errno));
  struct stat st{};
  // lstat describes a link itself; stat would follow it and the link test could not match.
  if (::lstat(path.c_str(), &st) != 0) return fmt::format("{}: {}", path, sys::errno_text(errno));
  if (S_ISLNK(st.st_mode)) return fmt::format("{} is a symbolic link; refusing to use it", path);
  if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", path);
  if (st.st_uid != ::getuid()) return fmt::format("{} belongs to another user; refusing to use it", path);
  // Empty means the folder may be used.
  return "";
}

}  // namespace doctor
