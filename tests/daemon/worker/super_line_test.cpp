/*
 * Checks how a config text gains the line "super: ctrl+alt". An existing unindented super line is
 * replaced where it stands; otherwise one is put in as early as YAML allows, behind a byte-order
 * mark, directives and the document start. Each row compares the whole resulting text, so a change
 * to the rest of the file fails too.
 */
#include "daemon/worker/super_line.h"

#include <gtest/gtest.h>

namespace {

TEST(SuperLine, ReplacesTheFirstSuperLineOrPutsOneInFront) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A replaced line loses its trailing comment but keeps its ending, so a last line without a line
  // feed stays so. An inserted line ends in a plain line feed even among CRLF lines.
  const Case cases[] = {
      {"replaced", "version: 1\nsuper: auto   # note\nchords: []\n", "version: 1\nsuper: ctrl+alt\nchords: []\n"},
      {"only the first", "super: a\nsuper: b\n", "super: ctrl+alt\nsuper: b\n"},
      {"last line without a line feed", "chords: []\nsuper: auto", "chords: []\nsuper: ctrl+alt"},
      {"indented super is not the setting", "x:\n  super: y\n", "super: ctrl+alt\nx:\n  super: y\n"},
      {"none: first line", "chords: []\n", "super: ctrl+alt\nchords: []\n"},
      {"empty file", "", "super: ctrl+alt\n"},
      {"after a byte-order mark", "\xef\xbb\xbf" "chords: []\n", "\xef\xbb\xbfsuper: ctrl+alt\nchords: []\n"},
      {"replaced behind a byte-order mark", "\xef\xbb\xbfsuper: auto\n", "\xef\xbb\xbfsuper: ctrl+alt\n"},
      {"after the document start", "---\nchords: []\n", "---\nsuper: ctrl+alt\nchords: []\n"},
      {"after comments, directives and the start", "# mine\n%YAML 1.2\n--- # doc\nchords: []\n",
       "# mine\n%YAML 1.2\n--- # doc\nsuper: ctrl+alt\nchords: []\n"},
      {"mark and start", "\xef\xbb\xbf---\r\nchords: []\r\n", "\xef\xbb\xbf---\r\nsuper: ctrl+alt\nchords: []\r\n"},
      {"start without a line feed", "---", "---\nsuper: ctrl+alt\n"},
      {"comment before content stays after", "# mine\nchords: []\n", "super: ctrl+alt\n# mine\nchords: []\n"},
      {"a later --- is another document's", "chords: []\n---\n", "super: ctrl+alt\nchords: []\n---\n"},
  };
  // The row's name tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(worker::with_super_line(c.text, "ctrl+alt"), c.expected) << c.name;
}

}  // namespace
