// Black-box tests of `check` over configurations that load but do not all build: every chord
// problem, every setting, and the warnings of contexts, disabled chords and missing files.
#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

// The tests run without a sidecar beside the executable or on PATH.
const std::string NO_SIDECAR = "ulk: ulk not found (bundle or PATH)\n";

using qmtest::DaemonTest;
using qmtest::Outcome;

// Feeds small configurations to `check` and compares everything it prints. Each test is a table
// handed to check_all, which writes every case to its own file, fills in the paths, runs the
// command and compares output, error text and exit code. Since the texts are compared whole, one
// extra or missing warning fails a case.
class CheckBuild : public DaemonTest {
 protected:
  struct Case {
    std::string text;
    std::string out;  // empty when the load fails
    std::string err;  // empty when it succeeds
  };

  // In the expected texts "{}" stands for the configuration file's path and "<home>" for the
  // folder it is in (the home folder).
  void check_all(const std::vector<Case>& cases) {
    auto fill = [&](std::string text, const std::string& path) {
      // Each round replaces the first mark left until none remains. A path that itself contained
      // the mark would keep this loop going for ever.
      for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, path);
      for (std::size_t at; (at = text.find("<home>")) != std::string::npos;) text.replace(at, 6, home.path());
      return text;
    };
    int n = 0;
    for (const Case& c : cases) {
      // Numbered names, c0.yml, c1.yml and so on, give each case of a table its own file and so
      // its own path in the messages.
      std::string path = home.write("c" + std::to_string(n++) + ".yml", c.text);
      Outcome got = run({"check", path});
      EXPECT_EQ(got.out, fill(c.out, path)) << c.text << "\n" << got;
      EXPECT_EQ(got.err, fill(c.err, path)) << c.text << "\n" << got;
      // The code follows from the expected error text: empty means 0, anything else 1. A case
      // therefore cannot expect a failure without a message, and warnings alone leave the code at
      // 0.
      EXPECT_EQ(got.code, c.err.empty() ? 0 : 1) << c.text << "\n" << got;
    }
  }
};

// Two forms of message occur: invalid keys are reported with the path twice and no chord name,
// other chord problems once with "chord 'ab'". Unterminated and unknown providers have forms of
// their own.
TEST_F(CheckBuild, ChordProblemsFailTheLoad) {
  // Several cases sit on a limit. Keys of 8 characters pass and 9 fail; capitals are refused, not
  // lowered. A size of 2001 is just past the range of 8 to 2000, while ' +300X200 ' passes with
  // its spaces, plus sign and capital X. A colour may come from a declared variable but not from
  // an undeclared ${HOME}. The quoted 'ulk' passes because the quotes are removed before the first
  // word is compared, and a run chord replaces the usual sidecar line with a warning.
  check_all({
      {"chords: [{keys: ab, text: x}, {keys: a1b2c3d4, text: y}]\n", "ok: 2 chords ({})\n" + NO_SIDECAR, ""},
      {"chords: [{keys: AB, text: x}]\n", "", "quillmar: {}: {}: invalid keys 'AB': use 1-8 chars of a-z 0-9\n"},
      {"chords: [{keys: abcdefghi, text: x}]\n", "",
       "quillmar: {}: {}: invalid keys 'abcdefghi': use 1-8 chars of a-z 0-9\n"},
      {"chords: [{keys: a-b, text: x}]\n", "", "quillmar: {}: {}: invalid keys 'a-b': use 1-8 chars of a-z 0-9\n"},
      {"chords: [{keys: '', text: x}]\n", "", "quillmar: {}: {}: invalid keys '': use 1-8 chars of a-z 0-9\n"},
      {"chords: [{keys: ab, text: x, when: {foo: x}}]\n", "",
       "quillmar: {}: chord 'ab': when: unknown key `foo` (use app, site or title)\n"},
      {"chords: [{keys: ab, text: x, color: red}]\n", "", "quillmar: {}: chord 'ab': color/fill/stroke/size need `shape:`\n"},
      {"chords: [{keys: ab, text: x, md: y}]\n", "",
       "quillmar: {}: chord 'ab': needs exactly one of text, md, table, diagram, shape, image, action, run, file, pipe\n"},
      {"chords: [{keys: ab, source: 'graph TD; A'}]\n", "",
       "quillmar: {}: chord 'ab': needs exactly one of text, md, table, diagram, shape, image, action, run, file, pipe\n"},
      {"chords: [{keys: ab, text: x, kind: md}]\n", "", "quillmar: {}: chord 'ab': `kind:` only applies to `file:` chords\n"},
      {"chords: [{keys: ab, shape: circle, color: '${HOME}'}]\n", "",
       "quillmar: {}: chord 'ab': colour `${HOME}` must be a colour or a var holding one\n"},
      {"vars: {accent: red}\nchords: [{keys: ab, shape: circle, color: '${accent}', text: hi}]\n", "ok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {"chords: [{keys: ab, shape: circle, size: 5}]\n", "",
       "quillmar: {}: chord 'ab': size: `Width(5)` is not N or WxH (pixels, 8..=2000)\n"},
      {"chords: [{keys: ab, shape: circle, size: 2001}]\n", "",
       "quillmar: {}: chord 'ab': size: `Width(2001)` is not N or WxH (pixels, 8..=2000)\n"},
      {"chords: [{keys: ab, shape: circle, size: big}]\n", "",
       "quillmar: {}: chord 'ab': size: `Spec(\"big\")` is not N or WxH (pixels, 8..=2000)\n"},
      {"chords: [{keys: ab, shape: circle, size: 300x}]\n", "",
       "quillmar: {}: chord 'ab': size: `Spec(\"300x\")` is not N or WxH (pixels, 8..=2000)\n"},
      {"chords: [{keys: ab, shape: circle, size: '-5'}]\n", "",
       "quillmar: {}: chord 'ab': size: `Spec(\"-5\")` is not N or WxH (pixels, 8..=2000)\n"},
      {"chords: [{keys: ab, shape: rect, size: ' +300X200 '}, {keys: cd, shape: circle, size: 50}]\n",
       "ok: 2 chords ({})\n" + NO_SIDECAR, ""},
      {"chords: [{keys: ab, shape: hexagon}]\n", "",
       "quillmar: {}: chord 'ab': shape: unknown `hexagon` (circle, rect, rounded, diamond, arrow)\n"},
      {"chords: [{keys: ab, diagram: mermaid}]\n", "", "quillmar: {}: chord 'ab': diagram needs `source:`\n"},
      {"chords: [{keys: ab, file: x.txt, kind: pdf}]\n", "",
       "quillmar: {}: chord 'ab': kind: 'pdf' is not one of text | md | table | image | diagram\n"},
      {"chords: [{keys: ab, run: 'ulk \"hello'}]\n", "", "quillmar: {}: chord 'ab': run: missing closing quote\n"},
      {"chords: [{keys: ab, run: './ulk x'}]\n", "",
       "quillmar: {}: chord 'ab': run: must start with 'ulk' (only the bundled ulk sidecar can run)\n"},
      {"chords: [{keys: ab, run: ''}]\n", "",
       "quillmar: {}: chord 'ab': run: must start with 'ulk' (only the bundled ulk sidecar can run)\n"},
      {"chords: [{keys: ab, run: ulk x, timeout_ms: 0}]\n", "", "quillmar: {}: chord 'ab': timeout_ms must be > 0\n"},
      {"chords: [{keys: ab, run: \"'ulk'\"}, {keys: cd, action: clipboard_path}]\n",
       "ok: 2 chords ({})\nwarning: run: chords present but ulk not found (bundle or PATH)\n", ""},
      {"chords: [{keys: ab, action: Clipboard_Path}]\n", "", "quillmar: {}: chord 'ab': unknown action 'Clipboard_Path'\n"},
      {"chords: [{keys: ab, text: 'a ${b'}]\n", "", "quillmar: {}: unterminated ${\u2026} in a ${b\n"},
      {"chords: [{keys: ab, table: 'x,${env:HOME}'}]\n", "",
       "quillmar: {}: unknown provider 'env' in ${env:\u2026} (chord 'ab')\n"},
  });
}

// A delay holds the daemon's typing for its whole length: a minute at most, wherever it is written.
TEST_F(CheckBuild, DelaysPastAMinuteFailTheLoad) {
  check_all({
      {"chords: [{keys: ab, text: 'a{delay:60000}b'}]\n", "ok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {"chords: [{keys: ab, text: 'a{delay:4294967295}b'}]\n", "",
       "quillmar: {}: chord 'ab': delay of 4294967295 ms is too long (at most 60000 ms)\n"},
      {"chords: [{keys: ab, text: '${who} {delay:60001}'}]\nvars: {who: me}\n", "",
       "quillmar: {}: chord 'ab': delay of 60001 ms is too long (at most 60000 ms)\n"},
      {"vars: {wait: '{delay:90000}'}\nchords: [{keys: ab, text: 'x${wait}'}]\n", "",
       "quillmar: {}: chord 'ab': delay of 90000 ms is too long (at most 60000 ms)\n"},
      {"chords: [{keys: ab, md: '**a**{delay:70000}'}]\n", "",
       "quillmar: {}: chord 'ab': delay of 70000 ms is too long (at most 60000 ms)\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - default: true\n        text: '{delay:61000}'\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): delay of 61000 ms is too long (at most 60000 ms)\n"},
      // Where keys are off a delay is text, typed as written.
      {"chords: [{keys: ab, table: 'a,{delay:4294967295}'}]\n", "ok: 1 chords ({})\n" + NO_SIDECAR, ""},
  });
}

TEST_F(CheckBuild, PipeProblemsNameTheLineOfTheirBody) {
  auto pipe = [](const std::string& value) { return "chords:\n  - keys: ab\n    pipe: " + value + "\n"; };
  // Sources and stages are matched without regard to case, as "Selection | UPPER | Trim" shows,
  // but an unknown one is reported as it was written. The first part must be a source and at least
  // one stage has to follow. Both a doubled bar and a bar at the end leave an empty stage, and
  // `md` is refused when another stage comes after it.
  check_all({
      {pipe("Selection | UPPER | Trim"), "ok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {pipe("clipboard"), "", "quillmar: {}: {}:3: chord 'ab': pipe: needs at least one stage, e.g. `clipboard | table`\n"},
      {pipe("clipboard | md | upper"), "", "quillmar: {}: {}:3: chord 'ab': pipe: `md` must be the last stage\n"},
      {pipe("clipboard || upper"), "", "quillmar: {}: {}:3: chord 'ab': pipe: empty stage between `|`\n"},
      {pipe("clipboard | upper |"), "", "quillmar: {}: {}:3: chord 'ab': pipe: empty stage between `|`\n"},
      {pipe("clip | upper"), "",
       "quillmar: {}: {}:3: chord 'ab': pipe: unknown source 'clip': start with clipboard, selection or last\n"},
      {pipe("last | Bogus"), "",
       "quillmar: {}: {}:3: chord 'ab': pipe: unknown stage 'Bogus' (stages: csv, tsv, json, md, table, upper, "
       "lower, trim, lines, sort, uniq)\n"},
  });
}

// These cases succeed: a disabled chord is still counted in the "ok" line, so one disabled chord
// reads "1 chords" and not 0.
TEST_F(CheckBuild, DisabledChordsAndMissingFilesAreWarnings) {
  check_all({
      {"chords:\n  - keys: ab\n    diagram: graphviz\n    source: a -> b\n",
       "warning: chord 'ab' disabled: diagram: graphviz: only `mermaid` is built in\nok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {"chords:\n  - keys: ab\n    diagram: mermaid\n    source: '%% nothing'\n",
       "warning: chord 'ab' disabled: diagram: empty source\nok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {"chords:\n  - keys: ab\n    image: logo.png\n",
       "warning: chord 'ab' disabled: <home>/logo.png: No such file or directory\nok: 1 chords ({})\n" + NO_SIDECAR, ""},
      {"chords:\n  - keys: ab\n    text: x\n  - keys: cd\n    file: notes.md\n",
       "warning: {}:5: chord 'cd': file <home>/notes.md not found (read when the chord fires)\nok: 2 chords ({})\n" + NO_SIDECAR, ""},
  });
}

// Contexts are numbered from 1, and the line given with them is the one where the context's list
// item starts: 4 for the first, 6 for a second one after a two-line context.
TEST_F(CheckBuild, Contexts) {
  // The first cases fail the load; the last three only warn. A default placed first makes the
  // context after it unreachable. Duplicates are found condition by condition within a `when:`
  // list, ignoring case: context 2 repeats just the "safari" of context 1, and context 3 just the
  // title pattern of context 2. Each warning points to the earlier context that holds the same
  // condition. A missing image switches off its own context, and the chord still counts.
  check_all({
      {"chords:\n  - keys: ab\n    text: x\n    contexts:\n      - default: true\n        text: y\n", "",
       "quillmar: {}: chord 'ab': has both `contexts:` and a body; put the fallback in a `default: true` context\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - apps: [x]\n        text: y\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): only `when:`/`default:` and one body go in a context\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - default: true\n        text: y\n      - keys: cd\n        text: z\n",
       "", "quillmar: {}: chord 'ab': context 2 ({}:6): only `when:`/`default:` and one body go in a context\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - text: y\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): needs `when:` or `default: true`\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - when: safari\n        default: true\n        text: y\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): a `default: true` context takes no `when:`\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - when: {foo: x}\n        text: y\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): when: unknown key `foo` (use app, site or title)\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - default: true\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): needs exactly one of text, md, table, diagram, shape, image, "
       "action, run, file, pipe\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - when: safari\n        text: y\n        color: red\n", "",
       "quillmar: {}: chord 'ab': context 1 ({}:4): color/fill/stroke/size need `shape:`\n"},
      // a problem that is not a chord error keeps its own form
      {"chords:\n  - keys: ab\n    contexts:\n      - when: safari\n        text: 'a ${b'\n", "",
       "quillmar: {}: unterminated ${\u2026} in a ${b\n"},
      {"chords:\n  - keys: ab\n    contexts:\n      - default: true\n        text: a\n      - when: Safari\n        text: b\n",
       "warning: {}:6: chord 'ab': context 2 never fires: the default context at line 4 comes first (put "
       "`default: true` last)\nok: 1 chords ({})\n" + NO_SIDECAR,
       ""},
      {"chords:\n  - keys: ab\n    contexts:\n      - when: Safari\n        text: a\n      - when: [safari, 'title: *Doc*']\n"
       "        text: b\n      - when: ['title: *doc*', example.com/a]\n        text: c\n      - when: example.com/a\n"
       "        text: d\n",
       "warning: {}:6: chord 'ab': context 2 `when: safari` duplicates context 1 (line 4); the first match wins\n"
       "warning: {}:8: chord 'ab': context 3 `when: title \"*doc*\"` duplicates context 2 (line 6); the first match wins\n"
       "warning: {}:10: chord 'ab': context 4 `when: site example.com/a` duplicates context 3 (line 8); the first match "
       "wins\nok: 1 chords ({})\n" + NO_SIDECAR,
       ""},
      {"chords:\n  - keys: ab\n    contexts:\n      - when: safari\n        image: x.png\n      - default: true\n"
       "        text: b\n",
       "warning: {}:4: chord 'ab' context disabled: <home>/x.png: No such file or directory\nok: 1 chords ({})\n" + NO_SIDECAR, ""},
  });
}

// None of these files has a `chords:` list, so the ones that load report 0 chords.
TEST_F(CheckBuild, Settings) {
  // Option words are trimmed and matched without regard to case, so "PASTE" and ' debug ' pass,
  // but a refused value is quoted untrimmed, as in ' loud'. save_key counts characters, not bytes:
  // the two-byte \xc3\xa9 is one character and a single space is allowed, while '' is refused
  // although a key with no value at all passes. A cycle is printed from the variable where it
  // closes: with b and c referring to each other it reads b -> c -> b, and the unrelated a is left
  // out.
  check_all({
      {"inject: PASTE\nfeedback: Off\nlog: ' debug '\nsave_key: ' '\n", "ok: 0 chords ({})\n" + NO_SIDECAR, ""},
      {"inject: ' type '\nsave_key: \xc3\xa9\nsave_key_unused: 1\n", "ok: 0 chords ({})\n" + NO_SIDECAR, ""},
      {"save_key:\nclipboard_path: {escape: PowerShell, multi: NEWLINE}\n", "ok: 0 chords ({})\n" + NO_SIDECAR, ""},
      {"inject: fast\n", "", "quillmar: {}: {}: inject: 'fast' is not one of auto | type | paste\n"},
      {"feedback: ' loud'\n", "", "quillmar: {}: {}: feedback: ' loud' is not one of on | minimal | off\n"},
      {"log: verbose\n", "", "quillmar: {}: {}: log: 'verbose' is not one of info | debug | off\n"},
      {"save_key: '=='\n", "", "quillmar: {}: {}: save_key: '==' must be one character\n"},
      {"save_key: ''\n", "", "quillmar: {}: {}: save_key: '' must be one character\n"},
      {"clipboard_path: {multi: comma}\n", "",
       "quillmar: {}: {}: clipboard_path.multi: 'comma' is not one of space | newline\n"},
      {"clipboard_path: {escape: bash}\n", "",
       "quillmar: {}: {}: clipboard_path.escape: 'bash' is not one of auto | posix | powershell | cmd | none\n"},
      {"clipboard_path: {name: 'shot-${date'}\n", "", "quillmar: {}: unterminated ${\u2026} in shot-${date\n"},
      {"clipboard_path: {name: '${env:X}.png'}\n", "", "quillmar: {}: unknown provider 'env' in ${env:\u2026}\n"},
      {"vars: {a: '${b'}\n", "", "quillmar: {}: unterminated ${\u2026} in ${b\n"},
      {"vars: {a: '${a}'}\n", "", "quillmar: {}: variable cycle: a -> a\n"},
      {"vars: {a: x, b: '${c}', c: '${b}'}\n", "", "quillmar: {}: variable cycle: b -> c -> b\n"},
      {"vars: {a: '${env:X}'}\n", "", "quillmar: {}: unknown provider 'env' in ${env:\u2026} (var a)\n"},
  });
}

// Warnings keep the order raised: the loader's, then chord by chord the compiler's and the build's.
TEST_F(CheckBuild, WarningsInOrderAndDisabledChordsCount) {
  check_all({
      {"import:\n  - csv: none.csv\nchords:\n  - keys: a\n    image: a.png\n  - keys: b\n    file: b.txt\n"
       "  - keys: c\n    diagram: mermaid\n    source: graph\n",
       "warning: import <home>/none.csv: No such file or directory (skipped)\n"
       "warning: chord 'a' disabled: <home>/a.png: No such file or directory\n"
       "warning: {}:7: chord 'b': file <home>/b.txt not found (read when the chord fires)\n"
       "warning: chord 'c' disabled: diagram: no nodes\n"
       "ok: 3 chords ({})\n" + NO_SIDECAR,
       ""},
  });
}

}  // namespace
