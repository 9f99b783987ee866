// How a scalar's text becomes a typed value. Plain scalars follow the YAML 1.2 core schema, so only
// true/True/TRUE and false/False/FALSE are booleans (`yes`, `on`, `no`, `off` stay text); tags
// from the yaml.org set ask for one type.
#pragma once

#include <string>
#include <string_view>

#include "core/yaml/value.h"

namespace yaml {

// The typed value of an untagged plain scalar: null, boolean, integer, float or text.
Value resolve_plain(std::string text, Mark mark);

// The kind resolve_plain gives this text (Null, Bool, Int, Float or Text), without making the Value.
Value::Kind plain_kind(std::string_view text);

// The value of a scalar as written: its text, its style and its tag ("" when it has none; libyaml's
// expanded form, such as "tag:yaml.org,2002:str", for the !! shorthand). A quoted or block scalar
// is text; a tag other than the yaml.org ones gives a Tagged value around the untagged reading.
Value resolve_scalar(std::string text, ScalarStyle style, std::string_view tag, Mark mark);

}  // namespace yaml
