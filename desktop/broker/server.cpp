#include "desktop/broker/server.h"
#include "core/sys/errno_text.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/broker/requests.h"
#include "desktop/broker/outbox.h"
#include "desktop/broker/wire.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/folder.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

namespace desktop::broker {

namespace {

using wire::Json;

constexpr int kMaxConnections = 64;
constexpr int kMaxWaiting = 16;  // requests of one connection waiting on their own threads

std::atomic<int>& connections() {
  static auto* n = new std::atomic<int>(0);
  return *n;
}

// A tap's answer: the event to pass on (none: swallowed), or unreadable (it passes unchanged).
struct TapAnswer {
  std::optional<Event> event;
  bool unreadable = false;
};

// A tap's channel: a connection of the tap's process that carries only that tap's events and its
// answers. The thread forwarding an event writes it and reads the answer itself, so the answer
// waits neither behind the process's other messages nor for a hand-off from a reader thread.
struct TapChannel {
  std::mutex mutex;  // one forward at a time
  int fd = -1;
  wire::Reader frames;
  bool broken = false;

  explicit TapChannel(int socket) : fd(socket) {}
  ~TapChannel() { ::close(fd); }

  enum class Sent { Answered, TimedOut, Broken };

  // Writes the event's push; with a rid, reads until that rid's answer (older answers, come after
  // their time-out, are dropped) or the deadline.
  Sent forward(TapId tap, std::uint64_t rid, const Event& event, int timeout_ms, TapAnswer& answer) {
    std::lock_guard lock(mutex);
    if (broken) return Sent::Broken;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    wire::EventFrame frame;
    frame.kind = wire::EventFrame::Kind::TapPush;
    frame.tap = tap;
    frame.rid = rid;
    frame.event = event;
    std::string bytes;
    if (auto binary = wire::encode(frame)) {
      bytes = std::move(*binary);
    } else if (auto json = wire::encode({{"push", "tap"}, {"tap", tap}, {"rid", rid}, {"event", wire::to_json(event)}})) {
      bytes = std::move(*json);
    } else {
      return Sent::Broken;
    }
    if (!write_all(bytes, until)) return broken ? Sent::Broken : Sent::TimedOut;
    if (rid == 0) return Sent::Answered;
    for (;;) {
      while (auto in = frames.next()) {
        if (in->event && in->event->kind == wire::EventFrame::Kind::TapReply) {
          if (in->event->rid != rid) continue;
          answer.event = in->event->passes ? std::optional<Event>(in->event->event) : std::nullopt;
          return Sent::Answered;
        }
        if (in->head.is_object() && in->head.value("op", Json()) == "tap_reply" && in->head.value("rid", Json()) == rid) {
          auto e = in->head.find("event");
          if (e != in->head.end() && !e->is_null()) {
            try {
              answer.event = wire::event_from(*e);
            } catch (const std::exception&) {
              answer.unreadable = true;
            }
          }
          return Sent::Answered;
        }
      }
      if (!wait(POLLIN, until)) return broken ? Sent::Broken : Sent::TimedOut;
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) {
        broken = true;
        return Sent::Broken;
      }
      frames.consume(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  // False at the deadline, or when the channel broke (then `broken` is set).
  bool wait(short what, std::chrono::steady_clock::time_point until) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left < 0) return false;
      pollfd p{fd, what, 0};
      int r = ::poll(&p, 1, static_cast<int>(left) + 1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        broken = true;
        return false;
      }
      if (r == 0) continue;  // the loop's clock decides
      if (p.revents & what) return true;
      broken = true;  // hung up or failed
      return false;
    }
  }

  bool write_all(const std::string& bytes, std::chrono::steady_clock::time_point until) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait(POLLOUT, until)) return false;
        continue;
      }
      broken = true;
      return false;
    }
    return true;
  }
};

std::atomic<std::uint64_t>& connection_serials() {
  static auto* n = new std::atomic<std::uint64_t>(0);
  return *n;
}

// One connected process.
struct Connection : std::enable_shared_from_this<Connection> {
  int fd = -1;
  int pid = 0;
  Outbox out;
  std::mutex mutex;
  std::condition_variable cv;
  bool gone = false;
  std::atomic<bool> hello{false};    // requests before a hello of this protocol are refused
  std::atomic<int> waiting{0};
  std::uint64_t next_rid = 1;
  std::uint64_t serial = ++connection_serials();  // names the connection to its taps' channels
  std::map<TapId, std::shared_ptr<TapChannel>> channels;  // under the mutex
  std::map<std::uint64_t, std::optional<TapAnswer>> replies;  // tap replies by request id
  std::atomic<std::uint64_t> answered{0};  // the latest request id answered
  std::vector<TapId> taps;
  std::atomic<bool> left{false};      // the process is gone: its dialogs end unanswered

  // One thread at a time reads the socket and takes what it carries, so messages are taken in the
  // order they came. A reader about to route an event to a tap of its own process first hands the
  // reading to the connection's standby (that tap may ask the desktop over this very connection
  // before it answers), and stands by itself once the event is routed, unless another thread does.
  wire::Reader frames;             // the reader's
  std::vector<char> buffer;        // the reader's
  bool started = false;            // the reader's: the first message has been taken
  std::condition_variable standby_cv;
  bool standing_by = false;        // under the mutex: a thread waits to be handed the reading
  bool handed = false;             // under the mutex: ... and has been handed it

  // A process that reads nothing while its answers pile up past this is cut off.
  explicit Connection(int socket) : fd(socket), out(socket, 2 * wire::kMaxMessage) {}

  // Closed only when nothing can write any more: an answer or a push that comes late (a dialog
  // answered after the process left) must fail, not land on a newer connection given the same number.
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }

  // Queues a message, written at once by the calling thread when the socket is idle; false when
  // the process is gone or was cut off.
  bool push(const Json& message, const wire::Blobs& blobs = {}) {
    auto frames = wire::encode(message, blobs);
    if (!frames) {
      frames = wire::encode({{"id", message.value("id", Json(0))}, {"error", frames.error()}});
      if (!frames) return false;
    }
    auto put = out.put(std::move(*frames), true);
    if (put == Outbox::Put::Full && fd >= 0) ::shutdown(fd, SHUT_RDWR);  // its reader ends the connection
    return put == Outbox::Put::Queued;
  }

  // Forwards one tap callback as an event frame, sent straight from the router's thread, and waits
  // for the process's answer within the tap time-out. A process too slow gets its tap disabled and
  // the notice, as a tap of the broker's own would; a listen-only tap and the notices are not
  // waited for.
  std::optional<Event> forward_tap(TapId tap, const Event& event, bool listen_only) {
    bool notice = event.type == kTapDisabledByTimeout || event.type == kTapDisabledByUserInput;
    if (listen_only || notice) {
      push_event(tap, 0, event);
      return event;
    }
    std::uint64_t rid;
    std::shared_ptr<TapChannel> through;
    {
      std::lock_guard lock(mutex);
      if (gone) return event;
      rid = next_rid++;
      through = channel_of(tap);
      if (!through) replies[rid];
    }
    if (through) {
      TapAnswer reply;
      auto sent = through->forward(tap, rid, event, std::max(tap_timeout_ms(), 1), reply);
      if (sent == TapChannel::Sent::Answered) return reply.unreadable ? event : reply.event;
      if (sent == TapChannel::Sent::TimedOut) {
        enable_tap(tap, false);
        Event disabled;
        disabled.type = kTapDisabledByTimeout;
        push_event(tap, 0, disabled);
      }
      return event;  // a process whose channel broke is leaving: the event passes
    }
    bool sent = push_event(tap, rid, event);
    std::optional<TapAnswer> reply;
    if (sent) {
      // A tap in a process that is awake answers within a few microseconds of its socket's round
      // trip: look for the answer briefly before sleeping.
      spin_briefly([&] { return answered.load(std::memory_order_acquire) >= rid; });
    }
    std::unique_lock lock(mutex);
    if (sent)
      cv.wait_for(lock, std::chrono::milliseconds(std::max(tap_timeout_ms(), 1)), [&] { return gone || replies[rid].has_value(); });
    reply = std::move(replies[rid]);
    replies.erase(rid);
    bool timed_out = sent && !gone && !reply;
    lock.unlock();
    if (timed_out) {
      enable_tap(tap, false);
      Event disabled;
      disabled.type = kTapDisabledByTimeout;
      push_event(tap, 0, disabled);
    }
    if (!reply || reply->unreadable) return event;  // an unreadable answer lets the event pass, as a late one does
    return reply->event;
  }

  // Called with the mutex held.
  std::shared_ptr<TapChannel> channel_of(TapId tap) const {
    auto it = channels.find(tap);
    return it == channels.end() ? nullptr : it->second;
  }

  // Called with the mutex held.
  bool owns(TapId tap) const { return std::find(taps.begin(), taps.end(), tap) != taps.end(); }

  bool push_event(TapId tap, std::uint64_t rid, const Event& event) {
    std::shared_ptr<TapChannel> through;
    {
      std::lock_guard lock(mutex);
      through = channel_of(tap);
    }
    if (through && rid == 0) {
      TapAnswer none;
      return through->forward(tap, rid, event, std::max(tap_timeout_ms(), 1), none) == TapChannel::Sent::Answered;
    }
    wire::EventFrame frame;
    frame.kind = wire::EventFrame::Kind::TapPush;
    frame.tap = tap;
    frame.rid = rid;
    frame.event = event;
    auto bytes = wire::encode(frame);
    if (!bytes) return push({{"push", "tap"}, {"tap", tap}, {"rid", rid}, {"event", wire::to_json(event)}});
    auto put = out.put(std::move(*bytes), true);
    if (put == Outbox::Put::Full && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return put == Outbox::Put::Queued;
  }

  // A tap's answer arrived (on the connection's reader).
  void answer_tap(std::uint64_t rid, TapAnswer answer) {
    {
      std::lock_guard lock(mutex);
      auto it = replies.find(rid);
      if (it == replies.end()) return;
      it->second = std::move(answer);
      std::uint64_t was = answered.load(std::memory_order_relaxed);
      if (rid > was) answered.store(rid, std::memory_order_release);
    }
    cv.notify_all();
  }
};

// The binary frames of the request being answered on this thread, and those its answer carries.
struct Frames {
  const wire::Blobs* in = nullptr;
  wire::Blobs out;
};

Frames& frames() {
  thread_local Frames f;
  return f;
}

const wire::Blobs& frames_in() {
  static const auto* none = new wire::Blobs();
  return frames().in ? *frames().in : *none;
}

using Handler = std::function<Json(const std::shared_ptr<Connection>&, const Json&)>;

// The process whose status item and overlay the menu bar shows (the daemon): when it ends they go.
std::atomic<int>& ui_owner() {
  static auto* pid = new std::atomic<int>(0);
  return *pid;
}

// The open connections of each process. What belongs to a process (its status item and overlay,
// its application and windows, its key equivalents, a focus lock) goes with its last connection:
// a process may hold several, and one of them closing does not mean the process is gone.
struct ProcessConnections {
  std::mutex mutex;
  std::map<int, int> open;
};

ProcessConnections& process_connections() {
  static auto* p = new ProcessConnections();
  return *p;
}

void count_connection(int pid) {
  auto& p = process_connections();
  std::lock_guard lock(p.mutex);
  ++p.open[pid];
}

// True when this was the process's last open connection.
bool uncount_connection(int pid) {
  auto& p = process_connections();
  std::lock_guard lock(p.mutex);
  auto it = p.open.find(pid);
  if (it == p.open.end()) return true;
  if (--it->second > 0) return false;
  p.open.erase(it);
  return true;
}

Json maybe(const std::optional<AppInfo>& app) { return app ? wire::to_json(*app) : Json(); }

// A request's member, null when absent (a const JSON's [] on a missing key is undefined).
const Json& member(const Json& a, const char* key) {
  static const auto* null = new Json();
  auto it = a.find(key);
  return it == a.end() ? *null : *it;
}

// A request's argument, checked for its type and range before it is converted.
template <class T>
T arg(const Json& a, const char* key, T fallback) {
  return wire::field(a, key, fallback);
}
std::string arg(const Json& a, const char* key, const char* fallback) { return wire::field(a, key, fallback); }

// A list argument, empty when absent (read in place: a copy of a hostile value would recurse).
const Json& list_arg(const Json& a, const char* key) {
  static const auto* empty = new Json(Json::array());
  const Json& value = member(a, key);
  if (value.is_null()) return *empty;
  if (!value.is_array()) throw wire::DecodeError(fmt::format("{} must be a list", key));
  return value;
}

// An enumeration argument, refused when out of range: the value indexes tables on the other side.
template <class E>
E enum_arg(const Json& a, const char* key, int fallback, int last) {
  int value = arg(a, key, fallback);
  if (value < 0 || value > last) throw std::out_of_range(fmt::format("{} out of range: {}", key, value));
  return static_cast<E>(value);
}

const std::map<std::string, Handler>& handlers() {
  static const auto* table = new std::map<std::string, Handler>{
      {"hello", [](auto& conn, const Json& a) {
         int version = arg(a, "version", 0);
         if (version != wire::kVersion)
           throw std::runtime_error(fmt::format("protocol version {} is not served here (this broker speaks {})", version, wire::kVersion));
         if (!conn->hello.exchange(true)) register_app({conn->pid, "com.halvern.quillmar", "quillmar"});
         return Json{{"version", wire::kVersion}, {"pid", static_cast<int>(::getpid())}, {"channel", conn->serial}};
       }},
      // Events and taps.
      {"create_tap", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         std::shared_ptr<TapId> id_box = std::make_shared<TapId>(0);
         auto options = enum_arg<TapOptions>(a, "options", 0, 1);
         bool listen_only = options == TapOptions::ListenOnly;
         TapId id = create_tap_for(conn->pid, enum_arg<TapLocation>(a, "location", 1, 2),
                                   enum_arg<TapPlacement>(a, "placement", 0, 1), options, arg(a, "mask", std::uint64_t{0}),
                                   [weak, id_box, listen_only](std::uint32_t, const Event& e) -> std::optional<Event> {
                                 auto c = weak.lock();
                                 if (!c) return e;
                                 return c->forward_tap(*id_box, e, listen_only);
                               });
         *id_box = id;
         if (id == 0) return Json();
         {
           std::lock_guard lock(conn->mutex);
           conn->taps.push_back(id);
         }
         // Silent until the process binds it: with its tap channel's hello, or with bind_tap.
         return Json(id);
       }},
      // A tap whose events come over the connection itself (no tap channel).
      {"bind_tap", [](auto& conn, const Json& a) {
         TapId id = arg(a, "tap", TapId{0});
         {
           std::lock_guard lock(conn->mutex);
           if (!conn->owns(id)) throw std::runtime_error(fmt::format("no tap {} of this process", id));
         }
         // The router runs the forwarding callback itself: the push goes out from its thread.
         add_tap_to_run_loop(id, immediate_run_loop());
         return Json(true);
       }},
      {"enable_tap", [](auto&, const Json& a) { enable_tap(arg(a, "tap", TapId{0}), arg(a, "enabled", false)); return Json(true); }},
      {"is_tap_enabled", [](auto&, const Json& a) { return Json(is_tap_enabled(arg(a, "tap", TapId{0}))); }},
      {"remove_tap", [](auto& conn, const Json& a) {
         TapId id = arg(a, "tap", TapId{0});
         remove_tap(id);
         std::shared_ptr<TapChannel> channel;
         {
           std::lock_guard lock(conn->mutex);
           if (auto it = conn->channels.find(id); it != conn->channels.end()) {
             channel = it->second;
             conn->channels.erase(it);
           }
         }
         if (channel) ::shutdown(channel->fd, SHUT_RDWR);  // the process's loop stops reading it
         return Json(true);
       }},
      {"post_event", [](auto&, const Json& a) {
         post_event(wire::event_from(member(a, "event")), enum_arg<TapLocation>(a, "location", 0, 2));
         return Json(true);
       }},
      {"flush_events", [](auto&, const Json&) { flush_events(); return Json(true); }},
      // Applications and windows.
      {"open_window", [](auto&, const Json& a) {
         return Json(open_window({arg(a, "bundle_id", ""), arg(a, "app_name", ""), arg(a, "title", ""),
                                  arg(a, "document", ""), arg(a, "url", ""), arg(a, "text", ""), arg(a, "pid", 0),
                                  open_window_web_areas(a)}));
       }},
      {"close_window", [](auto&, const Json& a) { close_window(arg(a, "window", 0)); return Json(true); }},
      {"activate", [](auto&, const Json& a) { activate(arg(a, "pid", 0)); return Json(true); }},
      {"make_key_window", [](auto&, const Json& a) { make_key_window(arg(a, "window", 0)); return Json(true); }},
      {"resign_if_windowless", [](auto&, const Json& a) { resign_if_windowless(arg(a, "pid", 0)); return Json(true); }},
      {"front_app", [](auto&, const Json&) { return maybe(front_app()); }},
      // What a process reads from its own memory: the state now, then every change as a push
      // written before the request that made it is answered.
      {"observe_desktop", [](auto& conn, const Json&) {
         std::weak_ptr<Connection> weak = conn;
         auto permissions = observe_permissions([weak](const PermissionState& state) {
           auto c = weak.lock();
           if (!c || c->left) return false;
           Json push = wire::to_json(state);
           push["push"] = "permissions";
           return c->push(push);
         });
         auto front = observe_front([weak](const FrontState& state) {
           auto c = weak.lock();
           if (!c || c->left) return false;
           Json push = wire::to_json(state);
           push["push"] = "front";
           return c->push(push);
         });
         return Json{{"permissions", wire::to_json(permissions)}, {"front", wire::to_json(front)}};
       }},
      {"running_apps", [](auto&, const Json&) {
         Json out = Json::array();
         for (const auto& app : running_apps()) out.push_back(wire::to_json(app));
         return out;
       }},
      {"own_app", [](auto& conn, const Json&) {
         for (const auto& app : running_apps())
           if (app.pid == conn->pid) return wire::to_json(app);
         return Json();
       }},
      {"focused_window", [](auto&, const Json& a) {
         bool timed_out = false;
         auto w = focused_window(arg(a, "pid", 0), arg(a, "timeout", 0), &timed_out);
         Json out{{"timed_out", timed_out}};
         if (w) out["window"] = wire::to_json(*w);
         return out;
       }},
      {"focused_element", [](auto&, const Json& a) {
         bool timed_out = false;
         auto e = focused_element(arg(a, "timeout", 0), &timed_out);
         Json out{{"timed_out", timed_out}};
         if (e) out["element"] = wire::to_json(*e);
         return out;
       }},
      {"set_app_response_ms", [](auto&, const Json& a) { set_app_response_ms(arg(a, "pid", 0), arg(a, "ms", 0)); return Json(true); }},
      {"window_text", [](auto&, const Json& a) {
         auto t = window_text(arg(a, "window", 0));
         return t ? Json(*t) : Json();
       }},
      {"set_window_text", [](auto&, const Json& a) { set_window_text(arg(a, "window", 0), arg(a, "text", "")); return Json(true); }},
      {"insert_window_text", [](auto&, const Json& a) {
         insert_window_text(arg(a, "window", 0), arg(a, "text", ""));
         return Json(true);
       }},
      {"select_window_text", [](auto&, const Json& a) {
         select_window_text(arg(a, "window", 0), {arg(a, "location", std::size_t{0}), arg(a, "length", std::size_t{0})});
         return Json(true);
       }},
      {"window_info", [](auto&, const Json& a) {
         auto w = window_info(arg(a, "window", 0));
         return w ? wire::to_json(*w) : Json();
       }},
      {"all_windows", [](auto&, const Json&) {
         Json out = Json::array();
         for (const auto& w : all_windows()) out.push_back(wire::to_json(w));
         return out;
       }},
      {"observe_activation", [](auto& conn, const Json&) {
         std::weak_ptr<Connection> weak = conn;
         observe_activation([weak](const AppInfo& app) {
           if (auto c = weak.lock()) c->push({{"push", "activation"}, {"app", wire::to_json(app)}});
         });
         return Json(true);
       }},
      {"set_window_key_handler", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         int window = arg(a, "window", 0);
         set_window_key_handler(window, [weak, window](const Event& e) {
           if (auto c = weak.lock()) c->push({{"push", "key"}, {"window", window}, {"event", wire::to_json(e)}});
         });
         return Json(true);
       }},
      // The pasteboard server answers at once, on the connection's own thread: a paste waits for
      // no main thread here (the shortcut that follows finds the write done).
      {"pb_change_count", [](auto&, const Json&) { return Json(pasteboard_server::change_count()); }},
      {"pb_items", [](auto&, const Json&) { return wire::to_json(pasteboard_server::items(), frames().out); }},
      {"pb_clear", [](auto&, const Json&) { pasteboard_server::clear(); return Json(true); }},
      {"pb_write", [](auto&, const Json& a) {
         return Json(pasteboard_server::write(wire::items_from(member(a, "items"), frames_in())));
       }},
      // Switches.
      {"preflight", [](auto&, const Json& a) { return Json(preflight(enum_arg<Permission>(a, "permission", 0, 3))); }},
      {"request", [](auto&, const Json& a) { return Json(request(enum_arg<Permission>(a, "permission", 0, 3))); }},
      {"set_permission", [](auto&, const Json& a) {
         set_permission(enum_arg<Permission>(a, "permission", 0, 3), arg(a, "granted", true));
         return Json(true);
       }},
      {"set_grant_on_request", [](auto&, const Json& a) { set_grant_on_request(arg(a, "grant", true)); return Json(true); }},
      {"secure_input_holder", [](auto&, const Json&) {
         auto h = secure_input_holder();
         return h ? Json{{"pid", h->pid}, {"name", h->name}} : Json();
       }},
      {"set_secure_input", [](auto&, const Json& a) {
         if (a.contains("pid")) set_secure_input(SecureInputHolder{arg(a, "pid", 0), arg(a, "name", "")});
         else set_secure_input(std::nullopt);
         return Json(true);
       }},
      {"screen_locked", [](auto&, const Json&) { return Json(screen_locked()); }},
      {"set_screen_locked", [](auto&, const Json& a) { set_screen_locked(arg(a, "locked", false)); return Json(true); }},
      {"tap_timeout_ms", [](auto&, const Json&) { return Json(tap_timeout_ms()); }},
      {"set_tap_timeout_ms", [](auto&, const Json& a) { set_tap_timeout_ms(arg(a, "ms", 1000)); return Json(true); }},
      // Status item and menu.
      {"si_create", [](auto& conn, const Json&) {
         ui_owner() = conn->pid;
         status_item_create();
         return Json(true);
       }},
      {"si_set_icon", [](auto&, const Json& a) { status_item_set_icon(arg(a, "icon", "")); return Json(true); }},
      {"si_set_tooltip", [](auto&, const Json& a) { status_item_set_tooltip(arg(a, "tooltip", "")); return Json(true); }},
      {"si_set_menu", [](auto&, const Json& a) {
         std::vector<MenuItem> menu;
         for (const auto& m : list_arg(a, "menu")) menu.push_back(wire::menu_item_from(m));
         status_item_set_menu(std::move(menu));
         return Json(true);
       }},
      {"si_on_click", [](auto& conn, const Json&) {
         std::weak_ptr<Connection> weak = conn;
         status_item_on_click([weak](const std::string& id) {
           if (auto c = weak.lock()) c->push({{"push", "menu_click"}, {"id", id}});
         });
         return Json(true);
       }},
      {"si_view", [](auto&, const Json&) {
         auto view = status_item_view();
         Json menu = Json::array();
         for (const auto& m : view.menu) menu.push_back(wire::to_json(m));
         return Json{{"exists", view.exists}, {"icon", view.icon}, {"tooltip", view.tooltip}, {"menu", menu},
                     {"image", status_image_json(view.image)}};
       }},
      {"si_click", [](auto&, const Json& a) { return Json(click_menu_item(arg(a, "item", ""), /*at_once=*/true)); }},
      // Overlay and screens.
      {"ov_paint", [](auto& conn, const Json& a) {
         ui_owner() = conn->pid;
         overlay_paint(wire::paint_from(member(a, "paint"))); return Json(true); }},
      {"ov_hide", [](auto&, const Json&) { overlay_hide(); return Json(true); }},
      {"ov_visible", [](auto&, const Json&) { return Json(overlay_visible()); }},
      {"ov_paints", [](auto&, const Json&) {
         Json out = Json::array();
         for (const auto& p : overlay_paints()) out.push_back(wire::to_json(p));
         return out;
       }},
      {"ov_clear", [](auto&, const Json&) { overlay_clear_paints(); return Json(true); }},
      {"screens", [](auto&, const Json&) {
         Json out = Json::array();
         for (const auto& r : screens()) out.push_back(wire::to_json(r));
         return out;
       }},
      {"set_screens", [](auto&, const Json& a) {
         std::vector<Rect> frames;
         for (const auto& r : list_arg(a, "screens")) frames.push_back(wire::rect_from(r));
         set_screens(std::move(frames));
         return Json(true);
       }},
      // Dialogs.
      {"run_alert", [](auto& conn, const Json& a) {
         auto answer = run_alert_for(wire::alert_from(member(a, "alert")), conn->left);
         resign_if_windowless(conn->pid);
         return Json{{"button", answer.button}, {"field_text", answer.field_text}};
       }},
      {"run_open_panel", [](auto& conn, const Json& a) {
         auto folder = run_open_panel_for(arg(a, "message", ""), conn->left);
         resign_if_windowless(conn->pid);
         return folder ? Json(*folder) : Json();
       }},
      {"queue_alert_answer", [](auto&, const Json& a) {
         AlertAnswer answer{arg(a, "button", 0), arg(a, "field_text", "")};
         if (a.contains("label")) answer.label = arg(a, "label", "");
         queue_alert_answer(std::move(answer));
         return Json(true);
       }},
      {"queue_open_panel_answer", [](auto&, const Json& a) {
         queue_open_panel_answer(a.contains("folder") ? std::optional<std::string>(arg(a, "folder", "")) : std::nullopt);
         return Json(true);
       }},
      {"showing_alert", [](auto&, const Json&) {
         auto alert = showing_alert();
         return alert ? wire::to_json(*alert) : Json();
       }},
      {"showing_open_panel", [](auto&, const Json&) {
         auto message = showing_open_panel();
         return message ? Json(*message) : Json();
       }},
      {"shown_alerts", [](auto&, const Json&) {
         Json out = Json::array();
         for (const auto& alert : shown_alerts()) out.push_back(wire::to_json(alert));
         return out;
       }},
      // The program's own windows.
      {"set_window_labels", [](auto&, const Json& a) {
         set_window_labels(arg(a, "window", 0), arg(a, "labels", std::vector<std::string>{}));
         return Json(true);
       }},
      {"window_labels", [](auto&, const Json& a) { return Json(window_labels(arg(a, "window", 0))); }},
      {"add_window_button", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         int window = arg(a, "window", 0);
         int tag = arg(a, "tag", 0);
         add_window_button(window, arg(a, "label", ""), tag, [weak, window, tag] {
           if (auto c = weak.lock()) c->push({{"push", "button"}, {"window", window}, {"tag", tag}});
         });
         return Json(true);
       }},
      {"clear_window_buttons", [](auto&, const Json& a) { clear_window_buttons(arg(a, "window", 0)); return Json(true); }},
      {"window_buttons", [](auto&, const Json& a) {
         Json out = Json::array();
         for (const auto& b : window_buttons(arg(a, "window", 0))) out.push_back({{"label", b.label}, {"tag", b.tag}});
         return out;
       }},
      {"press_window_button", [](auto&, const Json& a) {
         return Json(press_window_button(arg(a, "window", 0), arg(a, "tag", 0), /*at_once=*/true));
       }},
      {"set_key_equivalent", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         int index = arg(a, "index", 0);
         add_key_equivalent_for(conn->pid, static_cast<char16_t>(arg(a, "key", 0)), arg(a, "flags", std::uint64_t{0}), [weak, index] {
           if (auto c = weak.lock()) c->push({{"push", "key_equivalent"}, {"index", index}});
         });
         return Json(true);
       }},
  };
  return *table;
}

// Requests that wait for something else (a person's answer, the router) run on their own thread
// so that the process's other requests, tap answers above all, keep flowing.
bool waits(const std::string& op) { return op == "run_alert" || op == "run_open_panel" || op == "flush_events"; }

// Answers one request. A request without an id wants no answer (a posted event): it is answered
// only when it fails, with id 0.
void answer(const std::shared_ptr<Connection>& conn, const Json& request, const wire::Blobs& blobs) {
  Json reply{{"id", 0}};
  bool wants_answer = false;
  Frames& f = frames();
  f.in = &blobs;
  f.out.clear();
  try {
    reply["id"] = arg(request, "id", std::uint64_t{0});
    wants_answer = request.contains("id");
    std::string op = arg(request, "op", "");
    auto it = handlers().find(op);
    auto more = desktop_requests().find(op);
    if (op != "hello" && !conn->hello) {
      reply["error"] = "the first request must be a hello";
    } else if (it != handlers().end()) {
      reply["result"] = it->second(conn, request);
    } else if (more != desktop_requests().end()) {
      std::weak_ptr<Connection> weak = conn;
      Asker asker{conn->pid, [weak](const Json& message) {
                    auto c = weak.lock();
                    return c && !c->left && c->push(message);
                  }};
      reply["result"] = more->second(asker, request);
    } else {
      reply["error"] = fmt::format("unknown request {}", op);
    }
  } catch (const std::exception& e) {
    // A malformed request (a member of the wrong type, a value out of range) is answered, never fatal.
    reply.erase("result");
    reply["error"] = e.what();
    f.out.clear();
  }
  f.in = nullptr;
  if (!wants_answer && !reply.contains("error")) return;
  conn->push(reply, f.out);
  f.out.clear();
}

// Threads for requests that wait, kept for the next one: a new thread on a busy machine waits a
// whole time slice before it first runs, which a flush of the event queue would pay every time.
void run_waiting(std::function<void()> job) {
  struct Pool {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    int idle = 0;
  };
  static auto* pool = new Pool();
  {
    std::lock_guard lock(pool->mutex);
    if (pool->idle > 0) {
      --pool->idle;
      pool->jobs.push_back(std::move(job));
      pool->cv.notify_one();
      return;
    }
  }
  std::thread([first = std::move(job)]() mutable {
    pthread_setname_np(pthread_self(), "qm-desk-wait");
    first();
    first = nullptr;
    std::unique_lock lock(pool->mutex);
    for (;;) {
      ++pool->idle;
      pool->cv.wait(lock, [] { return !pool->jobs.empty(); });
      auto next = std::move(pool->jobs.front());
      pool->jobs.pop_front();
      lock.unlock();
      next();
      next = nullptr;
      lock.lock();
    }
  }).detach();
}

void take_here(const std::shared_ptr<Connection>& conn, wire::Incoming in, const std::function<bool(const std::string&)>& skip);

// Takes one message off a connection: refusals and malformed requests are answered with errors,
// tap answers go to the router waiting for them, requests that wait get a thread of their own.
// What a message posts is routed by the connection's reader once the message is answered (a
// hand-off to the router's thread would cost a wake-up). An event on its way to one of the
// process's own taps waits for an answer, and for whatever the process asks meanwhile, that may
// come this way: a reader first hands its reading on through `step_aside`; without one (a stream
// that nothing else reads) such events are left to the router's thread.
void take(const std::shared_ptr<Connection>& conn, wire::Incoming in, const std::function<bool(const std::string&)>& skip,
          std::function<bool()> step_aside = nullptr) {
  RoutingHere routing(conn->pid, std::move(step_aside));
  take_here(conn, std::move(in), skip);
}

void take_here(const std::shared_ptr<Connection>& conn, wire::Incoming in, const std::function<bool(const std::string&)>& skip) {
  if (in.event && conn->hello) {
    if (in.event->kind == wire::EventFrame::Kind::TapReply) {
      conn->answer_tap(in.event->rid, {in.event->passes ? std::optional<Event>(in.event->event) : std::nullopt, false});
    } else if (in.event->kind == wire::EventFrame::Kind::Post) {
      post_event(in.event->event, in.event->location);
    }
    return;
  }
  if (in.event) {
    conn->push({{"id", 0}, {"error", "the first request must be a hello"}});
    return;
  }
  if (!in.error.empty()) {
    // Refused whole (too large, invalid JSON, nested too deeply); the connection goes on.
    Json id = in.head.is_object() ? in.head.value("id", Json(0)) : Json(0);
    if (!id.is_number_unsigned()) id = 0;
    conn->push({{"id", id}, {"error", in.error}});
    return;
  }
  if (!in.head.is_object()) {
    conn->push({{"id", 0}, {"error", "a request must be an object"}});
    return;
  }
  const Json& op = member(in.head, "op");
  if (op == "tap_reply") {
    const Json& rid = member(in.head, "rid");
    if (!rid.is_number_unsigned()) return;
    const Json& event = member(in.head, "event");
    TapAnswer answer;
    if (!event.is_null()) {
      try {
        answer.event = wire::event_from(event);
      } catch (const std::exception&) {
        answer.unreadable = true;
      }
    }
    conn->answer_tap(rid.get<std::uint64_t>(), std::move(answer));
    return;
  }
  if (op.is_string() && skip && skip(op.get<std::string>())) {
    conn->push({{"id", in.head.value("id", Json(0))}, {"error", "skipped"}});
    return;
  }
  if (op.is_string() && waits(op.get<std::string>())) {
    if (conn->waiting.fetch_add(1) >= kMaxWaiting) {
      conn->waiting.fetch_sub(1);
      Json id = in.head.value("id", Json(0));
      conn->push({{"id", id.is_number_unsigned() ? id : Json(0)}, {"error", "too many requests of this process are waiting"}});
      return;
    }
    run_waiting([conn, in = std::move(in)] {
      answer(conn, in.head, in.blobs);
      conn->waiting.fetch_sub(1);
    });
    return;
  }
  answer(conn, in.head, in.blobs);
}

// The process is gone: its taps, its application with its windows and its key equivalents go with it.
void forget(const std::shared_ptr<Connection>& conn) {
  std::vector<TapId> taps;
  std::map<TapId, std::shared_ptr<TapChannel>> channels;
  {
    std::lock_guard lock(conn->mutex);
    conn->gone = true;
    taps = conn->taps;
    channels = conn->channels;
    conn->cv.notify_all();
    conn->standby_cv.notify_all();  // a standby has nothing left to read
  }
  for (TapId tap : taps) remove_tap(tap);
  for (const auto& [tap, channel] : channels) ::shutdown(channel->fd, SHUT_RDWR);  // wakes a forward waiting on it
  conn->left = true;
  abandon_dialogs();
  if (conn->pid <= 0 || !uncount_connection(conn->pid)) return;
  int owner = conn->pid;
  if (ui_owner().compare_exchange_strong(owner, 0)) {
    status_item_remove();
    overlay_hide();
  }
  if (focus_lock() == conn->pid) set_focus_lock(std::nullopt);  // a lock dies with its holder
  remove_key_equivalents_for(conn->pid);
  unregister_app(conn->pid);
}

// The live connections by serial, for a tap channel to find the connection it belongs to.
struct Serials {
  std::mutex mutex;
  std::map<std::uint64_t, std::weak_ptr<Connection>> open;
};

Serials& serials() {
  static auto* s = new Serials();
  return *s;
}

// A hello naming the connection and the tap whose channel this one is ({"op":"hello","tap_channel":N,"tap":T}).
std::optional<std::uint64_t> channel_hello(const wire::Incoming& in) {
  if (in.event || !in.error.empty() || !in.head.is_object() || in.head.value("op", Json()) != "hello") return std::nullopt;
  const Json& serial = member(in.head, "tap_channel");
  if (!serial.is_number_unsigned()) return std::nullopt;
  return serial.get<std::uint64_t>();
}

// Hands the socket to its process's connection as the channel of one of its taps, and binds the
// tap: its events go over the channel from the first. False when there is no such connection of
// the same process (any more), no such tap of it, or the tap has a channel already.
bool attach_channel(const std::shared_ptr<Connection>& conn, std::uint64_t serial, const Json& hello) {
  std::shared_ptr<Connection> owner;
  {
    auto& s = serials();
    std::lock_guard lock(s.mutex);
    auto it = s.open.find(serial);
    if (it != s.open.end()) owner = it->second.lock();
  }
  const Json& tap_member = member(hello, "tap");
  if (!owner || owner->pid != conn->pid || wire::field(hello, "version", 0) != wire::kVersion || !tap_member.is_number_unsigned())
    return false;
  TapId tap = tap_member.get<TapId>();
  {
    std::lock_guard lock(owner->mutex);
    if (owner->gone || !owner->owns(tap) || owner->channels.count(tap)) return false;
    Json id = hello.value("id", Json(0));
    if (!wire::send(conn->fd, {{"id", id.is_number_unsigned() ? id : Json(0)}, {"result", {{"version", wire::kVersion}}}})) return false;
    owner->channels[tap] = std::make_shared<TapChannel>(conn->fd);
    conn->fd = -1;
  }
  // The channel is part of its connection from now on: it is neither counted nor forgotten alone.
  uncount_connection(conn->pid);
  connections().fetch_sub(1);
  // The router runs the forwarding callback itself: the push goes out from its thread.
  add_tap_to_run_loop(tap, immediate_run_loop());
  return true;
}

enum class Reading { Handed, Ended, Channel };

bool hand_reading_on(const std::shared_ptr<Connection>& conn);

// Reads and takes the connection's messages while this thread holds the reading: until it hands
// the reading on, the connection ends, or the connection turns out to be a tap's channel.
Reading read_messages(const std::shared_ptr<Connection>& conn) {
  for (;;) {
    while (auto in = conn->frames.next()) {
      if (!conn->started) {
        conn->started = true;
        if (auto serial = channel_hello(*in))
          return attach_channel(conn, *serial, in->head) ? Reading::Channel : Reading::Ended;  // refused: closed
        {
          auto& s = serials();
          std::lock_guard lock(s.mutex);
          s.open[conn->serial] = conn;
        }
        std::thread([conn] { conn->out.run_writer(); }).detach();
      }
      bool handed = false;
      take(conn, std::move(*in), nullptr, [&] { return handed = hand_reading_on(conn); });
      if (handed) return Reading::Handed;
    }
    if (conn->buffer.empty()) conn->buffer.resize(std::size_t{1} << 16);
    ssize_t n = ::recv(conn->fd, conn->buffer.data(), conn->buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Reading::Ended;
    conn->frames.consume(conn->buffer.data(), static_cast<std::size_t>(n));
  }
}

void end_connection(const std::shared_ptr<Connection>& conn) {
  {
    auto& s = serials();
    std::lock_guard lock(s.mutex);
    s.open.erase(conn->serial);
  }
  forget(conn);
  conn->out.close();
  // Wakes anything still reading or writing; the descriptor itself closes with the last holder.
  ::shutdown(conn->fd, SHUT_RDWR);
  connections().fetch_sub(1);
}

// A thread serving a connection: it reads while it holds the reading and stands by for it while
// another thread does; it ends with the connection, or when another thread stands by already.
void serve_reading(const std::shared_ptr<Connection>& conn) {
  for (;;) {
    switch (read_messages(conn)) {
      case Reading::Channel: return;
      case Reading::Ended: end_connection(conn); return;
      case Reading::Handed: break;
    }
    std::unique_lock lock(conn->mutex);
    if (conn->standing_by || conn->gone) return;
    conn->standing_by = true;
    conn->standby_cv.wait(lock, [&] { return conn->handed || conn->gone; });
    if (!conn->handed) return;  // the connection ended while this thread stood by
    conn->handed = false;
  }
}

// The standby wakes while the former reader goes on to route; the first hand-off starts it. False
// when there is no standby and no thread could be started: the caller goes on reading.
bool hand_reading_on(const std::shared_ptr<Connection>& conn) {
  std::unique_lock lock(conn->mutex);
  if (conn->standing_by) {
    conn->standing_by = false;
    conn->handed = true;
    lock.unlock();
    conn->standby_cv.notify_one();
    return true;
  }
  lock.unlock();
  try {
    std::thread([conn] {
      pthread_setname_np(pthread_self(), "qm-desk-conn2");
      serve_reading(conn);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void serve_connection(std::shared_ptr<Connection> conn) {
  pthread_setname_np(pthread_self(), "qm-desk-conn");
  serve_reading(conn);
}

}  // namespace

void serve_stream(int pid, std::string_view bytes, const std::function<bool(const std::string&)>& skip) {
  auto conn = std::make_shared<Connection>(-1);
  conn->pid = pid;
  if (pid > 0) count_connection(pid);
  wire::Reader frames;
  frames.consume(bytes.data(), bytes.size());
  while (auto in = frames.next()) take(conn, std::move(*in), skip);
  forget(conn);
  conn->out.close();
}

std::string serve() {
  auto folder = ensure_desktop_folder();
  if (!folder) return folder.error();
  std::string path = *folder + "/broker.sock";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return fmt::format("socket path too long: {}", path);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::close(probe);
    return fmt::format("a desktop broker already serves {}", *folder);
  }
  if (probe >= 0) ::close(probe);
  ::unlink(path.c_str());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fmt::format("cannot make a socket: {}", sys::errno_text(errno));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    std::string error = sys::errno_text(errno);
    ::close(fd);
    return fmt::format("cannot listen on {}: {}", path, error);
  }

  fmt::print(stderr, "quillmar-desktop: serving the shared desktop in {} (pid {}, protocol {})\n", *folder, ::getpid(), wire::kVersion);
  std::thread([fd] {
    pthread_setname_np(pthread_self(), "qm-desk-accept");
    for (;;) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(client);
        continue;
      }
      if (connections().fetch_add(1) >= kMaxConnections) {
        connections().fetch_sub(1);
        timeval limit{0, 100000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        wire::send(client, {{"id", 1}, {"error", fmt::format("the broker serves {} processes already", kMaxConnections)}});
        ::close(client);
        continue;
      }
      auto conn = std::make_shared<Connection>(client);
      conn->pid = cred.pid;  // the kernel's word, not the process's own claim
      if (conn->pid > 0) count_connection(conn->pid);
      std::thread(serve_connection, conn).detach();
    }
  }).detach();
  run_application_loop();
}

}  // namespace desktop::broker
