// Body evaluation in-process: what the evaluation tool cannot show (inputs past the argument size
// limit, the questions the daemon asks before evaluating, a chord without a chosen branch).
#include "core/config/render.h"

#include <gtest/gtest.h>

#include <map>

#include "core/config/build.h"
#include "tests/support/daemon.h"

namespace {

using template_::ExpandError;

// Answers a template's questions from the values a test fills in, without a real clipboard,
// environment or user. Environment lookups find nothing and the clock stands at time 0, so results
// do not vary between runs.
struct FixedContext : template_::Context {
  std::optional<std::string> clip;
  std::optional<template_::Captured> captured;
  std::map<std::string, std::string> answers;
  std::optional<std::string> env(const std::string&) override { return std::nullopt; }
  std::optional<std::string> clipboard() override { return clip; }
  template_::LocalTime now() override { return template_::local_time(0); }
  std::optional<std::string> input(const std::string& prompt) override {
    auto found = answers.find(prompt);
    if (found == answers.end()) return std::nullopt;
    return found->second;
  }
  std::optional<template_::Captured> capture(bool) override { return captured; }
};

class Render : public ::testing::Test {
 protected:
  // Writes the body files and a config that names them, then loads and builds it. missing.txt is
  // named twice but not written, which gives fm and cs a file that cannot be read. gtest skips the
  // test body after a fatal failure here, so the tests may rely on config being filled.
  void SetUp() override {
    dir.write("secret.txt", "${secret:x}");
    dir.write("plain.txt", "hello");
    dir.write("ask.txt", "Dear ${input:First}\n");
    std::string path = dir.write("quillmar.yml",
                                 "chords:\n"
                                 "  - {keys: p, pipe: clipboard | trim}\n"
                                 "  - {keys: ps, pipe: selection | upper}\n"
                                 "  - {keys: pl, pipe: last | upper}\n"
                                 "  - {keys: s, text: 'a ${secret:k}'}\n"
                                 "  - {keys: sel, text: '${last}${selection}', apps: [x]}\n"
                                 "  - {keys: l, md: '${last}'}\n"
                                 "  - {keys: r, run: 'ulk ${selection} ${input:Q}'}\n"
                                 "  - {keys: fs, file: secret.txt}\n"
                                 "  - {keys: fp, file: plain.txt}\n"
                                 "  - {keys: fm, file: missing.txt}\n"
                                 "  - {keys: fa, file: ask.txt}\n"
                                 "  - keys: nd\n"
                                 "    contexts:\n"
                                 "      - when: safari\n"
                                 "        text: web\n"
                                 "  - keys: cs\n"
                                 "    contexts:\n"
                                 "      - when: safari\n"
                                 "        file: missing.txt\n"
                                 "      - default: true\n"
                                 "        text: x\n");
    config::ConfigLoader loader;
    ASSERT_TRUE(config::load_file(loader, path).ok());
    auto built = config::build(std::move(loader), path);
    ASSERT_TRUE(built.ok()) << built.error().message();
    config = std::move(built).value();
  }
  // Dereferences the lookup result without a check, so keys must name a chord that exists.
  const config::Chord& chord(const std::string& keys) { return *config::find_chord(config, keys); }

  // File bodies are read when a chord is made ready, after SetUp has returned, so the directory
  // has to last as long as the test.
  qmtest::TempDir dir;
  config::Config config;
};

// The limit is inclusive: 1048576 bytes (1024 × 1024) pass and one byte more fails. The input is
// all 'a', so trim removes nothing and the output must be as long as the input.
TEST_F(Render, PipeInputUpToOneMebibyte) {
  FixedContext context;
  context.clip = std::string(1048576, 'a');
  auto out = config::render_chord(nullptr, chord("p"), context);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_FALSE(out->sensitive);
  EXPECT_EQ(std::get<std::string>(out->pieces[0]).size(), 1048576u);

  context.clip = std::string(1048577, 'a');
  out = config::render_chord(nullptr, chord("p"), context);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), ExpandError::pipe("p", "input is 1048577 bytes; pipes take up to 1 MB"));
  EXPECT_EQ(out.error().message(), "chord 'p': pipe input is 1048577 bytes; pipes take up to 1 MB");
}

// The two calls fail for different reasons: render_chord looks for a matching branch and finds
// none, while evaluate_body is handed the body with its branches still unchosen and refuses it.
TEST_F(Render, ChordWithoutDefaultBranch) {
  FixedContext context;
  auto out = config::render_chord(nullptr, chord("nd"), context);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), ExpandError::chord_disabled("nd", "no context matches here (no `default: true` branch)"));
  out = config::evaluate_body(nullptr, "nd", chord("nd").body, false, context);
  EXPECT_EQ(out.error(), ExpandError::chord_disabled("nd", "pick a context branch first"));
}

TEST_F(Render, QuestionsBeforeEvaluation) {
  struct Case {
    std::string keys;
    config::CaptureNeed need;
    bool secret;
    std::size_t items;
  };
  // sel names both last and selection, and Selection wins. r counts 3 because the words ulk,
  // ${selection} and ${input:Q} each have their own segment list. An unreadable file counts as
  // holding a secret, and for cs one such branch is enough although its default branch is plain
  // text.
  const Case cases[] = {
      {"p", config::CaptureNeed::None, false, 0},       {"ps", config::CaptureNeed::Selection, false, 0},
      {"pl", config::CaptureNeed::Last, false, 0},      {"s", config::CaptureNeed::None, true, 1},
      {"sel", config::CaptureNeed::Selection, false, 1}, {"l", config::CaptureNeed::Last, false, 1},
      {"r", config::CaptureNeed::Selection, false, 3},  {"fs", config::CaptureNeed::None, true, 0},
      {"fp", config::CaptureNeed::None, false, 0},      {"fm", config::CaptureNeed::None, true, 0},
      {"cs", config::CaptureNeed::None, true, 0},       {"2ca", config::CaptureNeed::Selection, false, 0},
  };
  for (const Case& c : cases) {
    // Capture need is asked of the ready body, but secrets and items are asked of the chord as
    // configured. That is how fs can have a secret and still 0 items.
    EXPECT_EQ(config::body_capture(config::ready_body(chord(c.keys))), c.need) << c.keys;
    EXPECT_EQ(config::body_has_secret(chord(c.keys)), c.secret) << c.keys;
    EXPECT_EQ(config::body_items(chord(c.keys).body).size(), c.items) << c.keys;
  }
}

// A firing reads a `file:` body once: a save between asking the prompts and typing the output
// changes neither, and the next firing sees the saved version.
TEST_F(Render, AFileSavedWhileAChordFiresReachesOnlyTheNextFiring) {
  // Collects prompts in body order. It takes a ready body because a file's text yields no items
  // until it has been read.
  auto prompts = [](const config::ReadyBody& ready) {
    std::vector<std::string> found;
    for (const template_::Segments* items : config::body_items(*ready.body))
      for (const template_::Segment& segment : *items)
        if (const auto* input = std::get_if<template_::Input>(&segment)) found.push_back(input->prompt);
    return found;
  };
  FixedContext context;
  // Both prompts have answers, so reading the wrong version of the file shows up as wrong text and
  // not as a missing answer.
  context.answers = {{"First", "Ann"}, {"Second", "Bob"}};
  config::ReadyBody firing = config::ready_body(chord("fa"));
  EXPECT_EQ(prompts(firing), std::vector<std::string>{"First"});
  dir.write("ask.txt", "Hello ${input:Second}, again\n");
  EXPECT_EQ(prompts(firing), std::vector<std::string>{"First"});
  auto out = config::render_chord(nullptr, firing, context);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(out->pieces, std::vector<output::Piece>{std::string("Dear Ann")});

  config::ReadyBody next = config::ready_body(chord("fa"));
  EXPECT_EQ(prompts(next), std::vector<std::string>{"Second"});
  out = config::render_chord(nullptr, next, context);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(out->pieces, std::vector<output::Piece>{std::string("Hello Bob, again")});
}

TEST_F(Render, SensitiveOutputOnlyFromTheChordsOwnSecret) {
  // Gives the same value for every name, so a secret always resolves and sensitivity depends on
  // the chord's body alone.
  struct Vault : template_::SecretProvider {
    qm::Result<std::string> lookup_secret(const std::string&) const override { return std::string("pw"); }
  } vault;
  FixedContext context;
  context.captured = template_::Captured{false, "s"};
  auto out = config::render_chord(&vault, chord("s"), context);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->sensitive);
  EXPECT_EQ(out->pieces, std::vector<output::Piece>{std::string("a pw")});
  out = config::render_chord(&vault, chord("fs"), context);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->sensitive);
  out = config::render_chord(&vault, chord("ps"), context);
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->sensitive);
  // upper turns the captured "s" into "S", with a Backspace key before it. The extra parentheses
  // keep the comma in the initializer list from splitting the macro's arguments.
  EXPECT_EQ(out->pieces, (std::vector<output::Piece>{output::KeyCode::Backspace, std::string("S")}));
  // Like 2ca above, 3ca is not in the fixture's YAML, so this relies on find_chord knowing it
  // without an entry there.
  out = config::render_chord(&vault, chord("3ca"), context);
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->sensitive);
  EXPECT_EQ(out->pieces.size(), 2u);
}

}  // namespace
