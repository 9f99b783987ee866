/*
 * Answers attribute reads on elements whose whole identity is packed into one 64-bit number. No
 * table of elements is kept: a read takes the kind, owner and index out of the number and looks
 * the application or window up again, so an element whose owner has gone is reported as invalid.
 * The copy functions send the read to the broker when this process has a client for it, and
 * otherwise call ax_read_now. Either way the calling thread sleeps for the wait that comes with
 * the answer. The two JSON converters at the end carry a value across the broker connection.
 */
#include "desktop/broker/client.h"
#include "desktop/accessibility.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/text/utf8.h"
#include "desktop/broker/requests.h"

namespace desktop {

namespace {

// An identity: the element's kind in the top byte, its window (or process) in the middle and
// its index among its window's pages in the low 16 bits.
enum class Kind : std::uint64_t { SystemWide = 1, Application, Window, WebArea, TextArea, Group };

// Window 5 becomes 0x0300000000050000. The kinds start at 1, so an element made here never has the
// id 0 that stands for no element. Owners are cut to 40 bits and indexes to 16, which keeps one
// part from spilling into the next.
AxElement make(Kind kind, std::uint64_t owner, std::uint64_t index = 0) {
  return {(static_cast<std::uint64_t>(kind) << 56) | ((owner & 0xFFFFFFFFFFull) << 16) | (index & 0xFFFF)};
}
Kind kind_of(AxElement e) { return static_cast<Kind>(e.id >> 56); }
std::uint64_t owner_of(AxElement e) { return (e.id >> 16) & 0xFFFFFFFFFFull; }
std::size_t index_of(AxElement e) { return static_cast<std::size_t>(e.id & 0xFFFF); }

AxValue text(std::string s, AxValue::Kind kind = AxValue::Kind::Text) {
  AxValue v;
  v.kind = kind;
  v.text = std::move(s);
  return v;
}
AxValue element(AxElement e) {
  AxValue v;
  v.kind = AxValue::Kind::Element;
  v.element = e;
  return v;
}
AxValue elements(std::vector<AxElement> list) {
  AxValue v;
  v.kind = AxValue::Kind::Elements;
  v.elements = std::move(list);
  return v;
}
AxValue size(double w, double h) {
  AxValue v;
  v.kind = AxValue::Kind::Size;
  v.width = w;
  v.height = h;
  return v;
}

// The window's focused element: its text view, or an element without a caret.
AxElement focus_of(int window_id) {
  // A window with no text element at all also gets a TextArea identity; reading that one then
  // fails as invalid.
  auto e = window_text_element(window_id);
  return make(e && !e->has_selection ? Kind::Group : Kind::TextArea, static_cast<std::uint64_t>(window_id));
}

std::optional<AxElement> focused_window_of(int pid) {
  auto w = focused_window(pid, 1 << 30);
  if (!w) return std::nullopt;
  return make(Kind::Window, static_cast<std::uint64_t>(w->id));
}

// The answer of the element's application, without the time it takes.
int read(AxElement e, std::string_view attr, AxValue* out) {
  // This is a window id just for the kinds that a window owns; for an application the same bits
  // hold the process id.
  auto window_id = static_cast<int>(owner_of(e));
  switch (kind_of(e)) {
    case Kind::SystemWide: {
      auto front = front_app();
      // This comes before the attribute tests, so without a front application even the role has no
      // value.
      if (!front) return kAxErrorNoValue;
      // The comma expression stores the answer and then returns success; the same form is used
      // throughout this function.
      if (attr == "AXRole") return *out = text("AXSystemWide"), kAxSuccess;
      if (attr == "AXFocusedApplication") return *out = element(ax_application(front->pid)), kAxSuccess;
      if (attr == "AXFocusedUIElement") {
        auto w = focused_window_of(front->pid);
        if (!w) return kAxErrorNoValue;
        return *out = element(focus_of(static_cast<int>(owner_of(*w)))), kAxSuccess;
      }
      return kAxErrorAttributeUnsupported;
    }
    case Kind::Application: {
      auto pid = static_cast<int>(owner_of(e));
      auto apps = running_apps();
      auto app = std::find_if(apps.begin(), apps.end(), [&](const AppInfo& a) { return a.pid == pid; });
      // The process is looked up among the running applications at each read, so an element kept
      // after its application has quit turns invalid.
      if (app == apps.end()) return kAxErrorInvalidUIElement;
      if (attr == "AXRole") return *out = text("AXApplication"), kAxSuccess;
      if (attr == "AXTitle") return *out = text(app->name), kAxSuccess;
      if (attr == "AXFocusedWindow" || attr == "AXFocusedUIElement") {
        auto w = focused_window_of(pid);
        if (!w) return kAxErrorNoValue;
        *out = element(attr == "AXFocusedWindow" ? *w : focus_of(static_cast<int>(owner_of(*w))));
        return kAxSuccess;
      }
      if (attr == "AXWindows" || attr == "AXChildren") {
        std::vector<AxElement> list;
        auto all = all_windows();
        // The walk goes from the back, so the list has the reverse of the order in which
        // all_windows gives them.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
          if (it->pid == pid) list.push_back(make(Kind::Window, static_cast<std::uint64_t>(it->id)));
        return *out = elements(std::move(list)), kAxSuccess;
      }
      return kAxErrorAttributeUnsupported;
    }
    case Kind::Window: {
      auto info = window_info(window_id);
      if (!info) return kAxErrorInvalidUIElement;
      if (attr == "AXRole") return *out = text("AXWindow"), kAxSuccess;
      if (attr == "AXTitle") return *out = text(info->title), kAxSuccess;
      // An empty document is reported as having no value, not as an empty text.
      if (attr == "AXDocument") return info->document.empty() ? kAxErrorNoValue : (*out = text(info->document), kAxSuccess);
      if (attr == "AXParent") return *out = element(ax_application(info->pid)), kAxSuccess;
      if (attr == "AXSize") return *out = size(info->frame.width, info->frame.height), kAxSuccess;
      if (attr == "AXFocusedUIElement") return *out = element(focus_of(window_id)), kAxSuccess;
      if (attr == "AXChildren") {
        auto areas = window_web_areas(window_id);
        std::vector<AxElement> list;
        for (std::size_t i = 0; i < areas.size(); ++i) list.push_back(make(Kind::WebArea, owner_of(e), i));
        // A window without pages has its focused element as a direct child. With pages, that
        // element hangs under page 0 instead, which agrees with the parent the element itself
        // reports.
        if (list.empty()) list.push_back(focus_of(window_id));
        return *out = elements(std::move(list)), kAxSuccess;
      }
      return kAxErrorAttributeUnsupported;
    }
    case Kind::WebArea: {
      auto areas = window_web_areas(window_id);
      // The index is checked against the pages the window has now: an element with index 2 is
      // invalid once just two pages are left. An index names a position, so it can come to mean
      // another page when the list changes.
      if (index_of(e) >= areas.size()) return kAxErrorInvalidUIElement;
      const auto& area = areas[index_of(e)];
      if (attr == "AXRole") return *out = text("AXWebArea"), kAxSuccess;
      if (attr == "AXURL") return area.url.empty() ? kAxErrorNoValue : (*out = text(area.url, AxValue::Kind::Url), kAxSuccess);
      if (attr == "AXSize") return *out = size(area.width, area.height), kAxSuccess;
      if (attr == "AXParent") return *out = element(make(Kind::Window, owner_of(e))), kAxSuccess;
      if (attr == "AXChildren") {
        std::vector<AxElement> list;
        // The window has one focused element, and the first page alone lists it; the other pages
        // have no children.
        if (index_of(e) == 0) list.push_back(focus_of(window_id));
        return *out = elements(std::move(list)), kAxSuccess;
      }
      return kAxErrorAttributeUnsupported;
    }
    case Kind::TextArea:
    case Kind::Group: {
      auto view = window_text_element(window_id);
      // The kind was fixed when the element was made. If the window's view has gained or lost its
      // caret since then, the old identity no longer fits and must be asked for again.
      if (!view || (kind_of(e) == Kind::TextArea) != view->has_selection) return kAxErrorInvalidUIElement;
      if (attr == "AXRole") return *out = text(view->role), kAxSuccess;
      if (attr == "AXParent") {
        bool in_page = !window_web_areas(window_id).empty();
        return *out = element(in_page ? make(Kind::WebArea, owner_of(e), 0) : make(Kind::Window, owner_of(e))), kAxSuccess;
      }
      if (attr == "AXChildren") return *out = elements({}), kAxSuccess;
      // An element without a caret stops here, so it offers neither a value nor a selected range.
      if (kind_of(e) == Kind::Group) return kAxErrorAttributeUnsupported;
      if (attr == "AXValue") return *out = text(view->value), kAxSuccess;
      if (attr == "AXSelectedTextRange") {
        out->kind = AxValue::Kind::Range;
        out->range = view->selection;
        return kAxSuccess;
      }
      return kAxErrorAttributeUnsupported;
    }
  }
  // Reached by an id whose top byte is none of the kinds, such as the 0 of a default element.
  return kAxErrorInvalidUIElement;
}

int read_bounds(AxElement e, std::string_view attr, TextRange range, AxValue* out) {
  // A Group is a real element that lacks such attributes, hence the different error from the one
  // for windows, pages and applications.
  if (kind_of(e) != Kind::TextArea) return kind_of(e) == Kind::Group ? kAxErrorParameterizedAttributeUnsupported : kAxErrorInvalidUIElement;
  if (attr != "AXBoundsForRange") return kAxErrorParameterizedAttributeUnsupported;
  auto window_id = static_cast<int>(owner_of(e));
  auto info = window_info(window_id);
  auto view = window_text_element(window_id);
  if (!info || !view || !view->has_selection) return kAxErrorInvalidUIElement;
  // Ranges count UTF-16 units, so the text is converted before a location is used as an index into
  // it.
  std::u16string all = utf8::to_utf16(view->value);
  // A location beyond the end is pulled back to the end, which keeps both the view below and the
  // subtraction for the width in range.
  std::size_t at = std::min(range.location, all.size());
  std::u16string_view before(all.data(), at);
  auto nl = before.rfind(u'\n');
  auto line = static_cast<double>(std::count(before.begin(), before.end(), u'\n'));
  auto column = nl == std::u16string_view::npos ? before : before.substr(nl + 1);
  out->kind = AxValue::Kind::Rect;
  out->rect = {info->frame.x + measure_text(column), info->frame.y + 16.0 * line,
               8.0 * static_cast<double>(std::min(range.length, all.size() - at)), 16};
  return kAxSuccess;
}

// How long the element's application takes, against the time-out: the wait and whether it answers.
std::pair<int, bool> timing(AxElement e, double timeout_s) {
  int pid = ax_pid(e);
  // An element without a process has nobody to wait for, so it is answered at once.
  int response = pid > 0 ? app_response_ms(pid) : 0;
  // With a time-out of 0.25 s, an application that needs 400 ms gives {250, false} and one that
  // needs 100 ms gives {100, true}. A response exactly at the limit still counts as an answer.
  int limit = timeout_s > 0 ? static_cast<int>(timeout_s * 1000) : 6000;
  return response > limit ? std::pair{limit, false} : std::pair{response, true};
}

// The broker answers at once and says how long to wait: its connection stays free meanwhile.
int remote(broker::Client& c, const wire::Json& request, AxValue* value) {
  auto j = c.call("ax_read", request);
  if (!j.is_object()) return kAxErrorCannotComplete;
  // A negative wait is raised to 0. The sleep comes before the error is looked at, so a failed
  // read costs its wait too.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, broker::get<int>(j.value("wait_ms", wire::Json())))));
  // A reply without an error code must not pass for a success, hence the failing fallback.
  int error = broker::get<int>(j.value("error", wire::Json()), kAxErrorCannotComplete);
  if (error == kAxSuccess && value) *value = broker::ax_value_from(j.value("value", wire::Json()));
  return error;
}

}  // namespace

AxElement ax_system_wide() { return make(Kind::SystemWide, 0); }
AxElement ax_application(int pid) { return make(Kind::Application, static_cast<std::uint64_t>(pid)); }

int ax_pid(AxElement e) {
  switch (kind_of(e)) {
    case Kind::SystemWide: {
      auto front = front_app();
      return front ? front->pid : 0;
    }
    case Kind::Application: return static_cast<int>(owner_of(e));
    case Kind::Window:
    case Kind::WebArea:
    case Kind::TextArea:
    case Kind::Group: {
      // A closed window gives 0, which `timing` treats as no wait; the read that follows then
      // reports the element as invalid.
      auto info = window_info(static_cast<int>(owner_of(e)));
      return info ? info->pid : 0;
    }
  }
  return 0;
}

int ax_copy_attribute(AxElement e, std::string_view attribute, double timeout_s, AxValue* value) {
  // The id alone is enough to name the element at the broker, since it holds the kind, owner and
  // index.
  if (auto* c = broker::client()) {
    return remote(*c, {{"element", e.id}, {"attribute", attribute}, {"timeout", timeout_s}}, value);
  }
  int wait_ms = 0;
  // ax_read_now does not sleep itself, so the wait it reports has to be spent here, on failure as
  // well.
  int error = ax_read_now(e, attribute, std::nullopt, timeout_s, value, &wait_ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  return error;
}

int ax_copy_parameterized_attribute(AxElement e, std::string_view attribute, TextRange range, double timeout_s,
                                    AxValue* value) {
  if (auto* c = broker::client()) {
    return remote(*c, {{"element", e.id}, {"attribute", attribute}, {"timeout", timeout_s},
                       {"location", range.location}, {"length", range.length}}, value);
  }
  int wait_ms = 0;
  int error = ax_read_now(e, attribute, range, timeout_s, value, &wait_ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  return error;
}

int ax_read_now(AxElement e, std::string_view attribute, std::optional<TextRange> range, double timeout_s, AxValue* value,
                int* wait_ms) {
  auto [wait, answers] = timing(e, timeout_s);
  *wait_ms = wait;
  // The wait is already set to the full time-out at this point, so the caller spends it before
  // learning of the failure.
  if (!answers) return kAxErrorCannotComplete;
  // The answer goes into a local first: the caller's value stays untouched unless the read
  // succeeds, and it may be null.
  AxValue out;
  int error = range ? read_bounds(e, attribute, *range, &out) : read(e, attribute, &out);
  if (error == kAxSuccess && value) *value = std::move(out);
  return error;
}

}  // namespace desktop

namespace desktop::broker {

// The fields are written whatever the kind is, and elements go as their bare ids; `kind` tells the
// reader which fields count.
wire::Json ax_value_json(const AxValue& v) {
  wire::Json list = wire::Json::array();
  for (const auto& e : v.elements) list.push_back(e.id);
  return {{"kind", static_cast<int>(v.kind)}, {"text", v.text}, {"element", v.element.id}, {"elements", list},
          {"width", v.width}, {"height", v.height}, {"location", v.range.location}, {"length", v.range.length},
          {"rect", wire::to_json(v.rect)}};
}

AxValue ax_value_from(const wire::Json& j) {
  AxValue v;
  // Anything but an object gives the default value, whose kind is None.
  if (!j.is_object()) return v;
  // 0 to 7 are the kinds from None to Rect, so the clamp keeps the cast on a named kind: 9 would
  // be read as Rect.
  v.kind = static_cast<AxValue::Kind>(std::clamp(get<int>(j.value("kind", wire::Json())), 0, 7));
  v.text = get<std::string>(j.value("text", wire::Json()));
  v.element = {get<std::uint64_t>(j.value("element", wire::Json()))};
  for (const auto& id : j.value("elements", wire::Json::array())) v.elements.push_back({get<std::uint64_t>(id)});
  v.width = get<double>(j.value("width", wire::Json()));
  v.height = get<double>(j.value("height", wire::Json()));
  v.range = {get<std::size_t>(j.value("location", wire::Json())), get<std::size_t>(j.value("length", wire::Json()))};
  v.rect = wire::rect_from(j.value("rect", wire::Json()));
  return v;
}

}  // namespace desktop::broker
