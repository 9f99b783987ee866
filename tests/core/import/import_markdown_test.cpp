/*
 * Runs short Markdown texts through import_chords and compares the chords and notes of each with
 * the expected lists.
 */
#include <gtest/gtest.h>

#include "core/import/import.h"
#include "tests/core/import/show_import.h"

namespace {

using test_import::Expected;

TEST(ImportMarkdown, ReadsHeadingSections) {
  struct Case { std::string text; Expected expected; };
  const Case cases[] = {
      {"intro\n## Sig\nBest\n\nJo\n### Not a heading\n##x\n## \n",
       {{"sig: Best\n\nJo\n### Not a heading\n##x"}, {"line 8: empty text"}}},
      {"## a\r\n  one\r\n\r\n## b\r\ntwo\r\n", {{"a: one", "b: two"}, {}}},
      {"##\nx\n ## y\nz\n", {{}, {}}},
      {"## :sig\nhello world\n", {{"hw: hello world"}, {}}},
      {"## ab\nx\n## ab\ny", {{"ab: x", "y: y"}, {}}},
      {"no headings\nat all\n", {{}, {}}},
      {"", {{}, {}}},
      // A carriage return not before a line feed stays in the text.
      {"## cr\na\rb", {{"cr: a\rb"}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_IMPORT(import_::import_chords(import_::ImportFormat::Md, c.text, std::nullopt), c.expected, c.text);
}

}  // namespace
