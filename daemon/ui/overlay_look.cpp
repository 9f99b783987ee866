/*
 * Turns an overlay message into text, colours and a hide delay by visiting the variant with
 * Composer, which has one overload per message type. Keys pass through collapse_spaces where they
 * are shown, and only notices and failed runs use the ALERT colours.
 */
#include "daemon/ui/overlay_look.h"

#include <fmt/format.h>

#include "daemon/ui/overlay_text.h"

namespace overlay {
namespace {

constexpr std::size_t PREVIEW_LIMIT = 40;

struct Composer {
  std::string_view sym;

  std::optional<Look> operator()(const msg::Hide&) const { return std::nullopt; }
  std::optional<Look> operator()(const msg::Typing& m) const {
    // The emptiness test looks at the keys as sent, before collapsing.
    if (m.keys.empty()) return Look{fmt::format("{} _", sym), NORMAL, 0};
    return Look{fmt::format("{} {}", sym, collapse_spaces(m.keys)), NORMAL, 0};
  }
  std::optional<Look> operator()(const msg::Preview& m) const {
    // A text of exactly "saved" goes away after 1200 ms; other previews stay until a later
    // message.
    return Look{fmt::format("{} {} \u2192 {}", sym, collapse_spaces(m.keys), preview_line(m.text, PREVIEW_LIMIT)),
                NORMAL, m.text == "saved" ? 1200 : 0};
  }
  std::optional<Look> operator()(const msg::Done&) const { return Look{"\u2713", NORMAL, 300}; }
  std::optional<Look> operator()(const msg::NoChord& m) const {
    return Look{fmt::format("{} {} \u2014 no chord", sym, collapse_spaces(m.keys)), NORMAL, 1000};
  }
  std::optional<Look> operator()(const msg::Notice& m) const { return Look{m.text, ALERT, 3000}; }
  std::optional<Look> operator()(const msg::SavePrompt& m) const {
    return Look{fmt::format("new keys: {}_   (Enter saves \u00b7 Esc cancels)", m.text), NORMAL, 0};
  }
  std::optional<Look> operator()(const msg::Running& m) const {
    // Hides after 15 s even when no RunDone arrives to replace it.
    return Look{fmt::format("\u25b6 {} {}", sym, collapse_spaces(m.keys)), NORMAL, 15000};
  }
  std::optional<Look> operator()(const msg::RunDone& m) const {
    if (m.ok) return Look{fmt::format("\u2713 {} {}", sym, collapse_spaces(m.keys)), NORMAL, 600};
    return Look{fmt::format("\u2717 {} {} \u2014 {}", sym, collapse_spaces(m.keys), m.detail), ALERT, 3000};
  }
};

}  // namespace

// The fill of NORMAL, {20, 20, 20, 224}, gives "#141414e0".
std::string hex(Colour c) { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); }

std::optional<Look> look(const OverlayMsg& message, std::string_view symbols) {
  // A message type added to the variant does not compile until Composer can take it.
  return std::visit(Composer{symbols}, message);
}

}  // namespace overlay
