// The broker's wire on its own: frames cut into messages however the bytes arrive, refusals that
// leave the stream usable, bounded nesting, numbers checked before conversion, pasteboard bytes as
// binary frames, key events as event frames.
#include "desktop/broker/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using desktop::wire::Json;
namespace wire = desktop::wire;

// Builds a frame by hand, apart from wire::encode, so that tests can also send malformed ones. A
// 4-byte length word goes first, lowest byte first, with its top bit marking a binary frame: a
// 5-byte binary body gives 0x80000005, sent as 05 00 00 80.
std::string frame(const std::string& body, bool binary = false) {
  std::uint32_t word = static_cast<std::uint32_t>(body.size()) | (binary ? 0x80000000u : 0u);
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  return out + body;
}

// Feeds the bytes in pieces of chunk, the last one shorter if need be, and drains the reader after
// each piece because one piece may complete several messages: 10 bytes with chunk 4 arrive as 4, 4
// and 2. chunk must be above zero, or the loop does not advance.
std::vector<wire::Incoming> read_all(const std::string& bytes, std::size_t chunk) {
  wire::Reader reader;
  std::vector<wire::Incoming> out;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.consume(bytes.data() + at, std::min(chunk, bytes.size() - at));
    while (auto in = reader.next()) out.push_back(std::move(*in));
  }
  return out;
}

TEST(DesktopWire, MessagesComeOutWholeHoweverTheBytesArrive) {
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end.
  std::string binary("\0\xff\x89PNG", 5);
  auto first = wire::encode({{"op", "pb_write"}, {"id", 7}}, {binary, ""});
  auto second = wire::encode({{"op", "front_app"}, {"id", 8}});
  ASSERT_TRUE(first && second);
  // Pieces of 1 and 3 bytes cut even the 4-byte length word apart, while 4096 delivers both
  // messages in one go.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    auto got = read_all(*first + *second, chunk);
    ASSERT_EQ(got.size(), 2u) << chunk;
    EXPECT_EQ(got[0].error, "");
    EXPECT_EQ(got[0].head["id"], 7);
    EXPECT_EQ(got[0].blobs, (wire::Blobs{binary, ""}));
    EXPECT_EQ(got[1].head["op"], "front_app");
    EXPECT_TRUE(got[1].blobs.empty());
  }
}

TEST(DesktopWire, ARefusedMessageFailsAloneAndTheNextIsRead) {
  const std::string next = frame(R"({"op":"screens","id":99})");
  struct Row {
    const char* what;
    std::string bytes;
    std::string error;  // part of the refusal's text
    Json id;            // the id the refusal can still be answered to
  };
  std::string deep = R"({"op":"si_set_menu","id":3,"menu":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string too_many_frames;
  // The loop runs through kMaxBlobs itself, making one frame more than allowed.
  for (std::size_t i = 0; i <= wire::kMaxBlobs; ++i) too_many_frames += frame("", true);
  // Binary frames come ahead of the head they belong to. In the fourth row the two halves stay
  // within kMaxMessage and the head takes the total past it; the reader still has to get as far as
  // that head, since it holds the id. The same goes for the last row.
  const std::vector<Row> rows = {
      {"invalid JSON", frame(R"({"op":)"), "invalid JSON", nullptr},
      {"nested 100,000 deep", frame(deep), "nested deeper", nullptr},
      {"head past its bound", frame(std::string(wire::kMaxHead + 1, ' ')), "head too large", nullptr},
      {"binary frames past the message bound",
       frame(std::string(wire::kMaxMessage / 2, 'x'), true) + frame(std::string(wire::kMaxMessage / 2, 'y'), true) +
           frame(R"({"op":"pb_write","id":4})"),
       "too large", 4},
      {"too many binary frames", too_many_frames + frame(R"({"op":"pb_write","id":5})"), "too many", 5},
  };
  for (const auto& row : rows) {
    // Two results are expected even from rows of many frames: a refused message counts once, and
    // reading goes on at the next frame.
    auto got = read_all(row.bytes + next, 65536);
    ASSERT_EQ(got.size(), 2u) << row.what;
    EXPECT_NE(got[0].error.find(row.error), std::string::npos) << row.what << ": " << got[0].error;
    EXPECT_TRUE(got[0].blobs.empty()) << row.what;
    // A null id means that the row leaves the refused head unchecked.
    if (!row.id.is_null()) {
      EXPECT_EQ(got[0].head["id"], row.id) << row.what;
    }
    EXPECT_EQ(got[1].error, "") << row.what;
    EXPECT_EQ(got[1].head["id"], 99) << row.what;
  }
}

TEST(DesktopWire, NestingIsBoundedAtItsLimit) {
  auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
  EXPECT_TRUE(wire::parse(nested(wire::kMaxDepth)));
  EXPECT_FALSE(wire::parse(nested(wire::kMaxDepth + 1)));
  // Brackets inside texts are not nesting.
  EXPECT_TRUE(wire::parse("[\"" + std::string(1000, '[') + "\\\"[\"]"));
}

TEST(DesktopWire, NumbersAreCheckedBeforeTheyAreConverted) {
  // Several rows sit right at a limit: 18446744073709551615 is 2^64 - 1 and fits, 65536 is one
  // past 16 bits, 9223372036854775808 is 2^63, one past the signed range, and 4294967296 is 2^32.
  // A number written with a decimal point passes if it is whole, so 1048576.0 is taken and 1.5 is
  // not.
  struct Row {
    const char* json;
    bool refused;
  };
  // Each row is read as an event: flags (64-bit unsigned), keycode (16-bit), user data (64-bit signed).
  const std::vector<Row> rows = {
      {R"({"flags":1e300})", true},
      {R"({"flags":-1})", true},
      {R"({"flags":18446744073709551615})", false},
      {R"({"flags":1048576.0})", false},
      {R"({"flags":1.5})", true},
      {R"({"keycode":65535})", false},
      {R"({"keycode":65536})", true},
      {R"({"keycode":"9"})", true},
      {R"({"user_data":-9223372036854775808})", false},
      {R"({"user_data":9223372036854775808})", true},
      {R"({"user_data":9.3e18})", true},
      {R"({"type":4294967296})", true},
      {R"({"autorepeat":1})", true},
      {R"({"text":"YQ"})", true},
      {R"([])", true},
  };
  for (const auto& row : rows) {
    auto j = wire::parse(row.json);
    // The texts have to parse, so that a refusal can come only from event_from.
    ASSERT_TRUE(j) << row.json;
    bool refused = false;
    try {
      wire::event_from(*j);
    } catch (const wire::DecodeError&) {
      refused = true;
    }
    EXPECT_EQ(refused, row.refused) << row.json;
  }
  EXPECT_EQ(wire::field(Json{{"ms", 250.0}}, "ms", 0), 250);
  EXPECT_EQ(wire::field(Json::object(), "ms", 7), 7);
}

TEST(DesktopWire, PasteboardBytesTravelAsBinaryFrames) {
  std::vector<desktop::PasteItem> items{{{{"public.utf8-plain-text", "héllo"}, {"public.png", std::string("\x89PNG\0\xff", 6)}}},
                                        {{{"public.html", ""}}}};
  wire::Blobs blobs;
  Json j = wire::to_json(items, blobs);
  // Two representations in the first item and one in the second: the empty one gets a frame of its
  // own too.
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_EQ(j.dump().find("PNG"), std::string::npos);  // the bytes are not inside the JSON
  EXPECT_EQ(wire::items_from(j, blobs), items);
  // A representation that names a frame the message does not carry is refused.
  blobs.pop_back();
  // Two frames are left for three representations, so one of them refers to a frame that is gone.
  EXPECT_THROW(wire::items_from(j, blobs), wire::DecodeError);
}

TEST(DesktopWire, KeyEventsTravelAsEventFramesAmongMessages) {
  using Kind = wire::EventFrame::Kind;
  auto event = [](std::uint32_t type, std::uint64_t flags, std::uint16_t keycode, bool autorepeat, std::int64_t user_data,
                  std::u16string text) {
    desktop::Event e;
    e.type = type;
    e.flags = flags;
    e.keycode = keycode;
    e.autorepeat = autorepeat;
    e.user_data = user_data;
    e.text = std::move(text);
    return e;
  };
  // Each row: a frame and what comes out on the other side (the same, field by field).
  const std::vector<wire::EventFrame> rows = {
      {Kind::Post, desktop::TapLocation::Session, 0, 0, true, event(10, 0x180000, 9, false, 0x71716d6f, u"")},
      {Kind::TapPush, desktop::TapLocation::Hid, 7, 42, true, event(11, 0, 0, true, -5, u"hello, world")},
      {Kind::TapPush, desktop::TapLocation::Hid, 1ull << 40, 0, true, event(0xFFFFFFFE, 0, 0, false, 0, u"")},
      {Kind::TapReply, desktop::TapLocation::Hid, 0, 42, false, event(10, 0, 0, false, 0, u"")},
      {Kind::TapReply, desktop::TapLocation::Hid, 0, 43, true, event(10, 0, 0, false, 0, u"\U0001F600 eighteen units!")},
  };
  // The rows reach for edges: a tap of 2^40 needs more than 32 bits, user data is negative, and
  // the last text is 18 UTF-16 units because the emoji takes a surrogate pair. Joined together,
  // the frames also show whether the reader finds where one ends and the next begins.
  std::string bytes;
  for (const auto& row : rows) {
    auto encoded = wire::encode(row);
    ASSERT_TRUE(encoded) << static_cast<int>(row.kind);
    // The size is the same for an empty text and an 18-unit one: the 4-byte length word plus a
    // fixed body.
    EXPECT_EQ(encoded->size(), 4 + wire::kEventFrameSize);
    bytes += *encoded;
  }
  auto json = wire::encode({{"op", "screens"}, {"id", 99}});
  ASSERT_TRUE(json);
  bytes += *json;
  for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
    auto got = read_all(bytes, chunk);
    ASSERT_EQ(got.size(), rows.size() + 1) << chunk;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_TRUE(got[i].event) << i << ": " << got[i].error;
      const auto& f = *got[i].event;
      EXPECT_EQ(f.kind, rows[i].kind) << i;
      EXPECT_EQ(f.location, rows[i].location) << i;
      EXPECT_EQ(f.tap, rows[i].tap) << i;
      EXPECT_EQ(f.rid, rows[i].rid) << i;
      EXPECT_EQ(f.passes, rows[i].passes) << i;
      EXPECT_EQ(f.event.type, rows[i].event.type) << i;
      EXPECT_EQ(f.event.flags, rows[i].event.flags) << i;
      EXPECT_EQ(f.event.keycode, rows[i].event.keycode) << i;
      EXPECT_EQ(f.event.autorepeat, rows[i].event.autorepeat) << i;
      EXPECT_EQ(f.event.user_data, rows[i].event.user_data) << i;
      EXPECT_EQ(f.event.text, rows[i].event.text) << i;
    }
    EXPECT_EQ(got.back().head["id"], 99);
  }
  // Text longer than a key event holds has no event frame (it goes as JSON).
  wire::EventFrame long_text;
  long_text.event.text = std::u16string(21, u'x');
  EXPECT_FALSE(wire::encode(long_text));
}

TEST(DesktopWire, AMalformedEventFrameIsRefusedAloneAndTheNextIsRead) {
  // Lays out the length word as frame() does, but with bit 30 marking an event frame. The body
  // goes in as given, so it may be malformed.
  auto event_frame = [](std::string body) {
    std::uint32_t word = static_cast<std::uint32_t>(body.size()) | 0x40000000u;
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    return out + body;
  };
  std::string good_body = wire::encode(wire::EventFrame{})->substr(4);
  // Works on a copy and alters one byte, so a refusal can be traced to it: the rows use byte 0 for
  // the kind, byte 2 for the location and byte 3 for the text length.
  auto with_byte = [&](std::size_t at, char value) {
    std::string body = good_body;
    body[at] = value;
    return body;
  };
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"a size of its own", event_frame(std::string(10, '\0'))},
      {"an unknown kind", event_frame(with_byte(0, 9))},
      {"a location past the last", event_frame(with_byte(2, 3))},
      {"more text than a key event holds", event_frame(with_byte(3, 21))},
  };
  const std::string next = frame(R"({"op":"screens","id":99})");
  for (const auto& [what, bytes] : rows) {
    // The length word still matches the malformed body, 10 for the short one, so the reader can
    // pass over it and find the next frame.
    auto got = read_all(bytes + next, 3);
    ASSERT_EQ(got.size(), 2u) << what;
    EXPECT_FALSE(got[0].event) << what;
    EXPECT_EQ(got[0].error, "malformed event frame") << what;
    EXPECT_EQ(got[1].head["id"], 99) << what;
  }
}

}  // namespace
