/*
 * Fills one Facts value field by field and turns each failed lookup into a state of its field
 * rather than an error. gather_facts connects to the desktop first, then calls
 * gather_config_facts, probes the instance, asks for the login status and leaves probe_permissions
 * for the end. Both helpers write into a Facts the caller owns, so the Doctor window can build on
 * the shared part and later refresh only the permissions.
 */
#include "daemon/doctor/gather.h"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/config/home.h"
#include "core/vault/key_store.h"
#include "daemon/config/config_file.h"
#include "daemon/config/paths.h"
#include "daemon/config/vault_file.h"
#include "daemon/doctor/instance_probe.h"
#include "daemon/doctor/ioreg.h"
#include "daemon/doctor/login_item.h"
#include "daemon/doctor/speed.h"
#include "daemon/mac/doctor_facts.h"
#include "daemon/mac/keychain.h"
#include "daemon/ui/overlay_text.h"
#include "daemon/runner/sidecar.h"
#include "daemon/state/instance_lock.h"

namespace doctor {
namespace {

namespace d = ::doctor;

// stat follows links, so a dangling link counts as absent, and so does a path that cannot be
// reached.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The process that holds Secure Input as the registry listing names it, by its application's name
// (or "pid N" when that has none).
d::SecureInputHolder secure_input_holder() {
  // Listing, pid and name depend on each other in that order, and the first one missing gives
  // Unidentified. An empty name is different: the process was found, so pid 412 is shown as "pid
  // 412".
  auto listing = mac::doctor::registry_listing();
  if (!listing) return d::secure_input::Unidentified{};
  auto pid = d::secure_input_pid(*listing);
  if (!pid) return d::secure_input::Unidentified{};
  auto name = mac::doctor::running_app_name(*pid);
  if (!name) return d::secure_input::Unidentified{};
  if (name->empty()) return d::secure_input::Named{fmt::format("pid {}", *pid)};
  return d::secure_input::Named{*name};
}

}  // namespace

void probe_permissions(d::Facts& facts) {
  mac::doctor::PermissionAnswers answers = mac::doctor::read_permissions();
  facts.accessibility = answers.accessibility;
  facts.input_monitoring = answers.input_monitoring;
  facts.screen_recording = answers.screen_recording;
  // The holder is looked up only while Secure Input is on. Otherwise a default value overwrites
  // the field, so a refresh drops the holder an earlier probe had found.
  facts.secure_input = answers.secure_input ? secure_input_holder() : d::SecureInputHolder{};
}

void gather_config_facts(d::Facts& facts, const std::string& config_path) {
  auto loaded = state::load_config_file(config_path);
  if (loaded) {
    facts.config = d::config_state::Loaded{(*loaded)->order.size(), (*loaded)->warnings.size()};
  } else if (exists(config_path)) {
    facts.config = d::config_state::Invalid{overlay::preview_line(loaded.error(), 120)};
  } else {
    facts.config = d::config_state::Missing{};
  }

  std::filesystem::path vault = cli::vault_path(config_path);
  // The keychain is asked only when the vault file exists. A key found there counts as Unlocked
  // without the vault being opened, and a lookup without a result reads as Locked.
  if (!exists(vault.string()))
    facts.vault = d::VaultState::None;
  else
    facts.vault = mac::keychain_get(vault::key_store_account(vault)) ? d::VaultState::Unlocked : d::VaultState::Locked;

  // Waits at most 2 s for `ulk --version`.
  if (auto sidecar = runner::sidecar_version())
    facts.sidecar = d::SidecarFound{sidecar->path, sidecar->version};
  else
    facts.sidecar = sidecar.error();

  std::string home = config::home_dir().value_or("/");
  // Emptied first, or a second call on the same Facts would list the applications twice.
  facts.apps.clear();
  for (const auto& app : d::VERIFIED_APPS) {
    bool installed = exists(state::join_path("/Applications", app.bundle)) ||
                     exists(state::join_path(state::join_path(home, "Applications"), app.bundle));
    facts.apps.push_back({app.name, app.notes, installed});
  }

  // Both fields are set back before the test, so a configuration that no longer loads keeps no
  // latency or run flag from an earlier call.
  facts.latency_us.reset();
  facts.run_chords = false;
  if (loaded) {
    const config::Config& config = **loaded;
    if (auto keys = d::sample_chord(config)) facts.latency_us = d::expansion_latency_us(config, *keys);
    for (const std::string& keys : config.order) {
      auto it = config.chords.find(keys);
      if (it != config.chords.end() && it->second.kind == config::ChordKind::Run) facts.run_chords = true;
    }
  }
  facts.config_path = config_path;
}

d::Facts gather_facts(const std::string& config_path) {
  mac::doctor::connect_desktop();
  d::Facts facts;
  gather_config_facts(facts, config_path);
  facts.instance =
      d::probe_instance(state::pid_file_path());
  if (auto status = d::login_item_status())
    facts.login = d::login_facts::Status{d::login_item_text(*status)};
  else
    facts.login = d::login_facts::Error{status.error()};
  probe_permissions(facts);
  return facts;
}

}  // namespace doctor
