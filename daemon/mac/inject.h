// Posting key events. Everything the daemon types reaches the front application as synthetic key
// events made here, each marked with the program's own-event marker so that the keyboard tap lets
// it through untouched. The first event posted while a chord is performed stamps the latency probe.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "core/output.h"
#include "daemon/msg/key_table.h"
#include "daemon/msg/worker.h"

namespace mac::inject {

// From release to first key event of each fired chord, and the per-application chunk size.
struct LatencyProbe {
  std::atomic<bool> armed{false};  // set while the performer runs
  std::mutex mutex;                // over first_post
  std::optional<::worker::Instant> first_post;
  std::atomic<std::uint32_t> chunk{20};  // UTF-16 units per typed event: 1 or 20 by the front app
  std::atomic<std::uint64_t> last_latency_ns{0};
};

// Process-wide, never destroyed.
LatencyProbe& latency_probe();

// The tap's key table (keys/key_table.h).
inline keys::KeyInfo key_info(std::uint32_t keycode) { return keys::key_info(keycode); }

// The virtual keycode of a named key of `{key}` tokens.
std::uint16_t keycode_of(output::KeyCode key);

// Posts one key event at the hardware location with the given flags (set even when zero) and,
// when given, its Unicode text. The first post after the probe was armed disarms it and stamps
// first_post. Gives false when the event could not be posted (the caller reports a failure).
bool post_key(std::uint16_t keycode, bool down, std::uint64_t flags, std::u16string_view text = {});

// Types the text as key-code-0 events each carrying up to a chunk of UTF-16 units (the
// QUILLMAR_CHUNK override, else the probe's chunk); tab and line feed go as the real keys, carriage
// returns are skipped, a surrogate pair is never split. False when an event could not be posted
// or a stop was asked.
bool type_text(std::string_view text);

// Plays text, keys and delays in order; run pieces are the performer's, and so are rich pieces
// unless `type_rich`: output holding a secret never goes on the pasteboard, so its rich pieces are
// typed as their plain text (else their tab-separated text). False when an event could not be
// posted or a stop was asked (the rest is not played).
bool run_pieces(std::span<const output::Piece> pieces, bool type_rich = false);

// Stopping the output being typed. The menu's Pause and Quit ask for it as they are clicked, on the
// main thread, since the worker that would handle them is busy typing; the worker takes the request
// back when it handles Pause. While a stop is asked, typing and delays end at their next step.
void ask_stop();
void clear_stop();
bool stop_asked();

// QUILLMAR_CHUNK read once: a decimal number with an optional leading "+", used only from 1 to 20.
std::optional<std::uint32_t> chunk_override();
// The same rule over a given value (none: the variable is not set).
std::optional<std::uint32_t> parse_chunk(std::optional<std::string_view> value);

// The uptime clock (it does not advance while the machine sleeps) as an instant.
::worker::Instant now_instant();

}  // namespace mac::inject
