// What a chord does in the front application: an ordered list of pieces to type, press, wait for,
// paste or hand to the sidecar. Bodies prepared at load, file bodies, the rich-text and drawing
// renderers, pipes and the evaluation of a fired chord all produce these.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/key_code.h"

namespace output {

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

// A RichPayload held out of line, so that the rarer rich piece does not make every text or key piece
// as large as seven strings. Copies copy the payload; a move steals it.
class Rich {
 public:
  Rich(RichPayload payload) : payload_(std::make_unique<RichPayload>(std::move(payload))) {}
  Rich(const Rich& other) : payload_(other.payload_ ? std::make_unique<RichPayload>(*other.payload_) : nullptr) {}
  Rich(Rich&&) noexcept = default;
  Rich& operator=(const Rich& other) {
    if (this != &other) payload_ = other.payload_ ? std::make_unique<RichPayload>(*other.payload_) : nullptr;
    return *this;
  }
  Rich& operator=(Rich&&) noexcept = default;

  // A moved-from Rich reads as an empty payload and allocates a fresh one when written to.
  const RichPayload& operator*() const { return payload_ ? *payload_ : empty(); }
  RichPayload& operator*() {
    if (!payload_) payload_ = std::make_unique<RichPayload>();
    return *payload_;
  }
  const RichPayload* operator->() const { return &**this; }
  RichPayload* operator->() { return &**this; }

  friend bool operator==(const Rich& a, const Rich& b) { return *a == *b; }

 private:
  static const RichPayload& empty() {
    static const RichPayload* const none = new RichPayload();  // never destroyed
    return *none;
  }

  std::unique_ptr<RichPayload> payload_;
};

// One step, variants in this order: Text, Key, Delay, Rich, Run.
using Piece = std::variant<std::string, KeyCode, Delay, Rich, RunArgs>;
static_assert(sizeof(Piece) <= 48, "a Piece holds its rich payload out of line");

struct Output {
  std::vector<Piece> pieces;
  // May carry a value read from the vault: typed piece by piece, never pasted, wiped after use.
  bool sensitive = false;
  bool operator==(const Output&) const = default;
};

}  // namespace output
