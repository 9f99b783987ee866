// What the black-box tests of the line-editing commands share: today's date as the notes above
// commented-out lines carry it, and the history as "source file: summary" lines.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "daemon/history/entry.h"
#include "tests/daemon/cli/cases.h"

namespace cli_test {

// The date in UTC, the time zone the tests run the program in.
inline std::string today_utc() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char out[16];
  return std::string(out, std::strftime(out, sizeof out, "%Y-%m-%d", &utc));
}

inline std::string with_date(std::string text) {
  const std::string date = today_utc();
  for (std::size_t at = text.find("{date}"); at != std::string::npos; at = text.find("{date}", at + date.size()))
    text.replace(at, 6, date);
  return text;
}

class EditTest : public CommandTest {
 protected:
  // "source file: summary" of every history entry, oldest first.
  std::vector<std::string> history() const {
    std::vector<std::string> out;
    for (const auto& e : std::vector<history::Entry>(history::read_entries(home / ".history").value())) out.push_back(e.source + " " + e.file + ": " + e.summary);
    return out;
  }
  // The entries that are not hand edits.
  std::vector<std::string> program_history() const {
    std::vector<std::string> out;
    for (const std::string& entry : history()) {
      if (!entry.starts_with("hand-edit ")) out.push_back(entry);
    }
    return out;
  }
};

}  // namespace cli_test
