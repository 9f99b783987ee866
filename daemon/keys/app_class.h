// How the front application takes synthetic input, decided by its exact bundle identifier: the
// class picks the typing chunk size, whether long text is pasted instead of typed, and what a rich
// paste offers (a terminal gets plain text only).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/config/settings.h"
#include "core/output.h"
#include "daemon/msg/app_class.h"

namespace keys {

struct AppKind {
  AppClass app_class = AppClass::Other;
  std::uint32_t chunk = 20;  // UTF-16 units per key event
  bool operator==(const AppKind&) const = default;
};

// Case-sensitive; an empty identifier (no front application) is Other with chunk 20.
AppKind classify_app(std::string_view bundle_id);

// How an evaluated output goes into the application.
enum class Delivery : std::uint8_t {
  Pieces,     // played piece by piece: holds a secret, or keys, delays, rich or run pieces
  Type,       // text only, typed
  PastePlain  // text only, pasted as plain text
};

// A secret is never put on the pasteboard; in the auto mode long text is pasted into Office
// applications (over 200 characters) and terminals (over 64 characters or with a line feed).
Delivery choose_delivery(const output::Output& out, config::InjectMode mode, AppClass app_class);

}  // namespace keys
