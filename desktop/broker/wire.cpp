#include "desktop/broker/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/text/utf8.h"
#include "core/vault/base64.h"

namespace desktop::wire {

namespace {

constexpr std::uint32_t kMaxMessage = 64u << 20;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool send(int fd, const Json& message) {
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto size = static_cast<std::uint32_t>(body.size());
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  frame += body;
  return write_all(fd, frame.data(), frame.size());
}

std::optional<Json> receive(int fd) {
  unsigned char head[4];
  if (!read_all(fd, reinterpret_cast<char*>(head), 4)) return std::nullopt;
  std::uint32_t size = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  if (size > kMaxMessage) return std::nullopt;
  std::string body(size, '\0');
  if (!read_all(fd, body.data(), size)) return std::nullopt;
  try {
    return Json::parse(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string to_base64(std::string_view bytes) { return vault::base64_encode(vault::bytes_of(bytes)); }

std::optional<std::string> from_base64(std::string_view text) {
  auto bytes = vault::base64_decode(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->view());
}

Json to_json(const Event& e) {
  return {{"type", e.type}, {"flags", e.flags}, {"keycode", e.keycode}, {"autorepeat", e.autorepeat},
          {"user_data", e.user_data}, {"text", to_base64(std::string(reinterpret_cast<const char*>(e.text.data()), e.text.size() * 2))}};
}

Event event_from(const Json& j) {
  Event e;
  e.type = j.value("type", std::uint32_t{kKeyDown});
  e.flags = j.value("flags", std::uint64_t{0});
  e.keycode = j.value("keycode", std::uint16_t{0});
  e.autorepeat = j.value("autorepeat", false);
  e.user_data = j.value("user_data", std::int64_t{0});
  auto raw = from_base64(j.value("text", std::string()));
  if (raw && raw->size() % 2 == 0) e.text.assign(reinterpret_cast<const char16_t*>(raw->data()), raw->size() / 2);
  return e;
}

Json to_json(const AppInfo& a) { return {{"pid", a.pid}, {"bundle_id", a.bundle_id}, {"name", a.name}}; }
AppInfo app_from(const Json& j) { return {j.value("pid", 0), j.value("bundle_id", ""), j.value("name", "")}; }

Json to_json(const Rect& r) { return {r.x, r.y, r.width, r.height}; }
Rect rect_from(const Json& j) {
  if (!j.is_array() || j.size() != 4) return {};
  return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

Json to_json(const WindowInfo& w) {
  return {{"id", w.id}, {"pid", w.pid}, {"title", w.title}, {"document", w.document}, {"url", w.url}, {"frame", to_json(w.frame)}};
}
WindowInfo window_from(const Json& j) {
  return {j.value("id", 0), j.value("pid", 0), j.value("title", ""), j.value("document", ""), j.value("url", ""),
          rect_from(j.value("frame", Json::array()))};
}

Json to_json(const FocusedElement& e) {
  return {{"role", e.role}, {"value", e.value}, {"location", e.selection.location}, {"length", e.selection.length},
          {"bounds", to_json(e.selection_bounds)}, {"has_selection", e.has_selection}};
}
FocusedElement element_from(const Json& j) {
  return {j.value("role", ""), j.value("value", ""),
          {j.value("location", std::size_t{0}), j.value("length", std::size_t{0})},
          rect_from(j.value("bounds", Json::array())), j.value("has_selection", true)};
}

Json to_json(const std::vector<PasteItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json reps = Json::array();
    for (const auto& [type, bytes] : item.representations) reps.push_back({type, to_base64(bytes)});
    out.push_back(reps);
  }
  return out;
}

std::vector<PasteItem> items_from(const Json& j) {
  std::vector<PasteItem> out;
  if (!j.is_array()) return out;
  for (const auto& reps : j) {
    PasteItem item;
    for (const auto& r : reps)
      if (r.is_array() && r.size() == 2)
        item.representations.emplace_back(r[0].get<std::string>(), from_base64(r[1].get<std::string>()).value_or(""));
    out.push_back(std::move(item));
  }
  return out;
}

Json to_json(const MenuItem& m) {
  Json sub = Json::array();
  for (const auto& s : m.submenu) sub.push_back(to_json(s));
  return {{"id", m.id}, {"label", m.label}, {"enabled", m.enabled}, {"checked", m.checked},
          {"separator", m.separator}, {"submenu", sub}};
}

MenuItem menu_item_from(const Json& j) {
  MenuItem m{j.value("id", ""), j.value("label", ""), j.value("enabled", true), j.value("checked", false),
             j.value("separator", false), {}};
  for (const auto& s : j.value("submenu", Json::array())) m.submenu.push_back(menu_item_from(s));
  return m;
}

Json to_json(const Paint& p) {
  return {{"text", p.text}, {"text_colour", p.text_colour}, {"background_colour", p.background_colour}, {"frame", to_json(p.frame)}};
}
Paint paint_from(const Json& j) {
  return {j.value("text", ""), j.value("text_colour", ""), j.value("background_colour", ""), rect_from(j.value("frame", Json::array()))};
}

Json to_json(const Alert& a) {
  return {{"message", a.message}, {"informative", a.informative}, {"buttons", a.buttons},
          {"field", static_cast<int>(a.field)}, {"field_text", a.field_text}};
}
Alert alert_from(const Json& j) {
  Alert a;
  a.message = j.value("message", "");
  a.informative = j.value("informative", "");
  a.buttons = j.value("buttons", std::vector<std::string>{});
  a.field = static_cast<Alert::Field>(j.value("field", 0));
  a.field_text = j.value("field_text", "");
  return a;
}

}  // namespace desktop::wire
