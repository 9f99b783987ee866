/*
 * Answers requests by name: each handler unpacks JSON members into typed arguments, calls one
 * desktop function and packs the result back as JSON. Setters with nothing to report answer true,
 * and an absent optional result becomes null. Arguments are converted in full before the desktop
 * function runs, so a refused request has changed nothing. The handlers are gathered group by
 * group into one map on first use; afterwards it is only read, which lets connection threads look
 * names up without a lock.
 */
#include "desktop/broker/requests.h"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/programs.h"
#include "desktop/system.h"

namespace desktop::broker {

namespace {

using wire::Json;

// A member of the request, or the fallback when absent; a member of another type is refused.
template <class T>
T arg(const Json& a, const char* key, T fallback = T{}) {
  // An explicit null counts as absent, so callers that must tell the two apart have to look at the
  // member themselves.
  auto it = a.find(key);
  if (it == a.end() || it->is_null()) return fallback;
  // bool has to be tested before the integral branch, because C++ counts it as an integral type
  // and would otherwise accept numbers for it.
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw std::invalid_argument(fmt::format("{} is not true or false", key));
  } else if constexpr (std::is_integral_v<T>) {
    // A number written with a fraction is refused even when it is whole: 3.0 is stored as floating
    // point.
    if (!it->is_number_integer()) throw std::invalid_argument(fmt::format("{} is not a whole number", key));
    // The conversion below would silently wrap, so the range is checked in the form the number is
    // stored in. For a uint16_t, 70000 is held unsigned and exceeds 65535, while -1 is held signed
    // and lies below 0; both are refused. Comparing positive values as uint64_t avoids mixing
    // signed and unsigned operands.
    if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                                 : (it->get<std::int64_t>() < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                                    (it->get<std::int64_t>() > 0 && static_cast<std::uint64_t>(it->get<std::int64_t>()) >
                                                                        static_cast<std::uint64_t>(std::numeric_limits<T>::max()))))
      throw std::out_of_range(fmt::format("{} out of range", key));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Whole numbers pass here too, so a width of 800 need not be sent as 800.0.
    if (!it->is_number()) throw std::invalid_argument(fmt::format("{} is not a number", key));
  }
  // Strings and lists have no check of their own above; for them the conversion itself throws on a
  // mismatched type.
  return it->get<T>();
}

// Wraps the value in a one-member event so that text is decoded by the same rules as the text of a
// posted event.
std::optional<std::u16string> text_arg(const Json& a, const char* key) {
  auto it = a.find(key);
  if (it == a.end() || it->is_null()) return std::nullopt;
  return wire::event_from(Json{{"text", *it}}).text;
}

// A missing or non-list member gives no areas, but one bad entry refuses the whole list.
std::vector<WebArea> web_areas_arg(const Json& a) {
  std::vector<WebArea> out;
  auto it = a.find("web_areas");
  if (it == a.end() || !it->is_array()) return out;
  for (const auto& j : *it) {
    // Looking up a key in a non-object finds nothing, so without this check an entry such as 5
    // would become an area with no url and zero size.
    if (!j.is_object()) throw std::invalid_argument("web area is not an object");
    out.push_back({arg<std::string>(j, "url"), arg<double>(j, "width"), arg<double>(j, "height")});
  }
  return out;
}

// Shared by the first answer and the later pushes of observe_secure_input, so both describe a
// holder in the same shape.
Json holder_json(const std::optional<SecureInputHolder>& holder) {
  return holder ? Json{{"pid", holder->pid}, {"name", holder->name}} : Json();
}

using Table = std::map<std::string, Request>;

void keyboard_requests(Table& t) {
  t["hw_held_flags"] = [](const Asker&, const Json&) { return Json(held_flags()); };
  t["hw_hold_flags"] = [](const Asker&, const Json& a) {
    hold_flags(arg<std::uint64_t>(a, "flags"));
    return Json(true);
  };
  t["hw_key"] = [](const Asker&, const Json& a) {
    // A request that leaves out "down" is a press; a release has to send false.
    press_hardware_key(arg<std::uint16_t>(a, "keycode"), arg<bool>(a, "down", true), arg<std::uint64_t>(a, "flags"),
                       text_arg(a, "text"), arg<bool>(a, "autorepeat"));
    return Json(true);
  };
  t["hw_mouse"] = [](const Asker&, const Json& a) {
    int button = arg<int>(a, "button");
    // Checked before the cast, so that only 0, 1 and 2 ever become a MouseButton.
    if (button < 0 || button > 2) throw std::out_of_range("button out of range");
    press_hardware_mouse(static_cast<MouseButton>(button));
    return Json(true);
  };
  t["post_hardware_event"] = [](const Asker&, const Json& a) {
    auto it = a.find("event");
    if (it == a.end() || !it->is_object()) throw std::invalid_argument("no event");
    post_hardware_event(wire::event_from(*it));
    return Json(true);
  };
  t["disable_tap_with_notice"] = [](const Asker&, const Json& a) {
    auto notice = arg<std::uint32_t>(a, "notice");
    if (notice != kTapDisabledByTimeout && notice != kTapDisabledByUserInput) throw std::out_of_range("not a tap notice");
    return Json(disable_tap_with_notice(arg<TapId>(a, "tap"), notice));
  };
  t["all_taps"] = [](const Asker&, const Json&) {
    Json out = Json::array();
    for (const auto& tap : all_taps())
      out.push_back({{"tap", tap.id}, {"pid", tap.pid}, {"location", static_cast<int>(tap.location)},
                     {"options", static_cast<int>(tap.options)}, {"enabled", tap.enabled}});
    return out;
  };
  t["observe_secure_input"] = [](const Asker& asker, const Json&) {
    // Copied because the asker lives only as long as this request, while the observer keeps
    // pushing after it has been answered.
    auto push = asker.push;
    auto now = observe_secure_input([push](const SecureInputState& state) {
      return push({{"push", "secure_input"}, {"change", state.change}, {"holder", holder_json(state.holder)}});
    });
    // The answer carries the state at registration; changes after it arrive as pushes.
    return Json{{"change", now.change}, {"holder", holder_json(now.holder)}};
  };
  t["focus_lock"] = [](const Asker&, const Json&) {
    auto pid = focus_lock();
    return pid ? Json(*pid) : Json();
  };
  t["set_focus_lock"] = [](const Asker&, const Json& a) {
    // Leaving out "pid" passes nullopt, which lifts the lock.
    set_focus_lock(a.contains("pid") ? std::optional<int>(arg<int>(a, "pid")) : std::nullopt);
    return Json(true);
  };
}

void window_requests(Table& t) {
  t["is_visible"] = [](const Asker&, const Json& a) { return Json(is_visible(arg<int>(a, "window"))); };
  t["window_text_element"] = [](const Asker&, const Json& a) {
    auto e = window_text_element(arg<int>(a, "window"));
    return e ? wire::to_json(*e) : Json();
  };
  t["app_response_ms"] = [](const Asker&, const Json& a) { return Json(app_response_ms(arg<int>(a, "pid"))); };
  t["window_web_areas"] = [](const Asker&, const Json& a) {
    Json out = Json::array();
    for (const auto& area : window_web_areas(arg<int>(a, "window")))
      out.push_back({{"url", area.url}, {"width", area.width}, {"height", area.height}});
    return out;
  };
  t["set_window_web_areas"] = [](const Asker&, const Json& a) {
    set_window_web_areas(arg<int>(a, "window"), web_areas_arg(a));
    return Json(true);
  };
  t["navigate_window"] = [](const Asker&, const Json& a) {
    navigate_window(arg<int>(a, "window"), arg<std::string>(a, "url"));
    return Json(true);
  };
  t["set_window_title"] = [](const Asker&, const Json& a) {
    set_window_title(arg<int>(a, "window"), arg<std::string>(a, "title"));
    return Json(true);
  };
  t["set_window_caret"] = [](const Asker&, const Json& a) {
    set_window_caret(arg<int>(a, "window"), arg<bool>(a, "in_text_view", true));
    return Json(true);
  };
  t["set_window_default_button"] = [](const Asker&, const Json& a) {
    // Null is tested here because arg would turn it into 0, and tag 0 is not the same as having no
    // default button.
    auto tag = a.contains("tag") && !a["tag"].is_null() ? std::optional<int>(arg<int>(a, "tag")) : std::nullopt;
    set_window_default_button(arg<int>(a, "window"), tag);
    return Json(true);
  };
  t["window_default_button"] = [](const Asker&, const Json& a) {
    auto tag = window_default_button(arg<int>(a, "window"));
    // This tests the optional and not the number, so a button with tag 0 is answered as 0.
    return tag ? Json(*tag) : Json();
  };
}

void accessibility_requests(Table& t) {
  t["ax_read"] = [](const Asker&, const Json& a) {
    std::optional<TextRange> range;
    // The presence of "location" decides whether a range is read at all; a missing length then
    // means 0.
    if (a.contains("location")) range = TextRange{arg<std::size_t>(a, "location"), arg<std::size_t>(a, "length")};
    AxValue value;
    int wait_ms = 0;
    int error = ax_read_now({arg<std::uint64_t>(a, "element")}, arg<std::string>(a, "attribute"), range,
                            arg<double>(a, "timeout"), &value, &wait_ms);
    Json out{{"error", error}, {"wait_ms", wait_ms}};
    // The value is sent only on success, while the error code and the wait go out in either case.
    if (error == kAxSuccess) out["value"] = ax_value_json(value);
    return out;
  };
}

StatusImage status_image_from(const Json& a) {
  auto rgba = wire::from_base64(arg<std::string>(a, "rgba"));
  if (!rgba) throw std::invalid_argument("rgba is not base64");
  return {arg<int>(a, "width"), arg<int>(a, "height"), std::move(*rgba), arg<bool>(a, "template")};
}

void ui_requests(Table& t) {
  t["si_set_image"] = [](const Asker&, const Json& a) { return Json(status_item_set_image(status_image_from(a))); };
  t["si_set_state"] = [](const Asker&, const Json& a) {
    auto menu = a.find("menu");
    auto image = a.find("image");
    // Both members are required, and the menu and image are decoded completely before the single
    // call that sets them together with the icon.
    if (menu == a.end() || !menu->is_array()) throw std::invalid_argument("menu is not a list");
    if (image == a.end() || !image->is_object()) throw std::invalid_argument("image is not an object");
    std::vector<MenuItem> items;
    for (const auto& m : *menu) items.push_back(wire::menu_item_from(m));
    return Json(status_item_set_state(std::move(items), status_image_from(*image), arg<std::string>(a, "icon")));
  };
  t["answer_showing_alert"] = [](const Asker&, const Json& a) {
    AlertAnswer answer{arg<int>(a, "button"), arg<std::string>(a, "field_text")};
    // Set only when sent, so an answer without a label stays distinct from one whose label is
    // empty.
    if (a.contains("label")) answer.label = arg<std::string>(a, "label");
    return Json(answer_showing_alert(std::move(answer)));
  };
  t["answer_showing_open_panel"] = [](const Asker&, const Json& a) {
    return Json(answer_showing_open_panel(a.contains("folder") ? std::optional<std::string>(arg<std::string>(a, "folder")) : std::nullopt));
  };
  t["queued_alert_answers"] = [](const Asker&, const Json&) {
    Json out = Json::array();
    for (const auto& answer : queued_alert_answers()) {
      Json j{{"button", answer.button}, {"field_text", answer.field_text}};
      if (answer.label) j["label"] = *answer.label;
      out.push_back(std::move(j));
    }
    return out;
  };
  t["queued_open_panel_answers"] = [](const Asker&, const Json&) {
    Json out = Json::array();
    // An answer without a folder keeps its place as null, so positions in the list match the
    // queue.
    for (const auto& folder : queued_open_panel_answers()) out.push_back(folder ? Json(*folder) : Json());
    return out;
  };
}

void program_requests(Table& t) {
  t["run_program"] = [](const Asker&, const Json& a) {
    auto name = arg<std::string>(a, "name");
    auto args = arg<std::vector<std::string>>(a, "args");
    // This name is not among those in waits(), so the thread taking the connection's messages
    // stays here until the program's result is back.
    auto run = run_program(name, args);
    return Json{{"started", run.started}, {"exit_code", run.exit_code}, {"output", run.output}, {"error", run.error}};
  };
  t["program_calls"] = [](const Asker&, const Json&) {
    Json out = Json::array();
    for (const auto& call : program_calls()) out.push_back({{"name", call.name}, {"args", call.args}});
    return out;
  };
  t["clear_program_calls"] = [](const Asker&, const Json&) {
    clear_program_calls();
    return Json(true);
  };
}

}  // namespace

// Uses the member names that status_image_from reads. An image without pixels counts as none,
// whatever its width and height say.
Json status_image_json(const StatusImage& image) {
  if (image.rgba.empty()) return nullptr;
  return {{"width", image.width}, {"height", image.height}, {"rgba", wire::to_base64(image.rgba)}, {"template", image.is_template}};
}

// The first call builds the table, and the language makes other threads wait until it is complete.
// It is never freed, so detached threads can still use it while the process exits. A name used
// twice among the groups would keep the later handler, and a name also present in the core table
// is answered there, since that one is consulted first.
const std::map<std::string, Request>& desktop_requests() {
  static const auto* table = [] {
    auto* t = new Table();
    keyboard_requests(*t);
    window_requests(*t);
    accessibility_requests(*t);
    ui_requests(*t);
    program_requests(*t);
    return t;
  }();
  return *table;
}

// Web areas of a window opened through the core table's open_window.
std::vector<WebArea> open_window_web_areas(const wire::Json& request) { return web_areas_arg(request); }

}  // namespace desktop::broker
