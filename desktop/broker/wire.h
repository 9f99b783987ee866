// The broker's wire: each message is a 4-byte little-endian length and that many bytes of JSON.
// Requests carry "op" and "id"; answers carry "id" and "result" (or "error"); pushes from the
// broker carry "push". Bytes that need not be text (pasteboard data) travel as base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/status_item.h"

namespace desktop::wire {

using Json = nlohmann::json;

// Writes one message; false when the peer is gone.
bool send(int fd, const Json& message);
// Reads one message; none when the peer is gone or sent something unreadable.
std::optional<Json> receive(int fd);

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

Json to_json(const Event& e);
Event event_from(const Json& j);
Json to_json(const AppInfo& a);
AppInfo app_from(const Json& j);
Json to_json(const WindowInfo& w);
WindowInfo window_from(const Json& j);
Json to_json(const FocusedElement& e);
FocusedElement element_from(const Json& j);
Json to_json(const std::vector<PasteItem>& items);
std::vector<PasteItem> items_from(const Json& j);
Json to_json(const MenuItem& m);
MenuItem menu_item_from(const Json& j);
Json to_json(const Paint& p);
Paint paint_from(const Json& j);
Json to_json(const Alert& a);
Alert alert_from(const Json& j);
Json to_json(const Rect& r);
Rect rect_from(const Json& j);

}  // namespace desktop::wire
