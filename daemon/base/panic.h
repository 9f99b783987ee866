// The panic hook: an exception that escapes a thread's body (or any other call of
// std::terminate) is reported (the daemon logs it as the `panic` event) before the process ends through the terminate
// handler that was installed before ours (by default it prints the exception and aborts).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace main_ {

// Where the hook reports a panic's description. The event log sits above this room, so the program
// hands its sender in (log_::send_panic).
using PanicReport = void (*)(const std::string& description);

// Installs the hook as the terminate handler, keeping the previous one. Call once, first thing.
void install_panic_hook(PanicReport report);

// The hook itself: reports `description`, gives the log writer 30 ms, then calls the previous
// terminate handler, which does not return.
[[noreturn]] void panic_hook(const std::string& description);

// Runs `body` as the current thread's whole life: an exception escaping it ends the process
// through the hook. `name` ("qm-worker") names the thread for the hook's description and the
// system's thread list. Every thread the daemon starts runs its body through this.
void run_thread_body(const std::string& name, const std::function<void()>& body);

// A thread whose body runs through `run_thread_body`.
std::thread spawn_thread(std::string name, std::function<void()> body);

}  // namespace main_
