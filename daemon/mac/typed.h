// The typed-text buffer's feed from the keyboard tap and from application switches. Both run on
// threads that must not wait, so the buffer is only try-locked: a busy buffer loses that one code.
#pragma once

namespace mac::app {

// Feeds one code (a character or one of the keys/typed_feed.h commands); never blocks.
void note_typed(char32_t code);

// Registers, once at daemon start, the observer whose notices of another application becoming
// active empty the buffer. It stays registered for the life of the process.
void observe_activation();

// The observer's body: feeds reset-app.
void on_app_activated();

}  // namespace mac::app
