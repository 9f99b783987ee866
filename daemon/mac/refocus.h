// Giving the front back to an application after the daemon's own dialog took it, as a prompt
// answered in the middle of a chord does.
#pragma once

namespace mac::app {

// Brings the process to the front and waits until it is there (at most 500 ms), then 60 ms more
// for it to take keys again.
void refocus(int pid);

}  // namespace mac::app
