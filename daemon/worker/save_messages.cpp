// Saving a chord from the keyboard: the selection (else the clipboard's text) becomes the body of a
// new text chord whose keys the user types next; Return writes it into the file that holds the chord
// it replaces (the main file for a new one) through the configuration's write transaction, so the
// change is locked, recorded and rolled back if the configuration would no longer load.
#include <cerrno>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/config/file_text.h"
#include "core/text/utf8.h"
#include "daemon/edit/secret.h"
#include "daemon/edit/values.h"
#include "daemon/config/write.h"
#include "daemon/log/send.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/selection.h"
#include "daemon/mac/ui.h"
#include "daemon/config/starter_config.h"
#include "daemon/state/overlay_show.h"
#include "daemon/save/chord_line.h"
#include "daemon/save/saved_chord.h"
#include "daemon/config/config_file.h"
#include "daemon/state/state.h"
#include "daemon/worker/handle.h"
#include "daemon/worker/reload.h"

namespace worker {

namespace {

constexpr std::uint16_t KEY_COMMAND = 55;
constexpr std::uint16_t KEY_OPTION = 58;
constexpr std::uint16_t KEY_CONTROL = 59;
constexpr const char* TOKEN_WARNING = "   \u26a0 looks like a token \u2014 stored as plain text; use ${secret:\u2026}";
constexpr const char* NOTHING_TO_SAVE = "nothing selected and the clipboard has no text";
constexpr const char* KEYS_TOO_LONG = "new keys: at most 8 letters or digits \u2014 nothing saved";

void notice(const std::string& text) {
  mac::ui::set_tooltip(text);
  overlay::show(overlay::msg::Notice{text});
}

void capture_keys() {
  state::State& state = state::get();
  std::lock_guard lock(state.tap.mutex);
  state.tap.value.capture = keys::KeyBuffer{};
}

// The file the saved chord goes into: the configuration file (the main file or an included pack)
// that holds the chord it replaces, so that the saved one is the one that fires; else the main
// file. A chord that an `import:` source brings in is replaced from the main file, whose own chords
// an import never overrides.
std::string save_target(const std::string& config_path, const std::string& keys) {
  auto loaded = state::load_config_file(config_path);
  if (!loaded) return config_path;
  const config::Chord* chord = config::find_chord(**loaded, keys);
  if (!chord) return config_path;
  for (const std::string& file : (*loaded)->config_files) {
    std::error_code ec;
    if (file == chord->source_path || std::filesystem::equivalent(file, chord->source_path.str(), ec)) return file;
  }
  return config_path;
}

// Reads the target file (none when the main file does not exist yet), adds or replaces the chord
// and commits it under the configuration's lock, which the worker never waits for (while a command
// holds it nothing is saved). Gives the warning to show when the chord is saved but not recorded.
qm::Result<std::optional<std::string>> write_chord(const std::string& config_path, const std::string& keys, const std::string& body) {
  auto lock = edit::try_lock_config(config_path);
  if (!lock) return qm::fail(lock.error());
  std::string target = save_target(config_path, keys);
  std::optional<std::string> old_text;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 || errno != ENOENT) {
    auto read = config::read_text_file(target);
    if (!read) return qm::fail(fmt::format("{}: {}", target, read.error()));
    old_text = std::move(*read);
  }
  auto saved = [&](const std::optional<std::string>& now) -> qm::Result<std::string> {
    std::string before = now ? *now : std::string(main_::STARTER_CONFIG);
    auto after = save::with_saved_chord(before, keys, body);
    if (!after) return after;
    if (auto only = edit::refuse_changes_elsewhere(before, *after, {{keys}, {}}, target); !only) return qm::fail(only.error());
    return after;
  };
  auto text = saved(old_text);
  if (!text) return qm::fail(text.error());
  auto committed = edit::commit_write(*lock, config_path, target, old_text, *text, "save-chord",
                                      fmt::format("save chord {}", keys), saved);
  if (!committed) return qm::fail(committed.error());
  return committed->unrecorded;
}

}  // namespace

void on_save_begin(Frame& frame, const msg::SaveBegin& message) {
  // The copy must not reach the application with the user's modifiers still applied.
  if (message.mods.cmd) mac::inject::post_key(KEY_COMMAND, false, 0);
  if (message.mods.alt) mac::inject::post_key(KEY_OPTION, false, 0);
  if (message.mods.ctrl) mac::inject::post_key(KEY_CONTROL, false, 0);
  std::optional<std::string> text;
  if (auto copied = mac::worker::copy_selection(); copied && *copied) text = std::move(**copied);
  if (!text) text = mac::worker::user_text();
  if (!text || utf8::trim(*text).empty()) {
    notice(NOTHING_TO_SAVE);
    return;
  }
  // A text that no chord could type back as it is is not saved at all.
  if (auto problem = save::unsavable_text(*text)) {
    frame.context.save_body.reset();
    notice(*problem);
    return;
  }
  frame.context.save_body = std::move(*text);
  frame.context.replace_keys.reset();
  capture_keys();
  state::get().worker_tx.send(msg::SaveKeys{});
}

void on_save_keys(Frame& frame, const msg::SaveKeys& message) {
  bool token = frame.context.save_body && edit::looks_like_secret(*frame.context.save_body);
  overlay::show(overlay::msg::SavePrompt{message.keys.text() + (token ? TOKEN_WARNING : "")});
}

void on_save_cancel(Frame& frame) {
  frame.context.save_body.reset();
  frame.context.replace_keys.reset();
  overlay::show(overlay::msg::Hide{});
}

void on_save_commit(Frame& frame, const msg::SaveCommit& message) {
  WorkerContext& context = frame.context;
  if (!context.save_body) return;
  // Keys cut to their first eight would save the chord under keys the user never typed.
  if (message.keys.overflow) {
    context.save_body.reset();
    context.replace_keys.reset();
    notice(KEYS_TOO_LONG);
    return;
  }
  std::string keys = message.keys.text();
  if (keys.empty()) {
    if (!context.replace_keys) {
      context.save_body.reset();
      overlay::show(overlay::msg::Hide{});
      return;
    }
    keys = *context.replace_keys;
  }
  if (config::find_chord(*frame.config, keys) && context.replace_keys != keys) {
    context.replace_keys = keys;
    capture_keys();
    overlay::show(overlay::msg::SavePrompt{fmt::format("{} exists \u2014 Enter replaces \u00b7 Esc cancels", keys)});
    return;
  }
  std::string body = std::move(*context.save_body);
  context.save_body.reset();
  context.replace_keys.reset();

  state::State& state = state::get();
  auto written = write_chord(state.config_path, keys, body);
  if (!written) {
    notice(fmt::format("could not save: {}", written.error()));
    return;
  }
  log_::send(log_::Detail{"saved_chord", keys});
  mac::ui::flash_status(fmt::format("Saved {}{}", frame.symbols, keys));
  if (*written) {
    notice(**written);
  } else {
    overlay::show(overlay::msg::Preview{keys, "saved"});
  }
  reload_and_report();
}

}  // namespace worker
