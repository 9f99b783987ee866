// Ending the process from a thread other than main: static destructors must not run while other
// threads still use process-wide state, so the standard streams are flushed and _exit ends it.
#pragma once

namespace main_ {

[[noreturn]] void exit_from_thread(int code);

}  // namespace main_
