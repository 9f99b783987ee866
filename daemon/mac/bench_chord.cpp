/*
 * Posts synthetic command-option chords at the HID location, stamping every event with the bench
 * marker, and finds key codes by searching inject::key_info. type_chord joins the broker, presses,
 * holds the modifiers for 40 ms, releases and flushes; the press and release halves also stand
 * alone, so that a caller can time what happens while the chord is held.
 */
#include <chrono>
#include <thread>

#include "core/text/utf8.h"
#include "daemon/mac/bench.h"
#include "daemon/mac/inject.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"

namespace mac::bench {
namespace {

constexpr std::uint64_t CMD = desktop::kFlagCommand;
constexpr std::uint64_t CMD_ALT = desktop::kFlagCommand | desktop::kFlagAlternate;

void post(std::uint16_t keycode, bool down, std::uint64_t flags) {
  desktop::Event event = desktop::make_key_event(keycode, down, flags);
  event.flags = flags;
  event.user_data = BENCH_EVENT_MARKER;
  desktop::post_event(event, desktop::TapLocation::Hid);
}

}  // namespace

std::optional<std::uint16_t> keycode_for(char32_t character) {
  // 'T' (0x54) becomes 't' (0x74) by adding 0x20; letters outside ASCII are not folded.
  if (character >= U'A' && character <= U'Z') character += U'a' - U'A';
  for (std::uint16_t code = 0; code <= 76; ++code) {
    keys::KeyInfo info = inject::key_info(code);
    if (info.key_class == keys::KeyClass::Char && static_cast<char32_t>(static_cast<unsigned char>(info.character)) == character)
      return code;
  }
  return std::nullopt;
}

std::optional<char32_t> first_untypable(const std::string& keys) {
  for (std::size_t pos = 0; pos < keys.size();) {
    char32_t character = utf8::next(keys, pos);
    if (!keycode_for(character)) return character;
  }
  return std::nullopt;
}

void post_chord_press(const std::string& keys) {
  post(desktop::kKeyCommand, true, CMD);
  post(desktop::kKeyOption, true, CMD_ALT);
  for (std::size_t pos = 0; pos < keys.size();) {
    std::optional<std::uint16_t> code = keycode_for(utf8::next(keys, pos));
    if (!code) continue;
    post(*code, true, CMD_ALT);
    post(*code, false, CMD_ALT);
  }
}

void post_chord_release() {
  // The flags are those still held after the key goes up: command alone, then none.
  post(desktop::kKeyOption, false, CMD);
  post(desktop::kKeyCommand, false, 0);
}

void type_chord(const std::string& keys) {
  desktop::broker::connect();
  post_chord_press(keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  post_chord_release();
  desktop::flush_events();
}

}  // namespace mac::bench
