// Switching applications ends the typed text the user was writing: an observer of the desktop's
// activation notices empties the typed-text buffer.
#pragma once

namespace mac::app {

// Installs the observer once; it is never removed.
void observe_activation();

}  // namespace mac::app
