/*
 * Takes one released chord from lookup to report. The subject is read before the branch is chosen,
 * and held modifiers are released before the performer posts anything. The latency probe is shared
 * with the injecting code: it is cleared, armed around the performer call and then read. The
 * performer's method string decides what the overlay shows and whether the event is logged.
 */
#include "daemon/fire/fire.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/config/branch.h"
#include "core/config/render.h"
#include "daemon/log/send.h"
#include "daemon/keys/page_url.h"
#include "daemon/mac/front_app.h"
#include "daemon/mac/inject.h"

namespace mac::worker {

namespace {

constexpr std::uint16_t KEY_COMMAND = 55;
constexpr std::uint16_t KEY_OPTION = 58;
constexpr std::uint16_t KEY_CONTROL = 59;

std::uint64_t nanos(::worker::Instant t) { return t.secs * 1000000000ull + t.nanos; }

// The event log keeps static labels: the performer's own, by name.
const char* logged_path(std::string_view method) {
  // The label is returned instead of the method's own characters, so the pointer outlives the
  // result it came from.
  static constexpr const char* LABELS[] = {"type", "paste", "paste_rich", "clipboard_path"};
  for (const char* label : LABELS)
    if (method == label) return label;
  return "other";
}

void show(const FireHooks& hooks, const overlay::OverlayMsg& message) {
  if (hooks.overlay) hooks.overlay(message);
}

}  // namespace

void fire_chord(const config::Config& config, const std::string& keys, bool overflow, config::Mods mods,
                ::worker::Instant at, std::string_view super_symbols, const FireHooks& hooks) {
  if (keys.empty()) {
    show(hooks, overlay::msg::Hide{});
    return;
  }
  const config::Chord* chord = config::find_chord(config, keys);
  // Overflowing keys count as no chord even when the kept part matches one. The log gets the
  // number of keys, not the keys.
  if (!chord || overflow) {
    show(hooks, overlay::msg::NoChord{keys});
    log_::send(log_::Expand{false, keys.size(), 0, "", "", "none"});
    return;
  }
  subject::Subject subject;
  auto needs = config::subject_needs(*chord);
  // Each `file:` body is read once a firing: the secret check here and the performing see one version.
  std::vector<config::ReadyBody> ready;
  // Bodies are read early only when a URL or title is needed, because that read must know whether
  // a body holds a secret. Otherwise the list stays empty and the chosen body is read after the
  // choice.
  if (needs.url || needs.title) {
    ready = config::ready_bodies(*chord);
    subject = app::read_subject(needs.title, needs.url, config::body_has_secret(ready), app::deadline_in(100));
  } else {
    subject.app = app::front_bundle_id();
  }
  const config::Chord* chosen = config::choose_branch(*chord, &subject);
  if (!chosen) {
    show(hooks, overlay::msg::NoChord{fmt::format("{} (not in this app)", keys)});
    return;
  }
  // Matched by address, so the body already read for this very branch is reused and not read
  // twice.
  auto read = std::find_if(ready.begin(), ready.end(), [&](const config::ReadyBody& r) { return r.chord == chosen; });
  config::ReadyBody body = read != ready.end() ? std::move(*read) : config::ready_body(*chosen);
  // Synthetic keys would otherwise reach the application with the user's modifiers still applied.
  if (mods.cmd) inject::post_key(KEY_COMMAND, false, 0);
  if (mods.alt) inject::post_key(KEY_OPTION, false, 0);
  if (mods.ctrl) inject::post_key(KEY_CONTROL, false, 0);
  keys::AppKind kind = keys::classify_app(subject.app);
  auto& probe = inject::latency_probe();
  probe.chunk.store(kind.chunk);
  {
    std::lock_guard lock(probe.mutex);
    // Cleared before arming, so a key posted by an earlier firing cannot be taken for this one's
    // first.
    probe.first_post.reset();
  }
  probe.armed.store(true);
  qm::Result<Performed> result = hooks.perform ? hooks.perform(body, kind.app_class)
                                               : qm::Result<Performed>(qm::fail("chord performing is not available"));
  probe.armed.store(false);
  std::optional<::worker::Instant> first;
  {
    std::lock_guard lock(probe.mutex);
    first = probe.first_post;
  }
  // Stays 0 when nothing was posted, and the probe then keeps its previous latency.
  double ms = 0;
  if (first) {
    // The difference is unsigned, so a post not later than the release gives 0 instead of
    // wrapping. Release at 2 s + 5,000,000 ns and first post at 2 s + 17,500,000 ns give
    // 12,500,000 ns, or 12.5 ms.
    std::uint64_t ns = nanos(*first) > nanos(at) ? nanos(*first) - nanos(at) : 0;
    probe.last_latency_ns.store(ns);
    ms = static_cast<double>(ns) / 1e6;
  }
  if (!result) {
    std::string message = fmt::format("{} {}: {}", super_symbols, keys, result.error());
    if (hooks.tooltip) hooks.tooltip(message);
    show(hooks, overlay::msg::Notice{message});
    log_::send(log_::Expand{false, 0, ms, keys, subject.app, "error"});
    return;
  }
  const std::string& method = result->method;
  // The outcomes "run", "run_busy" and "no_subject" write no log record here; "run_busy" also
  // leaves the overlay as it is.
  if (method == "run") {
    show(hooks, overlay::msg::Running{keys});
  } else if (method == "run_busy") {
  } else if (method == "no_subject") {
    show(hooks, overlay::msg::NoChord{fmt::format("{} (nothing selected)", keys)});
  } else {
    show(hooks, overlay::msg::Done{});
    log_::send(log_::Expand{true, result->chars, ms, keys, subject.app, logged_path(method)});
  }
}

}  // namespace mac::worker
