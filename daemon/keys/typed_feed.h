// Feeding the typed-text buffer: the tap and the application-switch observer hand it one 32-bit
// code at a time, either a character the user typed or one of four commands just above the Unicode
// range. The buffer forgets everything when the context changes, so its text always belongs to the
// field the user is typing in.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/subject/typed.h"
#include "daemon/msg/key_event.h"
#include "daemon/msg/key_table.h"

namespace keys {

// Applies one code with the buffer's lock held. `secure_input` is whether Secure Input is on now:
// then the buffer is emptied whatever the code, and it stays without text for the worker until a
// code is fed with Secure Input off.
void feed_typed(subject::TypedText& typed, char32_t code, bool secure_input);

// The code of a key-down that passed outside a chord: the reset code for shortcuts (command or
// control down), Return and Escape; the delete code for Delete; else the event's text when it is
// exactly one printable character, and the reset code otherwise.
char32_t typed_code_of_key(std::uint64_t flags, KeyClass key_class, std::u16string_view text);

// Empties the buffer and overwrites the bytes it held.
void wipe_typed(subject::TypedText& typed);

}  // namespace keys
