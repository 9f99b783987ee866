/*
 * Checks how file paths are quoted before they are typed into a shell, from tables of inputs and
 * exact outputs. The first test covers the POSIX helpers, the second what escape_path returns for
 * each mode, and the third the paths it refuses with an error instead of a result.
 */
#include "core/config/quote.h"

#include <gtest/gtest.h>

namespace {

using config::EscapeMode;

// A string that is not safe is wrapped in single quotes, and the empty string counts as unsafe
// because unquoted it would vanish as an argument. An inner quote closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
TEST(Quote, ShellSafeAndPosixQuote) {
  struct Case { std::string in; bool safe; std::string quoted; };
  const Case cases[] = {
      {"", false, "''"},
      {"/Users/me/shot-1.png", true, "/Users/me/shot-1.png"},
      {"a+b:c,d@e%f_g.h", true, "a+b:c,d@e%f_g.h"},
      {"/Users/me/My File.png", false, "'/Users/me/My File.png'"},
      {"/tmp/it's.png", false, "'/tmp/it'\\''s.png'"},
      {"/tmp/caf\xc3\xa9.png", false, "'/tmp/caf\xc3\xa9.png'"},
      {"a\"b", false, "'a\"b'"},
      {"$HOME", false, "'$HOME'"},
      {"C:\\x", false, "'C:\\x'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::is_shell_safe(c.in), c.safe) << c.in;
    EXPECT_EQ(config::posix_quote(c.in), c.quoted) << c.in;
  }
}

// Quoting depends on the mode: a backslash forces quotes in POSIX but not in PowerShell or Cmd,
// where it separates folders. PowerShell doubles single quotes and Cmd doubles double ones, while
// None and Auto return the path unchanged.
TEST(Quote, EscapePathByMode) {
  struct Case { std::string path; EscapeMode mode; std::string typed; };
  // Some literals are split in two because a hex escape takes every hex digit after it: \x98
  // directly followed by a would be read as one number.
  const Case cases[] = {
      {"/tmp/My File.png", EscapeMode::Posix, "'/tmp/My File.png'"},
      {"/tmp/caf\xc3\xa9.png", EscapeMode::Posix, "'/tmp/caf\xc3\xa9.png'"},
      {"C:\\Users\\me\\a.png", EscapeMode::Powershell, "C:\\Users\\me\\a.png"},
      {"C:\\My Files\\a.png", EscapeMode::Powershell, "'C:\\My Files\\a.png'"},
      {"C:\\it's\\a.png", EscapeMode::Powershell, "'C:\\it''s\\a.png'"},
      {"C:\\caf\xc3\xa9.png", EscapeMode::Powershell, "'C:\\caf\xc3\xa9.png'"},
      // typographic single quotes end a PowerShell string too: doubled like '
      {"C:\\it\xe2\x80\x99s.png", EscapeMode::Powershell, "'C:\\it\xe2\x80\x99\xe2\x80\x99s.png'"},
      {"\xe2\x80\x98" "a\xe2\x80\x9b", EscapeMode::Powershell, "'\xe2\x80\x98\xe2\x80\x98" "a\xe2\x80\x9b\xe2\x80\x9b'"},
      {"C:\\\xe2\x80\x9c" "q\xe2\x80\x9d", EscapeMode::Powershell, "'C:\\\xe2\x80\x9c" "q\xe2\x80\x9d'"},  // double ones are not
      {"/tmp/a\nb", EscapeMode::Powershell, "'/tmp/a\nb'"},
      {"C:\\Users\\me\\a.png", EscapeMode::Cmd, "C:\\Users\\me\\a.png"},
      {"C:\\My Files\\a.png", EscapeMode::Cmd, "\"C:\\My Files\\a.png\""},
      {"C:\\say \"hi\".png", EscapeMode::Cmd, "\"C:\\say \"\"hi\"\".png\""},
      {"C:\\caf\xc3\xa9.png", EscapeMode::Cmd, "\"C:\\caf\xc3\xa9.png\""},
      {"/tmp/My File's.png", EscapeMode::None, "/tmp/My File's.png"},
      {"/tmp/My File's.png", EscapeMode::Auto, "/tmp/My File's.png"},
      {"/tmp/a\nb", EscapeMode::Posix, "'/tmp/a\nb'"},
  };
  for (const auto& c : cases) {
    auto got = config::escape_path(c.path, c.mode);
    ASSERT_TRUE(got.ok()) << c.path;
    EXPECT_EQ(*got, c.typed) << c.path;
  }
}

// A line break is accepted inside POSIX or PowerShell quotes, but None and Auto add no quotes, and
// Cmd refuses it as well. The message shows the character in escaped form, so the error itself
// stays on one line.
TEST(Quote, ControlCharactersAreRefusedWhereTheyWouldBeTypedRaw) {
  struct Case { std::string path; EscapeMode mode; std::string error; };
  const Case cases[] = {
      {"/tmp/a\nb.png", EscapeMode::None, "path holds a control character and is not typed: /tmp/a\\nb.png"},
      {"/tmp/a\rb.png", EscapeMode::Auto, "path holds a control character and is not typed: /tmp/a\\rb.png"},
      {"C:\\a\nrm", EscapeMode::Cmd, "path holds a control character and is not typed: C:\\a\\nrm"},
      {"C:\\a\x1b" "b", EscapeMode::Cmd, "path holds a control character and is not typed: C:\\a\\x1bb"},
  };
  for (const auto& c : cases) {
    auto got = config::escape_path(c.path, c.mode);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
