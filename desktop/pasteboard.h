// The general pasteboard of the simulated desktop: a list of items, each a list of (type, bytes)
// representations, and a change count that every clear and write moves on. Like the real one it
// may only be used on the main thread; a call from elsewhere is a programming error and aborts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

inline constexpr const char* kTypePlainText = "public.utf8-plain-text";
inline constexpr const char* kTypeHtml = "public.html";
inline constexpr const char* kTypeRtf = "public.rtf";
inline constexpr const char* kTypeTsv = "public.utf8-tab-separated-values-text";
inline constexpr const char* kTypePng = "public.png";
inline constexpr const char* kTypeSvg = "public.svg-image";
inline constexpr const char* kTypeTiff = "public.tiff";
inline constexpr const char* kTypeFileUrl = "public.file-url";

struct PasteItem {
  std::vector<std::pair<std::string, std::string>> representations;  // (type, bytes), in order
  const std::string* find(std::string_view type) const;
  bool operator==(const PasteItem&) const = default;
};

std::int64_t pasteboard_change_count();
std::vector<PasteItem> pasteboard_items();
void pasteboard_clear();
// Adds items after those already there (the platform's writeObjects after clearContents); gives
// the change count after the write, so that a paste need not ask for it again.
std::int64_t pasteboard_write(std::vector<PasteItem> items);

// The plain text a text field pastes: the first item's plain text, else the text of its HTML or
// RTF with the markup removed.
std::optional<std::string> pasteboard_plain_text(const std::vector<PasteItem>& items);

// The pasteboard server's side, for the broker that keeps the shared desktop's pasteboard: the same
// operations on the board itself, from any thread, as the platform's pasteboard server answers them
// without waiting for anyone's main thread.
namespace pasteboard_server {
std::int64_t change_count();
std::vector<PasteItem> items();
void clear();
std::int64_t write(std::vector<PasteItem> items);
}  // namespace pasteboard_server

// The control tool's and the tests' way in: sets the clipboard to one plain-text item from any thread.
void set_clipboard_text(const std::string& text);

}  // namespace desktop
