/*
 * Gives the words and marks for a row's status and the button label and JSON name of its fix.
 * Fixes are looked up by their variant index, so the name table and the variant must keep the same
 * order.
 */
#include "daemon/doctor/check.h"

#include <array>

namespace doctor {

const char* status_mark(Status status) {
  switch (status) {
    case Status::Ok: return "\u2713";
    case Status::Missing: return "\u2717";
    case Status::Limited: break;
  }
  return "!";
}

const char* status_name(Status status) {
  switch (status) {
    case Status::Ok: return "ok";
    case Status::Missing: return "missing";
    case Status::Limited: break;
  }
  return "limited";
}

namespace {

// The table's size comes from the variant, so a surplus row does not compile, but a forgotten one
// compiles and leaves null pointers at the end.
struct FixNames {
  const char* id;
  const char* label;
};

// One row a variant, in the variant's order.
constexpr std::array<FixNames, std::variant_size_v<Fix>> FIX_NAMES{{
    {"accessibility", "Open Settings"},
    {"input_monitoring", "Open Settings"},
    {"screen_recording", "Open Settings"},
    {"edit_config", "Edit config"},
    {"create_config", "Create config"},
    {"unlock_vault", "Unlock"},
    {"autostart_on", "Turn on"},
    {"autostart_off", "Turn off"},
    {"open_login_items", "Open Login Items"},
    {"", "Reveal"},
    {"", ""},
}};

}  // namespace

// Fixes without a payload are equal as soon as their indexes match; only Reveal and Guide go on to
// compare their text.
bool operator==(const Fix& a, const Fix& b) {
  if (a.index() != b.index()) return false;
  if (const auto* r = std::get_if<fix::Reveal>(&a)) return *r == std::get<fix::Reveal>(b);
  if (const auto* g = std::get_if<fix::Guide>(&a)) return *g == std::get<fix::Guide>(b);
  return true;
}

const char* fix_label(const Fix& fix) { return FIX_NAMES[fix.index()].label; }
const char* fix_id(const Fix& fix) { return FIX_NAMES[fix.index()].id; }

}  // namespace doctor
