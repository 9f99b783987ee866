// A process's connection to the shared desktop. Once connected, every desktop facility of this
// process forwards to the broker; callbacks the broker owes this process (tap callbacks, menu
// clicks, button presses, activation notices, keys for windows that read keys themselves) come
// back as pushes and run where they would have run in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/broker/wire.h"
#include "desktop/run_loop.h"

namespace desktop::broker {

class Client;

// The connection, or nullptr while this process uses its own in-process desktop.
Client* client();

// Connects to the broker of desktop_folder() when one answers there; true when connected (then
// for the rest of the process).
bool connect();

class Client {
 public:
  // Sends a request and waits for its answer; null when the broker is gone or answered an error.
  wire::Json call(const std::string& op, wire::Json args = wire::Json::object());

  // Registries of what pushes run here.
  void add_tap(std::uint64_t tap, std::function<std::optional<Event>(std::uint32_t, const Event&)> callback);
  void bind_tap(std::uint64_t tap, std::shared_ptr<RunLoop> loop);
  void on_menu_click(std::function<void(const std::string&)> handler);
  // Gives how many activation handlers this process now has (the broker is asked for notices once).
  std::size_t on_activation(std::function<void(const AppInfo&)> handler);
  void on_button(int window, const std::string& label, std::function<void()> handler);
  void forget_buttons(int window);
  void on_window_key(int window, std::function<void(const Event&)> handler);
  int add_key_equivalent(std::function<void()> action);

  struct Impl;
  explicit Client(Impl* impl) : impl_(impl) {}

 private:
  Impl* impl_;
};

}  // namespace desktop::broker

namespace desktop::broker {

// A value out of an answer, or the fallback when the broker is gone or answered something else.
template <class T>
T get(const wire::Json& answer, T fallback = T{}) {
  try {
    return answer.get<T>();
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace desktop::broker
