// The Doctor window's model from hand-made facts: steps left, the step buttons, the optional steps,
// the details, and the Try it window's texts.
#include <gtest/gtest.h>

#include "daemon/doctor/checks.h"
#include "daemon/doctor/window_model.h"

namespace {

using namespace doctor;

// The baseline in which nothing is left to do: the header reads "quillmar is ready". Each test
// that builds a model changes only the facts it is about, so a difference in the model comes from
// those.
Facts healthy() {
  Facts facts;
  facts.accessibility = facts.input_monitoring = facts.screen_recording = true;
  facts.config = config_state::Loaded{3, 0};
  facts.config_path = "/c/quillmar.yml";
  // The same field takes a plain string when there is no sidecar; that string is then the reason
  // shown to the user.
  facts.sidecar = SidecarFound{"/u", "1"};
  facts.login = login_facts::Status{"off"};
  return facts;
}

// The header counts the steps not done, while `required` also holds those that are. The two
// permissions are listed in every case, granted or not, and Config joins them when it is missing.
// So "no config" has three rows but "1 step left", and "both permissions" has two rows and "2
// steps left".
TEST(DoctorWindowModel, HeaderCountsRequiredStepsLeft) {
  struct Case {
    const char* name;
    bool accessibility, input_monitoring;
    ConfigState config;
    const char* header;
    std::size_t required;
  };
  const Case cases[] = {
      {"all fine", true, true, config_state::Loaded{3, 0}, "quillmar is ready", 2},
      {"one permission", false, true, config_state::Loaded{3, 0}, "1 step left", 2},
      {"both permissions", false, false, config_state::Loaded{3, 0}, "2 steps left", 2},
      {"no config", true, true, config_state::Missing{}, "1 step left", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Facts facts = healthy();
    facts.accessibility = c.accessibility;
    facts.input_monitoring = c.input_monitoring;
    facts.config = c.config;
    WindowModel model = window_model(facts);
    EXPECT_EQ(model.header, c.header);
    EXPECT_EQ(model.required.size(), c.required);
    // Made a std::string so that the characters are compared; two char pointers would compare by
    // address.
    EXPECT_EQ(model.ready, std::string(c.header) == "quillmar is ready");
  }
}

TEST(DoctorWindowModel, MissingRowsBecomeStepsWithButtonsOnlyForWhatTheAppCanDo) {
  Facts facts = healthy();
  facts.accessibility = false;
  facts.config = config_state::Missing{};
  facts.sidecar = std::string("ulk not found (bundle or PATH)");
  // Together with the missing sidecar this gives the fourth required step.
  facts.run_chords = true;
  WindowModel model = window_model(facts);
  // Stops the test here on a wrong count, because the indexes up to 3 below would reach past the
  // end.
  ASSERT_EQ(model.required.size(), 4u);
  // Whole steps are compared, in the order title, purpose, state, button label, fix, done. A new
  // field in Step has to be added to these values as well.
  EXPECT_EQ(model.required[0], (Step{"Accessibility", "Lets quillmar type the text for you.", "Not granted",
                                     "Grant\u2026", fix::Accessibility{}, false}));
  // A granted permission keeps its place as a done step, so the steps after it do not move up.
  EXPECT_TRUE(model.required[1].done);
  EXPECT_EQ(model.required[1].state, "Granted");
  EXPECT_EQ(model.required[2], (Step{"Config", "your chords", "none at /c/quillmar.yml", "Create config",
                                     fix::CreateConfig{}, false}));
  // The app has no remedy of its own for this one: the label is empty and the fix absent, and the
  // state is the string from the facts, unchanged.
  EXPECT_EQ(model.required[3], (Step{"ulk sidecar", "runs run: action chords (bundled inside quillmar.app)",
                                     "ulk not found (bundle or PATH)", "", std::nullopt, false}));
  EXPECT_EQ(model.hint, "Grant the permissions below. This window updates by itself.");
}

// The login fact is a status text or an error, and the step rewords both for the user. Waiting for
// approval is not done yet but still has a button, which leads to Login Items. Where the app can
// do nothing, outside its bundle or on an older macOS, the button is empty.
TEST(DoctorWindowModel, StartAtLoginStepFollowsTheLoginFact) {
  struct Case {
    LoginFacts login;
    const char* state;
    const char* button;
    bool done;
  };
  const Case cases[] = {
      {login_facts::Status{"off"}, "Off", "Turn on", false},
      {login_facts::Status{"on"}, "On", "Turn off", true},
      {login_facts::Status{"registered, waiting for approval in System Settings"}, "Waiting for your OK in Login Items",
       "Open Login Items\u2026", false},
      {login_facts::Status{"unavailable (run from quillmar.app)"}, "Available when quillmar runs from quillmar.app", "",
       false},
      {login_facts::Error{"SMAppService needs macOS 13+"}, "Start at login isn't available on this macOS", "", false},
  };
  for (const Case& c : cases) {
    Facts facts = healthy();
    facts.login = c.login;
    // Gives the second optional row its "Not needed for chords" state, checked at the end of the
    // loop.
    facts.screen_recording = false;
    WindowModel model = window_model(facts);
    ASSERT_EQ(model.optional.size(), 2u);
    EXPECT_EQ(model.optional[0].state, c.state);
    EXPECT_EQ(model.optional[0].button, c.button);
    // A label and a fix come together or not at all; a button without a fix would do nothing when
    // pressed.
    EXPECT_EQ(model.optional[0].fix.has_value(), std::string(c.button) != "");
    EXPECT_EQ(model.optional[0].done, c.done);
    EXPECT_EQ(model.optional[1].state, "Not needed for chords");
  }
}

// The details hold the rows that are not already shown as steps, so Accessibility and Start at
// login must not turn up there. A locked vault is one issue and is counted in the label; with no
// vault the label loses its count altogether.
TEST(DoctorWindowModel, DetailsListTheRemainingRowsAndCountIssues) {
  Facts facts = healthy();
  facts.vault = VaultState::Locked;
  WindowModel model = window_model(facts);
  EXPECT_EQ(model.details_label, "Details (1 issue)\u2026");
  EXPECT_NE(model.details_text.find("Secrets vault: needs a look \u2014 present, locked\n"), std::string::npos);
  EXPECT_EQ(model.details_text.find("Accessibility"), std::string::npos);
  EXPECT_EQ(model.details_text.find("Start at login"), std::string::npos);
  facts.vault = VaultState::None;
  EXPECT_EQ(window_model(facts).details_label, "Details\u2026");

  auto rows = checks(facts);
  auto other = rows;
  EXPECT_TRUE(rows_equal(rows, other));
  // Only the fix of one row changes, with its texts left alone, and the lists must still differ. A
  // comparison of the texts alone would miss that a button now leads elsewhere. The index needs at
  // least six rows from `checks`.
  other[5].fix = fix::Reveal{"/elsewhere"};
  EXPECT_FALSE(rows_equal(rows, other));
}

// Keys are spelled out with spaces, "sig" as "s i g", to be typed one after the other. Without a
// known output the text promises "your chord's text" instead.
TEST(DoctorWindowModel, TryItTextsAndVerdicts) {
  EXPECT_EQ(try_it_instructions("\u2325\u2318", "t", std::string("quillmar works \u2713")),
            "1. Click in the box below.\n2. Hold \u2325\u2318 and type t.\n3. Release \u2325\u2318.  Expected: "
            "quillmar works \u2713");
  EXPECT_EQ(try_it_instructions("\u2325\u2318", "sig", std::nullopt),
            "1. Click in the box below.\n2. Hold \u2325\u2318 and type s i g.\n3. Release \u2325\u2318.  Expected: "
            "your chord's text");
  using Runs = std::vector<std::string>;
  // `expected` without a value means that the output cannot be foretold, so whatever text arrives
  // is enough. A `verdict` without a value means to go on waiting. The runs may stand amid other
  // text but must come in order: in "secret ada" the run "ada" is found at offset 7 and no
  // "secret" follows it, so there is no verdict yet.
  struct Case {
    const char* box;
    std::optional<Runs> expected;
    bool timed_out;
    std::optional<std::string> verdict;
  };
  const Case cases[] = {
      {"x quillmar works y", Runs{"quillmar works"}, false, TRY_IT_WORKS},
      {"", Runs{"quillmar works"}, false, std::nullopt},
      {"typed", Runs{"quillmar works"}, true, TRY_IT_TIMED_OUT},
      {"anything", std::nullopt, false, TRY_IT_ARRIVED},
      {"", std::nullopt, true, TRY_IT_TIMED_OUT},
      // A chord with keys between its texts: each text, in order.
      {"ada\tsecret\n", Runs{"ada", "secret"}, false, TRY_IT_WORKS},
      {"secret ada", Runs{"ada", "secret"}, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(try_it_verdict(c.box, c.expected, c.timed_out), c.verdict) << c.box;
}

// What the Try it box waits for is the chord's evaluated output, not its template.
TEST(DoctorWindowModel, TryItWaitsForTheTextsTheOutputTypes) {
  using output::Piece;
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::optional<std::vector<std::string>> runs;
  };
  output::RichPayload rich;
  // The plain and HTML forms differ so that the test can tell which one is waited for: the plain
  // one.
  rich.plain = "bold";
  rich.html = "<b>bold</b>";
  const Case cases[] = {
      {"plain text", {Piece{std::string("hello Ada")}}, std::vector<std::string>{"hello Ada"}},
      {"texts joined", {Piece{std::string("hello ")}, Piece{std::string("Ada")}}, std::vector<std::string>{"hello Ada"}},
      {"a key between", {Piece{std::string("ada")}, Piece{output::KeyCode::Tab}, Piece{std::string("pw")}},
       std::vector<std::string>{"ada", "pw"}},
      {"a delay between", {Piece{std::string("a")}, Piece{output::Delay{50}}, Piece{std::string("b")}},
       std::vector<std::string>{"a", "b"}},
      {"a paste", {Piece{output::Rich(rich)}}, std::vector<std::string>{"bold"}},
      {"keys only", {Piece{output::KeyCode::Tab}}, std::nullopt},
      {"a sidecar run", {Piece{output::RunArgs{{"say"}, 1000}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    output::Output out;
    out.pieces = c.pieces;
    EXPECT_EQ(try_it_runs(out), c.runs) << c.name;
  }
  EXPECT_EQ(try_it_shown({"ada", "pw"}), "ada pw");
}

}  // namespace
