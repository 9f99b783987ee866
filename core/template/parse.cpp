#include "core/template/parse.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/text/utf8.h"

namespace template_ {
namespace {

struct KeyName {
  std::string_view name;
  KeyCode code;
};

constexpr std::array<KeyName, 20> kKeyNames{{
    {"tab", KeyCode::Tab},         {"enter", KeyCode::Enter},       {"return", KeyCode::Enter},
    {"esc", KeyCode::Escape},      {"escape", KeyCode::Escape},     {"up", KeyCode::Up},
    {"down", KeyCode::Down},       {"left", KeyCode::Left},         {"right", KeyCode::Right},
    {"backspace", KeyCode::Backspace}, {"bs", KeyCode::Backspace},  {"del", KeyCode::Delete},
    {"delete", KeyCode::Delete},   {"home", KeyCode::Home},         {"end", KeyCode::End},
    {"pgup", KeyCode::PageUp},     {"pageup", KeyCode::PageUp},     {"pgdn", KeyCode::PageDown},
    {"pagedown", KeyCode::PageDown}, {"space", KeyCode::Space},
}};

// Key names compare without regard to ASCII letter case; nothing else is forgiven (no spaces).
std::optional<KeyCode> key_named(std::string_view token) {
  if (token.size() > 9) return std::nullopt;
  char lower[9];
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view folded(lower, token.size());
  for (const KeyName& k : kKeyNames) {
    if (k.name == folded) return k.code;
  }
  return std::nullopt;
}

// An optional `+` and one or more ASCII digits, nothing else, at most 4294967295.
std::optional<std::uint32_t> delay_ms(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Unicode White_Space trimming; most inner texts start and end with a plain ASCII character and
// need no decoding at all.
std::string_view trim(std::string_view text) {
  auto plain = [](unsigned char c) { return c < 0x80 && c != ' ' && (c < 0x09 || c > 0x0D); };
  if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
  return utf8::trim(text);
}

Segment placeholder(std::string_view inner) {
  inner = trim(inner);
  if (inner == "last") return Capture{true};
  if (inner == "input") return Input{};
  if (inner == "clipboard") return Clipboard{};
  if (inner == "selection") return Capture{false};
  constexpr std::string_view kInput = "input:";
  if (inner.starts_with(kInput)) return Input{std::string(trim(inner.substr(kInput.size())))};
  if (auto colon = inner.find(':'); colon != std::string_view::npos) {
    std::string_view name = inner.substr(0, colon);
    std::string_view arg = inner.substr(colon + 1);
    if (name == "date") return Date{std::string(arg)};
    return Provider{std::string(name), std::string(arg)};
  }
  return Var{std::string(inner)};
}

std::optional<Segment> key_token(std::string_view inner) {
  constexpr std::string_view kDelay = "delay:";
  if (inner.starts_with(kDelay)) {
    // A malformed delay is literal text; it is not tried as a key name.
    if (auto ms = delay_ms(trim(inner.substr(kDelay.size())))) return Delay{*ms};
    return std::nullopt;
  }
  if (auto code = key_named(inner)) return Key{*code};
  return std::nullopt;
}

}  // namespace

qm::Result<Segments, TemplateError> parse(std::string_view text, bool keys) {
  Segments out;
  // Each `$`, or `{` not right after one, starts at most one segment and ends at most one run of
  // text. (Counting the `{` of every `${` too would ask for twice the room a text of a few
  // placeholders needs, past what the allocator serves from its small-block lists.)
  std::size_t marks = 0;
  for (std::size_t at = text.find('$'); at != std::string_view::npos && marks < 32; at = text.find('$', at + 1)) ++marks;
  for (std::size_t at = text.find('{'); at != std::string_view::npos && marks < 32; at = text.find('{', at + 1)) {
    if (at == 0 || text[at - 1] != '$') ++marks;
  }
  out.reserve(2 * marks + 1);
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) {
      push_segment(out, Text{std::move(pending)});
      pending.clear();
    }
  };

  // The first `}` at or after a position only moves forward as the scan does, so one remembered
  // answer keeps the scan linear however many unmatched `{` the text holds.
  std::size_t close_from = 0;
  std::size_t close_at = text.find('}');
  auto first_close = [&](std::size_t from) {
    if (from < close_from || (close_at != std::string_view::npos && close_at < from)) {
      close_at = text.find('}', from);
    }
    close_from = from;
    return close_at;
  };

  // The next `$` and `{` from the scan position, each found once by memchr and kept until passed.
  const std::size_t n = text.size();
  auto find_or_end = [&](char c, std::size_t from) { return std::min(text.find(c, from), n); };
  std::size_t next_dollar = find_or_end('$', 0);
  std::size_t next_brace = keys ? find_or_end('{', 0) : n;
  auto next_of = [&](std::size_t& cached, char c, std::size_t from) {
    if (cached < from) cached = find_or_end(c, from);
    return cached;
  };

  std::size_t i = 0;
  while (i < n) {
    // Runs of ordinary characters are copied whole; `$`, `{` and `}` never occur inside a
    // multi-byte UTF-8 sequence, so byte-wise scanning keeps characters whole.
    std::size_t special = std::min(next_of(next_dollar, '$', i), next_of(next_brace, '{', i));
    pending.append(text.substr(i, special - i));
    i = special;
    if (i >= n) break;

    if (text[i] == '$') {
      if (text.substr(i, 3) == "$${") {
        pending += "${";
        i += 3;
        continue;
      }
      if (i + 1 < n && text[i + 1] == '{') {
        std::size_t close = first_close(i + 2);
        if (close == std::string_view::npos) return qm::fail(TemplateError::unterminated(std::string(text)));
        flush();
        push_segment(out, placeholder(text.substr(i + 2, close - (i + 2))));
        i = close + 1;
        continue;
      }
      pending += '$';
      ++i;
      continue;
    }

    // `{` with keys on.
    std::size_t close = first_close(i + 1);
    if (close != std::string_view::npos && close > i + 1) {
      if (auto token = key_token(text.substr(i + 1, close - (i + 1)))) {
        flush();
        push_segment(out, std::move(*token));
        i = close + 1;
        continue;
      }
    }
    pending += '{';
    ++i;
  }
  flush();
  return out;
}

}  // namespace template_
