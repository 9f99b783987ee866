#include "desktop/broker/client.h"

#include <errno.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "desktop/broker/outbox.h"
#include "desktop/apps.h"
#include "desktop/folder.h"
#include "desktop/system.h"

namespace desktop::broker {

struct Tap {
  std::function<std::optional<Event>(std::uint32_t, const Event&)> callback;
  std::shared_ptr<RunLoop> loop;
};

// A tap's answer as sent: the event to pass on, or none when swallowed; the fixed frame, or JSON
// for an event with more text than the frame holds.
std::optional<std::string> tap_reply_bytes(std::uint64_t rid, const std::optional<Event>& event) {
  wire::EventFrame frame;
  frame.kind = wire::EventFrame::Kind::TapReply;
  frame.rid = rid;
  frame.passes = event.has_value();
  if (event) frame.event = *event;
  if (auto bytes = wire::encode(frame)) return bytes;
  auto json = wire::encode({{"op", "tap_reply"}, {"rid", rid}, {"event", event ? wire::to_json(*event) : wire::Json()}});
  if (!json) return std::nullopt;
  return std::move(*json);
}

struct Client::Impl {
  int fd = -1;
  std::string folder;
  Outbox out;
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t next_id = 2;  // 1 was the hello
  std::map<std::uint64_t, std::optional<Reply>> pending;
  std::atomic<bool> leaving{false};
  std::map<std::uint64_t, Tap> taps;
  std::function<void(const std::string&)> menu_click;
  std::vector<std::function<void(const AppInfo&)>> activation;
  std::map<std::pair<int, int>, std::function<void()>> buttons;  // (window, tag)
  std::map<int, std::function<void(const Event&)>> window_keys;
  std::vector<std::function<void()>> equivalents;
  // Tap channels: a connection of each tap's own, opened when the tap is bound to its thread's run
  // loop, that carries only that tap's events and answers. The loop reads it itself: an event wakes
  // the tap's thread and nothing else, and the answer never waits behind other messages.
  std::uint64_t serial = 0;  // names this connection to the broker
  std::mutex channel_mutex;
  std::vector<int> channels;  // open tap channels, shut down when the process leaves

  Impl(int socket, std::string where) : fd(socket), folder(std::move(where)), out(socket, 2 * wire::kMaxMessage) {}

  // Queues a message; `write_here` is false on the reader, which never writes itself.
  void put(const wire::Json& head, const wire::Blobs& blobs, bool write_here) {
    auto frames = wire::encode(head, blobs);
    if (!frames) return;
    if (write_here) out.wait_for_room();
    out.put(std::move(*frames), write_here);
  }
  // A tap's answer: the event to pass on, or none when swallowed.
  void tap_reply(std::uint64_t rid, const std::optional<Event>& event, bool write_here) {
    auto bytes = tap_reply_bytes(rid, event);
    if (!bytes) return;
    if (write_here) out.wait_for_room();
    out.put(std::move(*bytes), write_here);
  }
  // Runs a tap's callback on the loop of the thread that added the tap; rid 0 awaits no answer.
  void run_tap(std::uint64_t tap, std::uint64_t rid, const Event& event);
  // The tap's own channel, or -1 when the broker takes none (its events then come over this connection).
  int open_channel(std::uint64_t tap);
  void handle_push(const wire::Json& push);
  void dispatch(wire::Incoming in);
  void reader();
  [[noreturn]] void lost();
};

namespace {

Client*& the_client() {
  static Client* c = nullptr;
  return c;
}

const char* program() { return program_invocation_short_name; }

// Set once, never destroyed: the reader may call it while the process ends.
std::atomic<std::function<void(const std::string&)>*> last_word{nullptr};

// Ends the process from whichever thread finds that it must.
[[noreturn]] void end_process() {
  std::fflush(nullptr);
  if (is_main_thread()) std::exit(1);
  ::_exit(1);
}

}  // namespace

Client* client() { return the_client(); }

void Client::Impl::run_tap(std::uint64_t tap, std::uint64_t rid, const Event& event) {
  std::lock_guard lock(mutex);
  auto it = taps.find(tap);
  if (it == taps.end() || !it->second.loop) {
    if (rid != 0) tap_reply(rid, event, false);  // passes unchanged
    return;
  }
  it->second.loop->post([this, callback = it->second.callback, event, rid] {
    auto result = callback(event.type, event);
    // Written straight from the tap's thread when the socket is idle: no hand-off on the key path.
    if (rid != 0) tap_reply(rid, result, true);
  });
}

int Client::Impl::open_channel(std::uint64_t tap) {
  std::string path = folder + "/broker.sock";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path || serial == 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::optional<wire::Json> answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      wire::send(fd, {{"op", "hello"}, {"id", 1}, {"version", wire::kVersion}, {"tap_channel", serial}, {"tap", tap}}))
    answer = wire::receive(fd);
  if (!answer || !answer->is_object() || !answer->contains("result")) {
    ::close(fd);
    return -1;
  }
  timeval none{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  std::lock_guard lock(channel_mutex);
  channels.push_back(fd);
  return fd;
}

namespace {

// Reads one tap's channel on the tap's own thread: runs the callback for each event and writes its
// answer straight back. The channel closing (the tap removed, the broker gone) ends the watch; a
// broker gone ends the process through the connection's reader.
struct ChannelReader {
  Client::Impl* impl;
  int fd;
  std::function<std::optional<Event>(std::uint32_t, const Event&)> callback;
  std::shared_ptr<wire::Reader> frames = std::make_shared<wire::Reader>();

  void answer(const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void answer(std::uint64_t rid, const std::optional<Event>& event) const {
    if (auto bytes = tap_reply_bytes(rid, event)) answer(*bytes);
  }

  void take(const wire::Incoming& in) const {
    if (in.event) {
      if (in.event->kind != wire::EventFrame::Kind::TapPush) return;
      auto result = callback(in.event->event.type, in.event->event);
      if (in.event->rid != 0) answer(in.event->rid, result);
      return;
    }
    // An event with more text than a key event's comes as JSON.
    if (!in.error.empty() || !in.head.is_object() || in.head.value("push", wire::Json()) != "tap") return;
    auto rid = wire::field(in.head, "rid", std::uint64_t{0});
    const wire::Json& raw = in.head.contains("event") ? in.head["event"] : in.head;
    std::optional<Event> event;
    try {
      event = wire::event_from(raw);
    } catch (const std::exception&) {
    }
    if (event) {
      auto result = callback(event->type, *event);
      if (rid != 0) answer(rid, result);
    } else if (rid != 0) {
      // Unreadable: it passes unchanged.
      if (auto bytes = wire::encode({{"op", "tap_reply"}, {"rid", rid}, {"event", raw}})) answer(*bytes);
    }
  }

  bool operator()() const {
    char buffer[4096];
    bool open = true;
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        open = false;
        break;
      }
      frames->consume(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    }
    while (auto in = frames->next()) {
      try {
        take(*in);
      } catch (const std::exception&) {
        // A push this process cannot read is dropped; the channel goes on.
      }
    }
    if (open) return true;
    {
      std::lock_guard lock(impl->channel_mutex);
      std::erase(impl->channels, fd);
    }
    ::close(fd);
    return false;
  }
};

}  // namespace

void Client::Impl::handle_push(const wire::Json& push) {
  std::string kind = wire::field(push, "push", "");
  if (kind == "tap") {
    auto rid = wire::field(push, "rid", std::uint64_t{0});  // 0: no answer is awaited
    auto tap = wire::field(push, "tap", std::uint64_t{0});
    const wire::Json& raw = push.contains("event") ? push["event"] : push;
    std::optional<Event> event;
    try {
      event = wire::event_from(raw);
    } catch (const std::exception&) {
    }
    if (!event) {
      // Unreadable: it passes unchanged.
      if (rid != 0) put({{"op", "tap_reply"}, {"rid", rid}, {"event", raw}}, {}, false);
      return;
    }
    run_tap(tap, rid, *event);
    return;
  }
  if (kind == "permissions") {
    note_permissions(wire::permissions_from(push));
    return;
  }
  if (kind == "front") {
    note_front(wire::front_from(push));
    return;
  }
  std::lock_guard lock(mutex);
  if (kind == "menu_click" && menu_click) {
    auto handler = menu_click;
    std::string id = wire::field(push, "id", "");
    post_main([handler, id] { handler(id); });
  } else if (kind == "activation") {
    auto handlers = activation;
    AppInfo app = wire::app_from(push.contains("app") ? push["app"] : wire::Json());
    post_main([handlers, app] {
      for (const auto& h : handlers) h(app);
    });
  } else if (kind == "button") {
    auto it = buttons.find({wire::field(push, "window", 0), wire::field(push, "tag", 0)});
    if (it != buttons.end()) post_main(it->second);
  } else if (kind == "key") {
    auto it = window_keys.find(wire::field(push, "window", 0));
    if (it != window_keys.end()) {
      auto handler = it->second;
      Event event = wire::event_from(push.contains("event") ? push["event"] : wire::Json());
      post_main([handler, event] { handler(event); });
    }
  } else if (kind == "secure_input") {
    auto holder = push.value("holder", wire::Json());
    note_secure_input({push.value("change", std::uint64_t{0}),
                       holder.is_object() ? std::optional<SecureInputHolder>({holder.value("pid", 0), holder.value("name", "")})
                                          : std::nullopt});
  } else if (kind == "key_equivalent") {
    auto index = wire::field(push, "index", std::size_t{0});
    if (index < equivalents.size()) post_main(equivalents[index]);
  }
}

void Client::Impl::dispatch(wire::Incoming in) {
  if (in.event) {
    if (in.event->kind == wire::EventFrame::Kind::TapPush) run_tap(in.event->tap, in.event->rid, in.event->event);
    return;
  }
  if (!in.head.is_object()) return;  // nothing to match it to
  if (in.error.empty() && in.head.contains("push")) {
    try {
      handle_push(in.head);
    } catch (const std::exception&) {
      // A push this process cannot read is dropped; the connection goes on.
    }
    return;
  }
  std::uint64_t id = 0;
  try {
    id = wire::field(in.head, "id", std::uint64_t{0});
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard lock(mutex);
  auto it = pending.find(id);
  if (it == pending.end()) return;  // an error answer to a request that wanted none
  Reply reply;
  auto result = in.head.find("result");
  if (in.error.empty() && result != in.head.end()) {
    reply.result = std::move(*result);
    reply.blobs = std::move(in.blobs);
  }
  it->second = std::move(reply);
  cv.notify_all();
}

void Client::Impl::reader() {
  pthread_setname_np(pthread_self(), "qm-desk-read");
  wire::Reader frames;
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    frames.consume(buffer.data(), static_cast<std::size_t>(n));
    while (auto in = frames.next()) dispatch(std::move(*in));
  }
  if (leaving) return;
  lost();
}

void Client::Impl::lost() {
  std::string why = fmt::format("the desktop broker in {} went away; ending", folder);
  fmt::print(stderr, "{}: {}\n", program(), why);
  if (auto* hook = last_word.load(std::memory_order_acquire)) (*hook)(why);
  end_process();
}

namespace {

// How the process's first connect ended; the process keeps that desktop for good (a broker that
// starts later is not joined halfway through).
struct Joined {
  std::mutex mutex;
  bool tried = false;
  bool shared = false;
  std::string which;
};

Joined& joined() {
  static auto* j = new Joined();
  return *j;
}

bool try_connect(bool required, Joined& j) {
  std::string folder = desktop_folder();
  int fd = -1;
  auto refuse = [&](const std::string& why) {
    if (fd >= 0) ::close(fd);
    if (required) {
      fmt::print(stderr, "{}: no desktop broker answers in {} ({}); start one with: quillmar-desktop serve\n", program(), folder, why);
      end_process();
    }
    j.which = fmt::format("using an in-process desktop (no broker in {}: {})", folder, why);
    return false;
  };
  std::string path = folder + "/broker.sock";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return refuse("socket path too long");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return refuse(std::strerror(errno));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return refuse(std::strerror(errno));
  // The broker must be this user's own.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
    return refuse("the socket belongs to another user");
  // The hello is answered before any thread starts; a broker that does not answer in time is none.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (!wire::send(fd, {{"op", "hello"}, {"id", 1}, {"version", wire::kVersion}})) return refuse("the broker closed the connection");
  auto answer = wire::receive(fd);
  if (!answer || !answer->is_object()) return refuse("the broker did not answer the hello");
  if (answer->contains("error")) return refuse(answer->value("error", std::string("hello refused")));
  timeval none{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  auto* impl = new Client::Impl(fd, folder);
  if (auto result = answer->find("result"); result != answer->end() && result->is_object())
    impl->serial = result->value("channel", std::uint64_t{0});
  the_client() = new Client(impl);
  std::thread([impl] { impl->reader(); }).detach();
  std::thread([impl] { impl->out.run_writer(); }).detach();
  // What the platform answers from the process's own memory (permissions, the front application)
  // is kept here from now on, kept current by the broker's pushes.
  auto now = the_client()->call("observe_desktop");
  if (now.is_object()) {
    try {
      note_permissions(wire::permissions_from(now.value("permissions", wire::Json())));
      note_front(wire::front_from(now.value("front", wire::Json())));
    } catch (const std::exception&) {
    }
  }
  j.which = fmt::format("using the shared desktop in {} (broker pid {})", folder, cred.pid);
  return true;
}

}  // namespace

bool connect(Need need) {
  const char* env = std::getenv("QUILLMAR_DESKTOP_REQUIRE_BROKER");
  bool required = need == Need::Required || (env && std::string_view(env) == "1");
  Joined& j = joined();
  std::lock_guard lock(j.mutex);
  if (j.tried && (j.shared || !required)) return j.shared;
  j.tried = true;
  j.shared = try_connect(required, j);
  return j.shared;
}

std::string which_desktop() {
  Joined& j = joined();
  std::lock_guard lock(j.mutex);
  return j.which;
}

void on_lost(std::function<void(const std::string& why)> hook) {
  auto* fresh = new std::function<void(const std::string&)>(std::move(hook));
  std::function<void(const std::string&)>* expected = nullptr;
  if (!last_word.compare_exchange_strong(expected, fresh)) delete fresh;
}

void leave() {
  if (auto* c = the_client()) c->leave_now();
}

void Client::leave_now() {
  impl_->leaving = true;
  impl_->out.close();
  ::shutdown(impl_->fd, SHUT_RDWR);
  std::lock_guard lock(impl_->channel_mutex);
  for (int channel : impl_->channels) ::shutdown(channel, SHUT_RDWR);
}

wire::Json Client::call(const std::string& op, wire::Json args) { return exchange(op, std::move(args)).result; }

Client::Reply Client::exchange(const std::string& op, wire::Json args, wire::Blobs blobs) {
  std::uint64_t id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_id++;
  }
  args["op"] = op;
  args["id"] = id;
  auto frames = wire::encode(args, blobs);
  if (!frames) return {};  // past the bounds: this request fails alone
  {
    std::lock_guard lock(impl_->mutex);
    impl_->pending[id];
  }
  impl_->out.wait_for_room();
  impl_->out.put(std::move(*frames), true);
  std::unique_lock lock(impl_->mutex);
  impl_->cv.wait(lock, [&] { return impl_->pending[id].has_value(); });
  Reply reply = std::move(*impl_->pending[id]);
  impl_->pending.erase(id);
  return reply;
}

void Client::send(const std::string& op, wire::Json args) {
  args["op"] = op;
  impl_->put(args, {}, true);
}

void Client::post(const Event& event, TapLocation location) {
  wire::EventFrame frame;
  frame.kind = wire::EventFrame::Kind::Post;
  frame.location = location;
  frame.event = event;
  auto bytes = wire::encode(frame);
  if (!bytes) {
    send("post_event", {{"event", wire::to_json(event)}, {"location", static_cast<int>(location)}});
    return;
  }
  impl_->out.wait_for_room();
  impl_->out.put(std::move(*bytes), true);
}

void Client::add_tap(std::uint64_t tap, std::function<std::optional<Event>(std::uint32_t, const Event&)> callback) {
  std::lock_guard lock(impl_->mutex);
  impl_->taps[tap].callback = std::move(callback);
}

// The broker sends a tap nothing until it is bound: its events then come over the tap's own
// channel, read by the loop, or over the connection when the broker takes no channel.
void Client::bind_tap(std::uint64_t tap, std::shared_ptr<RunLoop> loop) {
  std::function<std::optional<Event>(std::uint32_t, const Event&)> callback;
  {
    std::lock_guard lock(impl_->mutex);
    auto& entry = impl_->taps[tap];
    entry.loop = loop;
    callback = entry.callback;
  }
  if (int fd = impl_->open_channel(tap); fd >= 0) {
    loop->watch(fd, ChannelReader{impl_, fd, std::move(callback)});
    return;
  }
  call("bind_tap", {{"tap", tap}});
}

void Client::on_menu_click(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->menu_click = std::move(handler);
}

std::size_t Client::on_activation(std::function<void(const AppInfo&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->activation.push_back(std::move(handler));
  return impl_->activation.size();
}

void Client::on_button(int window, int tag, std::function<void()> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->buttons[{window, tag}] = std::move(handler);
}

void Client::forget_buttons(int window) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->buttons, [&](const auto& entry) { return entry.first.first == window; });
}

void Client::on_window_key(int window, std::function<void(const Event&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->window_keys[window] = std::move(handler);
}

int Client::add_key_equivalent(std::function<void()> action) {
  std::lock_guard lock(impl_->mutex);
  impl_->equivalents.push_back(std::move(action));
  return static_cast<int>(impl_->equivalents.size() - 1);
}

}  // namespace desktop::broker
