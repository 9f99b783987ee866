#include "daemon/doctor/window.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/config/render.h"
#include "daemon/config/vault_file.h"
#include "daemon/doctor/checks.h"
#include "daemon/doctor/speed.h"
#include "daemon/doctor/window_model.h"
#include "daemon/doctor/fix.h"
#include "daemon/doctor/gather.h"
#include "daemon/doctor/login_item.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/doctor_window.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/tap.h"
#include "daemon/mac/ui.h"
#include "daemon/base/panic.h"
#include "daemon/state/state.h"
#include "daemon/state/super_symbols.h"
#include "daemon/state/vault_state.h"

namespace mac::doctor {
namespace {

namespace d = ::doctor;

// Set once at start, before any window opens; read on the main thread.
TryItRender& try_it_render() {
  static TryItRender* render = new TryItRender();
  return *render;
}
using Clock = std::chrono::steady_clock;

// The one open Doctor window; main thread only.
struct DoctorWindow {
  d::Facts facts;
  int window = 0;
  std::vector<d::Check> rows;
  d::WindowModel model;
  std::vector<d::Fix> fixes;  // one a step button, in the order the buttons were made
  bool refreshing = false;    // its refresh thread runs
};
std::optional<DoctorWindow>& slot() {
  static auto* s = new std::optional<DoctorWindow>();
  return *s;
}

// The Try it window; main thread only.
struct TryIt {
  int window = 0;
  std::optional<std::vector<std::string>> expected;  // the runs of text the chord puts out
};
std::optional<TryIt>& try_slot() {
  static auto* s = new std::optional<TryIt>();
  return *s;
}

void spawn(const char* name, std::function<void()> body) {
  try {
    main_::spawn_thread(name, std::move(body)).detach();
  } catch (const std::exception&) {
  }
}

d::LoginFacts login_facts() {
  if (auto status = d::login_item_status()) return d::login_facts::Status{d::login_item_text(*status)};
  else return d::login_facts::Error{status.error()};
}

// The window's own facts: the vault as the daemon holds it, this process as the instance.
d::Facts window_facts() {
  const std::string& path = state::get().config_path;
  d::Facts facts;
  d::gather_config_facts(facts, path);
  if (facts.vault != d::VaultState::None)
    facts.vault = state::vault_unlocked() ? d::VaultState::Unlocked : d::VaultState::Locked;
  facts.instance = d::instance_state::ThisProcess{static_cast<std::int32_t>(::getpid())};
  facts.login = login_facts();
  d::probe_permissions(facts);
  return facts;
}

void fix_thread(d::Fix fix, std::string config_path) {
  auto done = d::apply_fix(fix, true, config_path);
  if (!done) ui::set_tooltip(done.error());
}

void open_try_it();
void show_details();

// Tags of the buttons that are not a step's fix (a step's button has its fix's index as its tag).
constexpr int TRY_IT_TAG = 1000;
constexpr int CLOSE_TAG = 1001;
constexpr int DETAILS_TAG = 1002;

// Lays the window out from its model: labels in reading order, a button a step with a fix.
void build_content(DoctorWindow& w) {
  clear_buttons(w.window);
  w.fixes.clear();
  std::vector<std::string> labels{w.model.header, w.model.hint};
  std::optional<int> default_tag;
  bool before_done = true;
  auto section = [&](const char* name, const std::vector<d::Step>& steps, bool required) {
    labels.push_back(name);
    for (const d::Step& step : steps) {
      labels.push_back(step.title);
      labels.push_back(step.subtitle);
      if (!step.fix || step.done) labels.push_back(step.state);
      std::optional<int> tag;
      if (step.fix) {
        std::size_t index = w.fixes.size();
        tag = static_cast<int>(index);
        w.fixes.push_back(*step.fix);
        button(w.window, step.button, *tag, [index] {
          auto& open = slot();
          if (!open || index >= open->fixes.size()) return;
          spawn("qm-doctor-fix", [fix = open->fixes[index], path = state::get().config_path] { fix_thread(fix, path); });
        });
      }
      if (required && !step.done && before_done) {
        default_tag = tag;
        before_done = false;
      }
    }
  };
  section("Required", w.model.required, true);
  section("Optional", w.model.optional, false);
  button(w.window, w.model.details_label, DETAILS_TAG, show_details);
  if (w.model.ready) {
    button(w.window, "Try it", TRY_IT_TAG, open_try_it);
    default_tag = TRY_IT_TAG;
  }
  button(w.window, "Close", CLOSE_TAG, [] {
    if (auto& open = slot()) {
      close_window(open->window);
      open.reset();
    }
  });
  set_labels(w.window, std::move(labels));
  set_default_button(w.window, default_tag);
}

void show_details() {
  auto& open = slot();
  if (!open) return;
  ui::show_alert(open->model.details_text);
}

bool keyboard_access(const d::Facts& facts) { return facts.accessibility && facts.input_monitoring; }

// Main thread: the copy of the facts, or none once the window is gone (its close box included).
std::optional<d::Facts> still_open() {
  auto& open = slot();
  if (!open) return std::nullopt;
  if (!is_window_visible(open->window)) {
    open.reset();
    return std::nullopt;
  }
  return open->facts;
}

void apply_rows(d::Facts facts, std::vector<d::Check> rows, d::WindowModel model, bool all_clear) {
  auto& open = slot();
  if (!open) return;
  if (d::rows_equal(rows, open->rows) && model == open->model) return;
  bool became_clear = all_clear && d::any_missing(open->rows);
  // The tap needs only the two keyboard permissions: it starts as soon as both are granted,
  // whatever other row is still missing.
  bool became_granted = keyboard_access(facts) && !keyboard_access(open->facts);
  open->facts = std::move(facts);
  open->rows = std::move(rows);
  open->model = std::move(model);
  build_content(*open);
  if (became_clear || became_granted) spawn("qm-tap-start", [] { app::tap_start_once(); });
}

void refresh_loop() {
  const auto start = Clock::now();
  for (;;) {
    bool late = Clock::now() - start > std::chrono::seconds(59);
    std::this_thread::sleep_for(std::chrono::seconds(late ? 3 : 1));
    std::optional<d::Facts> copy;
    post_main_and_wait([&] { copy = still_open(); });
    if (!copy) return;
    d::probe_permissions(*copy);
    copy->login = login_facts();
    auto rows = d::checks(*copy);
    auto model = d::window_model(*copy);
    bool all_clear = !d::any_missing(rows);
    post_main_and_wait([&] {
      apply_rows(*copy, rows, model, all_clear);
      if (all_clear && slot()) slot()->refreshing = false;
    });
    if (all_clear) return;
  }
}

// Main thread: an open window whose refresh has ended follows the facts again.
void look_again() {
  auto& open = slot();
  if (!open || open->refreshing) return;
  open->refreshing = true;
  spawn("qm-doctor", refresh_loop);
}

// Main thread: makes the window from facts gathered elsewhere.
void show(d::Facts facts) {
  if (slot()) return;
  DoctorWindow w;
  w.facts = std::move(facts);
  w.window = create_window("quillmar \u2014 Doctor");
  w.rows = d::checks(w.facts);
  w.model = d::window_model(w.facts);
  build_content(w);
  make_key(w.window);
  slot() = std::move(w);
  look_again();
  activate();
}

constexpr auto TRY_IT_TIME_OUT = std::chrono::seconds(60);

// Main thread: one look at the Try it box; true when the poll is over.
bool check_try_it_text(bool timed_out) {
  auto& t = try_slot();
  if (!t || !is_window_visible(t->window)) return true;
  auto verdict = d::try_it_verdict(window_text(t->window).value_or(""), t->expected, timed_out);
  if (!verdict) return false;
  auto labels = window_labels(t->window);
  if (!labels.empty()) labels.back() = *verdict;
  set_labels(t->window, labels);
  return true;
}

void try_it_poll() {
  const auto start = Clock::now();
  for (bool over = false; !over;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool timed_out = Clock::now() - start > TRY_IT_TIME_OUT;
    post_main_and_wait([&] { over = check_try_it_text(timed_out); });
  }
}

void open_try_it() {
  state::ConfigPtr config = state::get().current();
  std::string keys = "t";
  const config::Chord* chord = config::find_chord(*config, "t");
  if (!chord) {
    if (auto sample = d::sample_chord(*config)) {
      keys = *sample;
      chord = config::find_chord(*config, keys);
    }
  }
  // What the chord puts out now, evaluated as a firing would (no prompt is asked, no secret read):
  // a chord with placeholders types their values, not the placeholders.
  std::optional<std::vector<std::string>> expected;
  if (chord) {
    if (TryItRender render = try_it_render(); render) {
      if (auto evaluated = render(*chord, pasteboard::text())) expected = d::try_it_runs(*evaluated);
    }
  }
  std::optional<std::string> shown;
  if (expected) shown = d::try_it_shown(*expected);
  std::string instructions = d::try_it_instructions(state::super_symbols(*config), keys, shown);
  TryIt t{create_window("quillmar \u2014 Try it"), expected};
  set_labels(t.window, {instructions, ""});
  make_key(t.window);
  activate();
  try_slot() = t;
  spawn("qm-doctor-try", try_it_poll);
}

}  // namespace

void set_try_it_render(TryItRender render) { try_it_render() = std::move(render); }

void open_window() {
  if (!app::on_main_thread()) {
    post_main(open_window);
    return;
  }
  if (auto& open = slot()) {
    make_key(open->window);
    activate();
    look_again();  // what it shows may be out of date since its refresh ended
    return;
  }
  // The facts need programs waited for (`ioreg`, the sidecar): gathered off the main thread.
  spawn("qm-doctor-open", [] {
    d::Facts facts = window_facts();
    // Opened with both keyboard permissions granted while the tap does not run (it was started
    // before they were): start it now.
    if (keyboard_access(facts) && !app::tap_running()) app::tap_start_once();
    post_main([facts = std::move(facts)]() mutable { show(std::move(facts)); });
  });
}

void refresh_window() { post_main(look_again); }

}  // namespace mac::doctor
