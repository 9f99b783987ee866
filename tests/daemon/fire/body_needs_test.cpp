// What a chord's compiled body asks for before it is evaluated: the clipboard's text and the
// prompts, found in the compiled templates (variables and file bodies included).
#include "daemon/fire/body_needs.h"

#include <gtest/gtest.h>

#include "daemon/config/config_file.h"
#include "tests/support/daemon.h"

namespace {

using qmtest::TempDir;

// All chords come from one config, so a case differs from the next only in the kind of body or in
// how the placeholder is reached: directly, through a variable, or through a file's contents.
TEST(BodyNeeds, ClipboardAndPromptsOfEachKindOfBody) {
  TempDir dir;
  dir.write("clip.md", "Quote: ${clipboard}\n");
  dir.write("ask.txt", "Dear ${input:Name}, ${input}\n");
  dir.write("plain.txt", "no placeholders\n");
  // The files are written beside the config, which names them by relative path.
  std::string yml = dir.write("quillmar.yml",
                              "vars:\n"
                              "  clip: '${clipboard}'\n"
                              "  who: '${input:Name}'\n"
                              "chords:\n"
                              "  - {keys: a, text: 'plain'}\n"
                              "  - {keys: b, text: 'x ${clipboard} y'}\n"
                              "  - {keys: c, text: 'via ${clip}'}\n"
                              "  - {keys: d, md: '**${clipboard}**'}\n"
                              "  - {keys: e, file: clip.md}\n"
                              "  - {keys: f, file: plain.txt}\n"
                              "  - {keys: g, file: missing.txt}\n"
                              "  - {keys: h, pipe: 'clipboard | upper'}\n"
                              "  - {keys: i, pipe: 'selection | upper'}\n"
                              "  - {keys: j, text: '${input:Name} ${who} ${input:Town} ${input}'}\n"
                              "  - {keys: k, file: ask.txt}\n"
                              "  - {keys: l, run: 'ulk say ${clipboard} ${input:Word}'}\n"
                              "  - {keys: m, text: 'literal $${clipboard}'}\n");
  // Chord g names a file that does not exist; loading must still succeed, and that chord then
  // simply asks for nothing.
  auto config = state::load_config_file(yml);
  ASSERT_TRUE(config) << config.error();
  struct Case {
    std::string keys;
    bool clipboard;
    std::vector<std::string> prompts;
  };
  // Prompts come in order of first appearance, without repeats. In j, Name is asked directly and
  // again through ${who}, then Town, then the unnamed ${input}, which gives an empty string:
  // {"Name", "Town", ""}. In h the clipboard is needed because the pipe starts from it, while i
  // starts from the selection. In m the doubled dollar makes the placeholder literal text, so
  // nothing is needed.
  const Case cases[] = {
      {"a", false, {}},
      {"b", true, {}},
      {"c", true, {}},
      {"d", true, {}},
      {"e", true, {}},
      {"f", false, {}},
      {"g", false, {}},
      {"h", true, {}},
      {"i", false, {}},
      {"j", false, {"Name", "Town", ""}},
      {"k", false, {"Name", ""}},
      {"l", true, {"Word"}},
      {"m", false, {}},
  };
  for (const Case& c : cases) {
    const config::Chord* chord = config::find_chord(**config, c.keys);
    // Stops the test here, because the chord is dereferenced on the next line.
    ASSERT_NE(chord, nullptr) << c.keys;
    config::ReadyBody ready = config::ready_body(*chord);
    EXPECT_EQ(worker::needs_clipboard(ready), c.clipboard) << c.keys;
    EXPECT_EQ(worker::chord_prompts(ready), c.prompts) << c.keys;
  }
}

}  // namespace
