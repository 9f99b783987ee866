// A process's connection to the shared desktop. Once connected, every desktop facility of this
// process forwards to the broker; callbacks the broker owes this process (tap callbacks, menu
// clicks, button presses, activation notices, keys for windows that read keys themselves) come
// back as pushes and run where they would have run in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "desktop/broker/wire.h"
#include "desktop/run_loop.h"

namespace desktop::broker {

class Client;

// The connection, or nullptr while this process uses its own in-process desktop.
Client* client();

// Whether the process may run on its own in-process desktop when no broker answers.
enum class Need { Optional, Required };

// Connects to the broker of desktop_folder() when one answers there and accepts this build's
// protocol; true when connected. The first call decides for the rest of the process: later calls
// give the same answer without trying again. Quiet on success and when the process may run alone
// (which_desktop() tells which desktop it uses, for whoever reports it). When the broker is
// required (or QUILLMAR_DESKTOP_REQUIRE_BROKER=1), a failed connect ends the process with one line
// on standard error. A broker that goes away later ends the process the same way: no request is
// ever answered empty because the broker is gone.
bool connect(Need need = Need::Optional);

// "using the shared desktop in FOLDER (broker pid N)" or "using an in-process desktop (no broker
// in FOLDER: WHY)"; empty before the first connect.
std::string which_desktop();
// Runs `hook` with the reason (the line printed on standard error) when the broker goes away, just
// before the process ends; on the connection's reader thread. Only the first hook set counts.
void on_lost(std::function<void(const std::string& why)> hook);

// The process is about to end on purpose: its connection closes quietly (the benchmark stops its
// own broker after this).
void leave();

class Client {
 public:
  // Sends a request and waits for its answer; null when the broker answered an error.
  wire::Json call(const std::string& op, wire::Json args = wire::Json::object());
  // The same with binary frames both ways (pasteboard bytes).
  struct Reply {
    wire::Json result;
    wire::Blobs blobs;
  };
  Reply exchange(const std::string& op, wire::Json args, wire::Blobs blobs = {});
  // A request that wants no answer (a posted event); it keeps its order among this process's requests.
  void send(const std::string& op, wire::Json args);
  // A posted event, as an event frame; it keeps its order among this process's requests.
  void post(const Event& event, TapLocation location);

  // Registries of what pushes run here.
  void add_tap(std::uint64_t tap, std::function<std::optional<Event>(std::uint32_t, const Event&)> callback);
  void bind_tap(std::uint64_t tap, std::shared_ptr<RunLoop> loop);
  void on_menu_click(std::function<void(const std::string&)> handler);
  // Gives how many activation handlers this process now has (the broker is asked for notices once).
  std::size_t on_activation(std::function<void(const AppInfo&)> handler);
  void on_button(int window, int tag, std::function<void()> handler);
  void forget_buttons(int window);
  void on_window_key(int window, std::function<void(const Event&)> handler);
  int add_key_equivalent(std::function<void()> action);

  void leave_now();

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
    if constexpr (std::is_arithmetic_v<T>) return wire::number<T>(answer, "answer");
    else return answer.get<T>();
  } catch (const std::exception&) {
    return fallback;
  }
}

// A structure read out of an answer by one of the wire's decoders; none when the answer is null
// (an error) or unreadable.
template <class F>
auto decode(const wire::Json& answer, F from) -> std::optional<decltype(from(answer))> {
  if (answer.is_null()) return std::nullopt;
  try {
    return from(answer);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The readable elements of a list answer.
template <class F>
auto decode_list(const wire::Json& answer, F from) -> std::vector<decltype(from(answer))> {
  std::vector<decltype(from(answer))> out;
  if (!answer.is_array()) return out;
  for (const auto& element : answer)
    if (auto value = decode(element, from)) out.push_back(std::move(*value));
  return out;
}

}  // namespace desktop::broker
