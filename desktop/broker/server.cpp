#include "desktop/broker/server.h"
#include "core/sys/errno_text.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/broker/requests.h"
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

// One connected process.
struct Connection : std::enable_shared_from_this<Connection> {
  int fd = -1;
  int pid = 0;
  std::mutex write_mutex;
  std::mutex mutex;
  std::condition_variable cv;
  bool gone = false;
  std::uint64_t next_rid = 1;
  std::map<std::uint64_t, std::optional<Json>> replies;  // tap replies by request id
  std::vector<TapId> taps;
  std::shared_ptr<RunLoop> tap_loop;  // where this process's taps run their forwarding callbacks
  std::atomic<bool> left{false};      // the process is gone: its dialogs end unanswered

  // Closed only when nothing can write any more: an answer or a push that comes late (a dialog
  // answered after the process left) must fail, not land on a newer connection given the same number.
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }

  bool push(const Json& message) {
    std::lock_guard lock(write_mutex);
    return wire::send(fd, message);
  }

  // Forwards one tap callback and waits for the process's answer (the router's time-out decides
  // what a slow answer means; this wait only keeps a dead process from holding the loop forever).
  std::optional<Event> forward_tap(TapId tap, const Event& event) {
    std::uint64_t rid;
    {
      std::lock_guard lock(mutex);
      if (gone) return event;
      rid = next_rid++;
      replies[rid];
    }
    push({{"push", "tap"}, {"tap", tap}, {"rid", rid}, {"event", wire::to_json(event)}});
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::milliseconds(std::max(tap_timeout_ms(), 1) * 4 + 1000),
                [&] { return gone || replies[rid].has_value(); });
    auto reply = std::move(replies[rid]);
    replies.erase(rid);
    if (!reply) return event;
    if (reply->is_null()) return std::nullopt;
    try {
      return wire::event_from(*reply);
    } catch (const std::exception&) {
      return event;  // an unreadable answer lets the event pass, as a late one does
    }
  }
};

using Handler = std::function<Json(const std::shared_ptr<Connection>&, const Json&)>;

// The process whose status item and overlay the menu bar shows (the daemon): when it ends they go.
std::atomic<int>& ui_owner() {
  static auto* pid = new std::atomic<int>(0);
  return *pid;
}

Json maybe(const std::optional<AppInfo>& app) { return app ? wire::to_json(*app) : Json(); }

// A request's member, null when absent (a const JSON's [] on a missing key is undefined).
const Json& member(const Json& a, const char* key) {
  static const auto* null = new Json();
  auto it = a.find(key);
  return it == a.end() ? *null : *it;
}

// An enumeration argument, refused when out of range: the value indexes tables on the other side.
template <class E>
E enum_arg(const Json& a, const char* key, int fallback, int last) {
  int value = a.value(key, fallback);
  if (value < 0 || value > last) throw std::out_of_range(fmt::format("{} out of range: {}", key, value));
  return static_cast<E>(value);
}

const std::map<std::string, Handler>& handlers() {
  static const auto* table = new std::map<std::string, Handler>{
      {"hello", [](auto& conn, const Json&) {
         register_app({conn->pid, "com.halvern.quillmar", "quillmar"});
         return Json(true);
       }},
      // Events and taps.
      {"create_tap", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         std::shared_ptr<TapId> id_box = std::make_shared<TapId>(0);
         TapId id = create_tap_for(conn->pid, enum_arg<TapLocation>(a, "location", 1, 2), enum_arg<TapPlacement>(a, "placement", 0, 1),
                               enum_arg<TapOptions>(a, "options", 0, 1), a.value("mask", std::uint64_t{0}),
                               [weak, id_box](std::uint32_t, const Event& e) -> std::optional<Event> {
                                 auto c = weak.lock();
                                 if (!c) return e;
                                 return c->forward_tap(*id_box, e);
                               });
         *id_box = id;
         if (id == 0) return Json();
         {
           std::lock_guard lock(conn->mutex);
           conn->taps.push_back(id);
         }
         // Bound without waiting for the forwarder, which may be busy with this process's other tap.
         add_tap_to_run_loop(id, conn->tap_loop);
         return Json(id);
       }},
      {"enable_tap", [](auto&, const Json& a) { enable_tap(a.value("tap", TapId{0}), a.value("enabled", false)); return Json(true); }},
      {"is_tap_enabled", [](auto&, const Json& a) { return Json(is_tap_enabled(a.value("tap", TapId{0}))); }},
      {"remove_tap", [](auto&, const Json& a) { remove_tap(a.value("tap", TapId{0})); return Json(true); }},
      {"post_event", [](auto&, const Json& a) {
         post_event(wire::event_from(member(a, "event")), enum_arg<TapLocation>(a, "location", 0, 2));
         return Json(true);
       }},
      {"flush_events", [](auto&, const Json&) { flush_events(); return Json(true); }},
      // Applications and windows.
      {"open_window", [](auto&, const Json& a) {
         return Json(open_window({a.value("bundle_id", ""), a.value("app_name", ""), a.value("title", ""),
                                  a.value("document", ""), a.value("url", ""), a.value("text", ""), a.value("pid", 0),
                                  open_window_web_areas(a)}));
       }},
      {"close_window", [](auto&, const Json& a) { close_window(a.value("window", 0)); return Json(true); }},
      {"activate", [](auto&, const Json& a) { activate(a.value("pid", 0)); return Json(true); }},
      {"make_key_window", [](auto&, const Json& a) { make_key_window(a.value("window", 0)); return Json(true); }},
      {"resign_if_windowless", [](auto&, const Json& a) { resign_if_windowless(a.value("pid", 0)); return Json(true); }},
      {"front_app", [](auto&, const Json&) { return maybe(front_app()); }},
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
         auto w = focused_window(a.value("pid", 0), a.value("timeout", 0), &timed_out);
         Json out{{"timed_out", timed_out}};
         if (w) out["window"] = wire::to_json(*w);
         return out;
       }},
      {"focused_element", [](auto&, const Json& a) {
         bool timed_out = false;
         auto e = focused_element(a.value("timeout", 0), &timed_out);
         Json out{{"timed_out", timed_out}};
         if (e) out["element"] = wire::to_json(*e);
         return out;
       }},
      {"set_app_response_ms", [](auto&, const Json& a) { set_app_response_ms(a.value("pid", 0), a.value("ms", 0)); return Json(true); }},
      {"window_text", [](auto&, const Json& a) {
         auto t = window_text(a.value("window", 0));
         return t ? Json(*t) : Json();
       }},
      {"set_window_text", [](auto&, const Json& a) { set_window_text(a.value("window", 0), a.value("text", "")); return Json(true); }},
      {"insert_window_text", [](auto&, const Json& a) {
         insert_window_text(a.value("window", 0), a.value("text", ""));
         return Json(true);
       }},
      {"select_window_text", [](auto&, const Json& a) {
         select_window_text(a.value("window", 0), {a.value("location", std::size_t{0}), a.value("length", std::size_t{0})});
         return Json(true);
       }},
      {"window_info", [](auto&, const Json& a) {
         auto w = window_info(a.value("window", 0));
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
         int window = a.value("window", 0);
         set_window_key_handler(window, [weak, window](const Event& e) {
           if (auto c = weak.lock()) c->push({{"push", "key"}, {"window", window}, {"event", wire::to_json(e)}});
         });
         return Json(true);
       }},
      // The pasteboard lives on the broker's main thread.
      {"pb_change_count", [](auto&, const Json&) {
         std::int64_t n = 0;
         post_main_and_wait([&] { n = pasteboard_change_count(); });
         return Json(n);
       }},
      {"pb_items", [](auto&, const Json&) {
         std::vector<PasteItem> items;
         post_main_and_wait([&] { items = pasteboard_items(); });
         return wire::to_json(items);
       }},
      {"pb_clear", [](auto&, const Json&) { post_main_and_wait([] { pasteboard_clear(); }); return Json(true); }},
      {"pb_write", [](auto&, const Json& a) {
         auto items = wire::items_from(member(a, "items"));
         post_main_and_wait([&] { pasteboard_write(items); });
         return Json(true);
       }},
      // Switches.
      {"preflight", [](auto&, const Json& a) { return Json(preflight(enum_arg<Permission>(a, "permission", 0, 3))); }},
      {"request", [](auto&, const Json& a) { return Json(request(enum_arg<Permission>(a, "permission", 0, 3))); }},
      {"set_permission", [](auto&, const Json& a) {
         set_permission(enum_arg<Permission>(a, "permission", 0, 3), a.value("granted", true));
         return Json(true);
       }},
      {"set_grant_on_request", [](auto&, const Json& a) { set_grant_on_request(a.value("grant", true)); return Json(true); }},
      {"secure_input_holder", [](auto&, const Json&) {
         auto h = secure_input_holder();
         return h ? Json{{"pid", h->pid}, {"name", h->name}} : Json();
       }},
      {"set_secure_input", [](auto&, const Json& a) {
         if (a.contains("pid")) set_secure_input(SecureInputHolder{a.value("pid", 0), a.value("name", "")});
         else set_secure_input(std::nullopt);
         return Json(true);
       }},
      {"screen_locked", [](auto&, const Json&) { return Json(screen_locked()); }},
      {"set_screen_locked", [](auto&, const Json& a) { set_screen_locked(a.value("locked", false)); return Json(true); }},
      {"tap_timeout_ms", [](auto&, const Json&) { return Json(tap_timeout_ms()); }},
      {"set_tap_timeout_ms", [](auto&, const Json& a) { set_tap_timeout_ms(a.value("ms", 1000)); return Json(true); }},
      // Status item and menu.
      {"si_create", [](auto& conn, const Json&) {
         ui_owner() = conn->pid;
         status_item_create();
         return Json(true);
       }},
      {"si_set_icon", [](auto&, const Json& a) { status_item_set_icon(a.value("icon", "")); return Json(true); }},
      {"si_set_tooltip", [](auto&, const Json& a) { status_item_set_tooltip(a.value("tooltip", "")); return Json(true); }},
      {"si_set_menu", [](auto&, const Json& a) {
         std::vector<MenuItem> menu;
         for (const auto& m : a.value("menu", Json::array())) menu.push_back(wire::menu_item_from(m));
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
      {"si_click", [](auto&, const Json& a) { return Json(click_menu_item(a.value("id", ""))); }},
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
         for (const auto& r : a.value("screens", Json::array())) frames.push_back(wire::rect_from(r));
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
         auto folder = run_open_panel_for(a.value("message", ""), conn->left);
         resign_if_windowless(conn->pid);
         return folder ? Json(*folder) : Json();
       }},
      {"queue_alert_answer", [](auto&, const Json& a) {
         queue_alert_answer({a.value("button", 0), a.value("field_text", "")});
         return Json(true);
       }},
      {"queue_open_panel_answer", [](auto&, const Json& a) {
         queue_open_panel_answer(a.contains("folder") ? std::optional<std::string>(a.value("folder", "")) : std::nullopt);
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
         set_window_labels(a.value("window", 0), a.value("labels", std::vector<std::string>{}));
         return Json(true);
       }},
      {"window_labels", [](auto&, const Json& a) { return Json(window_labels(a.value("window", 0))); }},
      {"add_window_button", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         int window = a.value("window", 0);
         std::string label = a.value("label", "");
         add_window_button(window, label, [weak, window, label] {
           if (auto c = weak.lock()) c->push({{"push", "button"}, {"window", window}, {"label", label}});
         });
         return Json(true);
       }},
      {"clear_window_buttons", [](auto&, const Json& a) { clear_window_buttons(a.value("window", 0)); return Json(true); }},
      {"window_buttons", [](auto&, const Json& a) { return Json(window_buttons(a.value("window", 0))); }},
      {"press_window_button", [](auto&, const Json& a) {
         return Json(press_window_button(a.value("window", 0), a.value("label", "")));
       }},
      {"set_key_equivalent", [](auto& conn, const Json& a) {
         std::weak_ptr<Connection> weak = conn;
         int index = a.value("index", 0);
         add_key_equivalent_for(conn->pid, static_cast<char16_t>(a.value("key", 0)), a.value("flags", std::uint64_t{0}), [weak, index] {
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

void answer(const std::shared_ptr<Connection>& conn, const Json& request) {
  Json reply;
  try {
    reply["id"] = request.value("id", std::uint64_t{0});
    std::string op = request.value("op", "");
    auto it = handlers().find(op);
    auto more = desktop_requests().find(op);
    if (it != handlers().end()) {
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
  }
  conn->push(reply);
}

// The process is gone: its taps, its application with its windows and its key equivalents go with it.
void forget(const std::shared_ptr<Connection>& conn) {
  std::vector<TapId> taps;
  {
    std::lock_guard lock(conn->mutex);
    conn->gone = true;
    taps = conn->taps;
    conn->cv.notify_all();
  }
  for (TapId tap : taps) remove_tap(tap);
  conn->left = true;
  abandon_dialogs();
  int owner = conn->pid;
  if (conn->pid > 0 && ui_owner().compare_exchange_strong(owner, 0)) {
    status_item_remove();
    overlay_hide();
  }
  if (conn->pid > 0 && focus_lock() == conn->pid) set_focus_lock(std::nullopt);  // a lock dies with its holder
  if (conn->pid > 0) {
    remove_key_equivalents_for(conn->pid);
    unregister_app(conn->pid);
  }
}

void serve_connection(std::shared_ptr<Connection> conn) {
  pthread_setname_np(pthread_self(), "qm-desk-conn");
  std::promise<std::shared_ptr<RunLoop>> loop;
  std::thread([&loop] {
    pthread_setname_np(pthread_self(), "qm-desk-fwd");
    auto mine = current_run_loop_shared();
    loop.set_value(mine);
    mine->run();
  }).detach();
  conn->tap_loop = loop.get_future().get();
  for (;;) {
    auto request = wire::receive(conn->fd);
    if (!request) break;
    if (!request->is_object()) continue;
    const Json* op = &member(*request, "op");
    if (!op->is_string()) {
      answer(conn, *request);  // answered with an error
      continue;
    }
    if (*op == "tap_reply") {
      const Json& rid = member(*request, "rid");
      if (!rid.is_number_unsigned()) continue;
      std::lock_guard lock(conn->mutex);
      auto it = conn->replies.find(rid.get<std::uint64_t>());
      if (it != conn->replies.end()) it->second = member(*request, "event");
      conn->cv.notify_all();
      continue;
    }
    if (waits(op->get<std::string>())) {
      std::thread([conn, r = std::move(*request)] { answer(conn, r); }).detach();
    } else {
      answer(conn, *request);
    }
  }
  forget(conn);
  conn->tap_loop->stop();
  // Wakes anything still reading or writing; the descriptor itself closes with the last holder.
  ::shutdown(conn->fd, SHUT_RDWR);
}

}  // namespace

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

  mark_main_thread();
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
      auto conn = std::make_shared<Connection>();
      conn->fd = client;
      conn->pid = cred.pid;  // the kernel's word, not the process's own claim
      std::thread(serve_connection, conn).detach();
    }
  }).detach();
  run_application_loop();
}

}  // namespace desktop::broker
