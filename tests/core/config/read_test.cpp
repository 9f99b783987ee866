/*
 * Checks how YAML text becomes raw configuration records, and which message, key path and position
 * a wrong shape gives. Results are rendered to short strings by the show() overloads, so that one
 * comparison covers a whole chord with its nested conditions and contexts. chords_of() wraps list
 * items into a file, reads it and returns either that rendering or the error. The tests go from
 * chord items to whole files, packs and single values. One of them compares two ways of reading
 * the same items with each other instead of with fixed text.
 */
#include "core/config/read.h"

#include <gtest/gtest.h>

#include <string>

#include "core/yaml/read.h"

namespace {

// A chord rendered compactly: the keys, then every field that is present, in field order.
std::string show(const when::WhenSpec& w) {
  // One and List are kept apart in the output because a single condition and a list holding one
  // condition are different records. T: marks a plain text item and M{...} a map, so text that
  // looks like a pair cannot pass for one.
  std::string out = w.kind == when::WhenSpec::Kind::One ? "One(" : "List(";
  for (std::size_t i = 0; i < w.items.size(); ++i) {
    if (i) out += ",";
    const auto& item = w.items[i];
    if (item.kind == when::WhenItem::Kind::Text) {
      out += "T:" + item.text;
    } else {
      out += "M{";
      bool first = true;
      // The comma operator has the lowest precedence, so the append runs first and `first` is
      // cleared afterwards; only later pairs get a comma in front.
      for (const auto& [k, v] : item.map) out += (first ? "" : ",") + k + ":" + v, first = false;
      out += "}";
    }
  }
  return out + ")";
}

std::string show(const config::RawChord& c) {
  // The keys are printed even when empty, so a chord without any shows as `keys=`. Other fields
  // appear only when present, in the fixed order below, whatever their order in the YAML.
  std::string out = "keys=" + c.keys;
  // Prints an optional string only if it is set. A field that is absent thus differs from one that
  // is present but empty, which shows as `text=`.
  auto opt = [&](const char* name, const std::optional<std::string>& v) {
    if (v) out += std::string(" ") + name + "=" + *v;
  };
  opt("text", c.text);
  opt("md", c.md);
  opt("table", c.table);
  opt("diagram", c.diagram);
  opt("source", c.source);
  opt("shape", c.shape);
  opt("color", c.color);
  opt("fill", c.fill);
  opt("stroke", c.stroke);
  // W marks a size read as a number and S one read as text, so that 120 and '120' give different
  // output: size=W120 and size=S120.
  if (c.size) {
    out += c.size->kind == config::SizeSpec::Kind::Width ? " size=W" + std::to_string(c.size->width)
                                                          : " size=S" + c.size->spec;
  }
  opt("image", c.image);
  opt("action", c.action);
  opt("file", c.file);
  opt("kind", c.kind);
  opt("run", c.run);
  opt("pipe", c.pipe);
  // This tests whether a value is present, not whether it is nonzero, so a timeout of 0 is
  // printed.
  if (c.timeout_ms) out += " timeout_ms=" + std::to_string(*c.timeout_ms);
  // The list is not optional, so an empty `apps` and a missing one look the same in the output.
  if (!c.apps.empty()) {
    out += " apps=[";
    for (std::size_t i = 0; i < c.apps.size(); ++i) out += (i ? "," : "") + c.apps[i];
    out += "]";
  }
  // The flag has three states, and an explicit false must show differently from no flag.
  if (c.submit) out += std::string(" submit=") + (*c.submit ? "true" : "false");
  opt("group", c.group);
  if (c.when) out += " when=" + show(*c.when);
  // Each context prints its own two fields, then its body through this same function. A body can
  // hold contexts in turn, so the braces nest as deep as the data does.
  for (const auto& ctx : c.contexts) {
    out += " ctx{";
    if (ctx.is_default) out += "default ";
    if (ctx.when) out += "when=" + show(*ctx.when) + " ";
    out += show(ctx.body) + "}";
  }
  return out;
}

// The chords of a file holding `chords:` and the given items.
std::string chords_of(const std::string& items) {
  auto r = config::read_raw_file("chords:\n" + items);
  // The prefix keeps a failure from being mistaken for a rendered chord, and the error tests add
  // the same prefix to their expected text.
  if (!r.ok()) return "error: " + r.error();
  std::string out;
  for (const auto& c : r->chords) out += (out.empty() ? "" : " | ") + show(c);
  return out;
}

// Scalars given to text fields keep their spelling: 1.50 stays 1.50 and true becomes the text
// true. An optional text field that is blank, ~ or null counts as absent, while '' is a present,
// empty value. Unknown fields are skipped whatever their shape, and names are case-sensitive, so
// `Text` is unknown.
TEST(ReadChord, ItemsReadTheirFields) {
  struct Case { std::string items; std::string chords; };
  // A bare dash is a chord with nothing set. 4294967295 is the largest value that fits in 32 bits
  // and must still be accepted as a timeout. In a `when` map a repeated key is allowed and the
  // last value wins, so title t is replaced by u. Tags on scalars and on whole items do not change
  // what is read, and an alias to an earlier item yields a second, equal chord.
  const Case cases[] = {
      {"  - keys: ab\n", "keys=ab"},
      {"  -\n", "keys="},
      {"  - keys: 7\n", "keys=7"},
      {"  - text: hi\n", "keys= text=hi"},
      {"  - keys: ab\n    Text: skipped\n    colour: [any, shape]\n", "keys=ab"},
      {"  - {keys: a, text: }\n  - {keys: b, text: ~}\n  - {keys: c, text: null}\n  - {keys: d, text: ''}\n",
       "keys=a | keys=b | keys=c | keys=d text="},
      {"  - {keys: a, text: 123, md: true, group: 1.50}\n", "keys=a text=123 md=true group=1.50"},
      {"  - {keys: a, timeout_ms: 0, submit: False}\n", "keys=a timeout_ms=0 submit=false"},
      {"  - {keys: a, timeout_ms: 4294967295, submit: TRUE}\n", "keys=a timeout_ms=4294967295 submit=true"},
      {"  - {keys: a, apps: [Safari, 12]}\n  - {keys: b, apps: }\n", "keys=a apps=[Safari,12] | keys=b"},
      {"  - {keys: a, size: 120}\n  - {keys: b, size: '120'}\n  - {keys: c, size: 300x200}\n  - {keys: d, size: }\n",
       "keys=a size=W120 | keys=b size=S120 | keys=c size=S300x200 | keys=d"},
      {"  - {keys: a, when: Safari}\n", "keys=a when=One(T:Safari)"},
      {"  - {keys: a, when: {app: Safari}}\n", "keys=a when=One(M{app:Safari})"},
      {"  - {keys: a, when: [Safari, {title: x}]}\n", "keys=a when=List(T:Safari,M{title:x})"},
      {"  - {keys: a, when: {title: t, app: x, title: u}}\n", "keys=a when=One(M{app:x,title:u})"},
      {"  - {keys: a, when: }\n", "keys=a"},
      {"  - {keys: a, when: '5'}\n", "keys=a when=One(T:5)"},
      {"  - keys: a\n    contexts:\n      - default: true\n        text: hi\n        colour: red\n",
       "keys=a ctx{default keys= text=hi}"},
      {"  - keys: a\n    contexts:\n      - when: Mail\n        text: '123'\n        apps: [x]\n        contexts: [{md: m}]\n      -\n",
       "keys=a ctx{when=One(T:Mail) keys= text=123 apps=[x] ctx{keys= md=m}} ctx{keys=}"},
      {"  - &c {keys: a, text: shared}\n  - *c\n", "keys=a text=shared | keys=a text=shared"},
      {"  - {keys: !x ab, text: !!str 5, md: !!null ~, table: !t x}\n", "keys=ab text=5 table=x"},
      {"  - keys: a\n    contexts:\n      - {'default': True, when: [m, {app: b}], text: ~, md: x, 5: y}\n",
       "keys=a ctx{default when=List(T:m,M{app:b}) keys= md=x}"},
      {"  - !!map {keys: a}\n  - ! {keys: b}\n", "keys=a | keys=b"},
  };
  for (const auto& c : cases) {
    // The lines added for the second reading start at column 1, which ends the chord list, and
    // their keys are unknown to the reader. The expected chords are therefore the same for both
    // calls.
    EXPECT_EQ(chords_of(c.items), c.chords) << c.items;
    // An alias anywhere in the file changes how it is read, never what it reads.
    EXPECT_EQ(chords_of(c.items + "other: &o 1\nagain: *o\n"), c.chords) << c.items;
  }
}

TEST(ReadChord, WrongShapesFailWithPlaceAndPosition) {
  struct Case { std::string items; std::string error; };
  // Numbers fail in two ways: 4294967296 is an integer but too large, an invalid value, while -1,
  // 1.5 and '5' are of the wrong type. `yes` is plain text, not a boolean. For `when` and `size`
  // the message names no inner part: [Safari, [x]] is reported at the start of the list, although
  // only its second item is wrong. A blank `apps:` reads as an empty list on a chord, but ~ in the
  // same place is an error.
  const Case cases[] = {
      {"  - ~\n", "chords[0]: invalid type: null, expected struct RawChord at line 2 column 5"},
      {"  - ab\n", "chords[0]: invalid type: string \"ab\", expected struct RawChord at line 2 column 5"},
      {"  - [ab]\n", "chords[0]: invalid type: sequence, expected struct RawChord at line 2 column 5"},
      {"  - keys: [a]\n", "chords[0].keys: invalid type: sequence, expected a string at line 2 column 11"},
      {"  - {keys: a, text: x, text: y}\n", "chords[0]: duplicate field `text` at line 2 column 24"},
      {"  - {keys: a, [x]: y}\n", "chords[0]: invalid type: sequence, expected field identifier at line 2 column 15"},
      {"  - keys: a\n  - keys: b\n  - keys: c\n    text: {a: b}\n",
       "chords[2].text: invalid type: map, expected a string at line 5 column 11"},
      {"  - {keys: a, timeout_ms: 4294967296}\n",
       "chords[0].timeout_ms: invalid value: integer `4294967296`, expected u32 at line 2 column 27"},
      {"  - {keys: a, timeout_ms: 99999999999999999999999}\n",
       "chords[0].timeout_ms: invalid value: integer `99999999999999999999999`, expected u32 at line 2 column 27"},
      {"  - {keys: a, timeout_ms: -1}\n", "chords[0].timeout_ms: invalid type: integer `-1`, expected u32 at line 2 column 27"},
      {"  - {keys: a, timeout_ms: '5'}\n", "chords[0].timeout_ms: invalid type: string \"5\", expected u32 at line 2 column 27"},
      {"  - {keys: a, timeout_ms: 1.5}\n",
       "chords[0].timeout_ms: invalid type: floating point `1.5`, expected u32 at line 2 column 27"},
      {"  - {keys: a, submit: yes}\n", "chords[0].submit: invalid type: string \"yes\", expected a boolean at line 2 column 23"},
      {"  - {keys: a, submit: 'true'}\n",
       "chords[0].submit: invalid type: string \"true\", expected a boolean at line 2 column 23"},
      {"  - {keys: a, apps: Safari}\n", "chords[0].apps: invalid type: string \"Safari\", expected a sequence at line 2 column 21"},
      {"  - {keys: a, apps: ~}\n", "chords[0].apps: invalid type: null, expected a sequence at line 2 column 21"},
      {"  - {keys: a, apps: [[x]]}\n", "chords[0].apps[0]: invalid type: sequence, expected a string at line 2 column 22"},
      {"  - {keys: a, contexts: x}\n", "chords[0].contexts: invalid type: string \"x\", expected a sequence at line 2 column 25"},
      {"  - {keys: a, when: 5}\n",
       "chords[0].when: data did not match any variant of untagged enum WhenSpec at line 2 column 21"},
      {"  - {keys: a, when: {app: 5}}\n",
       "chords[0].when: data did not match any variant of untagged enum WhenSpec at line 2 column 21"},
      {"  - {keys: a, when: {app: }}\n",
       "chords[0].when: data did not match any variant of untagged enum WhenSpec at line 2 column 21"},
      {"  - {keys: a, when: [Safari, [x]]}\n",
       "chords[0].when: data did not match any variant of untagged enum WhenSpec at line 2 column 21"},
      {"  - {keys: a, size: -1}\n", "chords[0].size: data did not match any variant of untagged enum SizeSpec at line 2 column 21"},
      {"  - {keys: a, size: 1.5}\n", "chords[0].size: data did not match any variant of untagged enum SizeSpec at line 2 column 21"},
      {"  - {keys: a, size: true}\n", "chords[0].size: data did not match any variant of untagged enum SizeSpec at line 2 column 21"},
      {"  - {keys: a, size: 4294967296}\n",
       "chords[0].size: data did not match any variant of untagged enum SizeSpec at line 2 column 21"},
      // Contexts: the item, its own two keys, and body fields read from set-aside values.
      {"  - keys: a\n    contexts:\n      - ~\n",
       "chords[0].contexts[0]: invalid type: null, expected struct RawContext at line 4 column 9"},
      {"  - keys: a\n    contexts:\n      - when: x\n        when: y\n",
       "chords[0].contexts[0]: duplicate field `when` at line 5 column 9"},
      {"  - keys: a\n    contexts:\n      - default:\n        text: x\n",
       "chords[0].contexts[0].default: invalid type: null, expected a boolean at line 4 column 17"},
      {"  - keys: a\n    contexts:\n      - default: yes\n",
       "chords[0].contexts[0].default: invalid type: string \"yes\", expected a boolean at line 4 column 18"},
      {"  - keys: a\n    contexts:\n      - text: 123\n",
       "chords[0].contexts[0].text: invalid type: integer `123`, expected a string at line 4 column 15"},
      {"  - keys: a\n    contexts:\n      - apps:\n",
       "chords[0].contexts[0].apps: invalid type: null, expected a sequence at line 4 column 14"},
      {"  - keys: a\n    contexts:\n      - keys: ~\n",
       "chords[0].contexts[0].keys: invalid type: null, expected a string at line 4 column 15"},
      {"  - keys: a\n    contexts:\n      - text: x\n        default: true\n        text: y\n",
       "chords[0].contexts[0]: duplicate field `text` at line 6 column 9"},
      {"  - keys: a\n    contexts:\n      - contexts: [~]\n",
       "chords[0].contexts[0].contexts[0]: invalid type: null, expected struct RawContext at line 4 column 20"},
  };
  // Contexts are stricter than chords: `text: 123` is accepted on a chord but fails in a context,
  // where the number has to be quoted, and a blank `apps:` fails there too. Repeated fields are
  // refused in both.
  for (const auto& c : cases) EXPECT_EQ(chords_of(c.items), "error: " + c.error) << c.items;
}

// Reads one file with nearly every top-level field and checks that blank, ~ and null all leave an
// optional field unset. Text fields take plain numbers as text, so save_key is "1" and the second
// include is "12".
TEST(ReadFile, TopLevelFields) {
  auto r = config::read_raw_file(
      "version: 1\n"
      "super: cmd+alt\n"
      "inject:\n"
      "feedback: ~\n"
      "log: null\n"
      "save_key: 1\n"
      "vars:\n  n: 5\n  b: true\n  x: ~\n"
      "include:\n  - packs/a.yml\n  - 12\n"
      "chords:\n"
      "clipboard_path: {}\n"
      "import:\n  - csv: snippets.csv\n    md: notes.md\n    csv: later.csv\n  - {}\n"
      "secrets:\n  api: x\n");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->super_keys, "cmd+alt");
  EXPECT_FALSE(r->inject);
  EXPECT_FALSE(r->feedback);
  EXPECT_FALSE(r->log);
  EXPECT_EQ(r->save_key, "1");
  // Variables keep their parsed kinds at this stage, and even a null is accepted. The loader is
  // what turns them into text and rejects values that are not scalars.
  ASSERT_EQ(r->vars.size(), 3u);
  EXPECT_EQ(r->vars[0].first.text, "n");
  EXPECT_EQ(r->vars[0].second.kind, yaml::Value::Kind::Int);
  EXPECT_EQ(r->vars[1].second.kind, yaml::Value::Kind::Bool);
  EXPECT_EQ(r->vars[2].second.kind, yaml::Value::Kind::Null);
  EXPECT_EQ(r->include, (std::vector<std::string>{"packs/a.yml", "12"}));
  EXPECT_TRUE(r->chords.empty());
  // An empty map still makes the record present, with none of its fields set; leaving the value
  // blank, as further down, gives no record at all.
  ASSERT_TRUE(r->clipboard_path);
  EXPECT_FALSE(r->clipboard_path->folder || r->clipboard_path->name || r->clipboard_path->escape || r->clipboard_path->multi);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  ASSERT_EQ(r->imports.size(), 2u);
  // A repeated format in one import entry is no error: the later file replaces the first, so csv
  // gives later.csv and snippets.csv is dropped.
  EXPECT_EQ(r->imports[0], (Pairs{{"csv", "later.csv"}, {"md", "notes.md"}}));
  EXPECT_EQ(r->imports[1], Pairs{});
  ASSERT_TRUE(r->secrets);
  // The removed `secrets:` section is kept as an uninterpreted value, which is enough for the
  // loader to notice it and warn.
  EXPECT_EQ(r->secrets->kind, yaml::Value::Kind::Mapping);

  // An explicit document start with nothing after it reads as a file with no settings, whereas a
  // written null or a lone comment is an error.
  auto empty = config::read_raw_file("---\n");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_FALSE(empty->super_keys || empty->clipboard_path || empty->secrets);
  EXPECT_TRUE(empty->vars.empty() && empty->include.empty() && empty->chords.empty() && empty->imports.empty());

  // Blank values are accepted for lists and maps as well as for optional records. The same fields
  // written with ~ are mostly errors, as the failure rows for `vars`, `include` and `import` show.
  auto blanks = config::read_raw_file("clipboard_path:\nsecrets:\nvars:\ninclude:\nimport:\n");
  ASSERT_TRUE(blanks.ok()) << blanks.error();
  EXPECT_FALSE(blanks->clipboard_path || blanks->secrets);

  auto clip = config::read_raw_file("clipboard_path:\n  folder: ~/Shots\n  escape: posix\n  other: x\n");
  ASSERT_TRUE(clip.ok()) << clip.error();
  EXPECT_EQ(clip->clipboard_path->folder, "~/Shots");
  EXPECT_EQ(clip->clipboard_path->escape, "posix");
  // The unknown key `other` is skipped, and a field that was not given stays unset while its
  // neighbours are filled.
  EXPECT_FALSE(clip->clipboard_path->name);
}

// The key path of a list nested `n` deep at its first element: [0][0]...
std::string zeros(int n) {
  std::string out;
  // For n = 2 this gives [0][0], one index for each level of nesting.
  for (int i = 0; i < n; ++i) out += "[0]";
  return out;
}

// A tag on the list itself changes nothing: the items are read all the same.
TEST(ReadFile, TaggedChordList) {
  // A standard tag and a private one are both tried, and the pack reader gets the same text
  // because it must treat the list alike.
  for (const char* tag : {"!!seq", "!mine"}) {
    const std::string text = std::string("chords: ") + tag + "\n  - keys: a\n  - {keys: b, text: hi}\n";
    auto file = config::read_raw_file(text);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(file->chords.size(), 2u) << tag;
    EXPECT_EQ(show(file->chords[1]), "keys=b text=hi");
    auto pack = config::read_pack(text);
    ASSERT_TRUE(pack.ok()) << pack.error();
    EXPECT_EQ(pack->chords.size(), 2u) << tag;
  }
}

// Chord items are read as their events arrive, and a tagged `chords:` list goes through the tree
// of values instead: both readings must give the same records and the same messages. The rows
// cover the fields read straight from events and the values that must be left to the tree.
TEST(ReadFile, StreamedItemsReadAsTheTreeReadsThem) {
  // The rows hold no expected results, because the two readings are only compared with each other.
  // Both valid and invalid items belong here: quoted and plain text, nulls, numbers, tags,
  // duplicates and nesting that is too deep.
  const char* items[] = {
      "  - {keys: a, when: Mail}\n",
      "  - {keys: a, when: 'Mail'}\n",
      "  - {keys: a, when: [Safari, {title: \"*report*\"}, example.com/docs]}\n",
      "  - {keys: a, when: {app: Mail, title: x, app: Notes}}\n",
      "  - {keys: a, when: }\n",
      "  - {keys: a, when: ~}\n",
      "  - {keys: a, when: \"\"}\n",
      "  - {keys: a, when: 12}\n",
      "  - {keys: a, when: true}\n",
      "  - {keys: a, when: [Mail, ~]}\n",
      "  - {keys: a, when: [Mail, [Notes]]}\n",
      "  - {keys: a, when: {title: {x: y}}}\n",
      "  - {keys: a, when: {12: x}}\n",
      "  - {keys: a, when: !!str 12}\n",
      "  - {keys: a, when: [Mail], when: [Notes]}\n",
      "  - {keys: a, apps: [Mail, 'Notes', 12, ~, true]}\n",
      "  - {keys: a, apps: }\n",
      "  - {keys: a, apps: ~}\n",
      "  - {keys: a, apps: Mail}\n",
      "  - {keys: a, apps: []}\n",
      "  - {keys: a, apps: [[Mail]]}\n",
      "  - {keys: a, apps: [!!str 12]}\n",
      "  - {keys: a, apps: !!seq [Mail]}\n",
      ("  - keys: a\n    contexts:\n      - when: Mail\n        text: m\n      - when: {title: \"*Slack*\"}\n        text: s\n"
       "      - default: true\n        text: d\n"),
      "  - keys: a\n    contexts:\n      - when: [Mail, 3]\n        text: m\n",
      "  - keys: a\n    contexts:\n      - when: \n        text: m\n",
      "  - keys: a\n    contexts:\n      - {when: Mail, when: Notes, text: m}\n",
  };
  for (const char* item : items) {
    std::string streamed = chords_of(item);
    auto tree = config::read_raw_file(std::string("chords: !!seq\n") + item);
    std::string from_tree;
    if (!tree.ok()) {
      // The prefix here and the separator below have to repeat those of chords_of(), or equal
      // results would compare as different.
      from_tree = "error: " + tree.error();
    } else {
      for (const auto& c : tree->chords) from_tree += (from_tree.empty() ? "" : " | ") + show(c);
    }
    // The item is printed on a mismatch, as the two compared strings do not show which YAML
    // produced them.
    EXPECT_EQ(streamed, from_tree) << item;
  }
}

TEST(ReadFile, Failures) {
  struct Case { std::string text; std::string error; };
  // Variable names are compared as parsed values, so 31 and 0x1F are duplicates, as are ~ and
  // null, or true and True. The wording depends on the kind of key, and a list used as a key is
  // not quoted in the message. In the last row a list contains itself through its alias. Reading
  // it descends until the depth limit stops it, so the path ends in 127 indexes and the position
  // is that of the anchor.
  const Case cases[] = {
      {"~\n", "invalid type: null, expected struct RawFile"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"- keys: ab\n  text: hi\n", "invalid type: sequence, expected struct RawFile"},
      {"# lead\nhello\n", "invalid type: string \"hello\", expected struct RawFile at line 2 column 1"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported"},
      {"[x]: 1\n", "invalid type: sequence, expected field identifier"},
      {"chords: []\nchords: []\n", "duplicate field `chords` at line 2 column 1"},
      {"chords: ~\n", "chords: invalid type: null, expected a sequence at line 1 column 9"},
      {"chords: x\n", "chords: invalid type: string \"x\", expected a sequence at line 1 column 9"},
      {"include: packs/a.yml\n", "include: invalid type: string \"packs/a.yml\", expected a sequence at line 1 column 10"},
      {"include: ~\n", "include: invalid type: null, expected a sequence at line 1 column 10"},
      {"include:\n  - [a]\n", "include[0]: invalid type: sequence, expected a string at line 2 column 5"},
      {"super: [cmd]\n", "super: invalid type: sequence, expected a string at line 1 column 8"},
      {"save_key: {a: b}\n", "save_key: invalid type: map, expected a string at line 1 column 11"},
      {"vars: ~\n", "vars: invalid type: null, expected a YAML mapping at line 1 column 7"},
      {"vars: [a]\n", "vars: invalid type: sequence, expected a YAML mapping at line 1 column 7"},
      {"vars:\n  greeting: hi\n  greeting: yo\n", "vars: duplicate entry with key \"greeting\" at line 3 column 3"},
      {"vars:\n  ~: a\n  null: b\n", "vars: duplicate entry with null key at line 3 column 3"},
      {"vars:\n  true: a\n  True: b\n", "vars: duplicate entry with key `true` at line 3 column 3"},
      {"vars:\n  31: a\n  0x1F: b\n", "vars: duplicate entry with key 31 at line 3 column 3"},
      {"vars:\n  ? [a]\n  : 1\n  ? [a]\n  : 2\n", "vars: duplicate entry in YAML map at line 4 column 5"},
      {"clipboard_path: x\n", "clipboard_path: invalid type: string \"x\", expected struct RawClipPath at line 1 column 17"},
      {"clipboard_path:\n  escape: [a]\n", "clipboard_path.escape: invalid type: sequence, expected a string at line 2 column 11"},
      {"clipboard_path: {name: a, name: b}\n", "clipboard_path: duplicate field `name` at line 1 column 27"},
      {"import: ~\n", "import: invalid type: null, expected a sequence at line 1 column 9"},
      {"import: {csv: a.csv}\n", "import: invalid type: map, expected a sequence at line 1 column 9"},
      {"import:\n  - a.csv\n", "import[0]: invalid type: string \"a.csv\", expected a map at line 2 column 5"},
      {"import:\n  - csv: [a]\n", "import[0].csv: invalid type: sequence, expected a string at line 2 column 10"},
      {"a: &x [*x]\n", "a" + zeros(127) + ": recursion limit exceeded at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto r = config::read_raw_file(c.text);
    // The error may be read only from a failed result, so a row that unexpectedly succeeds has to
    // end the test here.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// A pack takes only its chords from the file. `super: [ignored]` would be an error in a full
// configuration, where the field must be a string, but here it is skipped without a look at its
// shape.
TEST(ReadPack, OnlyChordsCount) {
  auto pack = config::read_pack("name: mine\nsuper: [ignored]\nchords:\n  - keys: sig\n    md: '**Jo**'\n");
  ASSERT_TRUE(pack.ok()) << pack.error();
  ASSERT_EQ(pack->chords.size(), 1u);
  EXPECT_EQ(show(pack->chords[0]), "keys=sig md=**Jo**");

  struct Case { std::string text; std::string error; };
  // Unlike the main configuration file, a pack with no text at all is an error. Errors inside
  // chords have the same path and position as in a full file, since the items have the same form.
  const Case cases[] = {
      {"- keys: a\n", "invalid type: sequence, expected struct Pack"},
      {"", "EOF while parsing a value"},
      {"chords: []\n---\nchords: []\n", "deserializing from YAML containing more than one document is not supported"},
      {"chords:\n  - keys: [a]\n", "chords[0].keys: invalid type: sequence, expected a string at line 2 column 11"},
  };
  for (const auto& c : cases) {
    auto r = config::read_pack(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Reads one chord from an already parsed document instead of from a file's chord list. The usual
// conversions still apply, so the number 12 is accepted as text.
TEST(ReadChord, FromAGenericValue) {
  auto doc = yaml::read_document("keys: ab\ntext: 12\napps: [x]\n");
  ASSERT_TRUE(doc.ok());
  auto chord = config::read_chord(*doc);
  ASSERT_TRUE(chord.ok()) << chord.error();
  EXPECT_EQ(show(*chord), "keys=ab text=12 apps=[x]");
  // The result is dereferenced without a check because this text is valid YAML; only its meaning
  // as a chord is wrong.
  auto bad = config::read_chord(*yaml::read_document("keys: ab\nsubmit: on\n"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "submit: invalid type: string \"on\", expected a boolean at line 2 column 9");
}

}  // namespace
