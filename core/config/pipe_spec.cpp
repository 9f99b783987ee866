// A `pipe:` value: its source and its stages, checked against the filter table.
#include <fmt/format.h>

#include <algorithm>

#include "core/config/compile.h"
#include "core/text/utf8.h"

namespace config {

// Splits at the first bar, then takes one stage per pass of the loop. With `clipboard | table` the
// bar is at 10, the source is `clipboard`, and the loop runs once on ` table`.
qm::Result<ParsedPipe> parse_pipe(std::string_view text) {
  ParsedPipe pipe;
  std::size_t bar = text.find('|');
  std::string_view source = utf8::trim(text.substr(0, bar));
  std::string lower = utf8::ascii_lower(source);
  if (lower == "clipboard") {
    pipe.source = pipe_::PipeSource::Clipboard;
  } else if (lower == "selection") {
    pipe.source = pipe_::PipeSource::Selection;
  } else if (lower == "last") {
    pipe.source = pipe_::PipeSource::Last;
  } else {
    return qm::fail(fmt::format("unknown source '{}': start with clipboard, selection or last", source));
  }
  // Tested after the source, so a text with neither a known source nor a bar is reported for its
  // source.
  if (bar == std::string_view::npos) return qm::fail("needs at least one stage, e.g. `clipboard | table`");
  std::string_view rest = text.substr(bar + 1);
  // A stage after each bar: the list is made once, at its final size.
  pipe.stages.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')));
  const pipe_::Filter* previous = nullptr;
  for (;;) {
    std::size_t next = rest.find('|');
    std::string_view stage = utf8::trim(rest.substr(0, next));
    // Catches a trailing bar as well as two in a row: `clipboard |` leaves an empty rest, which
    // arrives here.
    if (stage.empty()) return qm::fail("empty stage between `|`");
    std::string name = utf8::ascii_lower(stage);
    const pipe_::Filter* filter = nullptr;
    for (const pipe_::Filter& f : pipe_::FILTERS) {
      if (f.name == name) filter = &f;
    }
    if (filter == nullptr) {
      std::string names;
      for (const pipe_::Filter& f : pipe_::FILTERS) {
        if (!names.empty()) names += ", ";
        names += f.name;
      }
      return qm::fail(fmt::format("unknown stage '{}' (stages: {})", stage, names));
    }
    // A filter marked last is refused only once another known stage follows it, so the message
    // names the earlier stage.
    if (previous != nullptr && previous->last) return qm::fail(fmt::format("`{}` must be the last stage", previous->name));
    // A later stage of either group overwrites the kind. Other stages leave it as it is.
    if (filter->name == "md") {
      pipe.kind = ChordKind::Md;
    } else if (filter->name == "csv" || filter->name == "tsv" || filter->name == "json" || filter->name == "table") {
      pipe.kind = ChordKind::Table;
    }
    // Stores a pointer into the FILTERS table, not a copy of the entry.
    pipe.stages.push_back(filter);
    previous = filter;
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return pipe;
}

}  // namespace config
