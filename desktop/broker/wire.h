// The broker's wire. Every frame is a 4-byte little-endian header and that many bytes: the header's
// low 31 bits give the length, its top bit marks a binary frame. A message is zero or more binary
// frames followed by one JSON frame, its head; the head refers to the binary frames by index
// (pasteboard bytes travel that way, never as text inside the JSON). Requests carry "op" and, when
// they want an answer, "id"; answers carry "id" and "result" (or "error"); pushes from the broker
// carry "push". The first request of a connection is "hello" with the protocol version.
// Key events on their way to and from taps travel as event frames instead: one fixed-size frame a
// message, marked by the header's second-highest bit (see EventFrame). A process opens a connection
// for each of its taps, the tap's channel: its hello names the first connection by the "channel"
// number that connection's hello was answered with, and the tap ({"op":"hello","tap_channel":N,
// "tap":T}); from then on it carries only that tap's event frames and their answers. A tap sees no
// event before its channel is taken, or before "bind_tap" for a tap whose events come over the
// connection itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "desktop/apps.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

namespace desktop::wire {

using Json = nlohmann::json;
using Blobs = std::vector<std::string>;

// The protocol this build speaks; a broker refuses a hello with any other.
inline constexpr int kVersion = 4;
// Bounds of one message: its JSON head, its binary frames together, and how many of them; and how
// deeply the head may nest (menus nest a few levels; nothing needs dozens).
inline constexpr std::size_t kMaxHead = std::size_t{1} << 20;
inline constexpr std::size_t kMaxMessage = std::size_t{64} << 20;
inline constexpr std::size_t kMaxBlobs = 4096;
inline constexpr int kMaxDepth = 64;

// A member of the wrong type, out of its type's range, or a reference to a missing binary frame.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a JSON text; refuses invalid JSON and nesting past kMaxDepth before anything recursive
// looks at it.
qm::Result<Json> parse(std::string_view text);

// The frames of one message, ready to write; an error text when it is past the bounds above.
qm::Result<std::string> encode(const Json& head, const Blobs& blobs = {});

// A key event on the hot path: posted by a client, pushed to a client's tap, or the tap's answer.
// Encoded as kEventFrameSize bytes of fixed layout (little-endian), so that neither side builds or
// parses JSON per event; an event with more text than a key event carries goes as JSON instead.
struct EventFrame {
  enum class Kind : std::uint8_t { Post = 1, TapPush = 2, TapReply = 3 };
  Kind kind = Kind::Post;
  TapLocation location = TapLocation::Hid;  // Post: where it is posted
  std::uint64_t tap = 0;                    // TapPush: the tap whose callback runs
  std::uint64_t rid = 0;                    // TapPush, TapReply: the answer awaited; 0 awaits none
  bool passes = true;                       // TapReply: false when the tap swallowed the event
  Event event;
};
inline constexpr std::size_t kEventFrameText = 20;  // UTF-16 units, as many as a key event holds
inline constexpr std::size_t kEventFrameSize = 4 + 8 + 8 + 4 + 8 + 2 + 1 + 1 + 8 + 2 * kEventFrameText;
// The frame with its header, or none when the event's text is longer than a key event's.
std::optional<std::string> encode(const EventFrame& frame);

// One message taken off the wire, or the refusal of one that could not be taken: then `error`
// says why and `head` holds what could be read of it (null when nothing: its id is unknown).
struct Incoming {
  Json head;
  Blobs blobs;
  std::string error;
  std::optional<EventFrame> event;  // an event frame (then head is null)
};

// Cuts a byte stream into messages as the bytes arrive, holding at most one message's bounded
// bytes: a message past the bounds is skipped as it streams by and handed on as a refusal, so
// that the connection goes on with the next one.
class Reader {
 public:
  void consume(const char* data, std::size_t size);
  std::optional<Incoming> next();

 private:
  void finish_frame();
  enum class Stage { Header, Body, Skip } stage_ = Stage::Header;
  unsigned char header_[4] = {};
  std::size_t header_have_ = 0;
  bool binary_ = false;
  bool event_ = false;
  std::size_t remaining_ = 0;
  std::string frame_;
  Blobs blobs_;
  std::size_t message_bytes_ = 0;
  std::string refusal_;  // why the message being read is refused, empty while it is fine
  std::deque<Incoming> ready_;
};

// Blocking helpers for tools and tests that speak the wire directly: send writes one message;
// receive reads up to the next JSON frame (skipping binary frames) and gives its head, or none
// when the peer is gone or sent something unreadable.
bool send(int fd, const Json& message, const Blobs& blobs = {});
std::optional<Json> receive(int fd);

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

// A member of an object read as T, or the fallback when it is absent. Throws DecodeError when the
// value is not an object, or the member is of the wrong type or out of T's range (a number is
// checked before it is converted: {"flags":1e300} is refused, not cast).
template <class T>
T field(const Json& object, const char* key, T fallback);

// Numbers of the wire, range-checked before conversion.
template <class T>
T number(const Json& value, const char* what) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) throw DecodeError(std::string(what) + ": not a boolean");
    return value.get<bool>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) throw DecodeError(std::string(what) + ": not a number");
    double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
      throw DecodeError(std::string(what) + ": out of range");
    return static_cast<T>(d);
  } else {
    static_assert(std::is_integral_v<T>);
    using L = std::numeric_limits<T>;
    if (value.is_number_unsigned()) {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(L::max())) throw DecodeError(std::string(what) + ": out of range");
      return static_cast<T>(u);
    }
    if (value.is_number_integer()) {
      auto i = value.get<std::int64_t>();
      if (L::is_signed ? (i < static_cast<std::int64_t>(L::min()) || (L::digits < 63 && i > static_cast<std::int64_t>(L::max())))
                       : (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(L::max())))
        throw DecodeError(std::string(what) + ": out of range");
      return static_cast<T>(i);
    }
    if (value.is_number_float()) {
      // Whole numbers written as floats pass; the bounds are powers of two, exact as doubles.
      double d = value.get<double>();
      double top = std::ldexp(1.0, L::digits);
      double bottom = L::is_signed ? -top : 0.0;
      if (!std::isfinite(d) || d != std::trunc(d) || d < bottom || d >= top)
        throw DecodeError(std::string(what) + ": out of range");
      return static_cast<T>(d);
    }
    throw DecodeError(std::string(what) + ": not a number");
  }
}

template <class T>
T field(const Json& object, const char* key, T fallback) {
  if (!object.is_object()) throw DecodeError(std::string("not an object where ") + key + " was looked for");
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  const Json& v = *it;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) throw DecodeError(std::string(key) + ": not a text");
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) throw DecodeError(std::string(key) + ": not a list");
    std::vector<std::string> out;
    for (const auto& s : v) {
      if (!s.is_string()) throw DecodeError(std::string(key) + ": not a list of texts");
      out.push_back(s.get<std::string>());
    }
    return out;
  } else {
    return number<T>(v, key);
  }
}

// Texts: a literal fallback reads as std::string.
inline std::string field(const Json& object, const char* key, const char* fallback) {
  return field<std::string>(object, key, std::string(fallback));
}

Json to_json(const Event& e);
Event event_from(const Json& j);
Json to_json(const AppInfo& a);
AppInfo app_from(const Json& j);
Json to_json(const WindowInfo& w);
WindowInfo window_from(const Json& j);
Json to_json(const FocusedElement& e);
FocusedElement element_from(const Json& j);
// Pasteboard items: each representation's bytes go to `blobs` and the JSON names its index.
Json to_json(const std::vector<PasteItem>& items, Blobs& blobs);
std::vector<PasteItem> items_from(const Json& j, const Blobs& blobs);
Json to_json(const MenuItem& m);
MenuItem menu_item_from(const Json& j);
Json to_json(const Paint& p);
Paint paint_from(const Json& j);
Json to_json(const Alert& a);
Alert alert_from(const Json& j);
Json to_json(const Rect& r);
Rect rect_from(const Json& j);
// Members "change" and "granted" (four booleans, by Permission).
Json to_json(const PermissionState& s);
PermissionState permissions_from(const Json& j);
// Members "change" and "app" (null when no application is in front).
Json to_json(const FrontState& s);
FrontState front_from(const Json& j);

}  // namespace desktop::wire
