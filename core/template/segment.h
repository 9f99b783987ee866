// A template is the text a user writes for the program to type later (chord bodies, run arguments,
// shape labels, variable values, file bodies, file-name patterns). It is parsed once, at load, into
// an ordered list of segments: literal text, named keys, delays and placeholders that are resolved
// later, variables when the configuration is built and everything else when the chord fires.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/output.h"

namespace template_ {

using output::KeyCode;

// Literal text, typed unchanged.
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

// One named key press, written `{name}`.
struct Key {
  KeyCode code = KeyCode::Tab;
  bool operator==(const Key&) const = default;
};

// A pause, written `{delay:N}`.
struct Delay {
  std::uint32_t ms = 0;
  bool operator==(const Delay&) const = default;
};

// A `${NAME}` that named no configuration variable: read from the environment when the chord fires.
struct Env {
  std::string name;
  bool operator==(const Env&) const = default;
};

// `${NAME:ARG}` for any NAME but `date`; only `secret` survives variable expansion.
struct Provider {
  std::string name;
  std::string arg;
  bool operator==(const Provider&) const = default;
};

// `${date:PATTERN}`: the local date and time formatted by a strftime-style pattern.
struct Date {
  std::string pattern;
  bool operator==(const Date&) const = default;
};

// `${clipboard}`.
struct Clipboard {
  bool operator==(const Clipboard&) const = default;
};

// `${selection}` (last false) or `${last}` (last true): the text the chord works on.
struct Capture {
  bool last = false;
  bool operator==(const Capture&) const = default;
};

// `${input}` or `${input:PROMPT}`: an answer the user types into a prompt.
struct Input {
  std::string prompt;
  bool operator==(const Input&) const = default;
};

// `${NAME}`: a configuration variable; none is left after variable expansion.
struct Var {
  std::string name;
  bool operator==(const Var&) const = default;
};

// Variants in this order; the index is the segment kind's number.
using Segment = std::variant<Text, Key, Delay, Env, Provider, Date, Clipboard, Capture, Input, Var>;
using Segments = std::vector<Segment>;

// Appends `segment`; a Text following a Text joins it, so no two Text segments stand side by side.
void push_segment(Segments& list, Segment segment);

// The literal text of a template: Text as is, Tab, Enter and Space keys as TAB, LF and a space;
// every other key, every delay and every placeholder gives nothing.
std::string plain_text(const Segments& list);

}  // namespace template_
