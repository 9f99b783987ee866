/*
 * Turns gathered facts into the strings, flags and fixes a window can show, and judges what a
 * typed chord left in a text box. window_model runs the checks once and sorts their rows into
 * steps and details. For a trial, try_it_runs reduces an output to runs of text, try_it_shown and
 * try_it_instructions word what to expect, and try_it_verdict looks for such runs in the box.
 * Nothing is kept between calls.
 */
#include "daemon/doctor/window_model.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text/utf8.h"
#include "daemon/doctor/checks.h"
#include "daemon/ui/overlay_text.h"

namespace doctor {

bool Step::operator==(const Step& other) const {
  return done == other.done && title == other.title && subtitle == other.subtitle && state == other.state &&
         button == other.button && fix.has_value() == other.fix.has_value() && (!fix || *fix == *other.fix);
}

namespace {

// A granted step keeps its button label but carries no fix; done is what takes it out of the count
// of steps left.
Step permission_step(const char* title, const char* subtitle, bool granted, Fix fix) {
  if (granted) return {title, subtitle, "Granted", "Grant\u2026", std::nullopt, true};
  return {title, subtitle, "Not granted", "Grant\u2026", std::move(fix), false};
}

// The status text decides: "off" and "on" must match exactly, while "registered" may be followed
// by more. An error or any other text gives a state without button or fix. Optional steps are not
// counted, so an undone one does not hold back ready.
Step login_step(const LoginFacts& login) {
  Step step{"Start at login", "Recommended. quillmar is ready after you restart your Mac.", "", "", std::nullopt, false};
  if (std::holds_alternative<login_facts::Error>(login)) {
    step.state = "Start at login isn't available on this macOS";
    return step;
  }
  const std::string& text = std::get<login_facts::Status>(login).text;
  if (text == "off") {
    step.state = "Off";
    step.button = "Turn on";
    step.fix = fix::AutostartOn{};
  } else if (text == "on") {
    step.state = "On";
    step.button = "Turn off";
    step.fix = fix::AutostartOff{};
    step.done = true;
  } else if (text.size() >= 10 && text.starts_with("registered")) {
    step.state = "Waiting for your OK in Login Items";
    step.button = "Open Login Items\u2026";
    step.fix = fix::OpenLoginItems{};
  } else {
    step.state = "Available when quillmar runs from quillmar.app";
  }
  return step;
}

bool in(std::string_view id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

WindowModel window_model(const Facts& facts) {
  const std::vector<Check> rows = checks(facts);
  WindowModel model;
  model.required.push_back(permission_step("Accessibility", "Lets quillmar type the text for you.",
                                           facts.accessibility, fix::Accessibility{}));
  model.required.push_back(permission_step("Input Monitoring", "Lets quillmar see the keys you hold for a chord.",
                                           facts.input_monitoring, fix::InputMonitoring{}));
  for (const Check& row : rows) {
    // Both permissions already head the list, granted or not, so their rows would show twice here.
    if (row.status != Status::Missing || in(row.id, {"accessibility", "input_monitoring"})) continue;
    Step step{row.title, row.why, row.detail, "", std::nullopt, false};
    // Only these three kinds of fix get a button; with any other, or none, the step shows the
    // row's detail alone.
    if (row.fix && (std::holds_alternative<fix::EditConfig>(*row.fix) ||
                    std::holds_alternative<fix::CreateConfig>(*row.fix) ||
                    std::holds_alternative<fix::UnlockVault>(*row.fix))) {
      step.fix = row.fix;
      step.button = fix_label(*row.fix);
    }
    model.required.push_back(std::move(step));
  }
  model.optional.push_back(login_step(facts.login));
  if (facts.screen_recording)
    model.optional.push_back({"Screen Recording", "Optional. Only needed for on-screen captions.", "Granted", "Allow\u2026",
                              std::nullopt, true});
  else
    model.optional.push_back({"Screen Recording", "Optional. Only needed for on-screen captions.",
                              "Not needed for chords", "Allow\u2026", fix::ScreenRecording{}, false});

  // Other missing rows count along with the permissions: one permission not granted plus one such
  // row gives "2 steps left".
  std::size_t left = static_cast<std::size_t>(
      std::count_if(model.required.begin(), model.required.end(), [](const Step& s) { return !s.done; }));
  model.header = left == 0 ? "quillmar is ready" : left == 1 ? "1 step left" : fmt::format("{} steps left", left);
  model.hint = left == 0 ? "Hold the super key, type a chord, let go. Try it below."
                         : "Grant the permissions below. This window updates by itself.";
  model.ready = left == 0;

  std::size_t issues = 0;
  for (const Check& row : rows) {
    // These rows stay out of the details and the issue count. Any other missing row is both a
    // required step and an issue here.
    if (in(row.id, {"accessibility", "input_monitoring", "screen_recording", "autostart", "app"})) continue;
    bool ok = row.status == Status::Ok;
    issues += ok ? 0 : 1;
    model.details_text += fmt::format("{}: {}{}\n", row.title, ok ? "" : "needs a look \u2014 ", row.detail);
  }
  model.details_label = issues == 0   ? "Details\u2026"
                        : issues == 1 ? "Details (1 issue)\u2026"
                                      : fmt::format("Details ({} issues)\u2026", issues);
  return model;
}

bool rows_equal(const std::vector<Check>& a, const std::vector<Check>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Check& x = a[i];
    const Check& y = b[i];
    if (std::string_view(x.id) != y.id || std::string_view(x.title) != y.title || std::string_view(x.why) != y.why ||
        x.detail != y.detail || x.status != y.status || x.fix.has_value() != y.fix.has_value() ||
        (x.fix && !(*x.fix == *y.fix)))
      return false;
  }
  return true;
}

std::string try_it_instructions(const std::string& super_symbols, const std::string& keys,
                                const std::optional<std::string>& expected) {
  std::string spaced;
  // The loop relies on utf8::next to move pos on, a whole character at a time: "abc" becomes "a b
  // c".
  for (std::size_t pos = 0; pos < keys.size();) {
    if (!spaced.empty()) spaced += ' ';
    utf8::append(spaced, utf8::next(keys, pos));
  }
  std::string shown = expected ? overlay::preview_line(*expected, 40) : "your chord's text";
  return fmt::format("1. Click in the box below.\n2. Hold {} and type {}.\n3. Release {}.  Expected: {}", super_symbols,
                     spaced, super_symbols, shown);
}

std::optional<std::vector<std::string>> try_it_runs(const output::Output& output) {
  std::vector<std::string> runs(1);
  for (const output::Piece& piece : output.pieces) {
    if (const auto* text = std::get_if<std::string>(&piece)) {
      runs.back() += *text;
    } else if (const auto* rich = std::get_if<output::Rich>(&piece); rich && (*rich)->plain) {
      runs.back() += *(*rich)->plain;
    } else if (!runs.back().empty()) {
      // Also reached by a rich piece without plain text. A run opens only after one that holds
      // text, so "ab", a key, a delay and "c" give just "ab" and "c".
      runs.emplace_back();
    }
  }
  // A separator at the end leaves an empty run behind, which has to go because it would be found
  // in any box.
  std::erase_if(runs, [](const std::string& run) { return run.empty(); });
  if (runs.empty()) return std::nullopt;
  return runs;
}

std::string try_it_shown(const std::vector<std::string>& runs) { return fmt::format("{}", fmt::join(runs, " ")); }

std::optional<std::string> try_it_verdict(const std::string& box, const std::optional<std::vector<std::string>>& expected,
                                          bool timed_out) {
  if (expected && !expected->empty()) {
    std::size_t from = 0;
    bool all = true;
    for (const std::string& run : *expected) {
      std::size_t at = box.find(run, from);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      // Searching on behind the match keeps runs from overlapping or swapping: "ab" then "b" is
      // found in "abxb" but not in "ab".
      from = at + run.size();
    }
    if (all) return TRY_IT_WORKS;
  } else if (!box.empty()) {
    return TRY_IT_ARRIVED;
  }
  // Tested after the search, so text that is complete at the last look still counts as success.
  if (timed_out) return TRY_IT_TIMED_OUT;
  return std::nullopt;
}

}  // namespace doctor
