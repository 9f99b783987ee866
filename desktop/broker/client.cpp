#include "desktop/broker/client.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "desktop/folder.h"
#include "desktop/system.h"

namespace desktop::broker {

struct Tap {
  std::function<std::optional<Event>(std::uint32_t, const Event&)> callback;
  std::shared_ptr<RunLoop> loop;
};

struct Client::Impl {
  int fd = -1;
  std::mutex write_mutex;
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, wire::Json> answers;
  bool gone = false;
  std::map<std::uint64_t, Tap> taps;
  std::function<void(const std::string&)> menu_click;
  std::vector<std::function<void(const AppInfo&)>> activation;
  std::map<std::pair<int, std::string>, std::function<void()>> buttons;
  std::map<int, std::function<void(const Event&)>> window_keys;
  std::vector<std::function<void()>> equivalents;

  void send(const wire::Json& message) {
    std::lock_guard lock(write_mutex);
    wire::send(fd, message);
  }
  void handle_push(const wire::Json& push);
  void reader();
};

namespace {

Client*& the_client() {
  static Client* c = nullptr;
  return c;
}

}  // namespace

Client* client() { return the_client(); }

void Client::Impl::handle_push(const wire::Json& push) {
  std::string kind = push.value("push", "");
  std::lock_guard lock(mutex);
  if (kind == "tap") {
    auto it = taps.find(push.value("tap", std::uint64_t{0}));
    auto rid = push.value("rid", std::uint64_t{0});
    if (it == taps.end() || !it->second.loop) {
      send({{"op", "tap_reply"}, {"rid", rid}, {"event", push["event"]}});
      return;
    }
    auto callback = it->second.callback;
    Event event = wire::event_from(push["event"]);
    it->second.loop->post([this, callback, event, rid] {
      auto result = callback(event.type, event);
      send({{"op", "tap_reply"}, {"rid", rid}, {"event", result ? wire::to_json(*result) : wire::Json()}});
    });
  } else if (kind == "menu_click" && menu_click) {
    auto handler = menu_click;
    std::string id = push.value("id", "");
    post_main([handler, id] { handler(id); });
  } else if (kind == "activation") {
    auto handlers = activation;
    AppInfo app = wire::app_from(push["app"]);
    post_main([handlers, app] {
      for (const auto& h : handlers) h(app);
    });
  } else if (kind == "button") {
    auto it = buttons.find({push.value("window", 0), push.value("label", "")});
    if (it != buttons.end()) post_main(it->second);
  } else if (kind == "key") {
    auto it = window_keys.find(push.value("window", 0));
    if (it != window_keys.end()) {
      auto handler = it->second;
      Event event = wire::event_from(push["event"]);
      post_main([handler, event] { handler(event); });
    }
  } else if (kind == "secure_input") {
    auto holder = push.value("holder", wire::Json());
    note_secure_input({push.value("change", std::uint64_t{0}),
                       holder.is_object() ? std::optional<SecureInputHolder>({holder.value("pid", 0), holder.value("name", "")})
                                          : std::nullopt});
  } else if (kind == "key_equivalent") {
    auto index = push.value("index", std::size_t{0});
    if (index < equivalents.size()) post_main(equivalents[index]);
  }
}

void Client::Impl::reader() {
  pthread_setname_np(pthread_self(), "qm-desk-client");
  for (;;) {
    auto message = wire::receive(fd);
    if (!message) break;
    if (!message->is_object()) continue;
    try {
      if (message->contains("push")) {
        handle_push(*message);
        continue;
      }
      auto id = message->value("id", std::uint64_t{0});
      std::lock_guard lock(mutex);
      answers[id] = std::move(*message);
      cv.notify_all();
    } catch (const std::exception&) {
      // A message this process cannot read is dropped; the connection goes on.
    }
  }
  std::lock_guard lock(mutex);
  gone = true;
  cv.notify_all();
}

bool connect() {
  if (the_client()) return true;
  std::string path = desktop_folder() + "/broker.sock";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  // The broker must be this user's own.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return false;
  }
  auto* impl = new Client::Impl();
  impl->fd = fd;
  auto* c = new Client(impl);
  std::thread([impl] { impl->reader(); }).detach();
  wire::Json hello = c->call("hello", {{"pid", static_cast<int>(::getpid())}});
  if (hello.is_null()) return false;  // the connection stays unused
  the_client() = c;
  return true;
}

wire::Json Client::call(const std::string& op, wire::Json args) {
  std::uint64_t id;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->gone) return nullptr;
    id = impl_->next_id++;
  }
  args["op"] = op;
  args["id"] = id;
  impl_->send(args);
  std::unique_lock lock(impl_->mutex);
  impl_->cv.wait(lock, [&] { return impl_->gone || impl_->answers.count(id) > 0; });
  auto it = impl_->answers.find(id);
  if (it == impl_->answers.end()) return nullptr;
  wire::Json answer = std::move(it->second);
  impl_->answers.erase(it);
  if (!answer.contains("result")) return nullptr;
  return answer["result"];
}

void Client::add_tap(std::uint64_t tap, std::function<std::optional<Event>(std::uint32_t, const Event&)> callback) {
  std::lock_guard lock(impl_->mutex);
  impl_->taps[tap].callback = std::move(callback);
}

void Client::bind_tap(std::uint64_t tap, std::shared_ptr<RunLoop> loop) {
  std::lock_guard lock(impl_->mutex);
  impl_->taps[tap].loop = std::move(loop);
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

void Client::on_button(int window, const std::string& label, std::function<void()> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->buttons[{window, label}] = std::move(handler);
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
