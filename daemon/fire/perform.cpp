#include "daemon/fire/perform.h"

#include <sodium.h>

#include "core/config/render.h"
#include "core/subject/typed.h"
#include "core/text/utf8.h"
#include "daemon/mac/front_app.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/refocus.h"
#include "daemon/mac/secure_input.h"
#include "daemon/mac/selection.h"
#include "daemon/mac/ui.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"
#include "daemon/fire/body_needs.h"
#include "daemon/fire/clipboard_path.h"
#include "daemon/fire/fire_context.h"

namespace worker {

namespace {

// Gives the run's result back to the worker, which shows it when it arrives.
void report_run(runner::RunResult result) { state::get().worker_tx.send(msg::RunFinished{std::move(result)}); }

void wipe(output::Output& out) {
  auto zero = [](std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
  };
  for (output::Piece& piece : out.pieces) {
    if (auto* text = std::get_if<std::string>(&piece)) zero(*text);
    if (auto* rich = std::get_if<output::Rich>(&piece)) {
      for (auto* field : {&(*rich)->plain, &(*rich)->html, &(*rich)->rtf, &(*rich)->tsv})
        if (*field) zero(**field);
    }
  }
}

// The prompts are asked one by one; each answer gives the front back to the application the
// chord fired into. None when one is cancelled.
bool ask_prompts(const config::ReadyBody& ready, FireContext& context) {
  for (const std::string& prompt : chord_prompts(ready)) {
    std::optional<int> pid = mac::app::frontmost_pid();
    auto [tx, rx] = sys::oneshot<std::optional<std::string>>();
    mac::ui::prompt_input(prompt, std::move(tx));
    auto answer = rx.recv();
    if (pid) mac::app::refocus(*pid);
    if (!answer || !*answer) return false;
    context.answers.emplace_back(prompt, std::move(**answer));
  }
  return true;
}

// The text the typed-text buffer holds for this chord; with Secure Input on it is emptied instead.
std::optional<std::string> take_typed_text() {
  state::State& state = state::get();
  std::lock_guard lock(state.typed.mutex);
  subject::TypedText& typed = state.typed.value;
  if (mac::app::secure_input_on()) {
    subject::clear_typed(typed);
    typed.secure_input = true;
    return std::nullopt;
  }
  if (typed.secure_input || typed.text.empty()) return std::nullopt;
  return typed.text;
}

void clear_typed_text() {
  state::State& state = state::get();
  std::lock_guard lock(state.typed.mutex);
  bool secure = state.typed.value.secure_input;
  subject::clear_typed(state.typed.value);
  state.typed.value.secure_input = secure;
}

}  // namespace

std::shared_ptr<const template_::SecretProvider> chord_secrets(bool reads_secret) {
  if (!reads_secret) return nullptr;
  // A lock from the command line only removes the kept key: a body that reads a secret looks
  // again first, so no secret is typed after a lock, whatever the daemon last reloaded.
  if (state::reload_vault()) mac::ui::refresh_async();
  return state::open_secrets();
}

qm::Result<Performed> perform_chord(const std::map<std::string, std::string>& env, const config::Config& config,
                                    const config::ReadyBody& ready, keys::AppClass app_class) {
  const config::Chord& chord = *ready.chord;
  if (chord.kind == config::ChordKind::Action) {
    auto typed = perform_clipboard_path(env, config, app_class);
    if (typed) clear_typed_text();
    return typed;
  }
  if (mac::app::secure_input_on() && ready.sensitive)
    return qm::fail("Secure Input is on \u2014 secret chord not typed");

  FireContext context(env);
  if (needs_clipboard(ready)) context.clipboard_text = mac::worker::user_text();
  if (!ask_prompts(ready, context)) return qm::fail("input cancelled");

  config::CaptureNeed need = config::body_capture(ready);
  if (need != config::CaptureNeed::None) {
    if (chord.kind == config::ChordKind::Other && app_class == keys::AppClass::Terminal)
      return qm::fail("shapes cannot paste into a terminal; text left as it was");
    std::optional<std::string> selection;
    if (need == config::CaptureNeed::Selection) {
      auto copied = mac::worker::copy_selection();
      if (!copied) return qm::fail(copied.error());
      selection = std::move(*copied);
    }
    std::optional<std::string> typed = take_typed_text();
    if (selection && !utf8::trim(*selection).empty()) context.captured = template_::Captured{false, std::move(*selection)};
    else if (typed) context.captured = template_::Captured{true, std::move(*typed)};
    if (!context.captured && !std::holds_alternative<config::body::ShapeRow>(chord.body)) return Performed{0, "no_subject"};
  }

  auto rendered = config::render_chord(chord_secrets(ready.sensitive).get(), ready, context);
  if (!rendered) {
    if (rendered.error().kind == template_::ExpandError::Kind::VaultLocked)
      return qm::fail("secrets are locked \u2014 tray \u2192 Unlock secrets\u2026");
    return qm::fail(rendered.error().message());
  }
  output::Output out = std::move(*rendered);
  auto result = inject_output(out, config, chord.keys, chord.submit, app_class, report_run);
  // What the user typed before this output is no longer the text before the caret: `${last}`
  // and the selection's fallback must never delete back over output that was put in since.
  if (!out.pieces.empty() || (context.captured && context.captured->from_typed)) clear_typed_text();
  if (out.sensitive) wipe(out);
  return result;
}

}  // namespace worker
