// `size:` values of shape chords: a width, or width and height, in pixels.
#include <fmt/format.h>

#include <algorithm>

#include "core/config/compile.h"
#include "core/text/utf8.h"

namespace config {

namespace {

// An unsigned 32-bit decimal: an optional "+", then digits only.
std::optional<std::uint64_t> read_u32(std::string_view text) {
  // Only one sign is dropped: "+5" reads as 5, while "+", "++5" and "+ 5" are refused.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n is below 2^32 before the next multiplication by ten and the
    // 64-bit value cannot wrap, however long the text is.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return n;
}

// The size as the message shows it: Width(5) or Spec("big").
std::string size_debug(const SizeSpec& size) {
  if (size.kind == SizeSpec::Kind::Width) return fmt::format("Width({})", size.width);
  std::string out = "Spec(\"";
  // Read as unsigned: with a signed char, the bytes of non-ASCII characters would be negative and
  // pass for control characters below 0x20. As it is, they are copied unchanged.
  for (unsigned char c : size.spec) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace

qm::Result<diagram::ShapeSize> parse_size(const SizeSpec& size) {
  auto failure = [&] { return fmt::format("size: `{}` is not N or WxH (pixels, 8..=2000)", size_debug(size)); };
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  auto from_width = [&](std::uint64_t n) {
    width = n;
    // Two fifths of the width, rounded down, but at least 40: 300 gives 120, and 50 gives 20,
    // raised to 40.
    height = std::max<std::uint64_t>(40, 2 * n / 5);  // 64-bit: 2N cannot overflow
  };
  if (size.kind == SizeSpec::Kind::Width) {
    from_width(size.width);
  } else {
    std::string_view text = utf8::trim(size.spec);
    std::size_t x = text.find_first_of("xX");
    // Splits at the first x only. "200x100x5" leaves "100x5" as the height, which is refused, as
    // is the empty width of "x100".
    if (x != std::string_view::npos) {
      auto w = read_u32(utf8::trim(text.substr(0, x)));
      auto h = read_u32(utf8::trim(text.substr(x + 1)));
      if (!w || !h) return qm::fail(failure());
      width = *w;
      height = *h;
    } else {
      auto n = read_u32(text);
      if (!n) return qm::fail(failure());
      from_width(*n);
    }
  }
  // One check serves both forms. For a lone width from 8 to 2000 the derived height lies between
  // 40 and 800, so there only the width can fail.
  if (width < 8 || width > 2000 || height < 8 || height > 2000) return qm::fail(failure());
  return diagram::ShapeSize{static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace config
