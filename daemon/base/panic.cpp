#include "daemon/base/panic.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <pthread.h>

namespace main_ {
namespace {

std::atomic<std::terminate_handler> previous_handler{nullptr};
std::atomic<PanicReport> panic_report{nullptr};
thread_local std::string thread_name;  // set by run_thread_body
std::atomic<bool> panicking{false};

std::string describe_current_exception() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// A thread started without run_thread_body is named as the system knows it.
std::string current_thread_name() {
  if (!thread_name.empty()) return thread_name;
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0]) return name;
  return "<unnamed>";
}

void terminate_hook() {
  panic_hook(fmt::format("thread '{}' panicked: {}", current_thread_name(), describe_current_exception()));
}

}  // namespace

void install_panic_hook(PanicReport report) {
  panic_report = report;
  std::terminate_handler previous = std::set_terminate(terminate_hook);
  if (previous != terminate_hook) previous_handler = previous;
}

void panic_hook(const std::string& description) {
  // A second panic while the first is being reported goes straight to the end.
  if (!panicking.exchange(true)) {
    if (PanicReport report = panic_report.load()) report(description);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  std::fflush(stdout);
  std::terminate_handler previous = previous_handler.load();
  if (previous) previous();
  std::abort();
}

void run_thread_body(const std::string& name, const std::function<void()>& body) {
  thread_name = name;
  try {
    body();
  } catch (...) {
    std::terminate();  // inside the handler, so the hook still sees the exception
  }
}

std::thread spawn_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    // The system keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    run_thread_body(name, body);
  });
}

}  // namespace main_
