// One row of the Doctor's report: what was checked, whether it passes, a one-line detail, why it
// matters and what repairs it. The command line prints these rows and the Doctor window builds
// its steps from them; both read only the rows, never the facts behind them.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace doctor {

enum class Status { Ok, Missing, Limited };

// "✓", "✗" or "!".
const char* status_mark(Status status);
// "ok", "missing" or "limited".
const char* status_name(Status status);

namespace fix {
struct Accessibility {};
struct InputMonitoring {};
struct ScreenRecording {};
struct EditConfig {};
struct CreateConfig {};
struct UnlockVault {};
struct AutostartOn {};
struct AutostartOff {};
struct OpenLoginItems {};
struct Reveal {
  std::string path;
  bool operator==(const Reveal&) const = default;
};
struct Guide {
  std::string text;
  bool operator==(const Guide&) const = default;
};
}  // namespace fix

// The variants in their fixed order (the index is the variant's number).
using Fix = std::variant<fix::Accessibility, fix::InputMonitoring, fix::ScreenRecording, fix::EditConfig,
                         fix::CreateConfig, fix::UnlockVault, fix::AutostartOn, fix::AutostartOff,
                         fix::OpenLoginItems, fix::Reveal, fix::Guide>;

bool operator==(const Fix& a, const Fix& b);

// The button label: "Open Settings", "Edit config", …; empty for a guide, whose text is shown.
const char* fix_label(const Fix& fix);
// The JSON name of a fix without payload ("accessibility", …); empty for Reveal and Guide.
const char* fix_id(const Fix& fix);

struct Check {
  const char* id = "";
  const char* title = "";
  Status status = Status::Ok;
  std::string detail;
  const char* why = "";
  std::optional<Fix> fix;
};

}  // namespace doctor
