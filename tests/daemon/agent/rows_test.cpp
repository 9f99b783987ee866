/*
 * Checks how one chord row is turned into text for people and into JSON for programs. The same few
 * sample rows go through the list line, the explaining sentence and the JSON array, so the
 * expected texts can be compared with each other. Line feeds are kept by the preview and the JSON,
 * and become a visible mark only in the two text forms.
 */
#include "daemon/agent/rows.h"

#include <gtest/gtest.h>

#include "daemon/cli/chord_rows.h"

namespace {

using agent::ContextRow;
using agent::ListRow;

TEST(Preview, CutsAfter120Characters) {
  std::string exact(120, 'x');
  std::string longer(121, 'x');
  // 121 characters but 242 bytes: the limit counts characters, so the cut falls at byte 240, after
  // the 120th character. A cut by bytes would stop after 60 of them.
  std::string wide;
  for (int i = 0; i < 121; ++i) wide += "\xc3\xa9";  // é, two bytes each
  EXPECT_EQ(agent::preview(exact), exact);
  EXPECT_EQ(agent::preview(longer), exact + "\u2026");
  EXPECT_EQ(agent::preview(wide), wide.substr(0, 240) + "\u2026");
  EXPECT_EQ(agent::preview("a\nb"), "a\nb");
}

// Values go by position: keys, kind, where, file, line, secret, preview, contexts. A context has
// when, kind, line, secret, preview. Adding a field in the middle of either struct shifts these
// rows.
const ListRow PLAIN{"sig", "text", {"everywhere"}, "/c/quillmar.yml", 4, false, "Best,\nAnn", {}};
const ListRow SECRET{"pw", "text", {"Safari", "site github.com/login"}, "/c/p.yml", 2, true, "${secret:gh}", {}};
const ListRow BRANCHES{"mt",
                       "md",
                       {"everywhere"},
                       "/c/quillmar.yml",
                       9,
                       false,
                       "# Notes",
                       {ContextRow{{"Terminal", "title \"*vim*\""}, "md", 11, false, "# Notes"},
                        ContextRow{{"default"}, "text", 14, true, "pw ${secret:x}\nend"}}};
// Its one context is not "default", which is what brings out the "does nothing elsewhere" wording.
const ListRow NO_DEFAULT{"zz", "text", {"everywhere"}, "/c/quillmar.yml", 20, false, "a",
                         {ContextRow{{"Mail"}, "text", 22, false, "a"}}};

// Keys are padded to 8 characters, the kind to 7 and the scope to 20, each followed by a space. A
// longer scope is not cut: it pushes the file to the right, as the second row shows.
TEST(ListText, PaddedColumnsThenPreviewOrContexts) {
  struct Case { ListRow row; std::string text; };
  const Case cases[] = {
      {PLAIN, "sig      text    everywhere           /c/quillmar.yml:4  Best,\u23ceAnn"},
      {SECRET, "pw       text    Safari,site github.com/login /c/p.yml:2  ${secret:gh}"},
      {BRANCHES,
       "mt       md      everywhere           /c/quillmar.yml:9  2 contexts\n"
       "  \u251c md      Terminal,title \"*vim*\" :11  # Notes\n"
       "  \u251c text    default            :14  pw ${secret:x}\u23ceend"},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::list_text(c.row), c.text) << c.row.keys;
}

// Scopes are joined with a comma, context conditions with "or", and a "default" context reads
// "otherwise". The secret note stands on the row itself, or on the context that uses it when there
// are contexts.
TEST(ExplainText, OneSentencePerChordAndALinePerContext) {
  struct Case { ListRow row; std::string text; };
  const Case cases[] = {
      {PLAIN, "super+sig in everywhere: text chord from /c/quillmar.yml:4 \u2192 Best,\u23ceAnn"},
      {SECRET,
       "super+pw in Safari, site github.com/login: text chord from /c/p.yml:2 (uses a vault secret) \u2192 "
       "${secret:gh}"},
      {BRANCHES,
       "super+mt in everywhere: 2 contexts from /c/quillmar.yml:9 (first match wins)\n"
       "  1. when Terminal or title \"*vim*\": md chord at line 11 \u2192 # Notes\n"
       "  2. otherwise: text chord at line 14 (uses a vault secret) \u2192 pw ${secret:x}\u23ceend"},
      {NO_DEFAULT,
       "super+zz in everywhere: 1 contexts from /c/quillmar.yml:20 (first match wins; does nothing elsewhere)\n"
       "  1. when Mail: text chord at line 22 \u2192 a"},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::explain_text(c.row), c.text) << c.row.keys;
}

TEST(RowsToJson, ContextsOnlyOnRowsThatHaveThem) {
  // Members come out in alphabetical order, so "contexts" leads the second row, while the first
  // has no such member rather than an empty list.
  std::string got = json::write_pretty(cli::rows_to_json({PLAIN, NO_DEFAULT}));
  EXPECT_EQ(got,
            "[\n"
            "  {\n"
            "    \"file\": \"/c/quillmar.yml\",\n"
            "    \"keys\": \"sig\",\n"
            "    \"kind\": \"text\",\n"
            "    \"line\": 4,\n"
            "    \"preview\": \"Best,\\nAnn\",\n"
            "    \"secret\": false,\n"
            "    \"where\": [\n"
            "      \"everywhere\"\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"contexts\": [\n"
            "      {\n"
            "        \"kind\": \"text\",\n"
            "        \"line\": 22,\n"
            "        \"preview\": \"a\",\n"
            "        \"secret\": false,\n"
            "        \"when\": [\n"
            "          \"Mail\"\n"
            "        ]\n"
            "      }\n"
            "    ],\n"
            "    \"file\": \"/c/quillmar.yml\",\n"
            "    \"keys\": \"zz\",\n"
            "    \"kind\": \"text\",\n"
            "    \"line\": 20,\n"
            "    \"preview\": \"a\",\n"
            "    \"secret\": false,\n"
            "    \"where\": [\n"
            "      \"everywhere\"\n"
            "    ]\n"
            "  }\n"
            "]");
}

}  // namespace
