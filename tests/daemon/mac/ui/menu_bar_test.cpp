// The status menu, the overlay, the dialogs and the editor on an in-process desktop, driven as a
// person would (clicks, dialog answers) against the real shared State. Main-queue jobs run when a
// test pumps the main loop; the worker's messages are read from its channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/sys/clock.h"
#include "daemon/doctor/window.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"
#include "daemon/tapguard/counters.h"
#include "daemon/ui/timer.h"
#include "desktop/accessibility.h"
#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/overlay_panel.h"
#include "desktop/programs.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "tests/support/test_clock.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;

// Plays the user at the menu, overlay panel, dialogs and editor launcher, then compares what the
// desktop recorded with what is expected. A call into mac::ui or overlay usually queues main-queue
// work, so tests call pump() before they look, and advance() moves the clock for timed effects.
// One Fixture is built on first use and shared by the whole process, so its State, config file and
// worker channel carry over between tests. MenuBar::SetUp resets the packs, tap error, pause flag
// and leftover messages; whatever else a test changes, it has to put back itself.
struct Fixture {
  qmtest::TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string config_path = dir / "quillmar.yml";
  // Receiving end of the channel that state::init returns. No worker runs here, so messages wait
  // until sent() takes them out.
  sys::Receiver<worker::WorkerMsg> worker_rx;
};

using qmtest::test_clock;

// The lambda runs once, at the first call. The object is never deleted, so its destructor does not
// run at exit and references to it stay valid until the process ends.
Fixture& fixture() {
  static Fixture* f = [] {
    test_clock();
    auto* fx = new Fixture();
    mac::app::join_desktop();
    // Has to be written before load_config_file reads it. FeedbackMinimalAndOff overwrites this
    // file and writes the same two chords back.
    fx->dir.write("quillmar.yml", "chords:\n  - keys: a\n    text: one\n  - keys: b\n    text: two\n");
    auto loaded = state::load_config_file(fx->config_path);
    fx->worker_rx = state::init(fx->config_path, *loaded, std::nullopt, std::make_unique<vault::MemoryKeyStore>());
    // The hook behind the Doctor item. ClicksReachTheWorker expects that click to give neither a
    // worker message nor a program call.
    mac::ui::set_open_doctor(mac::doctor::open_window);
    mac::ui::install_ui();
    return fx;
  }();
  return *f;
}

// Goes round five times so that a job posted by another job also gets its turn. A longer chain of
// jobs posting jobs might need more rounds.
void pump() {
  for (int i = 0; i < 5; ++i) desktop::main_loop().pump();
}

// Moves the clock on by `by`, waits until the timer has run every job due by then, and runs what
// they posted to the main queue.
void advance(std::chrono::milliseconds by) {
  test_clock().advance(by);
  // Shared with the job, because a wait that times out returns from this function while the timer
  // thread may still run the job and write to the flag.
  auto marker = std::make_shared<std::atomic<bool>>(false);
  ui::after(0ms, [marker] { marker->store(true); });  // due after every job due before now
  // ASSERT_TRUE returns from this helper only: on failure the pump below is skipped, but the
  // calling test goes on.
  ASSERT_TRUE(qmtest::wait_until([&] { return marker->load(); })) << "the timer thread runs no job";
  pump();
}

// The top-level menu as "label" lines, disabled ones in brackets, checked ones with a tick.
std::vector<std::string> menu_lines(const std::vector<desktop::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (item.separator) continue;
    // Brackets go on before the tick, so an item both disabled and checked would read as a tick
    // followed by the bracketed label.
    std::string line = item.enabled ? item.label : "[" + item.label + "]";
    out.push_back(item.checked ? "\u2713 " + line : line);
  }
  return out;
}

// Searches depth first, an item before its submenu, and gives the first match or null. The pointer
// points into the vector passed in, so that vector must outlive it.
const desktop::MenuItem* find(const std::vector<desktop::MenuItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id && !item.separator) return &item;
    if (const auto* inner = find(item.submenu, id)) return inner;
  }
  return nullptr;
}

// The temporary view lives until the end of the statement and the label is copied out, so nothing
// dangles. The menu must already hold a "status" item, as the result of find is not checked for
// null.
std::string status_line() { return find(desktop::status_item_view().menu, "status")->label; }

// Empties the channel without waiting. Messages are moved out, so a second call returns only what
// arrived in between, and a call whose result is dropped simply discards the backlog.
std::vector<worker::WorkerMsg> sent() {
  std::vector<worker::WorkerMsg> out;
  while (auto m = fixture().worker_rx.try_recv()) out.push_back(std::move(*m));
  return out;
}

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: for the first test of the process this call joins the desktop and sets up
    // the State and the UI that the lines below use.
    fixture();
    advance(std::chrono::hours(1));  // what earlier tests left on the timer is done with
    // The second argument is either a chord count or an error text. The menu shows this number,
    // not the number of chords in the file: passing 7 gives "7 chords".
    mac::ui::rebuild_packs({}, std::size_t{2});
    mac::ui::set_tap_error(std::nullopt);
    mac::ui::set_paused(false);
    pump();
    // Comes after the pump, so that messages caused by the resets above are dropped too and a test
    // sees just its own.
    sent();
    desktop::clear_program_calls();
  }
};

// The steps build on each other: each one starts from the state its predecessor left, so their
// order is part of the test.
TEST_F(MenuBar, TheMenuFollowsItsInputs) {
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> top;
    bool warning;
  };
  // The lines between the two status lines at the top and the three fixed lines at the bottom.
  // Entries 0 and 3 are replaced by index below, so a new line put before them shifts those
  // indexes.
  const std::vector<std::string> normal_tail{"Pause", "Edit config\u2026", "Reload", "[Show errors]",
                                             "[Secrets: none (secrets.qmv)]", "Packs", "Settings", "Doctor\u2026",
                                             "Open log"};
  // Puts head, tail and the three closing lines together. It takes both lists by value, so
  // normal_tail can be used again for other steps.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    head.push_back("[Tip: fire login chords in the username field \u2014 {tab} moves to the password]");
    head.push_back("quillmar by halvern \u00b7 halvern.com");
    head.push_back("Quit quillmar");
    return head;
  };
  std::vector<std::string> paused_tail = normal_tail;
  paused_tail[0] = "Resume";
  std::vector<std::string> error_tail = normal_tail;
  error_tail[3] = "Show errors";
  // With both errors present the tap error wins the status line, while "Show errors" stays enabled
  // because of the config error. "Grant keyboard access" is enabled only in the step with a tap
  // error. Pausing changes the label of entry 0 but leaves the icon plain.
  const Step steps[] = {
      {"running", [] {}, with({"[\u25cf Active \u00b7 2 chords]", "[Grant keyboard access\u2026]"}, normal_tail), false},
      {"paused", [] { mac::ui::set_paused(true); },
       with({"[\u23f8 Paused]", "[Grant keyboard access\u2026]"}, paused_tail), false},
      {"resumed", [] { mac::ui::set_paused(false); },
       with({"[\u25cf Active \u00b7 2 chords]", "[Grant keyboard access\u2026]"}, normal_tail), false},
      {"config error", [] { mac::ui::rebuild_packs({}, std::string("bad yaml")); },
       with({"[\u26a0 Config error \u2014 using last good]", "[Grant keyboard access\u2026]"}, error_tail), true},
      {"tap error too", [] { mac::ui::set_tap_error("no listen access"); },
       with({"[\u26a0 no listen access]", "Grant keyboard access\u2026"}, error_tail), true},
      {"both gone", [] {
         // Clears both errors in one step; a count in place of the error text ends the config
         // error.
         mac::ui::set_tap_error(std::nullopt);
         mac::ui::rebuild_packs({}, std::size_t{7});
       },
       with({"[\u25cf Active \u00b7 7 chords]", "[Grant keyboard access\u2026]"}, normal_tail), false},
  };
  for (const Step& step : steps) {
    step.act();
    pump();
    // One copy of the view serves all the checks, so menu and icon come from the same moment.
    desktop::StatusItemView view = desktop::status_item_view();
    EXPECT_EQ(menu_lines(view.menu), step.top) << step.name;
    // macOS draws a template image from its alpha channel in the menu bar's own colour, so an icon
    // that is to show orange must not be a template.
    EXPECT_EQ(view.image.is_template, !step.warning) << step.name;
    EXPECT_EQ(view.image.width, 36) << step.name;
    // The warning icon is orange where the outline's centre is transparent.
    std::size_t centre = (18 * 36 + 18) * 4;
    // Four bytes a pixel: row 18, column 18 of a 36-wide image starts at byte (648 + 18) * 4 =
    // 2664, and its alpha is byte 2667. The cast is needed because char may be signed, where 255
    // would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(view.image.rgba[centre + 3]), step.warning ? 255 : 0) << step.name;
  }
}

TEST_F(MenuBar, PacksSubmenuAndSuperChecks) {
  // The label drops the folder and the .yml or .yaml ending, while the item's id keeps the whole
  // path, as the lookup of "pack:packs/home.yaml" shows. The bool becomes the tick.
  mac::ui::rebuild_packs({{"packs/work.yml", true}, {"packs/home.yaml", false}}, std::size_t{2});
  pump();
  auto view = desktop::status_item_view();
  const desktop::MenuItem* packs = find(view.menu, "packs");
  ASSERT_NE(packs, nullptr);
  EXPECT_EQ(menu_lines(packs->submenu), (std::vector<std::string>{"\u2713 work", "home", "Open packs folder"}));
  EXPECT_EQ(find(view.menu, "pack:packs/home.yaml")->label, "home");
  // The running configuration has no super: setting, so cmd+alt is the one checked.
  EXPECT_TRUE(find(view.menu, "super:cmd+alt")->checked);
  EXPECT_FALSE(find(view.menu, "super:ctrl+alt")->checked);
  {
    state::State& state = state::get();
    // The inner block releases the mutex before the refresh and pump below, so code there that
    // takes the same lock is not blocked.
    std::lock_guard lock(state.tap.mutex);
    // Second and third flags set: this is ctrl+alt. The first and second together, put back at the
    // end, are cmd+alt.
    state.tap.value.super = {false, true, true, false};
  }
  mac::ui::refresh_async();
  pump();
  // Replacing the view invalidates the packs pointer taken from the old one; it must not be used
  // from here on.
  view = desktop::status_item_view();
  EXPECT_FALSE(find(view.menu, "super:cmd+alt")->checked);
  EXPECT_TRUE(find(view.menu, "super:ctrl+alt")->checked);
  {
    state::State& state = state::get();
    std::lock_guard lock(state.tap.mutex);
    // The State is shared and SetUp does not touch this setting, so cmd+alt is restored by hand.
    state.tap.value.super = {true, true, false, false};
  }
}

TEST_F(MenuBar, AutoPauseShowsAndResumeReads) {
  // Set without set_paused, so the changed status line and the "Resume" label come from this flag
  // alone.
  tapguard::auto_paused.store(true);
  mac::ui::refresh_async();
  pump();
  EXPECT_EQ(status_line(), "\u26a0 Paused: keyboard hook stalled \u2014 Resume to retry");
  EXPECT_EQ(find(desktop::status_item_view().menu, "pause")->label, "Resume");
  // SetUp does not reset this flag; left set, it would show the stalled-hook status in later
  // tests.
  tapguard::auto_paused.store(false);
  mac::ui::refresh_async();
  pump();
  EXPECT_EQ(status_line(), "\u25cf Active \u00b7 2 chords");
}

TEST_F(MenuBar, APassingStatusShowsForThreeSeconds) {
  mac::ui::flash_status("Reloaded \u00b7 2 chords");
  pump();
  EXPECT_EQ(status_line(), "Reloaded \u00b7 2 chords");
  // Checks both sides of the limit: still there after 2999 ms, gone at exactly 3000 ms, when the
  // normal status line returns.
  advance(2999ms);
  EXPECT_EQ(status_line(), "Reloaded \u00b7 2 chords");
  advance(1ms);
  EXPECT_EQ(status_line(), "\u25cf Active \u00b7 2 chords");
}

TEST_F(MenuBar, TooltipIsOneLineOfAtMostSixtyCharacters) {
  mac::ui::set_tooltip("cannot save the folder choice");
  pump();
  EXPECT_EQ(desktop::status_item_view().tooltip, "quillmar \u2014 cannot save the folder choice");
  // The newline turns into a return sign with a space on each side, so "a" and the sign take 4
  // characters and 56 of the 80 x's fill up the 60. The ellipsis comes on top of these, and the
  // "quillmar" prefix is not counted.
  mac::ui::set_tooltip("a\n" + std::string(80, 'x'));
  pump();
  EXPECT_EQ(desktop::status_item_view().tooltip, "quillmar \u2014 a \u23ce " + std::string(56, 'x') + "\u2026");
}

// What a click sends to the worker, as "kind|arg", or what else it does.
TEST_F(MenuBar, ClicksReachTheWorker) {
  struct Case {
    const char* id;
    std::vector<std::string> to_worker;
    std::vector<std::string> programs;
  };
  // Puts the pack item in the menu that the "pack:packs/work.yml" case clicks.
  mac::ui::rebuild_packs({{"packs/work.yml", false}}, std::size_t{2});
  pump();
  const Case cases[] = {
      {"pause", {"0|"}, {}},
      {"reload", {"2|"}, {}},
      {"perms2", {"7|"}, {}},
      {"super:ctrl+alt", {"8|ctrl+alt"}, {}},
      {"pack:packs/work.yml", {"6|packs/work.yml"}, {}},
      {"packs-open", {"5|"}, {}},
      {"cfgdir", {"9|"}, {}},
      {"quit", {"12|"}, {}},
      {"doctor", {}, {}},
      {"site", {}, {"open https://halvern.com/quillmar"}},
      {"status", {}, {}},  // disabled: a click does nothing
      {"perms", {}, {}},   // disabled while the tap runs
  };
  // Nothing acts on the messages, so a click on "pause" or "quit" changes neither the menu nor the
  // state, and the cases do not affect one another.
  for (const Case& c : cases) {
    desktop::click_menu_item(c.id);
    pump();
    std::vector<std::string> got;
    // Messages of other kinds are taken out and ignored; only Ui ones are compared, in the order
    // they were sent.
    for (auto& m : sent())
      if (auto* ui = std::get_if<worker::msg::Ui>(&m)) got.push_back(std::to_string(ui->kind) + "|" + ui->arg);
    EXPECT_EQ(got, c.to_worker) << c.id;
    std::vector<std::string> programs;
    for (const auto& call : desktop::program_calls()) {
      std::string line = call.name;
      for (const auto& a : call.args) line += " " + a;
      programs.push_back(line);
    }
    EXPECT_EQ(programs, c.programs) << c.id;
    // The list of calls keeps growing, so it is emptied for the next case.
    desktop::clear_program_calls();
  }
}

TEST_F(MenuBar, SecretsClickAsksTheVaultNotTheLabel) {
  // The file being there is enough to change the label from "Secrets: none" to "Unlock secrets";
  // no vault is open yet.
  fixture().dir.write("secrets.qmv", "{}");
  mac::ui::refresh_async();
  pump();
  EXPECT_EQ(find(desktop::status_item_view().menu, "secrets")->label, "Unlock secrets\u2026");
  mac::ui::on_menu_event("secrets");
  auto locked = sent();
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(std::get<worker::msg::Ui>(locked[0]).kind, 10u);
  // Unlocked elsewhere before the menu was refreshed: the click locks.
  auto created = vault::create("pw");
  state::set_vault(std::make_shared<const vault::Vault>(std::move(*created)));
  // The label still reads "Unlock secrets", yet the kind sent is now 11 instead of 10: the choice
  // follows the vault in the State at the time of the click.
  mac::ui::on_menu_event("secrets");
  auto unlocked = sent();
  ASSERT_EQ(unlocked.size(), 1u);
  EXPECT_EQ(std::get<worker::msg::Ui>(unlocked[0]).kind, 11u);
  mac::ui::refresh_async();
  pump();
  EXPECT_EQ(find(desktop::status_item_view().menu, "secrets")->label, "Lock secrets");
  // Both the vault and its file go away again; otherwise the menu of a later test would not show
  // "Secrets: none".
  state::set_vault(nullptr);
  std::filesystem::remove(fixture().dir / "secrets.qmv");
}

// ---- overlay ----

class Overlay : public MenuBar {
 protected:
  // The base part runs first: it makes sure the desktop exists and lets hides left on the timer
  // expire before the panel is hidden and its paints cleared.
  void SetUp() override {
    MenuBar::SetUp();
    desktop::overlay_hide();
    desktop::overlay_clear_paints();
  }
  // Needs at least one paint since the last clear; back() on an empty list is undefined.
  static desktop::Paint last() { return desktop::overlay_paints().back(); }
};

TEST_F(Overlay, PaintsTheNewestMessageAtTheBottomCentreWithoutACaret) {
  overlay::show(overlay::msg::Typing{"a"});
  overlay::show(overlay::msg::NoChord{"zz"});  // queued before the painter ran: only this one shows
  pump();
  ASSERT_EQ(desktop::overlay_paints().size(), 1u);
  desktop::Paint paint = last();
  EXPECT_EQ(paint.text, "\u2325\u2318 zz \u2014 no chord");
  EXPECT_EQ(paint.text_colour, "#ffffffff");
  EXPECT_EQ(paint.background_colour, "#141414e0");
  // 16 characters of 8 points and 14 points of margin each side: 156 × 30, centred, 90 points above
  // the bottom of the visible frame (no caret has been read yet).
  EXPECT_EQ(paint.frame, (desktop::Rect{642, 90, 156, 30}));
  EXPECT_TRUE(desktop::overlay_visible());
  // A notice has its own colours, red text on a nearly opaque dark ground, where the message above
  // was white.
  overlay::show(overlay::msg::Notice{"unlock failed: wrong passphrase or damaged vault"});
  pump();
  EXPECT_EQ(last().text_colour, "#ff3b30ff");
  EXPECT_EQ(last().background_colour, "#1f1f1ff0");
  overlay::show(overlay::msg::Hide{});
  pump();
  EXPECT_FALSE(desktop::overlay_visible());
}

TEST_F(Overlay, HidesAfterItsDelayUnlessANewerMessageOwnsThePanel) {
  overlay::show(overlay::msg::Done{});
  pump();
  EXPECT_TRUE(desktop::overlay_visible());
  // The tick stays for 300 ms: visible at 299, hidden one millisecond later.
  advance(299ms);
  EXPECT_TRUE(desktop::overlay_visible());
  advance(1ms);
  EXPECT_FALSE(desktop::overlay_visible());

  overlay::show(overlay::msg::Done{});
  pump();
  advance(100ms);
  // Shown 100 ms into the tick's 300, so the tick's hide falls due 200 ms after this message. With
  // no keys typed yet the text ends in an underscore.
  overlay::show(overlay::msg::Typing{""});
  pump();
  advance(200ms);  // the tick's hide comes and finds a newer message
  EXPECT_TRUE(desktop::overlay_visible());
  EXPECT_EQ(last().text, "\u2325\u2318 _");
}

TEST_F(Overlay, GoesBelowTheCaretOnceItWasRead) {
  int window = desktop::open_window({"com.apple.TextEdit", "TextEdit", "Notes", "", "", "hello"});
  desktop::Rect caret = desktop::window_text_element(window)->selection_bounds;
  mac::ui::request_caret();
  // The caret is read in the background, so each round shows a new message, which is placed
  // afresh, until one lands at the caret's x.
  bool placed = qmtest::wait_until([&] {
    overlay::show(overlay::msg::Done{});
    pump();
    return last().frame.x == caret.x;
  });
  // For a caret at y 100 and 20 high, the panel's y is 900 - 100 - 20 - 30 - 6 = 744, counted from
  // the bottom. Its width of 36 is one character of 8 points plus two margins of 14.
  ASSERT_TRUE(placed);
  // The panel's top edge 6 points below the caret's bottom, in the screen's flipped coordinates.
  EXPECT_EQ(last().frame, (desktop::Rect{caret.x, 900 - caret.y - caret.height - 30 - 6, 36, 30}));
  desktop::close_window(window);
}

TEST_F(Overlay, FeedbackMinimalAndOff) {
  // "minimal" drops the typing and done messages but keeps the missing chord and the notice; "off"
  // drops notices as well.
  struct Case {
    const char* feedback;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"minimal", {"\u2325\u2318 x \u2014 no chord", "n"}},
      {"off", {}},
  };
  for (const Case& c : cases) {
    fixture().dir.write("quillmar.yml", std::string("feedback: ") + c.feedback + "\nchords: []\n");
    auto loaded = state::load_config_file(fixture().config_path);
    state::State& state = state::get();
    state.config.store(*loaded);
    state::apply_settings(state, **loaded);
    desktop::overlay_clear_paints();
    // Pumps after each message, since of several queued together only the newest would be painted.
    for (overlay::OverlayMsg m : std::vector<overlay::OverlayMsg>{
             overlay::msg::Typing{""}, overlay::msg::Done{}, overlay::msg::NoChord{"x"}, overlay::msg::Notice{"n"}}) {
      overlay::show(m);
      pump();
    }
    std::vector<std::string> shown;
    for (const auto& p : desktop::overlay_paints()) shown.push_back(p.text);
    EXPECT_EQ(shown, c.shown) << c.feedback;
  }
  // SetUp does not reload the configuration, so file and State are both put back here; feedback
  // would otherwise stay off for later overlay tests.
  fixture().dir.write("quillmar.yml", "chords:\n  - keys: a\n    text: one\n  - keys: b\n    text: two\n");
  auto loaded = state::load_config_file(fixture().config_path);
  state::get().config.store(*loaded);
  state::apply_settings(state::get(), **loaded);
}

// ---- dialogs ----

TEST_F(MenuBar, UnlockDialogSendsOnlyAConfirmedPassphrase) {
  // The answer holds the index of the pressed button, 0 for "Unlock" and 1 for "Cancel", and the
  // text in the field. An empty sent_passphrase means that no Unlock message may be sent, which
  // also holds for a confirmed but empty field.
  struct Case {
    const char* name;
    desktop::AlertAnswer answer;
    std::optional<std::string> sent_passphrase;
  };
  const Case cases[] = {
      {"unlock", {0, "pw one"}, "pw one"},
      {"empty passphrase", {0, ""}, std::nullopt},
      {"cancel", {1, "pw"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Queued before the dialog is asked for, so the answer is waiting when the alert runs.
    desktop::queue_alert_answer(c.answer);
    mac::ui::unlock_dialog();
    pump();
    auto alert = desktop::shown_alerts().back();
    EXPECT_EQ(alert.message, "Unlock quillmar secrets") << c.name;
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Unlock", "Cancel"})) << c.name;
    EXPECT_EQ(alert.field, desktop::Alert::Field::Secure) << c.name;
    std::optional<std::string> got;
    for (auto& m : sent())
      if (auto* u = std::get_if<worker::msg::Unlock>(&m)) got = u->passphrase;
    EXPECT_EQ(got, c.sent_passphrase) << c.name;
  }
}

TEST_F(MenuBar, PromptAnswersOnceOkEmptyAndCancelDiffer) {
  // An absent reply means cancelled, whatever was typed, while an empty string is a valid answer
  // given with OK. An empty prompt gets "quillmar" as its message.
  struct Case {
    const char* prompt;
    desktop::AlertAnswer answer;
    const char* message;
    std::optional<std::string> reply;
  };
  const Case cases[] = {
      {"Ticket?", {0, "QM-12"}, "Ticket?", "QM-12"},
      {"Ticket?", {0, ""}, "Ticket?", ""},
      {"", {1, "typed"}, "quillmar", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new pair for each case, because the sending end is moved into the prompt and answers once.
    auto [tx, rx] = sys::oneshot<std::optional<std::string>>();
    desktop::queue_alert_answer(c.answer);
    mac::ui::prompt_input(c.prompt, std::move(tx));
    pump();
    auto alert = desktop::shown_alerts().back();
    EXPECT_EQ(alert.message, c.message);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(alert.field, desktop::Alert::Field::Text);
    // Two layers of optional: the outer one says whether an answer came at all, the inner one
    // whether it was OK or Cancel.
    auto reply = rx.try_recv();
    ASSERT_TRUE(reply) << c.message;
    EXPECT_EQ(*reply, c.reply) << c.message;
  }
}

TEST_F(MenuBar, ACancelledFolderPanelChangesNothing) {
  desktop::queue_open_panel_answer(std::nullopt);
  mac::ui::choose_config_folder();
  pump();  // the panel ran and gave nothing: no thread to adopt a folder was started
  EXPECT_FALSE(std::filesystem::exists(fixture().dir / "Library"));
}

TEST_F(MenuBar, DetailsAlert) {
  // The text passed to show_alert ends up in the informative part; the bold message is the fixed
  // word "Details".
  desktop::queue_alert_answer({0, ""});
  mac::ui::show_alert("Input Monitoring is off");
  pump();
  auto alert = desktop::shown_alerts().back();
  EXPECT_EQ(alert.message, "Details");
  EXPECT_EQ(alert.informative, "Input Monitoring is off");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
}

// ---- editor ----

TEST_F(MenuBar, EditorFromVisualThenEditor) {
  const std::string path = fixture().config_path;
  // An absent value is unset in the environment, which differs from an empty one: an empty VISUAL
  // still hides EDITOR and leads to the default "open -t".
  struct Case {
    const char* name;
    std::optional<std::string> visual, editor;
    std::vector<std::string> programs;
  };
  // nvim is run inside Terminal through osascript, with its arguments kept and the path appended.
  // Other editors are started directly, which leaves no entry in the program calls; if the start
  // fails, "open -t" takes over.
  const Case cases[] = {
      {"nothing set", std::nullopt, std::nullopt, {"open -t " + path}},
      {"empty VISUAL wins over EDITOR", "", "vim", {"open -t " + path}},
      {"terminal editor", std::nullopt, "nvim -u NONE",
       {"osascript -e tell application \"Terminal\" to do script \"nvim -u NONE " + path +
        "\"\ntell application \"Terminal\" to activate"}},
      {"direct editor that cannot start", "no-such-editor-qm --wait", std::nullopt, {"open -t " + path}},
      {"direct editor that starts", "true --wait", "vim", {}},
  };
  for (const Case& c : cases) {
    if (c.visual) ::setenv("VISUAL", c.visual->c_str(), 1);
    else ::unsetenv("VISUAL");
    if (c.editor) ::setenv("EDITOR", c.editor->c_str(), 1);
    else ::unsetenv("EDITOR");
    desktop::clear_program_calls();
    // Not followed by a pump: the program call must have been made by the time this returns.
    mac::ui::edit_config();
    std::vector<std::string> programs;
    for (const auto& call : desktop::program_calls()) {
      std::string line = call.name;
      for (const auto& a : call.args) line += " " + a;
      programs.push_back(line);
    }
    EXPECT_EQ(programs, c.programs) << c.name;
  }
  ::unsetenv("VISUAL");
  ::unsetenv("EDITOR");
}

}  // namespace
