/*
 * Chooses a fixed label by the chord's kind, or copies its body with the secret placeholders
 * masked.
 */
#include "daemon/worker/chord_preview.h"

namespace worker {

namespace {

constexpr std::string_view SECRET_MASK = "\u2022\u2022\u2022\u2022";
constexpr std::string_view SECRET_OPEN = "${secret:";

}  // namespace

std::string mask_secrets(std::string_view text) {
  std::string out;
  for (;;) {
    std::size_t at = text.find(SECRET_OPEN);
    if (at == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, at));
    out.append(SECRET_MASK);
    // The placeholder ends at the first "}" after its opening, and the search resumes behind it:
    // "a${secret:x}b" gives "a••••b".
    std::size_t close = text.find('}', at + SECRET_OPEN.size());
    if (close == std::string_view::npos) return out;
    text.remove_prefix(close + 1);
  }
}

std::string chord_preview_text(const config::Chord& chord) {
  switch (chord.kind) {
    case config::ChordKind::Diagram: return "[diagram]";
    case config::ChordKind::Image: return "[image]";
    case config::ChordKind::Action: return "[clipboard as path]";
    // Any kind without a case above shows its masked body.
    default: return mask_secrets(chord.body_text);
  }
}

}  // namespace worker
