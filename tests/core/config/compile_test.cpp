// The chord compiler's field checks and the chords it makes, seen through the built Config.
#include "core/config/compile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "core/config/build.h"
#include "tests/support/daemon.h"

namespace {

using config::ChordKind;
using config::FileKind;

// A width alone gets a height of 0.4 times the width, and at least 40: 120 gives 48, 2000 gives
// 800, and 50 would give 20 but gets 40. A height that is written out is kept, so `8x2000` stays 8
// by 2000.
TEST(Compile, Sizes) {
  using config::SizeSpec;
  struct Case {
    SizeSpec size;
    double width, height;
  };
  // Spec text may carry blanks, a leading plus sign and either case of the x, so ` +300X200 `
  // reads as 300 by 200.
  const Case ok[] = {
      {{SizeSpec::Kind::Width, 120, {}}, 120, 48}, {{SizeSpec::Kind::Width, 50, {}}, 50, 40},
      {{SizeSpec::Kind::Width, 8, {}}, 8, 40},     {{SizeSpec::Kind::Width, 2000, {}}, 2000, 800},
      {{SizeSpec::Kind::Spec, 0, "300 x 200"}, 300, 200}, {{SizeSpec::Kind::Spec, 0, " +300X200 "}, 300, 200},
      {{SizeSpec::Kind::Spec, 0, "120"}, 120, 48}, {{SizeSpec::Kind::Spec, 0, "8x2000"}, 8, 2000},
  };
  for (const Case& c : ok) {
    auto size = config::parse_size(c.size);
    ASSERT_TRUE(size.ok()) << c.size.spec << c.size.width;
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
  struct Bad {
    SizeSpec size;
    std::string message;
  };
  // 7 is one below the least size, 4294967296 is one past what 32 unsigned bits hold, and the
  // digits of `1 0` must not be joined into 10, which would be in range. The message repeats the
  // value with its kind, and quotes, backslashes and line feeds in it come out escaped.
  const Bad bad[] = {
      {{SizeSpec::Kind::Width, 7, {}}, "size: `Width(7)` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Width, 4294967295u, {}}, "size: `Width(4294967295)` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Spec, 0, "300x"}, "size: `Spec(\"300x\")` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Spec, 0, "300x7"}, "size: `Spec(\"300x7\")` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Spec, 0, "4294967296"}, "size: `Spec(\"4294967296\")` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Spec, 0, "a\"b\\\n"}, "size: `Spec(\"a\\\"b\\\\\\n\")` is not N or WxH (pixels, 8..=2000)"},
      {{SizeSpec::Kind::Spec, 0, "1 0"}, "size: `Spec(\"1 0\")` is not N or WxH (pixels, 8..=2000)"},
  };
  for (const Bad& c : bad) {
    auto size = config::parse_size(c.size);
    ASSERT_FALSE(size.ok()) << c.message;
    EXPECT_EQ(size.error(), c.message);
  }
}

// Source and stage names are read without regard to case or surrounding blanks. The kind describes
// what leaves the last stage, so `csv | md` is Md, and `json|sort` is Table although no `table`
// stage is named.
TEST(Compile, PipesAndTheirKinds) {
  struct Case {
    std::string text;
    pipe_::PipeSource source;
    std::vector<std::string> stages;
    ChordKind kind;
  };
  const Case cases[] = {
      {"Selection | UPPER | Trim", pipe_::PipeSource::Selection, {"upper", "trim"}, ChordKind::Text},
      {"clipboard | csv | md", pipe_::PipeSource::Clipboard, {"csv", "md"}, ChordKind::Md},
      {" LAST |json|sort", pipe_::PipeSource::Last, {"json", "sort"}, ChordKind::Table},
      {"clipboard | md", pipe_::PipeSource::Clipboard, {"md"}, ChordKind::Md},
      {"clipboard | lines | table", pipe_::PipeSource::Clipboard, {"lines", "table"}, ChordKind::Table},
  };
  for (const Case& c : cases) {
    auto pipe = config::parse_pipe(c.text);
    ASSERT_TRUE(pipe.ok()) << c.text << ": " << pipe.error();
    EXPECT_EQ(pipe->source, c.source) << c.text;
    std::vector<std::string> names;
    for (const pipe_::Filter* f : pipe->stages) names.emplace_back(f->name);
    EXPECT_EQ(names, c.stages) << c.text;
    EXPECT_EQ(pipe->kind, c.kind) << c.text;
  }
  // An empty text and a text that opens with `|` both leave an empty source name, so they give the
  // same error.
  EXPECT_EQ(config::parse_pipe("").error(), "unknown source '': start with clipboard, selection or last");
  EXPECT_EQ(config::parse_pipe(" | upper").error(), "unknown source '': start with clipboard, selection or last");
  EXPECT_EQ(config::parse_pipe("clipboard | table | md").error(), "`table` must be the last stage");
}

// The extension is what follows the last dot of the last path part, in any case. A dot that opens
// the name starts no extension, so `.md` and `dir/.csv` are Text, and the dot in `a.b/c` belongs
// to the directory.
TEST(Compile, FileKinds) {
  struct Case {
    std::string path;
    FileKind kind;
  };
  const Case cases[] = {
      {"/a/notes.md", FileKind::Md},  {"x.MARKDOWN", FileKind::Md},   {"t.csv", FileKind::Table},
      {"t.TSV", FileKind::Table},     {"logo.Svg", FileKind::Image},  {"p.png", FileKind::Image},
      {"f.mmd", FileKind::Diagram},   {"a.txt", FileKind::Text},      {"README", FileKind::Text},
      {".md", FileKind::Text},        {"dir/.csv", FileKind::Text},   {"a.b/c", FileKind::Text},
      {"..", FileKind::Text},         {"", FileKind::Text},           {"x..md", FileKind::Md},
  };
  for (const Case& c : cases) EXPECT_EQ(config::file_kind_by_extension(c.path), c.kind) << c.path;
  // The second argument is used when no kind is written. A written kind wins over it once blanks
  // and case are evened out.
  EXPECT_EQ(*config::parse_file_kind(std::nullopt, FileKind::Md), FileKind::Md);
  EXPECT_EQ(*config::parse_file_kind(std::string(" Table "), FileKind::Text), FileKind::Table);
  EXPECT_EQ(config::parse_file_kind(std::string("pdf"), FileKind::Text).error(),
            "kind: 'pdf' is not one of text | md | table | image | diagram");
}

class CompiledChords : public ::testing::Test {
 protected:
  // Reads the text into the loader, which `build` then consumes by move. The ASSERT macros need a
  // void function, so a failed build is reported with EXPECT and an empty Config comes back.
  config::Config load(const std::string& text) {
    config::ConfigLoader loader;
    // Makes `~/` in a chord's path lead into the test directory instead of the real home.
    loader.home = dir.path();
    std::string path = dir.write("quillmar.yml", text);
    auto loaded = config::load_file(loader, path);
    EXPECT_TRUE(loaded.ok()) << loaded.error().message();
    auto built = config::build(std::move(loader), path);
    EXPECT_TRUE(built.ok()) << built.error().message();
    return built.ok() ? std::move(built).value() : config::Config{};
  }
  qmtest::TempDir dir;
};

// A shape whose label is settled at load is drawn at once and kept as a Static body.
// `${selection}` and `${secret:k}` stay open until later, so those two chords keep Shape bodies
// that carry their colours and size.
TEST_F(CompiledChords, ShapesAndTheirColours) {
  auto config = load(
      "vars: {nl: '{enter}'}\n"
      "chords:\n"
      "  - {keys: a, shape: circle, color: red, text: 'x${nl}y'}\n"
      "  - {keys: b, shape: rect, fill: '#eee', text: '${selection}'}\n"
      "  - {keys: c, shape: diamond, stroke: blue, color: red, size: 120, text: '${secret:k}'}\n");
  const auto& a = config.chords.at("a");
  EXPECT_EQ(a.kind, ChordKind::Other);
  EXPECT_EQ(a.body_text, "x${nl}y");
  const auto& drawn = std::get<config::body::Static>(a.body).output;
  ASSERT_EQ(drawn.pieces.size(), 1u);
  const auto& payload = *std::get<output::Rich>(drawn.pieces[0]);
  // The label takes no key: the variable's {enter} adds nothing, not a line feed.
  auto same = diagram::shape_piece("circle", "xy", {"red", std::nullopt, "red"}, std::nullopt);
  // Rich pieces are reached through a pointer, so the payloads behind them are compared. `color:
  // red` alone fills both the first and the last colour, which is why red stands twice in the
  // expected call.
  EXPECT_EQ(payload, *same);

  const auto& b = std::get<config::body::Shape>(config.chords.at("b").body);
  EXPECT_EQ(*b.colours, (config::ShapeColours{std::nullopt, "#eee", std::nullopt}));
  EXPECT_EQ(b.name, "rect");
  EXPECT_FALSE(b.size);

  const auto& c = config.chords.at("c");
  EXPECT_TRUE(c.sensitive);
  const auto& shape = std::get<config::body::Shape>(c.body);
  // `stroke` takes the first slot over `color`, which still fills the last: blue and red here, red
  // and red for chord `a`.
  EXPECT_EQ(*shape.colours, (config::ShapeColours{"blue", std::nullopt, "red"}));
  EXPECT_EQ(shape.size, (diagram::ShapeSize{120, 48}));
}

// Text whose variables come down to constants is worked out at load and stored as a Static body.
// `${USER}` is left as an open reference, so `e` and `r2` keep Text and Run bodies instead.
TEST_F(CompiledChords, BodiesPreparedAtLoad) {
  dir.write("logo.SVG", "<svg/>");
  dir.write("photo", "PNG\x01");
  auto config = load(
      "vars: {nl: '{enter}', who: world}\n"
      "chords:\n"
      "  - {keys: t, text: 'a{tab}b ${who}', apps: [' Safari '], group: g, submit: false}\n"
      "  - {keys: e, text: 'hi ${USER}'}\n"
      "  - {keys: m, md: '**${who}**'}\n"
      "  - {keys: tb, table: 'a,b{tab}'}\n"
      "  - {keys: r, run: 'ulk caption \"hello world\" x${nl}y'}\n"
      "  - {keys: r2, run: 'ulk ${USER}', timeout_ms: 50}\n"
      "  - {keys: s, image: logo.SVG}\n"
      "  - {keys: p, image: photo}\n"
      "  - keys: d\n    diagram: mermaid\n    source: |\n      graph LR\n        A-->B\n");
  const auto& t = config.chords.at("t");
  // `{tab}` becomes a key between two texts, and the value of `who` joins the text before it,
  // which makes three pieces, not four.
  output::Output typed{{std::string("a"), output::KeyCode::Tab, std::string("b world")}, false};
  EXPECT_EQ(std::get<config::body::Static>(t.body).output, typed);
  ASSERT_EQ(t.when.size(), 1u);
  EXPECT_EQ(t.when[0].kind, when::When::Kind::App);
  EXPECT_EQ(t.when[0].pattern, " Safari ");
  EXPECT_EQ(t.apps, std::vector<std::string>{" Safari "});
  EXPECT_EQ(t.group, "g");
  EXPECT_FALSE(t.submit);
  EXPECT_TRUE(config.chords.at("e").submit);

  const auto& e = std::get<config::body::Text>(config.chords.at("e").body);
  EXPECT_EQ(e.segments, (template_::Segments{template_::Text{"hi "}, template_::Env{"USER"}}));

  EXPECT_EQ(config.chords.at("m").kind, ChordKind::Md);
  const auto& md = *std::get<output::Rich>(std::get<config::body::Static>(config.chords.at("m").body).output.pieces[0]);
  EXPECT_EQ(md.plain, "**world**");

  // table text is read with keys off: {tab} is a literal part of the cell
  const auto& tb = *std::get<output::Rich>(std::get<config::body::Static>(config.chords.at("tb").body).output.pieces[0]);
  EXPECT_EQ(tb.tsv, "a\tb{tab}\n");

  // Quotes hold `hello world` together as one argument and are dropped, and the `{enter}` inside
  // `nl` adds nothing, so `x${nl}y` becomes `xy`. With no `timeout_ms` the limit is 10000; `r2`
  // sets its own 50.
  output::RunArgs run{{"ulk", "caption", "hello world", "xy"}, 10000};
  EXPECT_EQ(std::get<config::body::Static>(config.chords.at("r").body).output.pieces[0], output::Piece(run));
  const auto& r2 = std::get<config::body::Run>(config.chords.at("r2").body);
  EXPECT_EQ(r2.timeout_ms, 50u);
  EXPECT_EQ(r2.args.size(), 2u);
  EXPECT_EQ(config.chords.at("r2").kind, ChordKind::Run);

  const auto& svg = *std::get<output::Rich>(std::get<config::body::Static>(config.chords.at("s").body).output.pieces[0]);
  // Fields left out of the initializer are empty, so this also proves that no second form is
  // added. `.SVG` selects svg in spite of its case, and `photo`, which has no extension, is taken
  // as png.
  EXPECT_EQ(svg, (output::RichPayload{.svg = "<svg/>"}));
  EXPECT_EQ(config.chords.at("s").kind, ChordKind::Image);
  const auto& png = *std::get<output::Rich>(std::get<config::body::Static>(config.chords.at("p").body).output.pieces[0]);
  EXPECT_EQ(png, (output::RichPayload{.png = std::string("PNG\x01")}));

  const auto& d = config.chords.at("d");
  EXPECT_EQ(d.body_text, "graph LR\n  A-->B\n");
  const auto& drawing = *std::get<output::Rich>(std::get<config::body::Static>(d.body).output.pieces[0]);
  EXPECT_TRUE(drawing.svg && drawing.excalidraw && !drawing.png && !drawing.plain);
}

// A chord is marked sensitive when the text of its file holds a secret reference. The mark depends
// on the kind as well as the contents: `img.png` is unmarked as an image but marked as text.
TEST_F(CompiledChords, FilesAndTheirSecretMark) {
  dir.write("secret.txt", "pw: ${secret:x}");
  // 1 MiB exactly is still scanned; one byte more is not
  dir.write("exact.txt", "${secret:x}" + std::string(1048576 - 11, 'a'));
  // `${secret:x}` is 11 bytes, so taking 11 from the filler puts the whole file at 1048577.
  dir.write("over.txt", "${secret:x}" + std::string(1048577 - 11, 'a'));
  dir.write("img.png", "${secret:x}");
  auto config = load(
      "chords:\n"
      "  - {keys: a, file: secret.txt}\n"
      "  - {keys: b, file: exact.txt}\n"
      "  - {keys: c, file: over.txt}\n"
      "  - {keys: d, file: img.png}\n"
      "  - {keys: e, file: ~/notes.md}\n"
      "  - {keys: f, file: x.txt, kind: Table}\n"
      // a file named again, first read as an image, then as text
      "  - {keys: g, file: secret.txt, kind: image}\n"
      "  - {keys: h, file: secret.txt}\n"
      "  - {keys: i, file: img.png, kind: text}\n");
  EXPECT_TRUE(config.chords.at("a").sensitive);
  // The unmarked result for `secret.txt` as an image must not carry over to `h`, which names the
  // same file as text.
  EXPECT_FALSE(config.chords.at("g").sensitive);
  EXPECT_TRUE(config.chords.at("h").sensitive);
  EXPECT_TRUE(config.chords.at("i").sensitive);
  EXPECT_TRUE(config.chords.at("b").sensitive);
  EXPECT_FALSE(config.chords.at("c").sensitive);
  EXPECT_FALSE(config.chords.at("d").sensitive);
  const auto& e = std::get<config::body::File>(config.chords.at("e").body);
  // A missing file does not stop the load: `notes.md` is never written, yet the body holds its
  // path, with `~` replaced by the loader's home, and the kind from its extension.
  EXPECT_EQ(e.path, dir.path() + "/notes.md");
  EXPECT_EQ(e.kind, FileKind::Md);
  EXPECT_EQ(config.chords.at("e").kind, ChordKind::Md);
  EXPECT_EQ(config.chords.at("f").kind, ChordKind::Table);
  EXPECT_EQ(config.chords.at("d").kind, ChordKind::Image);
}

// Branches take `keys`, `group` and `submit` from the chord, though a `submit` of their own wins,
// and they do not take `apps`. The chord in turn shows the kind and text of its first branch,
// while a secret in the second is enough to make it sensitive.
TEST_F(CompiledChords, ContextsInheritAndTakeTheirFirstBranch) {
  auto config = load(
      "chords:\n"
      "  - keys: ab\n"
      "    submit: false\n"
      "    group: g\n"
      "    apps: [x]\n"
      "    contexts:\n"
      "      - when: safari\n"
      "        md: '# hi'\n"
      "      - default: true\n"
      "        text: '${secret:k}'\n"
      "        submit: true\n"
      "  - keys: cd\n"
      "    contexts:\n"
      "      - default: true\n"
      "        text: x\n");
  const auto& ab = config.chords.at("ab");
  EXPECT_TRUE(std::holds_alternative<config::body::Contexts>(ab.body));
  EXPECT_EQ(ab.kind, ChordKind::Md);
  EXPECT_EQ(ab.body_text, "# hi");
  EXPECT_TRUE(ab.sensitive);
  EXPECT_FALSE(ab.submit);
  ASSERT_EQ(ab.contexts.size(), 2u);
  // Lines count from 1 at `chords:`, so the dashes of the two branches stand on 7 and 9.
  EXPECT_EQ(ab.contexts[0].line, 7u);
  EXPECT_EQ(ab.contexts[1].line, 9u);
  EXPECT_FALSE(ab.contexts[0].chord.submit);
  EXPECT_TRUE(ab.contexts[1].chord.submit);
  EXPECT_EQ(ab.contexts[0].chord.group, "g");
  EXPECT_EQ(ab.contexts[0].chord.keys, "ab");
  EXPECT_TRUE(ab.contexts[0].chord.apps.empty());
  EXPECT_TRUE(ab.contexts[1].is_default);
  EXPECT_TRUE(ab.contexts[1].when.empty());
  EXPECT_TRUE(config.chords.at("cd").contexts[0].chord.submit);
  EXPECT_TRUE(config.chords.at("cd").submit);
}

}  // namespace

namespace {

// The load's failure text, or "" when it builds.
std::string build_error(qmtest::TempDir& dir, const std::string& text) {
  config::ConfigLoader loader;
  std::string path = dir.write("quillmar.yml", text);
  auto loaded = config::load_file(loader, path);
  if (!loaded.ok()) return loaded.error().message();
  auto built = config::build(std::move(loader), path);
  return built.ok() ? "" : built.error().message();
}

// The first row has `columns` empty cells and each further row has one, so a few KB of text asks
// for a large padded grid. `columns` must be at least 1, since the unsigned `columns - 1` would
// wrap.
std::string ragged_table(std::size_t columns, std::size_t short_rows) {
  std::string body(columns - 1, ',');
  for (std::size_t r = 0; r < short_rows; ++r) body += "\\n" + std::to_string(r);
  return "chords:\n  - keys: tb\n    table: \"" + body + "\"\n";
}

}  // namespace

// A padded grid past 2,000,000 cells, nested variables past 64 and expanded values past 1 MiB
// fail the build with a message naming the table or the variables.
TEST(Compile, BoundsOnTablesAndVariables) {
  qmtest::TempDir dir;
  std::string a600k(600000, 'a');
  std::string a500k(500000, 'a');
  auto chain = [](int count) {
    std::string text = "vars:\n";
    for (int i = 1; i < count; ++i) text += "  v" + std::to_string(i) + ": '${v" + std::to_string(i + 1) + "}'\n";
    return text + "  v" + std::to_string(count) + ": end\n";
  };
  std::string chain_64;
  for (int i = 1; i <= 64; ++i) chain_64 += "v" + std::to_string(i) + " -> ";
  struct Case { std::string name; std::string text; std::string error; };
  // With the first row counted, 999 short rows make 1000 by 2000, exactly 2000000 cells, and one
  // more passes the bound. Twice 500000 bytes stays below 1048576, twice 600000 does not. The
  // error names `b` when that variable's own value grows too large, and `a` when a chord's text
  // does so by using it twice.
  const Case cases[] = {
      {"grid at the bound", ragged_table(2000, 999), ""},
      {"grid one row over", ragged_table(2000, 1000),
       "chord 'tb': table: table of 1001 rows by 2000 columns is too large (at most 2000000 cells)"},
      {"64 variables deep", chain(64), ""},
      {"65 variables deep", chain(65), "vars: nested more than 64 deep: " + chain_64 + "v65"},
      {"a variable of twice 500 KB", "vars: {a: " + a500k + ", b: '${a}${a}'}\n", ""},
      {"a variable of twice 600 KB", "vars: {a: " + a600k + ", b: '${a}${a}'}\n",
       "vars: 'b' expands to more than 1048576 bytes"},
      {"a chord body of twice 600 KB", "vars: {a: " + a600k + "}\nchords: [{keys: x, text: '${a}${a}'}]\n",
       "vars: 'a' expands to more than 1048576 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_error(dir, c.text), c.error) << c.name;
}

// `image:` files take up to 32 MiB at load; `file:` bodies keep their 1 MiB cap when they fire.
TEST_F(CompiledChords, ImagesUpTo32MiB) {
  // `truncate` stretches an empty file to the size wanted, so no 32 MiB string has to be built and
  // written.
  auto sized = [&](const std::string& name, std::size_t size) {
    std::string path = dir.write(name, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  };
  sized("big.png", 5u << 20);
  sized("exact.png", 32u << 20);
  sized("over.png", (32u << 20) + 1);
  auto config = load(
      "chords:\n"
      "  - {keys: a, image: big.png}\n"
      "  - {keys: b, image: exact.png}\n"
      "  - {keys: c, image: over.png}\n");
  const auto& big = *std::get<output::Rich>(std::get<config::body::Static>(config.chords.at("a").body).output.pieces[0]);
  EXPECT_EQ(big.png->size(), 5u << 20);
  EXPECT_TRUE(std::holds_alternative<config::body::Static>(config.chords.at("b").body));
  // An image past the limit disables its own chord and leaves a reason; the build still succeeds
  // and the other chords keep their bodies.
  const auto& over = std::get<config::body::Disabled>(config.chords.at("c").body);
  EXPECT_EQ(over.reason, dir.path() + "/over.png: larger than 32 MiB");
}
