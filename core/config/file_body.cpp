/*
 * Turns the file behind a chord into a body ready for evaluation, reusing the previous result
 * while the file looks unchanged. A load opens the file, checks its size, takes the slot's lock
 * and compares size and time with the entry; on a mismatch it reads the bytes and builds a new
 * body. Images and diagrams become finished output at once, while text, markdown and tables pass
 * through the template parser and may leave segments to expand at evaluation. A failed build
 * leaves the entry alone, so the next firing tries again.
 */
#include "core/config/file_body.h"

#include <fmt/format.h>

#include "core/config/compile.h"
#include "core/config/file_read.h"
#include "core/diagram/excalidraw.h"
#include "core/diagram/mermaid.h"
#include "core/diagram/svg.h"
#include "core/pipe/markdown.h"
#include "core/pipe/table.h"
#include "core/sys/file.h"
#include "core/template/parse.h"
#include "core/template/static_output.h"
#include "core/text/utf8.h"

namespace config {
namespace {

using template_::ExpandError;

std::optional<std::timespec> modified_of(const struct stat& st) { return st.st_mtim; }

// Two absent times count as equal, which leaves the size to decide; one absent time never matches.
// Comparing nanoseconds can tell apart two saves within one second.
bool same_time(const std::optional<std::timespec>& a, const std::optional<std::timespec>& b) {
  if (!a || !b) return !a && !b;
  return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

output::RichPayload only_svg(std::string svg) {
  output::RichPayload payload;
  payload.svg = std::move(svg);
  return payload;
}

// The body the contents make, or the message that goes behind the path.
qm::Result<LoadedFileBody> make_body(const body::File& file, std::string bytes) {
  // Image bytes are used whole, without trimming or template parsing, so a `${` inside an SVG
  // stays as written.
  if (file.kind == FileKind::Image) {
    if (has_svg_extension(file.path)) {
      if (!utf8::is_valid(bytes)) return qm::fail("svg is not UTF-8");
      return LoadedFileBody{std::make_shared<const ChordBody>(static_body(only_svg(std::move(bytes)))), false};
    }
    output::RichPayload payload;
    payload.png = std::move(bytes);
    return LoadedFileBody{std::make_shared<const ChordBody>(static_body(std::move(payload))), false};
  }
  if (!utf8::is_valid(bytes)) return qm::fail("not UTF-8 text");
  std::string_view text = bytes;
  // A leading byte order mark would otherwise become part of the typed text or the first table
  // cell.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // One final line ending is dropped, so "a\n\n" keeps its first newline. "\r\n" is tested first,
  // or a stray "\r" would remain.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
    text.remove_suffix(2);
  } else if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }

  // Diagrams return before template parsing, so variables are not substituted in them.
  if (file.kind == FileKind::Diagram) {
    auto graph = diagram::parse_mermaid("mermaid", text);
    if (!graph) return qm::fail(graph.error());
    output::RichPayload payload;
    payload.svg = diagram::to_svg(*graph);
    payload.excalidraw = diagram::to_excalidraw(*graph);
    return LoadedFileBody{std::make_shared<const ChordBody>(static_body(std::move(payload))), false};
  }

  auto parsed = template_::parse(text, file.kind != FileKind::Table);
  if (!parsed) return qm::fail(parsed.error().message());
  static const VarSegments kNoVars;
  const VarSegments& vars = file.vars ? *file.vars : kNoVars;
  std::vector<std::string> stack;
  VarSegments cache;
  auto expanded = template_::expand_vars(*parsed, vars, stack, cache);
  if (!expanded) return qm::fail(expanded.error().message());
  template_::Segments segments = std::move(expanded).value();
  if (auto problem = delay_problem(segments)) return qm::fail(std::move(*problem));
  // Must be worked out before the switch, which may move the segments away. Any provider counts,
  // not one particular name.
  bool secret = has_provider(segments);

  ChordBody made;
  bool fixed = is_static(segments);
  switch (file.kind) {
    case FileKind::Text:
      if (fixed) {
        made = body::Static{output::Output{static_output(segments), false}};
      } else {
        made = body::Text{std::move(segments)};
      }
      break;
    case FileKind::Md:
      if (fixed) {
        made = static_body(pipe_::render_markdown(template_::plain_text(segments)));
      } else {
        made = body::Md{std::move(segments)};
      }
      break;
    // Only tables get here, as images and diagrams have returned. A malformed fixed table fails at
    // load; one with open segments is parsed at evaluation.
    default:
      if (fixed) {
        auto table = pipe_::render_table_text(template_::plain_text(segments));
        if (!table) return qm::fail(table.error());
        made = static_body(std::move(table).value());
      } else {
        made = body::Table{std::move(segments)};
      }
  }
  return LoadedFileBody{std::make_shared<const ChordBody>(std::move(made)), secret};
}

}  // namespace

ChordBody static_body(output::Piece piece) {
  output::Output out;
  out.pieces.push_back(std::move(piece));
  return body::Static{std::move(out)};
}

ExpandError file_body_error(const std::string& keys, const std::string& path, const std::string& message) {
  return ExpandError::chord(keys, fmt::format("{}: {}", utf8::lossy(path), message));
}

qm::Result<LoadedFileBody, ExpandError> load_file_body(const body::File& file, const std::string& keys) {
  auto opened = sys::RegularFile::open(file.path);
  if (!opened) return qm::fail(file_body_error(keys, file.path, sys::read_error_text(opened.error())));
  // Taken from the opened file rather than looked up again by path.
  const struct stat& st = opened->metadata();
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxBodyFileBytes) {
    return qm::fail(ExpandError::chord(keys, fmt::format("{} is {} bytes; file: chords are capped at 1 MB",
                                                         utf8::lossy(file.path), size)));
  }
  std::optional<std::timespec> modified = modified_of(st);

  // Held to the end, so that two loads of a changed file never both rebuild it.
  std::lock_guard<std::mutex> lock(file.cache_slot->mutex);
  std::optional<FileCacheEntry>& entry = file.cache_slot->entry;
  if (entry && entry->size == size && same_time(entry->modified, modified)) {
    // The body is shared, so a caller can go on using it after a later load replaces the entry.
    return LoadedFileBody{entry->body, entry->has_secret};
  }
  // The limit applies again because the file may have grown since its metadata was taken.
  auto bytes = opened->read(kMaxBodyFileBytes);
  if (!bytes && bytes.error().kind != sys::ReadError::Kind::TooLarge) {
    return qm::fail(file_body_error(keys, file.path, sys::read_error_text(bytes.error())));
  }
  if (!bytes) {
    return qm::fail(ExpandError::chord(
        keys, fmt::format("{} is over 1 MB; file: chords are capped at 1 MB", utf8::lossy(file.path))));
  }
  auto made = make_body(file, std::move(bytes).value());
  if (!made) return qm::fail(file_body_error(keys, file.path, made.error()));
  // Stores the size and time from before the read, so a write during the read that changes either
  // causes a reload next time.
  entry = FileCacheEntry{modified, size, made->body, made->has_secret};
  return std::move(made).value();
}

}  // namespace config
