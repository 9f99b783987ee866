// What a chord does in the front application: an ordered list of pieces to type, press, wait for,
// paste or hand to the sidecar. Bodies prepared at load, file bodies, the rich-text and drawing
// renderers, pipes and the evaluation of a fired chord all produce these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/template/key_code.h"

namespace output {

using template_::KeyCode;

// One paste offering several representations; an empty field is not offered.
struct RichPayload {
  std::optional<std::string> plain;
  std::optional<std::string> html;
  std::optional<std::string> rtf;
  std::optional<std::string> tsv;
  std::optional<std::string> png;
  std::optional<std::string> svg;
  std::optional<std::string> excalidraw;

  bool operator==(const RichPayload&) const = default;
};

struct RunArgs {
  std::vector<std::string> args;
  std::uint32_t timeout_ms = 0;
  bool operator==(const RunArgs&) const = default;
};

struct Delay {
  std::uint32_t ms = 0;
  bool operator==(const Delay&) const = default;
};

// One step, variants in this order: Text, Key, Delay, Rich, Run.
using Piece = std::variant<std::string, KeyCode, Delay, RichPayload, RunArgs>;

struct Output {
  std::vector<Piece> pieces;
  // May carry a value read from the vault: typed piece by piece, never pasted, wiped after use.
  bool sensitive = false;
  bool operator==(const Output&) const = default;
};

}  // namespace output
