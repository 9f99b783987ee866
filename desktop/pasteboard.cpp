/*
 * Keeps a pasteboard in this process or reaches the broker's. The pasteboard_ calls that read or
 * change it check the thread first, then use the broker client if there is one and
 * pasteboard_server otherwise, whose functions share one mutex-guarded board. Writing appends, so
 * replacing the contents takes a clear and then a write. Extracting plain text doesn't touch the
 * board: it works on items already fetched, and for RTF runs a small one-pass parser.
 */
#include "desktop/broker/client.h"
#include "desktop/pasteboard.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/text/markup.h"
#include "core/text/utf8.h"
#include "desktop/run_loop.h"

namespace desktop {

namespace {

struct Board {
  std::mutex mutex;
  std::int64_t change_count = 0;
  std::vector<PasteItem> items;
};

Board& board() {
  static auto* b = new Board();
  return *b;
}

void require_main_thread(const char* call) {
  if (!is_main_thread()) {
    std::fprintf(stderr, "desktop: pasteboard %s called off the main thread\n", call);
    std::abort();
  }
}

// Keeps the text of an RTF document: groups that are destinations (\*, fonttbl, colortbl) are
// skipped, control words dropped, \par and \line become line feeds, \'hh and \uN become characters.
std::string strip_rtf(const std::string& rtf);

}  // namespace

// The first representation of the type wins if there are duplicates. The pointer leads into this
// item, so it holds only while the item lives and its representations are unchanged.
const std::string* PasteItem::find(std::string_view type) const {
  for (const auto& [t, bytes] : representations)
    if (t == type) return &bytes;
  return nullptr;
}

namespace pasteboard_server {

std::int64_t change_count() {
  std::lock_guard lock(board().mutex);
  return board().change_count;
}

std::vector<PasteItem> items() {
  std::lock_guard lock(board().mutex);
  return board().items;
}

void clear() {
  std::lock_guard lock(board().mutex);
  board().items.clear();
  ++board().change_count;
}

std::int64_t write(std::vector<PasteItem> items) {
  std::lock_guard lock(board().mutex);
  for (auto& item : items) board().items.push_back(std::move(item));
  // One step per write, however many items it adds, taken under the same lock so that the returned
  // count belongs to this write.
  return ++board().change_count;
}

}  // namespace pasteboard_server

std::int64_t pasteboard_change_count() {
  require_main_thread("changeCount");
  if (auto* c = broker::client()) {
    return broker::get<std::int64_t>(c->call("pb_change_count"));
  }
  return pasteboard_server::change_count();
}

std::vector<PasteItem> pasteboard_items() {
  require_main_thread("items");
  if (auto* c = broker::client()) {
    auto reply = c->exchange("pb_items", wire::Json::object());
    try {
      return wire::items_from(reply.result, reply.blobs);
    } catch (const std::exception&) {
      // A reply that cannot be decoded reads as an empty pasteboard; the exception doesn't reach
      // the caller.
      return {};
    }
  }
  return pasteboard_server::items();
}

void pasteboard_clear() {
  require_main_thread("clearContents");
  if (auto* c = broker::client()) {
    c->call("pb_clear");
    return;
  }
  pasteboard_server::clear();
}

std::int64_t pasteboard_write(std::vector<PasteItem> items) {
  require_main_thread("writeObjects");
  if (auto* c = broker::client()) {
    wire::Blobs blobs;
    // Fills blobs as it builds the list, so it must run before blobs is moved into the exchange.
    wire::Json list = wire::to_json(items, blobs);
    return broker::get<std::int64_t>(c->exchange("pb_write", {{"items", std::move(list)}}, std::move(blobs)).result);
  }
  return pasteboard_server::write(std::move(items));
}

void set_clipboard_text(const std::string& text) {
  // Both steps run in one main-thread task, so no other task there sees the board between them.
  // Waiting also keeps the captured reference to text valid. The change count rises by two.
  post_main_and_wait([&] {
    pasteboard_clear();
    pasteboard_write({PasteItem{{{kTypePlainText, text}}}});
  });
}

std::optional<std::string> pasteboard_plain_text(const std::vector<PasteItem>& items) {
  if (items.empty()) return std::nullopt;
  const PasteItem& first = items.front();
  // Presence decides, not content: an empty plain-text representation still wins over HTML. Later
  // items are never consulted, and a first item holding, say, only a PNG gives none.
  if (const auto* text = first.find(kTypePlainText)) return *text;
  if (const auto* html = first.find(kTypeHtml)) return markup::plain_text(*html);
  if (const auto* rtf = first.find(kTypeRtf)) return strip_rtf(*rtf);
  return std::nullopt;
}

namespace {

void append_utf8(std::string& out, std::uint32_t cp) { utf8::append(out, cp); }

std::string strip_rtf(const std::string& rtf) {
  std::string out;
  // One flag per open group, true while its text is dropped. The bottom entry stands for text
  // outside any group and is never popped, so back() is valid even with surplus closing braces.
  std::vector<bool> skip_stack{false};
  std::size_t i = 0;
  std::uint32_t pending_high = 0;
  while (i < rtf.size()) {
    char c = rtf[i];
    bool skipping = skip_stack.back();
    if (c == '{') {
      // A nested group inherits the skip. In {\fonttbl{\f0 Arial;}}Hi the inner group is dropped
      // too, and closing both braces brings back the false under them, leaving Hi.
      skip_stack.push_back(skipping);
      ++i;
    } else if (c == '}') {
      if (skip_stack.size() > 1) skip_stack.pop_back();
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i >= rtf.size()) break;
      char d = rtf[i];
      if (d == '\\' || d == '{' || d == '}') {
        if (!skipping) out.push_back(d);
        ++i;
      } else if (d == '*') {
        skip_stack.back() = true;
        ++i;
      } else if (d == '\'') {
        if (i + 2 < rtf.size() && !skipping) {
          // The two hex digits are taken directly as a code point: \'e9 gives 0xE9, é.
          unsigned value = static_cast<unsigned>(std::strtoul(rtf.substr(i + 1, 2).c_str(), nullptr, 16));
          append_utf8(out, value);
        }
        // Steps over the apostrophe and both digits, also in a skipped group, so that the digits
        // are not read as text.
        i += 3;
      } else if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
        std::size_t start = i;
        while (i < rtf.size() && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z'))) ++i;
        std::string word = rtf.substr(start, i - start);
        std::size_t num_start = i;
        if (i < rtf.size() && (rtf[i] == '-' || (rtf[i] >= '0' && rtf[i] <= '9'))) {
          ++i;
          while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
        }
        // A control word without a number counts as 0.
        long number = num_start < i ? std::strtol(rtf.substr(num_start, i - num_start).c_str(), nullptr, 10) : 0;
        // A single space after a control word only ends it and is not text; a second one would be
        // kept.
        if (i < rtf.size() && rtf[i] == ' ') ++i;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
          skip_stack.back() = true;
        } else if (!skipping) {
          if (word == "par" || word == "line") out.push_back('\n');
          else if (word == "tab" || word == "cell") out.push_back('\t');
          else if (word == "row") out.push_back('\n');
          else if (word == "u") {
            auto cp = static_cast<std::uint32_t>(number < 0 ? number + 65536 : number);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              pending_high = cp;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF && pending_high != 0) {
              // Joins the halves of a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
              // 0x200 = 0x1F600.
              append_utf8(out, 0x10000 + ((pending_high - 0xD800) << 10) + (cp - 0xDC00));
              pending_high = 0;
            } else {
              append_utf8(out, cp);
            }
            if (i < rtf.size() && rtf[i] == '?') ++i;  // the one-character fallback
          }
        }
      } else {
        ++i;  // control symbols such as \~ or \- carry no text here
      }
    } else {
      // Raw line breaks in the source are only layout; real ones come from \par, \line and \row.
      if (!skipping && c != '\n' && c != '\r') out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

}  // namespace desktop
