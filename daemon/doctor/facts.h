// What the Doctor's rows are built from. The command line and the Doctor window gather these
// facts in their own ways (gather.h, window.h); the rows (checks.h) read nothing else, so
// every row can be tested from a hand-written record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace doctor {

// The start-at-login status text (login_item.h), or the error of asking for it.
namespace login_facts {
struct Status {
  std::string text;
};
struct Error {
  std::string text;
};
}  // namespace login_facts
using LoginFacts = std::variant<login_facts::Status, login_facts::Error>;

struct AppFact {
  const char* name = "";
  const char* notes = "";
  bool installed = false;
};

struct SidecarFound {
  std::string path;
  std::string version;
};
// Where the sidecar is and what it reports, or why it could not be asked.
using SidecarFact = std::variant<SidecarFound, std::string>;

namespace secure_input {
struct Off {};
struct Unidentified {};
struct Named {
  std::string name;
};
}  // namespace secure_input
using SecureInputHolder = std::variant<secure_input::Off, secure_input::Unidentified, secure_input::Named>;

namespace config_state {
struct Loaded {
  std::size_t chords = 0;
  std::size_t warnings = 0;
};
struct Missing {};
struct Invalid {
  std::string text;  // one line
};
}  // namespace config_state
using ConfigState = std::variant<config_state::Loaded, config_state::Missing, config_state::Invalid>;

namespace instance_state {
struct Free {};
struct ThisProcess {
  std::int32_t pid = 0;
};
struct Other {
  std::optional<std::int32_t> pid;
};
struct Error {
  std::string text;
};
}  // namespace instance_state
using InstanceState =
    std::variant<instance_state::Free, instance_state::ThisProcess, instance_state::Other, instance_state::Error>;

enum class VaultState { None, Locked, Unlocked };

struct Facts {
  std::optional<std::uint64_t> latency_us;
  LoginFacts login = login_facts::Status{"off"};
  std::string config_path;
  std::vector<AppFact> apps;
  SidecarFact sidecar = std::string();
  SecureInputHolder secure_input = secure_input::Off{};
  ConfigState config = config_state::Missing{};
  InstanceState instance = instance_state::Free{};
  VaultState vault = VaultState::None;
  bool accessibility = false;
  bool input_monitoring = false;
  bool screen_recording = false;
  bool run_chords = false;
};

// The applications the product was verified in: its name, the bundle looked for, the notes.
struct VerifiedApp {
  const char* name;
  const char* bundle;
  const char* notes;
};
inline constexpr std::array<VerifiedApp, 6> VERIFIED_APPS{{
    {"Word", "Microsoft Word.app", "tested: text, keys, rich, table, images"},
    {"Excel", "Microsoft Excel.app", "tested: text, rich, cells, images; keys need 1 char/event (built in)"},
    {"PowerPoint", "Microsoft PowerPoint.app", "tested: text, rich, table, images"},
    {"Chrome", "Google Chrome.app", "tested: text, keys, login, rich, table, images"},
    {"Excalidraw (in Chrome)", "Google Chrome.app", "tested: text, rich, images (1 s clipboard restore, built in)"},
    {"Keynote", "Keynote.app", "not tested yet (first-launch licence sheet)"},
}};

// The features of a build and whether this one (the direct build) has them.
struct BuildFeature {
  const char* feature;
  bool in_this_build;
};
inline constexpr std::array<BuildFeature, 7> BUILD_FEATURES{{
    {"chords: text / md / table / keys / paste", true},
    {"overlay, tray, packs", true},
    {"${secret:} vault", true},
    {"run: ulk actions (full)", true},
    {"run: ulk actions (inside the sandbox only)", false},
    {"file: chords anywhere", true},
    {"config folder of your choice + live reload", true},
}};

// The maker's web domain that the Build row's guide points to.
inline constexpr const char* MAKER_DOMAIN = "quillmar.app";

}  // namespace doctor
