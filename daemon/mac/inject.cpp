/*
 * Turns output pieces into synthetic key events: run_pieces walks the pieces, type_text cuts text
 * into chunks of UTF-16 units, and both end in post_key, which stamps each event with the
 * own-event marker. A process-wide stop flag is checked before every key press and chunk, and it
 * cuts a running delay short. The flag stays set until clear_stop, and nothing is typed while it
 * is set.
 */
#include "daemon/mac/inject.h"

#include <time.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/text/utf8.h"
#include "daemon/msg/key_event.h"
#include "desktop/event.h"
#include "desktop/system.h"

namespace mac::inject {

namespace {

constexpr std::uint16_t KEY_TAB = 48;
constexpr std::uint16_t KEY_RETURN = 36;

// The flag is atomic so that stop_asked can read it without the lock; the mutex serves the wait in
// sleep_ms.
struct Stop {
  std::mutex mutex;
  std::condition_variable asked_cv;
  std::atomic<bool> asked{false};
};

// Process-wide, never destroyed.
Stop& stop() {
  static auto* s = new Stop();
  return *s;
}

// Sleeps the whole time unless a stop is asked meanwhile; false then.
bool sleep_ms(std::uint32_t ms) {
  Stop& s = stop();
  std::unique_lock lock(s.mutex);
  // wait_for gives the predicate's value, so a stop asked before or during the wait yields false,
  // and a spurious wake-up just goes on waiting.
  return !s.asked_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.asked.load(); });
}

bool press(std::uint16_t keycode) {
  // The stop is checked only before the key-down, so a stop never leaves a key down without its
  // key-up.
  return !stop_asked() && post_key(keycode, true, 0) && post_key(keycode, false, 0);
}

// Pending UTF-16 units of one typed event: at most 20, or a surrogate pair with a chunk of 1.
struct Chunk {
  std::array<char16_t, 22> units{};
  std::size_t len = 0;
  std::u16string_view view() const { return {units.data(), len}; }
};

bool flush(Chunk& chunk) {
  if (chunk.len == 0) return true;
  if (stop_asked()) return false;
  bool ok = post_key(0, true, 0, chunk.view()) && post_key(0, false, 0, chunk.view());
  chunk.len = 0;
  return ok;
}

}  // namespace

void ask_stop() {
  Stop& s = stop();
  {
    // Set under the mutex so that the change cannot fall between a sleeper's check and its wait;
    // the wake-up would be lost and the delay would run to its end.
    std::lock_guard lock(s.mutex);
    s.asked.store(true);
  }
  s.asked_cv.notify_all();
}

void clear_stop() { stop().asked.store(false); }

bool stop_asked() { return stop().asked.load(); }

LatencyProbe& latency_probe() {
  static auto* probe = new LatencyProbe();
  return *probe;
}

::worker::Instant now_instant() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return {static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::uint16_t keycode_of(output::KeyCode key) {
  // Indexed by the enumerator's numeric value, so the order here must follow output::KeyCode.
  static constexpr std::array<std::uint16_t, 14> CODES{48, 36, 53, 126, 125, 123, 124, 51, 117, 115, 119, 116, 121, 49};
  auto i = static_cast<std::size_t>(key);
  return i < CODES.size() ? CODES[i] : 0;
}

bool post_key(std::uint16_t keycode, bool down, std::uint64_t flags, std::u16string_view text) {
  // Without post access the system drops synthetic events silently: that is a failed post.
  if (!desktop::preflight(desktop::Permission::PostEvent)) return false;
  desktop::Event event;
  event.type = down ? desktop::kKeyDown : desktop::kKeyUp;
  event.keycode = keycode;
  event.flags = flags;
  event.user_data = keys::OWN_EVENT_MARKER;
  event.text.assign(text);
  desktop::post_event(event, desktop::TapLocation::Hid);
  auto& probe = latency_probe();
  // The plain load keeps unarmed posts cheap; the exchange lets a single post claim each arming
  // when several threads post.
  if (probe.armed.load(std::memory_order_relaxed) && probe.armed.exchange(false)) {
    ::worker::Instant now = now_instant();
    std::lock_guard lock(probe.mutex);
    probe.first_post = now;
  }
  return true;
}

bool type_text(std::string_view text) {
  // The environment's override wins over the probe's setting. The clamp to 1 to 20 keeps a chunk
  // within its 22-unit array.
  std::size_t n = chunk_override().value_or(latency_probe().chunk.load(std::memory_order_relaxed));
  if (n < 1) n = 1;
  if (n > 20) n = 20;
  Chunk chunk;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = utf8::next(text, pos);
    if (c == U'\t' || c == U'\n') {
      // Pending text goes out first, so that the tab or return lands after it.
      if (!flush(chunk) || !press(c == U'\t' ? KEY_TAB : KEY_RETURN)) return false;
      continue;
    }
    // Dropped so that a CR LF pair presses Return once.
    if (c == U'\r') continue;
    std::array<char16_t, 2> units{};
    std::size_t count = 1;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the high bits 0x3D give 0xD83D, the low bits
      // 0x200 give 0xDE00.
      units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
      count = 2;
    } else {
      units[0] = static_cast<char16_t>(c);
    }
    // Flushing before the character is added keeps a surrogate pair in one event: with n at 20 and
    // 19 units pending, a pair starts the next chunk.
    if (chunk.len > 0 && chunk.len + count > n && !flush(chunk)) return false;
    for (std::size_t i = 0; i < count; ++i) chunk.units[chunk.len++] = units[i];
  }
  return flush(chunk);
}

bool run_pieces(std::span<const output::Piece> pieces, bool type_rich) {
  for (const auto& piece : pieces) {
    // Stays true for a rich piece when type_rich is off, so that piece is skipped and the run goes
    // on.
    bool ok = true;
    if (const auto* text = std::get_if<std::string>(&piece)) ok = type_text(*text);
    else if (const auto* rich = std::get_if<output::Rich>(&piece); rich && type_rich)
      ok = type_text((*rich)->plain ? *(*rich)->plain : (*rich)->tsv.value_or(""));
    else if (const auto* key = std::get_if<output::KeyCode>(&piece)) ok = press(keycode_of(*key));
    else if (const auto* delay = std::get_if<output::Delay>(&piece)) ok = sleep_ms(delay->ms);
    if (!ok) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_chunk(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view v = *value;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // Nine digits at most keep n from overflowing 32 bits.
  if (v.empty() || v.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n < 1 || n > 20) return std::nullopt;
  return n;
}

std::optional<std::uint32_t> chunk_override() {
  // Read once, at the first call; later changes to the variable have no effect.
  static const std::optional<std::uint32_t> value = [] {
    const char* env = std::getenv("QUILLMAR_CHUNK");
    return parse_chunk(env ? std::optional<std::string_view>(env) : std::nullopt);
  }();
  return value;
}

}  // namespace mac::inject
