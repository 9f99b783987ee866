// What the Doctor window shows, built from the facts: a header counting the steps left, the
// Required steps (the two keyboard permissions and any other missing row), the Optional steps
// (start at login, Screen Recording), and the Details of the remaining rows. The window itself
// (window.h) only lays this out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/output.h"
#include "daemon/doctor/check.h"
#include "daemon/doctor/facts.h"

namespace doctor {

struct Step {
  std::string title;
  std::string subtitle;
  std::string state;
  std::string button;       // the label of its button; a step without a fix shows its state instead
  std::optional<Fix> fix;
  bool done = false;
  bool operator==(const Step& other) const;
};

struct WindowModel {
  std::string header;
  std::string hint;
  bool ready = false;  // no Required step is left
  std::vector<Step> required;
  std::vector<Step> optional;
  std::string details_label;
  std::string details_text;
  bool operator==(const WindowModel&) const = default;
};

WindowModel window_model(const Facts& facts);

// Same rows: count, and each row's id, title, why, detail, status and fix with its payload.
bool rows_equal(const std::vector<Check>& a, const std::vector<Check>& b);

// The Try it window's instructions: hold the super symbols, type the keys (spaced), release.
std::string try_it_instructions(const std::string& super_symbols, const std::string& keys,
                                const std::optional<std::string>& expected);

inline constexpr const char* TRY_IT_WORKS = "\u2713 It works. Chords type into any app the same way.";
inline constexpr const char* TRY_IT_ARRIVED = "\u2713 Text arrived.";
inline constexpr const char* TRY_IT_TIMED_OUT =
    "\u2717 Nothing arrived yet. Check the Required steps, then try again.";

// What a chord's evaluated output leaves in a text box, in order: its text pieces and the plain text
// of its pastes; a key, a delay or a sidecar run ends one run and starts the next. Empty runs are
// left out; none when nothing is left.
std::optional<std::vector<std::string>> try_it_runs(const output::Output& output);

// The runs as the instructions show them: joined with blanks.
std::string try_it_shown(const std::vector<std::string>& runs);

// One look at the Try it box: success text when the box holds every expected run in order (or,
// without runs, any text), failure text once `timed_out`, or none to keep waiting.
std::optional<std::string> try_it_verdict(const std::string& box, const std::optional<std::vector<std::string>>& expected,
                                          bool timed_out);

}  // namespace doctor
