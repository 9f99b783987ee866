/*
 * Sorts the front application into a class with a typing chunk size, and decides whether an output
 * is played piece by piece, typed or pasted. The class from classify_app is an input of
 * choose_delivery. There the content is judged before the configured mode, and the size limits
 * matter in the automatic mode alone.
 */
#include "daemon/keys/app_class.h"

#include <array>
#include <string>

#include "core/text/utf8.h"

namespace keys {

namespace {

constexpr std::array<std::string_view, 10> TERMINALS{
    "com.apple.Terminal",   "com.googlecode.iterm2", "com.mitchellh.ghostty", "com.github.wez.wezterm",
    "org.alacritty",        "io.alacritty",          "net.kovidgoyal.kitty",  "dev.warp.Warp-Stable",
    "co.zeit.hyper",        "com.microsoft.VSCode"};
constexpr std::array<std::string_view, 3> OFFICE{"com.microsoft.Word", "com.microsoft.Powerpoint",
                                                 "com.microsoft.Outlook"};
// Editors that drop or reorder events carrying several characters.
constexpr std::array<std::string_view, 2> ONE_AT_A_TIME{"dev.zed.Zed", "dev.zed.Zed-Preview"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) {
  for (auto x : ids)
    if (x == id) return true;
  return false;
}

// Counts code points by skipping UTF-8 continuation bytes, so "é" is two bytes but one character.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

AppKind classify_app(std::string_view id) {
  if (listed(TERMINALS, id)) return {AppClass::Terminal, 20};
  if (listed(OFFICE, id)) return {AppClass::Office, 20};
  if (id == "com.microsoft.Excel") return {AppClass::Excel, 1};
  if (listed(ONE_AT_A_TIME, id)) return {AppClass::Other, 1};
  return {AppClass::Other, 20};
}

Delivery choose_delivery(const output::Output& out, config::InjectMode mode, AppClass app_class) {
  // Comes before the mode, so a paste setting cannot move a secret onto the pasteboard.
  if (out.sensitive) return Delivery::Pieces;
  std::size_t chars = 0;
  bool line_feed = false;
  for (const auto& piece : out.pieces) {
    const auto* text = std::get_if<std::string>(&piece);
    if (!text) return Delivery::Pieces;
    chars += characters(*text);
    line_feed = line_feed || text->find('\n') != std::string::npos;
  }
  switch (mode) {
    case config::InjectMode::Type:
      return Delivery::Type;
    case config::InjectMode::Paste:
      return Delivery::PastePlain;
    case config::InjectMode::Auto:
      break;
  }
  // Both limits are exclusive: 200 characters are typed into Office and 201 pasted. Excel is a
  // class of its own, so long text is typed there.
  if (app_class == AppClass::Office && chars > 200) return Delivery::PastePlain;
  if (app_class == AppClass::Terminal && (chars > 64 || line_feed)) return Delivery::PastePlain;
  return Delivery::Type;
}

}  // namespace keys
