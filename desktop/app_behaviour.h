// How some applications take input differently from a plain text view, by bundle identifier:
// terminals paste text only (an image-only clipboard pastes nothing), and a few applications keep
// only the first character of a key event that carries several.
#pragma once

#include <string_view>

namespace desktop {

bool is_terminal_app(std::string_view bundle_id);
bool takes_one_unit_per_event(std::string_view bundle_id);

}  // namespace desktop
