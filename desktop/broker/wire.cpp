/*
 * Turns messages, key events and desktop records into framed bytes and back. On the way out the
 * to_json functions build a head, with pasteboard bytes set aside as blobs, and encode puts the
 * frames in order. On the way in Reader takes bytes in pieces of whatever size, judges each length
 * from its header before storing a payload, and queues finished messages for next; send and
 * receive work on a socket directly, without a Reader. The functions named *_from then read the
 * parsed head and throw DecodeError on a member that does not fit, while framing failures come
 * back as values.
 */
#include "desktop/broker/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "core/text/utf8.h"
#include "core/vault/base64.h"

namespace desktop::wire {

namespace {

// Both flags share the word with the length. kMaxMessage is 2^26, so a length that passed encode's
// checks never reaches bit 30 or 31 and can be combined with a flag by a plain OR.
constexpr std::uint32_t kBinaryBit = 0x80000000u;
constexpr std::uint32_t kEventBit = 0x40000000u;

// Writes the lowest byte first whatever the machine's own order: the 16-bit value 0x1234 goes out
// as 34 12. Going through the unsigned type lets a negative user_data travel as its two's
// complement bits.
template <class T>
void put_le(std::string& out, T value) {
  auto u = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads what put_le wrote and moves `at` past it, so consecutive calls walk the layout. It checks
// no bounds: the caller must know that sizeof(T) bytes are left. Each byte passes through unsigned
// char, since a char of 0x80 or more could otherwise be sign-extended and spoil the higher bits.
template <class T>
T get_le(const char*& at) {
  std::make_unsigned_t<T> u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    u = static_cast<std::make_unsigned_t<T>>(u | (static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(at[i])) << (8 * i)));
  at += sizeof(T);
  return static_cast<T>(u);
}

// The body of an event frame; none when a field is out of its range.
std::optional<EventFrame> decode_event(const std::string& body) {
  // The one length check for all the reads below. The fields add up to 84 bytes: 44 before the
  // text and 20 units of two bytes each.
  if (body.size() != kEventFrameSize) return std::nullopt;
  const char* at = body.data();
  EventFrame f;
  auto kind = get_le<std::uint8_t>(at);
  auto passes = get_le<std::uint8_t>(at);
  auto location = get_le<std::uint8_t>(at);
  auto text_length = get_le<std::uint8_t>(at);
  // Checked before the casts, so that no enum holds a value outside these ranges and the text
  // length never exceeds the slots read below.
  if (kind < 1 || kind > 3 || passes > 1 || location > 2 || text_length > kEventFrameText) return std::nullopt;
  f.kind = static_cast<EventFrame::Kind>(kind);
  f.passes = passes == 1;
  f.location = static_cast<TapLocation>(location);
  f.tap = get_le<std::uint64_t>(at);
  f.rid = get_le<std::uint64_t>(at);
  f.event.type = get_le<std::uint32_t>(at);
  f.event.flags = get_le<std::uint64_t>(at);
  f.event.keycode = get_le<std::uint16_t>(at);
  auto autorepeat = get_le<std::uint8_t>(at);
  if (autorepeat > 1) return std::nullopt;
  f.event.autorepeat = autorepeat == 1;
  at += 1;  // padding
  f.event.user_data = get_le<std::int64_t>(at);
  f.event.text.resize(text_length);
  // All 20 slots are in the frame whatever the text's length; the units past text_length are read
  // and dropped.
  for (std::size_t i = 0; i < kEventFrameText; ++i) {
    auto unit = static_cast<char16_t>(get_le<std::uint16_t>(at));
    if (i < text_length) f.event.text[i] = unit;
  }
  return f;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process. After false, part of the data may
// already be out, so the stream cannot be picked up at a frame boundary.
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

// Succeeds only with all `size` bytes; a peer that closes partway gives recv 0 and so false, and
// the bytes read until then are of no use.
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

void put_header(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it; stops
// counting once past the limit.
int nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside a string are text and do not count, and an escaped quote does not end the
    // string: {"a":"[[["} has depth 1, {"a":[1]} has depth 2.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The assignment inside the condition records the new maximum before it is compared, so the
      // early return gives 65 for a text of 65 or more levels.
      if (++depth > deepest && (deepest = depth) > kMaxDepth) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

qm::Result<Json> parse(std::string_view text) {
  // Has to come before Json::parse, so that a deeply nested text is turned away without building a
  // value from it.
  if (nesting(text) > kMaxDepth) return qm::fail(fmt::format("JSON nested deeper than {} levels", kMaxDepth));
  // The last argument turns exceptions off: bad input yields a discarded value, tested on the next
  // line.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return qm::fail("invalid JSON");
  return value;
}

qm::Result<std::string> encode(const Json& head, const Blobs& blobs) {
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw. The size is taken from the dumped text, since escapes can make it longer
  // than the strings it came from.
  std::string body = head.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (body.size() > kMaxHead) return qm::fail(fmt::format("message head of {} bytes is past the limit", body.size()));
  if (blobs.size() > kMaxBlobs) return qm::fail(fmt::format("{} binary frames are past the limit", blobs.size()));
  std::size_t total = body.size();
  for (const auto& b : blobs) total += b.size();
  if (total > kMaxMessage) return qm::fail(fmt::format("message of {} bytes is past the limit", total));
  std::string out;
  // Four header bytes for each blob and for the head: blobs of 10 and 20 bytes with a head of 30
  // make 60 + 12 = 72. The limit above counts payload only, as Reader does.
  out.reserve(total + 4 * (blobs.size() + 1));
  // Binary frames go first, because the JSON frame ends the message: a blob written after it would
  // be counted to the next one.
  for (const auto& b : blobs) {
    put_header(out, static_cast<std::uint32_t>(b.size()) | kBinaryBit);
    out += b;
  }
  put_header(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  return out;
}

// The order and widths of the writes must mirror the reads in decode_event; a change to one needs
// the same change in the other and in kEventFrameSize.
std::optional<std::string> encode(const EventFrame& f) {
  if (f.event.text.size() > kEventFrameText) return std::nullopt;
  std::string out;
  out.reserve(4 + kEventFrameSize);
  put_header(out, static_cast<std::uint32_t>(kEventFrameSize) | kEventBit);
  put_le<std::uint8_t>(out, static_cast<std::uint8_t>(f.kind));
  put_le<std::uint8_t>(out, f.passes ? 1 : 0);
  put_le<std::uint8_t>(out, static_cast<std::uint8_t>(f.location));
  put_le<std::uint8_t>(out, static_cast<std::uint8_t>(f.event.text.size()));
  put_le<std::uint64_t>(out, f.tap);
  put_le<std::uint64_t>(out, f.rid);
  put_le<std::uint32_t>(out, f.event.type);
  put_le<std::uint64_t>(out, f.event.flags);
  put_le<std::uint16_t>(out, f.event.keycode);
  put_le<std::uint8_t>(out, f.event.autorepeat ? 1 : 0);
  put_le<std::uint8_t>(out, 0);
  put_le<std::int64_t>(out, f.event.user_data);
  // Unused slots are filled with zeros to keep the frame at its fixed size.
  for (std::size_t i = 0; i < kEventFrameText; ++i)
    put_le<std::uint16_t>(out, i < f.event.text.size() ? static_cast<std::uint16_t>(f.event.text[i]) : 0);
  return out;
}

// A state machine that can stop at any byte: a header split over two calls waits in header_, a
// body in frame_. One call may finish several messages, so the caller should drain next() until it
// gives none.
void Reader::consume(const char* data, std::size_t size) {
  while (size > 0) {
    if (stage_ == Stage::Header) {
      std::size_t take = std::min<std::size_t>(4 - header_have_, size);
      std::memcpy(header_ + header_have_, data, take);
      header_have_ += take;
      data += take;
      size -= take;
      if (header_have_ < 4) return;
      header_have_ = 0;
      // The top byte is widened before its shift; as a promoted int, a value of 0x80 or more would
      // be shifted into the sign bit.
      std::uint32_t word = header_[0] | (header_[1] << 8) | (header_[2] << 16) | (static_cast<std::uint32_t>(header_[3]) << 24);
      binary_ = (word & kBinaryBit) != 0;
      // The binary flag wins. Bit 30 of a binary header then stays in the length, which makes it
      // at least 2^30 and gets the frame refused as too large.
      event_ = !binary_ && (word & kEventBit) != 0;
      remaining_ = word & ~(binary_ ? kBinaryBit : kEventBit);
      if (event_) {
        // A message of its own, of one size only: anything else is skipped and refused.
        stage_ = remaining_ == kEventFrameSize ? Stage::Body : Stage::Skip;
        frame_.clear();
        // An empty frame has no bytes to bring the loop to its end test, so it is finished here;
        // otherwise it would wait for the next bytes to arrive.
        if (remaining_ == 0) finish_frame();
        continue;
      }
      // The first reason sticks until the message's head has come. message_bytes_ holds the binary
      // frames already kept, so the sum is checked before this frame takes up memory.
      if (refusal_.empty()) {
        if (binary_ && blobs_.size() >= kMaxBlobs) refusal_ = "too many binary frames in one message";
        else if (!binary_ && remaining_ > kMaxHead) refusal_ = "message head too large";
        else if (message_bytes_ + remaining_ > kMaxMessage) refusal_ = "message too large";
      }
      // A refused message's frames stream by unread; its head is still read when it fits, for its id.
      bool keep = binary_ ? refusal_.empty() : remaining_ <= kMaxHead;
      stage_ = keep ? Stage::Body : Stage::Skip;
      frame_.clear();
      // A header is only a claim about what will come: at most 64 KiB are reserved on its word,
      // and frame_ grows beyond that as bytes really arrive.
      if (keep) frame_.reserve(std::min<std::size_t>(remaining_, std::size_t{1} << 16));
      if (remaining_ == 0) finish_frame();
      continue;
    }
    std::size_t take = std::min(remaining_, size);
    if (stage_ == Stage::Body) frame_.append(data, take);
    data += take;
    size -= take;
    remaining_ -= take;
    if (remaining_ == 0) finish_frame();
  }
}

// Runs once the current frame's last byte is in, kept or skipped. An event or JSON frame yields an
// Incoming; a binary frame only adds to blobs_.
void Reader::finish_frame() {
  bool skipped = stage_ == Stage::Skip;
  stage_ = Stage::Header;
  // Leaves blobs_, message_bytes_ and refusal_ alone, so an event frame that arrives between the
  // binary frames of a message does not disturb that message.
  if (event_) {
    event_ = false;
    Incoming in;
    if (!skipped) in.event = decode_event(frame_);
    if (!in.event) in.error = "malformed event frame";
    ready_.push_back(std::move(in));
    frame_.clear();
    return;
  }
  if (binary_) {
    if (!skipped) {
      message_bytes_ += frame_.size();
      blobs_.push_back(std::move(frame_));
    }
    frame_.clear();
    return;
  }
  Incoming in;
  if (!skipped) {
    auto head = parse(frame_);
    // The head is handed on even when the message is refused, so that the refusal can be matched
    // to its id. An earlier reason is kept over a parse error.
    if (head) in.head = std::move(*head);
    else if (refusal_.empty()) refusal_ = head.error();
  }
  // From here the state of the message is handed over or cleared; anything left in these members
  // would leak into the next message.
  in.error = std::move(refusal_);
  if (in.error.empty()) in.blobs = std::move(blobs_);
  ready_.push_back(std::move(in));
  frame_.clear();
  // Asks for the buffer back, which may have grown to kMaxHead, so that an idle connection need
  // not hold it.
  frame_.shrink_to_fit();
  blobs_.clear();
  message_bytes_ = 0;
  refusal_.clear();
}

std::optional<Incoming> Reader::next() {
  if (ready_.empty()) return std::nullopt;
  Incoming in = std::move(ready_.front());
  ready_.pop_front();
  return in;
}

// False covers both a message past the bounds, of which nothing is written, and a failed write.
bool send(int fd, const Json& message, const Blobs& blobs) {
  auto frames = encode(message, blobs);
  return frames && write_all(fd, frames->data(), frames->size());
}

std::optional<Json> receive(int fd) {
  for (;;) {
    unsigned char head[4];
    if (!read_all(fd, reinterpret_cast<char*>(head), 4)) return std::nullopt;
    std::uint32_t word = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    bool skip = (word & kBinaryBit) != 0 || (word & kEventBit) != 0;
    // Clears the same flag bits as Reader::consume, so that both agree on where a frame ends.
    std::size_t size = word & ~(kBinaryBit | ((word & kBinaryBit) ? 0 : kEventBit));
    if (!skip && size > kMaxHead) return std::nullopt;
    // For a skipped frame this is a scratch buffer of at most 1 MiB, overwritten on each pass: a
    // binary frame of 3 MiB is drained in three reads.
    std::string body(std::min(size, kMaxHead), '\0');
    while (size > 0) {
      std::size_t take = std::min(size, body.size());
      if (!read_all(fd, body.data(), take)) return std::nullopt;
      size -= take;
    }
    if (skip) continue;
    auto value = parse(body);
    if (!value) return std::nullopt;
    return std::move(*value);
  }
}

std::string to_base64(std::string_view bytes) { return vault::base64_encode(vault::bytes_of(bytes)); }

std::optional<std::string> from_base64(std::string_view text) {
  auto bytes = vault::base64_decode(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->view());
}

// The text goes as the base64 of its UTF-16 units in memory order, so that an unpaired surrogate
// survives, which UTF-8 JSON text could not carry. event_from copies the bytes back as they are.
Json to_json(const Event& e) {
  return {{"type", e.type}, {"flags", e.flags}, {"keycode", e.keycode}, {"autorepeat", e.autorepeat},
          {"user_data", e.user_data}, {"text", to_base64(std::string(reinterpret_cast<const char*>(e.text.data()), e.text.size() * 2))}};
}

namespace {

// Names the expected thing in the error; the check in `field` would name only the first key looked
// for.
void require_object(const Json& j, const char* what) {
  if (!j.is_object()) throw DecodeError(std::string(what) + " must be an object");
}

}  // namespace

Event event_from(const Json& j) {
  require_object(j, "an event");
  Event e;
  e.type = field(j, "type", std::uint32_t{kKeyDown});
  e.flags = field(j, "flags", std::uint64_t{0});
  e.keycode = field(j, "keycode", std::uint16_t{0});
  e.autorepeat = field(j, "autorepeat", false);
  e.user_data = field(j, "user_data", std::int64_t{0});
  auto raw = from_base64(field(j, "text", ""));
  // An odd number of bytes cannot be whole units: "YQ==" is one byte and is refused, "YQA=" is two
  // bytes and gives one unit.
  if (!raw || raw->size() % 2 != 0) throw DecodeError("text: not base64 of UTF-16 units");
  e.text.resize(raw->size() / 2);
  std::memcpy(e.text.data(), raw->data(), raw->size());
  return e;
}

Json to_json(const AppInfo& a) { return {{"pid", a.pid}, {"bundle_id", a.bundle_id}, {"name", a.name}}; }
// Absent members take their defaults, so an empty object is accepted and gives pid 0 and empty
// texts; a member of the wrong type throws.
AppInfo app_from(const Json& j) {
  require_object(j, "an application");
  return {field(j, "pid", 0), field(j, "bundle_id", ""), field(j, "name", "")};
}

Json to_json(const PermissionState& s) {
  Json granted = Json::array();
  for (bool g : s.granted) granted.push_back(g);
  return {{"change", s.change}, {"granted", granted}};
}

PermissionState permissions_from(const Json& j) {
  require_object(j, "permissions");
  PermissionState s;
  s.change = field(j, "change", std::uint64_t{0});
  auto granted = j.find("granted");
  // Unlike "change", this list has no default: a missing or shorter one is refused instead of
  // being read as permissions not granted.
  if (granted == j.end() || !granted->is_array() || granted->size() != s.granted.size())
    throw DecodeError("granted: not a list of four booleans");
  for (std::size_t i = 0; i < s.granted.size(); ++i) s.granted[i] = number<bool>((*granted)[i], "granted");
  return s;
}

Json to_json(const FrontState& s) { return {{"change", s.change}, {"app", s.app ? to_json(*s.app) : Json()}}; }

FrontState front_from(const Json& j) {
  require_object(j, "the front application");
  FrontState s;
  s.change = field(j, "change", std::uint64_t{0});
  auto app = j.find("app");
  // An absent "app" and a null one both mean no application in front.
  if (app != j.end() && !app->is_null()) s.app = app_from(*app);
  return s;
}

Json to_json(const Rect& r) { return {r.x, r.y, r.width, r.height}; }
// Read by position: x, y, width, height. A value that was not finite was dumped as null and is
// refused here as not a number.
Rect rect_from(const Json& j) {
  if (!j.is_array() || j.size() != 4) throw DecodeError("a rectangle must be a list of four numbers");
  return {number<double>(j[0], "x"), number<double>(j[1], "y"), number<double>(j[2], "width"), number<double>(j[3], "height")};
}

namespace {

// A rectangle member, the empty one when absent.
Rect rect_member(const Json& j, const char* key) {
  // Only absence gives the empty rectangle; a null member goes to rect_from and throws.
  auto it = j.find(key);
  return it == j.end() ? Rect{} : rect_from(*it);
}

}  // namespace

Json to_json(const WindowInfo& w) {
  return {{"id", w.id}, {"pid", w.pid}, {"title", w.title}, {"document", w.document}, {"url", w.url}, {"frame", to_json(w.frame)}};
}
WindowInfo window_from(const Json& j) {
  require_object(j, "a window");
  return {field(j, "id", 0), field(j, "pid", 0), field(j, "title", ""), field(j, "document", ""), field(j, "url", ""),
          rect_member(j, "frame")};
}

Json to_json(const FocusedElement& e) {
  return {{"role", e.role}, {"value", e.value}, {"location", e.selection.location}, {"length", e.selection.length},
          {"bounds", to_json(e.selection_bounds)}, {"has_selection", e.has_selection}};
}
// The selection is flat on the wire and put together again here. An element without
// "has_selection" counts as having one.
FocusedElement element_from(const Json& j) {
  require_object(j, "an element");
  return {field(j, "role", ""), field(j, "value", ""),
          {field(j, "location", std::size_t{0}), field(j, "length", std::size_t{0})},
          rect_member(j, "bounds"), field(j, "has_selection", true)};
}

Json to_json(const std::vector<PasteItem>& items, Blobs& blobs) {
  Json out = Json::array();
  for (const auto& item : items) {
    // Starts as an array, so that an item without representations travels as [], not as null,
    // which items_from refuses.
    Json reps = Json::array();
    for (const auto& [type, bytes] : item.representations) {
      // The index is taken before the push, so it is the place the bytes are about to get. With
      // blobs empty, an item of types a and b becomes [["a",0],["b",1]]; blobs already there only
      // shift the numbers.
      reps.push_back({type, blobs.size()});
      blobs.push_back(bytes);
    }
    out.push_back(reps);
  }
  return out;
}

std::vector<PasteItem> items_from(const Json& j, const Blobs& blobs) {
  if (!j.is_array()) throw DecodeError("items must be a list");
  std::vector<PasteItem> out;
  for (const auto& reps : j) {
    if (!reps.is_array()) throw DecodeError("an item must be a list of representations");
    PasteItem item;
    for (const auto& r : reps) {
      if (!r.is_array() || r.size() != 2 || !r[0].is_string())
        throw DecodeError("a representation must be a type and a binary frame's index");
      auto index = number<std::size_t>(r[1], "binary frame");
      // The index comes from the peer and has to be checked before it is used. Two representations
      // may name the same frame; each gets its own copy.
      if (index >= blobs.size()) throw DecodeError("a representation names a binary frame that is not there");
      item.representations.emplace_back(r[0].get<std::string>(), blobs[index]);
    }
    out.push_back(std::move(item));
  }
  return out;
}

// Each menu level costs two levels of JSON nesting, the item and its list, and these count towards
// kMaxDepth when the receiver parses the message.
Json to_json(const MenuItem& m) {
  Json sub = Json::array();
  for (const auto& s : m.submenu) sub.push_back(to_json(s));
  return {{"id", m.id}, {"label", m.label}, {"enabled", m.enabled}, {"checked", m.checked},
          {"separator", m.separator}, {"submenu", sub}};
}

// Recursion is bounded by the nesting limit every parsed message has passed.
MenuItem menu_item_from(const Json& j) {
  require_object(j, "a menu item");
  MenuItem m{field(j, "id", ""), field(j, "label", ""), field(j, "enabled", true), field(j, "checked", false),
             field(j, "separator", false), {}};
  auto sub = j.find("submenu");
  if (sub != j.end()) {
    if (!sub->is_array()) throw DecodeError("submenu must be a list");
    for (const auto& s : *sub) m.submenu.push_back(menu_item_from(s));
  }
  return m;
}

Json to_json(const Paint& p) {
  return {{"text", p.text}, {"text_colour", p.text_colour}, {"background_colour", p.background_colour}, {"frame", to_json(p.frame)}};
}
Paint paint_from(const Json& j) {
  require_object(j, "a paint");
  return {field(j, "text", ""), field(j, "text_colour", ""), field(j, "background_colour", ""), rect_member(j, "frame")};
}

Json to_json(const Alert& a) {
  return {{"message", a.message}, {"informative", a.informative}, {"buttons", a.buttons},
          {"field", static_cast<int>(a.field)}, {"field_text", a.field_text}};
}
Alert alert_from(const Json& j) {
  require_object(j, "an alert");
  Alert a;
  a.message = field(j, "message", "");
  a.informative = field(j, "informative", "");
  a.buttons = field(j, "buttons", std::vector<std::string>{});
  int kind = field(j, "field", 0);
  // Checked before the cast. Secure is the upper bound, so a field kind with a higher value would
  // be refused until this line is changed.
  if (kind < 0 || kind > static_cast<int>(Alert::Field::Secure)) throw DecodeError("field: out of range");
  a.field = static_cast<Alert::Field>(kind);
  a.field_text = field(j, "field_text", "");
  return a;
}

}  // namespace desktop::wire
