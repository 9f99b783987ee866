// Evaluation of every body kind through qm-eval, the tool that fires one chord of a configuration
// with a context holding exactly what its options give.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/sys/process.h"
#include "tests/support/daemon.h"

namespace {

// One run of the tool: `out` is its standard output followed by its standard error, and `code` is
// -1 when it could not be run or left no exit code.
struct Eval {
  std::string out;
  int code = -1;
};

Eval run_eval(const std::string& config, std::vector<std::string> args) {
  sys::Command command;
  // The tool is looked for beside the daemon's binary, so both have to be built into the same
  // directory.
  command.program = (std::filesystem::path(QM_DAEMON_BIN).parent_path() / "qm-eval").string();
  command.args = {config};
  for (std::string& a : args) command.args.push_back(std::move(a));
  // `--now` is read as local time, so a fixed zone without daylight saving keeps the expected date
  // the same on every machine.
  command.env_set = {{"TZ", "UTC"}};
  auto ran = sys::run(command, "", std::chrono::milliseconds(30000));
  if (!ran) return {"cannot start qm-eval: " + ran.error(), -1};
  // A usage error writes to standard error only; joining the two streams lets its text show up in
  // the failed comparison.
  return {ran->out + ran->err, ran->status.code.value_or(-1)};
}

// The tool's answer with each rich piece shortened for reading: `plain`, `tsv` and `png` (a byte
// count) kept, `svg` reduced to the texts of its labels, every other representation `true`.
std::string summary(const std::string& out) {
  // With exceptions turned off, bad input gives a discarded value, so a broken answer fails one
  // case with its text shown instead of ending the test.
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return "not JSON: " + out;
  // An error answer has no pieces and passes through with its message whole.
  if (j.contains("pieces")) {
    for (auto& piece : j["pieces"]) {
      if (!piece.contains("rich")) continue;
      for (auto& [name, value] : piece["rich"].items()) {
        if (name == "plain" || name == "tsv" || name == "png") continue;
        if (name == "svg") {
          std::string svg = value.get<std::string>();
          nlohmann::json labels = nlohmann::json::array();
          // Group 1 is what stands between the tags. An empty label still matches and gives "",
          // which is how `3ra` with two words shows its third, empty box.
          static const std::regex text(R"(<text[^>]*>([^<]*)</text>)");
          for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) labels.push_back((*it)[1].str());
          // `value` refers into `j`, so the assignment changes the document that is dumped at the
          // end.
          value = labels;
        } else {
          value = true;
        }
      }
    }
  }
  // The JSON library keeps object members sorted by name and dumps without spaces, so the expected
  // strings must list them in that order: `ok`, `pieces`, `sensitive`, and within a rich piece
  // `html`, `plain`, `rtf`, `tsv`.
  return j.dump();
}

// The variables `nl` and `esc` hold keys, so a body naming them shows what becomes of a key that
// arrives through a variable and not from the body itself. `nd` has no default context, so it can
// fail to match where `cx` falls back to `other`. `c` takes the name of a built-in shape row, and
// `dis` loads with the rest although its diagram language is not built in: it fails only when
// fired.
constexpr const char* kConfig = R"(vars:
  who: world
  nl: "{enter}"
  esc: "{esc}"
chords:
  - {keys: hi, text: "Hi ${selection}"}
  - {keys: tk, text: "a{tab}b{delay:100}c ${who}"}
  - {keys: both, text: "${last} ${selection}"}
  - {keys: lst, text: "[${last}]"}
  - {keys: env, text: "${HOME_X}"}
  - {keys: clip, text: "<${clipboard}>"}
  - {keys: ask, text: "${input:Name} ${input:Name}"}
  - {keys: dt, text: "${date:%Y-%m-%d %H:%M}"}
  - {keys: sec, text: "pw ${secret:k}"}
  - {keys: md, md: "# ${who}${nl}*${selection}*${esc}{delay:5}{tab}{space}."}
  - {keys: mds, md: "**hi**"}
  - {keys: tb, table: "a,b${nl}${clipboard},2{tab}"}
  - {keys: tbs, table: "x,y"}
  - keys: dg
    diagram: mermaid
    source: |
      graph LR
        A-->B
  - {keys: sh, shape: rect, text: "${selection}${nl}", color: red}
  - {keys: shs, shape: circle, text: fixed}
  - {keys: run, run: "ulk caption ${selection} x${nl}y", timeout_ms: 500}
  - {keys: act, action: clipboard_path}
  - {keys: dis, diagram: graphviz, source: x}
  - {keys: pc, pipe: clipboard | upper}
  - {keys: ps, pipe: selection | lines | sort}
  - {keys: pl, pipe: last | csv | table}
  - {keys: pm, pipe: clipboard | md}
  - keys: cx
    contexts:
      - when: safari
        text: web
      - when: example.com
        text: "site ${selection}"
      - default: true
        text: other
  - keys: nd
    contexts:
      - when: safari
        text: web
  - {keys: ap, apps: [terminal], text: t}
  - {keys: c, text: mine}
)";

// Before the result come the keys that remove what was captured: one key 7 for a selection, one
// for each typed character. They count characters, not bytes: the typed text of five bytes that
// reads é漢 gives two. An empty selection gives none, yet still counts as captured, so `hi` yields
// "Hi " where the same chord without any option fails.
TEST(QmEval, EveryBodyKind) {
  qmtest::TempDir dir;
  std::string config = dir.write("quillmar.yml", kConfig);
  struct Case {
    std::vector<std::string> args;  // keys, then options
    std::string expected;           // the summary
  };
  // Expected when a chord needs captured text and the context has none of the right sort.
  // `${last}` takes typed text only, so `lst` and `both` fail this way even though a selection is
  // given. Built-in shape rows are more lenient: `2da` with nothing captured draws two empty
  // boxes.
  const std::string nothing = R"({"error":"nothing selected or typed","ok":false})";
  // Some rows worth tracing: `tk` breaks its text at each key and delay, giving "a", key 0, "b", a
  // delay of 100 and "c world". `run` splits its command into arguments before filling in values,
  // so the selection "a b" stays one argument, and `x${nl}y` becomes "xy" because the key is
  // dropped. `2ca` cuts its labels at the comma, while `3ra` has no comma to go by and cuts at the
  // space. Rows whose text holds a closing parenthesis right before a quote need the R"j( form,
  // since a plain R"( string would end there.
  const Case cases[] = {
      // text: keys, delays, captured text and the Backspace prefix
      {{"hi", "--selection", "hello"}, R"({"ok":true,"pieces":[{"key":7},{"text":"Hi hello"}],"sensitive":false})"},
      {{"hi", "--typed", "abc"},
       R"({"ok":true,"pieces":[{"key":7},{"key":7},{"key":7},{"text":"Hi abc"}],"sensitive":false})"},
      {{"hi", "--typed", "\xc3\xa9\xe6\xbc\xa2"},
       R"({"ok":true,"pieces":[{"key":7},{"key":7},{"text":"Hi é漢"}],"sensitive":false})"},
      {{"hi", "--selection", ""}, R"({"ok":true,"pieces":[{"text":"Hi "}],"sensitive":false})"},
      {{"hi"}, nothing},
      {{"tk"},
       R"({"ok":true,"pieces":[{"text":"a"},{"key":0},{"text":"b"},{"delay":100},{"text":"c world"}],"sensitive":false})"},
      // ${selection} wins over ${last}: the selection is captured, here falling back to the typed text
      {{"both", "--typed", "ab"},
       R"({"ok":true,"pieces":[{"key":7},{"key":7},{"text":"ab ab"}],"sensitive":false})"},
      {{"both", "--selection", "sel"}, nothing},
      {{"lst", "--typed", "ab"}, R"({"ok":true,"pieces":[{"key":7},{"key":7},{"text":"[ab]"}],"sensitive":false})"},
      {{"lst", "--selection", "ab"}, nothing},
      // other placeholders
      {{"env", "--env", "HOME_X=/h"}, R"({"ok":true,"pieces":[{"text":"/h"}],"sensitive":false})"},
      {{"env"}, R"({"error":"environment variable HOME_X is not set","ok":false})"},
      {{"clip", "--clipboard", "x"}, R"({"ok":true,"pieces":[{"text":"<x>"}],"sensitive":false})"},
      {{"clip"}, R"({"error":"clipboard has no text","ok":false})"},
      {{"ask", "--answer", "Name=Bo"}, R"({"ok":true,"pieces":[{"text":"Bo Bo"}],"sensitive":false})"},
      {{"ask"}, R"({"error":"input cancelled","ok":false})"},
      {{"dt", "--now", "2026-03-04T05:06:07"}, R"({"ok":true,"pieces":[{"text":"2026-03-04 05:06"}],"sensitive":false})"},
      {{"sec", "--secret", "k=s3"}, R"({"ok":true,"pieces":[{"text":"pw s3"}],"sensitive":true})"},
      {{"sec"}, R"({"error":"secret vault is locked","ok":false})"},
      {{"sec", "--secret", "j=1"},
       R"({"error":"secret provider 'secret' failed: secret k is not in the vault","ok":false})"},
      // md and table: Enter, Tab and Space as characters, other keys and delays dropped
      {{"md", "--selection", "x"},
       R"({"ok":true,"pieces":[{"key":7},{"rich":{"html":true,"plain":"# world\n*x*\t .","rtf":true}}],"sensitive":false})"},
      {{"mds"}, R"({"ok":true,"pieces":[{"rich":{"html":true,"plain":"**hi**","rtf":true}}],"sensitive":false})"},
      {{"tb", "--clipboard", "q"},
       R"({"ok":true,"pieces":[{"rich":{"html":true,"plain":"a\tb\nq\t2{tab}\n","rtf":true,"tsv":"a\tb\nq\t2{tab}\n"}}],"sensitive":false})"},
      {{"tbs"}, R"({"ok":true,"pieces":[{"rich":{"html":true,"plain":"x\ty\n","rtf":true,"tsv":"x\ty\n"}}],"sensitive":false})"},
      // drawings
      {{"dg"}, R"({"ok":true,"pieces":[{"rich":{"excalidraw":true,"svg":["A","B"]}}],"sensitive":false})"},
      {{"sh", "--selection", "lbl"},
       R"({"ok":true,"pieces":[{"key":7},{"rich":{"excalidraw":true,"svg":["lbl"]}}],"sensitive":false})"},
      {{"shs"}, R"({"ok":true,"pieces":[{"rich":{"excalidraw":true,"svg":["fixed"]}}],"sensitive":false})"},
      // run arguments take no keys, not even through a variable
      {{"run", "--selection", "a b"},
       R"({"ok":true,"pieces":[{"key":7},{"run":{"args":["ulk","caption","a b","xy"],"timeout_ms":500}}],"sensitive":false})"},
      {{"act"}, R"({"error":"chord 'act' is an action handled by the daemon","ok":false})"},
      {{"dis"}, R"({"error":"chord 'dis' is disabled: diagram: graphviz: only `mermaid` is built in","ok":false})"},
      // pipes
      {{"pc", "--clipboard", "abc"}, R"({"ok":true,"pieces":[{"text":"ABC"}],"sensitive":false})"},
      {{"pc"}, R"({"error":"clipboard has no text","ok":false})"},
      {{"ps", "--selection", "b\na"}, R"({"ok":true,"pieces":[{"key":7},{"rich":{"plain":"a\nb"}}],"sensitive":false})"},
      {{"ps"}, nothing},
      {{"pl", "--typed", "a,b"},
       R"({"ok":true,"pieces":[{"key":7},{"key":7},{"key":7},{"rich":{"excalidraw":true,"html":true,"plain":"a\tb\n","rtf":true,"tsv":"a\tb\n"}}],"sensitive":false})"},
      {{"pm", "--clipboard", "# t"}, R"({"ok":true,"pieces":[{"rich":{"html":true,"plain":"# t","rtf":true}}],"sensitive":false})"},
      // contexts chosen by the subject
      {{"cx", "--app", "com.apple.Safari"}, R"({"ok":true,"pieces":[{"text":"web"}],"sensitive":false})"},
      {{"cx", "--app", "org.mozilla.firefox", "--url", "https://www.example.com/x", "--selection", "s"},
       R"({"ok":true,"pieces":[{"key":7},{"text":"site s"}],"sensitive":false})"},
      {{"cx", "--app", "com.apple.Terminal"}, R"({"ok":true,"pieces":[{"text":"other"}],"sensitive":false})"},
      {{"nd", "--app", "com.apple.Safari"}, R"({"ok":true,"pieces":[{"text":"web"}],"sensitive":false})"},
      {{"nd", "--app", "com.apple.Terminal"}, R"j({"error":"nd (not in this app)","ok":false})j"},
      {{"ap", "--app", "com.apple.Terminal"}, R"({"ok":true,"pieces":[{"text":"t"}],"sensitive":false})"},
      {{"ap", "--app", "com.apple.Safari"}, R"j({"error":"ap (not in this app)","ok":false})j"},
      // shape rows: the built-ins, a user chord hiding one
      {{"2ca", "--selection", "alpha, beta gamma delta"},
       R"({"ok":true,"pieces":[{"key":7},{"rich":{"excalidraw":true,"svg":["alpha","beta gamma delta"]}}],"sensitive":false})"},
      {{"3ra", "--selection", "one two"},
       R"({"ok":true,"pieces":[{"key":7},{"rich":{"excalidraw":true,"svg":["one","two",""]}}],"sensitive":false})"},
      {{"d", "--typed", "a b"},
       R"({"ok":true,"pieces":[{"key":7},{"key":7},{"key":7},{"rich":{"excalidraw":true,"svg":["a b"]}}],"sensitive":false})"},
      {{"2da"}, R"({"ok":true,"pieces":[{"rich":{"excalidraw":true,"svg":["",""]}}],"sensitive":false})"},
      {{"c"}, R"({"ok":true,"pieces":[{"text":"mine"}],"sensitive":false})"},
      {{"zz"}, R"({"error":"no chord 'zz'","ok":false})"},
  };
  // A failed expectation does not stop the loop, so one run reports all the cases that differ.
  for (const Case& c : cases) {
    Eval got = run_eval(config, c.args);
    // The raw answer is printed as well, because the summary hides the content of html, rtf and
    // drawings.
    EXPECT_EQ(summary(got.out), c.expected) << c.args[0] << "\n" << got.out;
    // The exit code follows from the expected answer, 0 for a success and 1 for an error, so the
    // table needs no column for it.
    bool ok = c.expected.find("\"ok\":true") != std::string::npos;
    EXPECT_EQ(got.code, ok ? 0 : 1) << c.args[0];
  }
}

// Compares the raw output and not its summary: parsing and dumping again would hide the escaping,
// the order of the members and the newline at the end.
TEST(QmEval, PrintsTheWholeObjectAndFailsToLoad) {
  qmtest::TempDir dir;
  // Inside YAML's single quotes the double quote is an ordinary character; it has to come out
  // escaped in the JSON.
  std::string config = dir.write("quillmar.yml", "chords:\n  - {keys: t, text: 'a\"b'}\n");
  Eval got = run_eval(config, {"t"});
  EXPECT_EQ(got.out, "{\"ok\":true,\"pieces\":[{\"text\":\"a\\\"b\"}],\"sensitive\":false}\n");
  EXPECT_EQ(got.code, 0);

  // This file has no chords at all, yet the answer is about `inject` and not about a missing chord
  // `t`: loading fails before the keys are looked up.
  std::string bad = dir.write("bad.yml", "inject: fast\n");
  got = run_eval(bad, {"t"});
  // The message starts with the path as it was given to the tool, so the expected text is built
  // from `bad`.
  EXPECT_EQ(got.out, "{\"error\":\"" + bad + ": inject: 'fast' is not one of auto | type | paste\",\"ok\":false}\n");
  EXPECT_EQ(got.code, 1);
}

// The kind of body follows from the file: the text file is typed, the CSV becomes a table, the SVG
// is passed on as a drawing and the mermaid source is drawn. The names are relative while the test
// never changes its working directory, so they have to be resolved against the configuration's
// folder.
TEST(QmEval, FileBodies) {
  qmtest::TempDir dir;
  // The line end after `{enter}` must not be typed: the expected pieces stop at key 1.
  dir.write("note.txt", "Hi ${selection}{enter}\r\n");
  dir.write("list.csv", "a,b\n1,2\n");
  // It has no text element, so its summary is an empty list of labels; that `svg` is there at all
  // is what the case checks.
  dir.write("pic.svg", "<svg>x</svg>");
  dir.write("flow.mmd", "graph TD\n  A-->B\n");
  // `missing.txt` is never written. The other chords still have to work, so a missing file may
  // fail only the chord that names it, when that is fired.
  std::string config = dir.write("quillmar.yml",
                                 "chords:\n"
                                 "  - {keys: n, file: note.txt}\n"
                                 "  - {keys: l, file: list.csv}\n"
                                 "  - {keys: p, file: pic.svg}\n"
                                 "  - {keys: f, file: flow.mmd}\n"
                                 "  - {keys: m, file: missing.txt}\n");
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The last row is joined at run time because its message holds the path of the temporary folder.
  const Case cases[] = {
      {{"n", "--selection", "you"}, R"({"ok":true,"pieces":[{"key":7},{"text":"Hi you"},{"key":1}],"sensitive":false})"},
      {{"l"},
       R"({"ok":true,"pieces":[{"rich":{"html":true,"plain":"a\tb\n1\t2\n","rtf":true,"tsv":"a\tb\n1\t2\n"}}],"sensitive":false})"},
      {{"p"}, R"({"ok":true,"pieces":[{"rich":{"svg":[]}}],"sensitive":false})"},
      {{"f"}, R"({"ok":true,"pieces":[{"rich":{"excalidraw":true,"svg":["A","B"]}}],"sensitive":false})"},
      {{"m"}, "{\"error\":\"chord 'm': " + dir.path() + "/missing.txt: No such file or directory\",\"ok\":false}"},
  };
  for (const Case& c : cases) {
    Eval got = run_eval(config, c.args);
    EXPECT_EQ(summary(got.out), c.expected) << c.args[0] << "\n" << got.out;
  }
}

}  // namespace
