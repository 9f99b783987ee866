// The compiler's checks of single fields: templates, colours, sizes, file kinds, paths and pipes.
#include <fmt/format.h>

#include <filesystem>

#include "core/config/compile.h"
#include "core/config/file_read.h"
#include "core/sys/file.h"
#include "core/template/parse.h"
#include "core/text/utf8.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// An unsigned 32-bit decimal: an optional "+", then digits only.
std::optional<std::uint64_t> read_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value never gets near its own limit: 4294967295
    // passes and 4294967296 fails at its last digit.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return n;
}

// The size as the message shows it: Width(5) or Spec("big").
std::string size_debug(const SizeSpec& size) {
  if (size.kind == SizeSpec::Kind::Width) return fmt::format("Width({})", size.width);
  std::string out = "Spec(\"";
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

std::string lower_ascii(std::string_view text) { return utf8::ascii_lower(text); }

}  // namespace

bool is_static(const template_::Segments& segments) {
  for (const auto& s : segments) {
    // Relies on these three being the first alternatives of the segment variant; a new type put
    // among them would change the answer.
    if (s.index() > 2) return false;  // anything past Text, Key and Delay
  }
  return true;
}

bool has_provider(const template_::Segments& segments) {
  for (const auto& s : segments) {
    if (std::holds_alternative<template_::Provider>(s)) return true;
  }
  return false;
}

const char* chord_kind_name(ChordKind kind) {
  switch (kind) {
    case ChordKind::Text: return "text";
    case ChordKind::Md: return "md";
    case ChordKind::Table: return "table";
    case ChordKind::Diagram: return "diagram";
    case ChordKind::Other: return "other";
    case ChordKind::Image: return "image";
    case ChordKind::Action: return "action";
    case ChordKind::Run: return "run";
  }
  return "other";
}

ConfigError chord_problem(std::string keys, std::string message) {
  return ConfigError::chord_error(std::move(keys), std::move(message));
}

std::string file_line(std::string_view path, std::size_t line) { return fmt::format("{}:{}", path, line); }

ConfigError context_error(std::string keys, std::string_view path, std::size_t number, std::size_t line,
                          std::string_view message) {
  std::string text = fmt::format("context {} ({}): {}", number, file_line(path, line), message);
  return ConfigError::chord_error(std::move(keys), std::move(text));
}

// Works in two steps: the text is parsed into segments, then variables are replaced from
// context.vars, with context.cache shared by the chords compiled in this context. keys_on decides
// whether the parser looks for keys.
qm::Result<template_::Segments, ConfigError> compile_template(CompileContext& context, std::string_view keys,
                                                             std::string_view text, bool keys_on) {
  auto parsed = template_::parse(text, keys_on);
  if (!parsed) return qm::fail(std::move(parsed).error());
  std::vector<std::string> stack;
  auto expanded = expand_vars(*parsed, context.vars, stack, context.cache);
  if (!expanded) {
    ConfigError error = std::move(expanded).error();
    // The error is completed here, where the chord's keys are known: for keys `ab` it gets `
    // (chord 'ab')`.
    if (error.kind == ConfigError::Kind::UnknownProvider) error.b = fmt::format(" (chord '{}')", keys);
    return qm::fail(std::move(error));
  }
  return std::move(expanded).value();
}

qm::Result<std::optional<std::string>, ConfigError> parse_colour(CompileContext& context, std::string_view keys,
                                                                 const std::optional<std::string>& value) {
  // A missing colour is a success with no value, so the caller can tell it from a bad one.
  if (!value) return std::optional<std::string>();
  auto segments = compile_template(context, keys, *value, false);
  if (!segments) return qm::fail(std::move(segments).error());
  if (!is_static(*segments)) {
    return qm::fail(chord_problem(std::string(keys),
                                  fmt::format("colour `{}` must be a colour or a var holding one", *value)));
  }
  return std::optional<std::string>(template_::plain_text(*segments));
}

qm::Result<diagram::ShapeSize> parse_size(const SizeSpec& size) {
  auto failure = [&] { return fmt::format("size: `{}` is not N or WxH (pixels, 8..=2000)", size_debug(size)); };
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  auto from_width = [&](std::uint64_t n) {
    width = n;
    // Height is two fifths of the width but at least 40: 200 gives 80, while 50 would give 20 and
    // gets 40.
    height = std::max<std::uint64_t>(40, 2 * n / 5);  // 64-bit: 2N cannot overflow
  };
  if (size.kind == SizeSpec::Kind::Width) {
    from_width(size.width);
  } else {
    std::string_view text = utf8::trim(size.spec);
    // The first x splits the two numbers, so ` 300 X 200 ` works, and `300x200x1` fails because
    // `200x1` is not a number.
    std::size_t x = text.find_first_of("xX");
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
  // One range test for a lone width and for WxH: a lone 5 fails by its width, although its height
  // became 40.
  if (width < 8 || width > 2000 || height < 8 || height > 2000) return qm::fail(failure());
  return diagram::ShapeSize{static_cast<double>(width), static_cast<double>(height)};
}

// After `~` is expanded, an absolute path is returned as it is, whatever the base: with base
// `/conf`, `a.md` gives `/conf/a.md`, and `/tmp/a.md` stays.
std::string resolve_file_path(const ConfigLoader& loader, const std::string& base, const std::string& value) {
  std::string expanded = expand_home(value, loader.home);
  if (!expanded.empty() && expanded[0] == '/') return expanded;
  return (fs::path(base) / expanded).string();
}

std::string source_folder(const std::string& source_path) {
  // A bare file name has an empty parent, and `.` stands for it: `chords` gives `.` and
  // `/conf/chords` gives `/conf`.
  fs::path parent = fs::path(source_path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

namespace {

// The text after the last "." of the file name, when that "." is not the name's first character.
std::optional<std::string_view> file_extension(std::string_view path) {
  // What follows the last slash is the name, so a dot in a folder is ignored: `v1.2/notes` has no
  // extension, `a.tar.gz` has `gz`, and `notes.` has an empty one.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

bool has_svg_extension(std::string_view path) {
  auto ext = file_extension(path);
  return ext && lower_ascii(*ext) == "svg";
}

// Letter case is ignored, and a missing or unknown extension means Text, so no file is refused
// here for its name.
FileKind file_kind_by_extension(std::string_view path) {
  auto ext = file_extension(path);
  if (!ext) return FileKind::Text;
  std::string e = lower_ascii(*ext);
  if (e == "markdown" || e == "md") return FileKind::Md;
  if (e == "csv" || e == "tsv") return FileKind::Table;
  if (e == "svg" || e == "png") return FileKind::Image;
  if (e == "mmd") return FileKind::Diagram;
  return FileKind::Text;
}

// An explicit word beats the extension, with the spaces around it and its letter case ignored. The
// message quotes the value as it was written.
qm::Result<FileKind> parse_file_kind(const std::optional<std::string>& value, FileKind by_extension) {
  if (!value) return by_extension;
  std::string word = lower_ascii(utf8::trim(*value));
  if (word == "text") return FileKind::Text;
  if (word == "md") return FileKind::Md;
  if (word == "table") return FileKind::Table;
  if (word == "image") return FileKind::Image;
  if (word == "diagram") return FileKind::Diagram;
  return qm::fail(fmt::format("{}: '{}' is not one of {}", "kind", *value, "text | md | table | image | diagram"));
}

// Reads `source | stage | stage` from left to right and looks up each name now, so a misspelt one
// is found before the chord fires. For `clipboard | table` the source is Clipboard, there is one
// stage and the kind is Table.
qm::Result<ParsedPipe> parse_pipe(std::string_view text) {
  ParsedPipe pipe;
  std::size_t bar = text.find('|');
  // With no bar, find returns npos and the whole text is taken as the source, so a bad source is
  // reported before a missing stage.
  std::string_view source = utf8::trim(text.substr(0, bar));
  std::string lower = lower_ascii(source);
  if (lower == "clipboard") {
    pipe.source = pipe_::PipeSource::Clipboard;
  } else if (lower == "selection") {
    pipe.source = pipe_::PipeSource::Selection;
  } else if (lower == "last") {
    pipe.source = pipe_::PipeSource::Last;
  } else {
    return qm::fail(fmt::format("unknown source '{}': start with clipboard, selection or last", source));
  }
  if (bar == std::string_view::npos) return qm::fail("needs at least one stage, e.g. `clipboard | table`");
  std::string_view rest = text.substr(bar + 1);
  const pipe_::Filter* previous = nullptr;
  for (;;) {
    std::size_t next = rest.find('|');
    std::string_view stage = utf8::trim(rest.substr(0, next));
    // Also catches a bar at the very end: `clipboard |` leaves an empty rest.
    if (stage.empty()) return qm::fail("empty stage between `|`");
    std::string name = lower_ascii(stage);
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
    // Tested when another stage follows, so a filter marked `last` passes where it belongs.
    if (previous != nullptr && previous->last) return qm::fail(fmt::format("`{}` must be the last stage", previous->name));
    // The latest stage with one of these names decides the kind; others leave it alone, and it
    // stays Text when there is none.
    if (filter->name == "md") {
      pipe.kind = ChordKind::Md;
    } else if (filter->name == "csv" || filter->name == "tsv" || filter->name == "json" || filter->name == "table") {
      pipe.kind = ChordKind::Table;
    }
    pipe.stages.push_back(filter);
    previous = filter;
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return pipe;
}

// Looks for the marker in the raw bytes, without parsing them as a template. A file that cannot be
// read counts as having none.
bool file_has_secret(const std::string& path) {
  auto bytes = sys::read_file(path, kMaxBodyFileBytes);
  if (!bytes) return false;
  return bytes->find("${secret:") != std::string::npos;
}

}  // namespace config
