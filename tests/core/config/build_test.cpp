// The configuration build seen through the Config it gives: settings, variables, the built-in
// shape chords and the modifiers of `super:`.
#include "core/config/build.h"

#include <gtest/gtest.h>

#include "core/template/parse.h"

namespace {

using config::Config;
using config::Mods;

// A failure is recorded but does not stop the caller, which then goes on with an empty Config.
// Passing no home shows what happens to `~` when there is nothing to put in its place.
Config built(const std::string& text, std::optional<std::string> home = "/Users/a") {
  config::ConfigLoader loader;
  loader.home = std::move(home);
  // The path is only a label for the text given here; it comes back in `files` and as the
  // `source_path` of the chords.
  auto loaded = config::load_text(loader, text, "/cfg/quillmar.yml");
  EXPECT_TRUE(loaded.ok()) << loaded.error().message();
  auto config = config::build(std::move(loader), "/cfg/quillmar.yml");
  EXPECT_TRUE(config.ok()) << config.error().message();
  return config.ok() ? std::move(config).value() : Config{};
}

TEST(Build, SuperNamesAndTheirModifiers) {
  // The flags stand for cmd, alt, ctrl and shift, in that order. This pair is also the fallback
  // when the names give no usable combination.
  const Mods cmd_alt{true, true, false, false};
  struct Case {
    std::string yaml;
    std::optional<std::vector<std::string>> names;
    Mods mods;
  };
  // The build trims and lower-cases the names, but only a lower-case `auto` becomes no names at
  // all. `AUTO` turns into the name `auto`, which is no modifier, and so reaches cmd and alt
  // through the fallback. Shift alone falls back too, while the empty name in `cmd+` is passed
  // over and cmd stands.
  const Case cases[] = {
      {"", std::nullopt, cmd_alt},
      {"super: auto\n", std::nullopt, cmd_alt},
      {"super: ' auto '\n", std::nullopt, cmd_alt},
      {"super: ctrl+alt\n", std::vector<std::string>{"ctrl", "alt"}, {false, true, true, false}},
      {"super: '  Cmd + Option '\n", std::vector<std::string>{"cmd", "option"}, cmd_alt},
      {"super: ctrl+shift\n", std::vector<std::string>{"ctrl", "shift"}, {false, false, true, true}},
      {"super: shift\n", std::vector<std::string>{"shift"}, cmd_alt},
      {"super: cmd+\n", std::vector<std::string>{"cmd", ""}, {true, false, false, false}},
      {"super: AUTO\n", std::vector<std::string>{"auto"}, cmd_alt},
      {"super: hyper\n", std::vector<std::string>{"hyper"}, cmd_alt},
      {"super: CMD\n", std::vector<std::string>{"cmd"}, {true, false, false, false}},
      {"super: Control+WIN\n", std::vector<std::string>{"control", "win"}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    Config config = built(c.yaml);
    EXPECT_EQ(config.super, c.names) << c.yaml;
    EXPECT_EQ(config::parse_super(config.super), c.mods) << c.yaml;
  }
  // Names handed over directly are compared exactly.
  EXPECT_EQ(config::parse_super(std::vector<std::string>{"CMD"}), cmd_alt);
  // An empty list is treated like no list.
  EXPECT_EQ(config::parse_super(std::vector<std::string>{}), cmd_alt);
}

TEST(Build, SettingsAndTheirDefaults) {
  Config defaults = built("");
  EXPECT_EQ(defaults.inject, config::InjectMode::Auto);
  EXPECT_EQ(defaults.feedback, config::Feedback::On);
  EXPECT_EQ(defaults.log, config::LogLevel::Info);
  EXPECT_EQ(defaults.save_key, U'=');
  EXPECT_EQ(defaults.clipboard_path.escape, config::EscapeMode::Auto);
  EXPECT_EQ(defaults.clipboard_path.multi, config::MultiMode::Space);
  EXPECT_EQ(defaults.clipboard_path.folder, "/Users/a/Pictures/quillmar");
  // The expected name is parsed with keys off, the mode in which braces such as `{enter}` stay
  // text.
  EXPECT_EQ(defaults.clipboard_path.name, *template_::parse("shot-${date:%Y%m%d-%H%M%S}.png", false));
  EXPECT_TRUE(defaults.chords.empty());
  EXPECT_TRUE(defaults.order.empty());
  EXPECT_EQ(defaults.files, std::vector<std::string>{"/cfg/quillmar.yml"});

  // The mixed case and the stray space in the first three settings must not matter. The save key
  // is two bytes of UTF-8 but a single character, U+00E9.
  Config set = built(
      "inject: PASTE\nfeedback: ' minimal'\nlog: Off\nsave_key: \xc3\xa9\n"
      "vars: {dir: shots, when: '${date:%F}'}\n"
      "clipboard_path: {folder: ~/shots, name: '${dir}-${when}{enter}', escape: Cmd, multi: newline}\n");
  EXPECT_EQ(set.inject, config::InjectMode::Paste);
  EXPECT_EQ(set.feedback, config::Feedback::Minimal);
  EXPECT_EQ(set.log, config::LogLevel::Off);
  EXPECT_EQ(set.save_key, U'\u00e9');
  EXPECT_EQ(set.clipboard_path.folder, "/Users/a/shots");
  EXPECT_EQ(set.clipboard_path.escape, config::EscapeMode::Cmd);
  EXPECT_EQ(set.clipboard_path.multi, config::MultiMode::Newline);
  // Variables substituted, the date left for the moment of saving, `{enter}` literal text.
  template_::Segments name{template_::Text{"shots-"}, template_::Date{"%F"}, template_::Text{"{enter}"}};
  // `${dir}` becomes `shots` and joins the dash after it into one text, while `${when}` brings in
  // a date pattern that is parsed into a segment of its own.
  EXPECT_EQ(set.clipboard_path.name, name);
  // The list keeps the order of the file and the values as written, so the date is still source
  // text here.
  EXPECT_EQ(set.vars, (std::vector<std::pair<std::string, std::string>>{{"dir", "shots"}, {"when", "${date:%F}"}}));

  // A quoted space is a real key, whereas a setting with no value takes the default.
  EXPECT_EQ(built("save_key: ' '\n").save_key, U' ');
  EXPECT_EQ(built("save_key:\n").save_key, U'=');
  EXPECT_EQ(built("clipboard_path: {folder: ~/shots}\n", std::nullopt).clipboard_path.folder, "~/shots");
  // Only the leading `~` is replaced in a folder. `${x}` stays as it is, and the undefined name is
  // no error.
  EXPECT_EQ(built("clipboard_path: {folder: '~/${x}'}\n").clipboard_path.folder, "/Users/a/${x}");
}

TEST(Build, BuiltinShapeChords) {
  Config none = built("chords: []\n");
  // Three shapes, each with one plain chord and one for every count from 2 to 9: 3 * (1 + 8) = 27.
  EXPECT_EQ(none.builtins.size(), 27u);
  struct Row {
    std::string keys;
    std::size_t count;
    diagram::NodeShape shape;
  };
  // Counted keys are the digit, the shape's letter and an `a`, so `5ra` is a row of five
  // rectangles. The bare letter means one.
  const Row rows[] = {
      {"c", 1, diagram::NodeShape::Circle},   {"r", 1, diagram::NodeShape::Rect},
      {"d", 1, diagram::NodeShape::Diamond},  {"2ca", 2, diagram::NodeShape::Circle},
      {"5ra", 5, diagram::NodeShape::Rect},   {"9da", 9, diagram::NodeShape::Diamond},
  };
  for (const Row& row : rows) {
    const config::Chord* chord = config::find_chord(none, row.keys);
    ASSERT_NE(chord, nullptr) << row.keys;
    const auto* shape_row = std::get_if<config::body::ShapeRow>(&chord->body);
    ASSERT_NE(shape_row, nullptr) << row.keys;
    EXPECT_EQ(shape_row->count, row.count) << row.keys;
    EXPECT_EQ(shape_row->shape_kind, row.shape) << row.keys;
    EXPECT_EQ(*shape_row->colours, config::ShapeColours{}) << row.keys;
    EXPECT_EQ(chord->body_text, "${selection}");
    EXPECT_EQ(chord->source_path, "<built-in>");
    EXPECT_EQ(chord->kind, config::ChordKind::Other);
    EXPECT_FALSE(chord->submit);
    EXPECT_FALSE(chord->sensitive);
  }
  // Counts stop at 2 and 9, so `1ca` and `10ca` do not exist. `x` is no shape, and `ca` lacks its
  // digit.
  for (const char* keys : {"1ca", "10ca", "2xa", "ca"}) EXPECT_EQ(config::find_chord(none, keys), nullptr) << keys;

  Config mine = built(
      "vars: {shape_color: red, shape_fill: '#eee'}\n"
      "chords:\n  - keys: c\n    text: mine\n  - keys: 3ra\n    diagram: mermaid\n    source: nope\n");
  // The user's `c` and `3ra` each displace one built-in: 27 - 2 = 25. The built-ins are kept apart
  // from `order`, which lists the user's chords only.
  EXPECT_EQ(mine.builtins.size(), 25u);
  EXPECT_EQ(mine.order, (std::vector<std::string>{"c", "3ra"}));
  EXPECT_EQ(config::find_chord(mine, "c")->source_path, "/cfg/quillmar.yml");
  // a disabled chord of the user's still hides the built-in
  EXPECT_TRUE(std::holds_alternative<config::body::Disabled>(config::find_chord(mine, "3ra")->body));
  const auto& colours = *std::get<config::body::ShapeRow>(mine.builtins.at("r").body).colours;
  // `shape_color` fills the first and third colour, `shape_fill` the second. With no fill given,
  // the second stays unset, as the next case shows.
  EXPECT_EQ(colours, (config::ShapeColours{"red", "#eee", "red"}));

  // The colours are taken as written, placeholders and all.
  Config written = built("vars: {accent: blue, shape_color: '${accent}'}\n");
  EXPECT_EQ(*std::get<config::body::ShapeRow>(written.builtins.at("4da").body).colours,
            (config::ShapeColours{"${accent}", std::nullopt, "${accent}"}));
}

TEST(Build, FindVarAndFileName) {
  std::vector<std::pair<std::string, std::string>> pairs{{"a", "1"}, {"b", "2"}, {"a", "3"}};
  // With `a` listed twice the first pair wins, giving 1 and not 3, and names are matched by exact
  // case.
  EXPECT_EQ(config::find_var(pairs, "a"), "1");
  EXPECT_EQ(config::find_var(pairs, "A"), std::nullopt);
  EXPECT_EQ(config::default_file_name(), "shot-${date:%Y%m%d-%H%M%S}.png");
  // Only the bare letters are listed, not the counted forms such as `2ca`.
  EXPECT_EQ(config::builtin_keys(), (std::vector<std::string>{"c", "r", "d"}));
}

}  // namespace
