// Which body of a chord fires: the chord's own conditions, then the first branch that is the
// default or matches; without a subject only the default branch fits.
#include "core/config/branch.h"

#include <gtest/gtest.h>

#include "core/config/build.h"
#include "tests/support/daemon.h"

namespace {

// The four chords cover the cases apart: `pl` has no conditions, `ml` has one of its own, `cx` has
// branches with a default, and `nd` has a branch without one.
class Branch : public ::testing::Test {
 protected:
  void SetUp() override {
    // In `cx` the `mail` branch stands after the default, which fits any subject, so its text
    // `never` must not be chosen.
    std::string path = dir.write("quillmar.yml",
                                 "chords:\n"
                                 "  - {keys: pl, text: plain}\n"
                                 "  - {keys: ml, text: mail only, apps: [mail]}\n"
                                 "  - keys: cx\n"
                                 "    contexts:\n"
                                 "      - when: 'site: example.com'\n"
                                 "        text: web\n"
                                 "      - when: 'title: Draft*'\n"
                                 "        text: draft\n"
                                 "      - default: true\n"
                                 "        text: other\n"
                                 "      - when: mail\n"
                                 "        text: never\n"
                                 "  - keys: nd\n"
                                 "    contexts:\n"
                                 "      - when: mail\n"
                                 "        text: mail\n");
    config::ConfigLoader loader;
    ASSERT_TRUE(config::load_file(loader, path).ok());
    // The loader is given up to the build, so nothing may read it afterwards. A failed assertion
    // in SetUp keeps the test body from running on an empty configuration.
    auto built = config::build(std::move(loader), path);
    ASSERT_TRUE(built.ok()) << built.error().message();
    config = std::move(built).value();
  }

  // "self", the chosen branch's body text, or "none".
  std::string chosen(const std::string& keys, const subject::Subject* subject) {
    // The result is dereferenced unchecked, so the keys must be among those SetUp defines.
    const config::Chord& chord = *config::find_chord(config, keys);
    const config::Chord* fired = config::choose_branch(chord, subject);
    if (fired == nullptr) return "none";
    // Compares addresses, not contents: the chord itself comes back when its own body fires, and a
    // branch is a different object.
    if (fired == &chord) return "self";
    return fired->body_text;
  }

  qmtest::TempDir dir;
  config::Config config;
};

TEST_F(Branch, TheChordsOwnConditionsThenTheFirstBranchThatIsTheDefaultOrMatches) {
  const subject::Subject mail{"com.apple.mail", std::nullopt, std::string("Inbox")};
  // This subject has both the site and a title starting with `Draft`, so getting `web` shows that
  // order decides between branches.
  const subject::Subject page{"com.apple.Safari", std::string("https://example.com/a"), std::string("Draft")};
  const subject::Subject draft{"com.apple.TextEdit", std::nullopt, std::string("Draft 2")};
  const subject::Subject other{"com.apple.Terminal", std::nullopt, std::nullopt};
  struct Case {
    const char* keys;
    const subject::Subject* subject;
    const char* expected;
  };
  // Without a subject, `ml` still fires because its own conditions are not held against it, while
  // `nd` gives none because it has no default branch.
  const Case cases[] = {
      {"pl", &other, "self"},  {"pl", nullptr, "self"},
      {"ml", &mail, "self"},   {"ml", &other, "none"},   {"ml", nullptr, "self"},
      {"cx", &page, "web"},    {"cx", &draft, "draft"},  {"cx", &mail, "other"},  {"cx", nullptr, "other"},
      {"nd", &mail, "mail"},   {"nd", &other, "none"},   {"nd", nullptr, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosen(c.keys, c.subject), c.expected) << c.keys << " in " << (c.subject ? c.subject->app : "(none)");
  }
}

TEST_F(Branch, OnlySiteAndTitleConditionsAskMoreThanTheApplication) {
  struct Case {
    const char* keys;
    bool url;
    bool title;
  };
  // `cx` needs both because one of its branches asks for a site and another for a title. The
  // conditions of `ml` and `nd` are settled by the application alone.
  const Case cases[] = {{"pl", false, false}, {"ml", false, false}, {"cx", true, true}, {"nd", false, false}};
  for (const Case& c : cases) {
    config::SubjectNeeds needs = config::subject_needs(*config::find_chord(config, c.keys));
    EXPECT_EQ(needs.url, c.url) << c.keys;
    EXPECT_EQ(needs.title, c.title) << c.keys;
  }
}

}  // namespace
