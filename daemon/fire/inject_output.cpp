#include "daemon/fire/inject_output.h"

#include <chrono>
#include <span>

#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/keys/paste_offer.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/selection.h"
#include "daemon/runner/running_keys.h"

namespace worker {

namespace {

constexpr std::uint16_t KEY_RETURN = 36;

// Typing ends early for a stop (the menu's Pause or Quit) as well as for an event that could not
// be posted; the message says which.
qm::Result<Performed> post_failed() {
  return qm::fail(mac::inject::stop_asked() ? TYPING_STOPPED : mac::worker::POST_FAILED);
}

bool press_return() {
  return mac::inject::post_key(KEY_RETURN, true, 0) && mac::inject::post_key(KEY_RETURN, false, 0);
}

std::size_t text_chars(const output::Output& out) {
  std::size_t chars = 0;
  for (const output::Piece& piece : out.pieces) {
    if (const auto* text = std::get_if<std::string>(&piece)) chars += utf8::count(*text);
  }
  return chars;
}

// Starts the sidecar for a run piece unless the chord's last run still goes on.
qm::Result<const char*> start_run(const output::RunArgs& run, const std::string& keys, bool sensitive,
                                  const RunReport& report) {
  if (!runner::claim_keys(keys)) return "run_busy";
  runner::RunJob job{run.args, keys, std::chrono::steady_clock::now(), run.timeout_ms, sensitive};
  auto started = runner::start_action(std::move(job), report);
  if (!started) return qm::fail(fmt::format("cannot start ulk: {}", started.error()));
  return "run";
}

}  // namespace

qm::Result<Performed> inject_output(const output::Output& out, const config::Config& config, const std::string& keys,
                                    bool submit, keys::AppClass app_class, const RunReport& report) {
  // Chords that were waiting while Pause or Quit was clicked put nothing out.
  if (mac::inject::stop_asked()) return qm::fail(TYPING_STOPPED);
  std::size_t chars = text_chars(out);
  submit = submit && app_class == keys::AppClass::Terminal;
  keys::Delivery delivery = keys::choose_delivery(out, config.inject, app_class);
  if (delivery == keys::Delivery::PastePlain) {
    output::RichPayload payload;
    payload.plain.emplace();
    for (const output::Piece& piece : out.pieces) payload.plain->append(std::get<std::string>(piece));
    auto pasted = mac::worker::rich_paste(payload, app_class);
    if (!pasted) return qm::fail(pasted.error());
    if (submit && !press_return()) return post_failed();
    return Performed{chars, "paste"};
  }

  // Typed: text, keys and delays go out in order; a rich piece is pasted where it stands and a
  // run piece starts the sidecar there. Secret output never reaches the pasteboard: its rich
  // pieces are typed as their text.
  const char* label = "type";
  std::span<const output::Piece> pieces(out.pieces);
  std::size_t pending = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto* rich = std::get_if<output::Rich>(&pieces[i]);
    const auto* run = std::get_if<output::RunArgs>(&pieces[i]);
    if ((!rich || out.sensitive) && !run) continue;
    if (!mac::inject::run_pieces(pieces.subspan(pending, i - pending), out.sensitive)) return post_failed();
    pending = i + 1;
    if (rich) {
      auto pasted = mac::worker::rich_paste(**rich, app_class);
      if (!pasted) return qm::fail(pasted.error());
      label = "paste_rich";
    } else {
      auto started = start_run(*run, keys, out.sensitive, report);
      if (!started) return qm::fail(started.error());
      label = *started;
    }
  }
  if (!mac::inject::run_pieces(pieces.subspan(pending), out.sensitive)) return post_failed();
  if (submit && !press_return()) return post_failed();
  return Performed{chars, label};
}

}  // namespace worker
