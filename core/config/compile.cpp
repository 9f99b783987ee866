/*
 * Turns one configuration item into a chord ready to fire, preparing at load what does not depend
 * on the moment of firing. compile_chord checks the keys and gathers the conditions. It then hands
 * an item with contexts to compile_with_contexts, which calls it back for each branch, or picks
 * the one body builder that fits. A builder may consume parts of the raw item and returns a
 * Compiled or an error; the output chord is written after it succeeds. The CompileContext passed
 * along carries the variables, the loader's warnings and what is already known about files.
 */
#include "core/config/compile.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "core/config/file_body.h"
#include "core/config/file_read.h"
#include "core/diagram/excalidraw.h"
#include "core/diagram/mermaid.h"
#include "core/diagram/svg.h"
#include "core/pipe/markdown.h"
#include "core/pipe/table.h"
#include "core/template/static_output.h"
#include "core/text/shell_words.h"
#include "core/text/utf8.h"

namespace config {

// Defined in compile_contexts.cpp, so both signatures must stay the same. It calls compile_chord
// for each branch and refuses a branch with contexts of its own, so the recursion is one level
// deep.
qm::Result<void, ConfigError> compile_with_contexts(RawChord&& raw, const SharedText& source_path,
                                                   const ContextLines* lines, std::vector<when::When>&& conditions,
                                                   CompileContext& context, Chord& out);

namespace {

using template_::Segments;

// Literal text only: an argument or a label takes no keys, even one reached through a variable.
std::string literal_text(const Segments& segments) {
  std::string out;
  for (const auto& s : segments) {
    // Other segments are skipped silently, so both callers ask is_static first; otherwise a part
    // still to be filled in would vanish from the label or argument.
    if (const auto* text = std::get_if<template_::Text>(&s)) out += text->text;
  }
  return out;
}

// Accepts one to eight characters from a to z and 0 to 9: `a1` passes, while `A1`, an empty string
// and nine letters fail.
bool valid_keys(std::string_view keys) {
  if (keys.empty() || keys.size() > 8) return false;
  for (char c : keys) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

output::Output rich_output(output::RichPayload payload) {
  output::Output out;
  out.pieces.emplace_back(std::move(payload));
  return out;
}

ChordKind kind_of_file(FileKind kind) {
  switch (kind) {
    case FileKind::Text: return ChordKind::Text;
    case FileKind::Md: return ChordKind::Md;
    case FileKind::Table: return ChordKind::Table;
    case FileKind::Diagram: return ChordKind::Diagram;
    case FileKind::Image: return ChordKind::Image;
  }
  return ChordKind::Text;
}

// What a body builder hands back. compile_chord moves it into the output chord once the builder
// has succeeded, so a failed one leaves that chord untouched.
struct Compiled {
  ChordBody body;
  std::string body_text;
  ChordKind kind = ChordKind::Text;
  bool sensitive = false;
};

using BodyResult = qm::Result<Compiled, ConfigError>;

// Draws the shape now when its label is fixed; otherwise keeps the label's segments and the parsed
// colours for later drawing. An item without `text:` gets an empty label. An outline without its
// own colour follows `color:`.
BodyResult shape_body(RawChord& raw, CompileContext& context) {
  const std::string& keys = raw.keys;
  std::string label_text = raw.text.value_or("");
  auto label = compile_template(context, keys, label_text, false);
  if (!label) return qm::fail(std::move(label).error());
  ShapeColours colours;
  auto color = parse_colour(context, keys, raw.color);
  if (!color) return qm::fail(std::move(color).error());
  colours.color = *color;
  if (raw.stroke) {
    auto stroke = parse_colour(context, keys, raw.stroke);
    if (!stroke) return qm::fail(std::move(stroke).error());
    colours.stroke = *stroke;
  } else {
    colours.stroke = colours.color;
  }
  auto fill = parse_colour(context, keys, raw.fill);
  if (!fill) return qm::fail(std::move(fill).error());
  colours.fill = *fill;
  std::optional<diagram::ShapeSize> size;
  if (raw.size) {
    auto parsed = parse_size(*raw.size);
    if (!parsed) return qm::fail(chord_problem(keys, parsed.error()));
    size = *parsed;
  }
  // A trial with an empty label, so that what shape_graph refuses in the shape, colours or size
  // fails the load even when the label is not known before firing.
  if (auto checked = diagram::shape_graph(*raw.shape, "", colours, size); !checked) {
    return qm::fail(chord_problem(keys, checked.error()));
  }
  Compiled c;
  c.body_text = label_text;
  c.kind = ChordKind::Other;
  c.sensitive = has_provider(*label);
  if (is_static(*label)) {
    auto drawn = diagram::shape_piece(*raw.shape, literal_text(*label), colours, size);
    if (!drawn) return qm::fail(chord_problem(keys, drawn.error()));
    c.body = body::Static{rich_output(std::move(drawn).value())};
  } else {
    c.body = body::Shape{size, *raw.shape, std::make_shared<const ShapeColours>(std::move(colours)), std::move(label).value()};
  }
  return c;
}

// A text that holds no `$`, nor a `{` where keys count, parses to itself as one literal segment:
// its body is made straight from it.
BodyResult literal_body(const std::string& keys, std::string& text, ChordKind kind) {
  Compiled c;
  c.kind = kind;
  if (kind == ChordKind::Text) {
    output::Output out;
    if (!text.empty()) out.pieces.emplace_back(std::in_place_type<std::string>, text);
    c.body = body::Static{std::move(out)};
  } else if (kind == ChordKind::Md) {
    c.body = body::Static{rich_output(pipe_::render_markdown(text))};
  } else {
    auto table = pipe_::render_table_text(text);
    if (!table) return qm::fail(chord_problem(keys, table.error()));
    c.body = body::Static{rich_output(std::move(table).value())};
  }
  c.body_text = std::move(text);  // the raw chord is consumed
  return c;
}

// `text:`, `md:` and `table:`: prepared now when nothing needs the moment of firing.
BodyResult template_body(const std::string& keys, std::string& text, ChordKind kind, CompileContext& context) {
  // Tables are compiled with keys off, so a `{` means nothing in them: `{x},1` takes the short way
  // as a table, but goes to the parser as `text:` or `md:`. A `$` sends all three kinds to the
  // parser.
  if (text.find('$') == std::string::npos && (kind == ChordKind::Table || text.find('{') == std::string::npos)) {
    return literal_body(keys, text, kind);
  }
  auto segments = compile_template(context, keys, text, kind != ChordKind::Table);
  if (!segments) return qm::fail(std::move(segments).error());
  Compiled c;
  c.body_text = std::move(text);  // the raw chord is consumed
  c.kind = kind;
  c.sensitive = has_provider(*segments);
  // Asked, like has_provider, before the segments are moved out below; afterwards they could no
  // longer tell.
  bool fixed = is_static(*segments);
  if (kind == ChordKind::Text) {
    if (fixed) {
      c.body = body::Static{output::Output{static_output(std::move(*segments)), false}};
    } else {
      c.body = body::Text{std::move(segments).value()};
    }
  } else if (kind == ChordKind::Md) {
    if (fixed) {
      c.body = body::Static{rich_output(pipe_::render_markdown(template_::plain_text(*segments)))};
    } else {
      c.body = body::Md{std::move(segments).value()};
    }
  } else if (fixed) {
    auto table = pipe_::render_table_text(template_::plain_text(*segments));
    if (!table) return qm::fail(chord_problem(keys, table.error()));
    c.body = body::Static{rich_output(std::move(table).value())};
  } else {
    c.body = body::Table{std::move(segments).value()};
  }
  return c;
}

BodyResult diagram_body(RawChord& raw) {
  if (!raw.source) return qm::fail(chord_problem(raw.keys, "diagram needs `source:`"));
  Compiled c;
  c.body_text = *raw.source;
  c.kind = ChordKind::Diagram;
  auto graph = diagram::parse_mermaid(*raw.diagram, *raw.source);
  if (!graph) {
    c.body = body::Disabled{graph.error()};
    return c;
  }
  output::RichPayload payload;
  payload.svg = diagram::to_svg(*graph);
  payload.excalidraw = diagram::to_excalidraw(*graph);
  c.body = body::Static{rich_output(std::move(payload))};
  return c;
}

// The file is read during the load and its bytes live in the chord, so a later change to it is not
// seen until the chord is compiled again. body_text keeps the path as written, not the resolved
// one.
BodyResult image_body(RawChord& raw, const std::string& source_path, CompileContext& context) {
  std::string path = resolve_file_path(context.loader, folder_of_source(context, source_path), *raw.image);
  Compiled c;
  c.body_text = *raw.image;
  c.kind = ChordKind::Image;
  auto bytes = read_body_file(path, kMaxImageFileBytes);
  if (!bytes) {
    c.body = body::Disabled{fmt::format("{}: {}", path, bytes.error())};
    return c;
  }
  output::RichPayload payload;
  // An SVG file is offered as SVG: applications cannot decode its text as PNG data.
  if (has_svg_extension(path)) {
    if (!utf8::is_valid(*bytes)) {
      c.body = body::Disabled{fmt::format("{}: {}", path, "svg is not UTF-8")};
      return c;
    }
    payload.svg = std::move(bytes).value();
  } else {
    payload.png = std::move(bytes).value();
  }
  c.body = body::Static{rich_output(std::move(payload))};
  return c;
}

// The source path, with ":{line}" when the loader found the line of the chord's body.
std::string chord_location(const std::string& source_path, std::size_t body_line) {
  if (body_line == 0) return source_path;
  return fmt::format("{}:{}", source_path, body_line);
}

// Looks at the file but leaves its contents for the moment of firing. A relative path starts from
// the folder of the configuration file, and an explicit `kind:` wins over the extension: a `.csv`
// with `kind: text` is reported as Text.
BodyResult file_body(RawChord& raw, const std::string& source_path, std::size_t body_line, CompileContext& context) {
  std::string path = resolve_file_path(context.loader, folder_of_source(context, source_path), *raw.file);
  auto kind = parse_file_kind(raw.kind, file_kind_by_extension(path));
  if (!kind) return qm::fail(chord_problem(raw.keys, kind.error()));
  // `fresh` is true for the chord that first names this path, and it alone calls stat; later ones
  // reuse the answer but still add their own warning when the file is missing.
  auto [facts, fresh] = context.body_files.try_emplace(path);
  CompileContext::BodyFile& file = facts->second;
  if (fresh) {
    struct stat st {};
    file.found = ::stat(path.c_str(), &st) == 0;
  }
  if (!file.found) {
    std::string at = body_line != 0 ? fmt::format(":{}", body_line) : std::string();
    context.loader.warnings.push_back(fmt::format("{}{}: chord '{}': file {} not found (read when the chord fires)",
                                                  source_path, at, raw.keys, path));
  }
  Compiled c;
  c.body_text = std::move(*raw.file);
  c.kind = kind_of_file(*kind);
  // The search waits for the first kind other than image, which may come with a later chord for
  // the same path. For such kinds the optional has a value after this line, so the dereference
  // below is valid.
  if (*kind != FileKind::Image && !file.has_secret) file.has_secret = file_has_secret(path);
  c.sensitive = *kind != FileKind::Image && *file.has_secret;
  // The path is moved last, since the warning and the secret search read it. Each chord gets a
  // cache slot of its own, while the variables are shared.
  c.body = body::File{std::move(path), context.shared_vars, std::make_shared<FileCacheSlot>(), *kind};
  return c;
}

// The error for a bad pipe carries the file and line as well as the keys. A line of 0, as for a
// branch of a chord with contexts, leaves just the path.
BodyResult pipe_body(RawChord& raw, const std::string& source_path, std::size_t body_line) {
  auto parsed = parse_pipe(*raw.pipe);
  if (!parsed) {
    return qm::fail(ConfigError::msg(chord_location(source_path, body_line),
                                     fmt::format("chord '{}': pipe: {}", raw.keys, parsed.error())));
  }
  Compiled c;
  c.body_text = std::move(*raw.pipe);
  c.kind = parsed->kind;
  c.body = body::Pipe{std::move(parsed->stages), parsed->source};
  return c;
}

// The command is split into words before variables are substituted, so a value with spaces stays
// inside its argument: if a variable holds `a b`, `ulk` followed by that variable gives two
// arguments, not three.
BodyResult run_body(RawChord& raw, CompileContext& context) {
  const std::string& keys = raw.keys;
  auto words = shell::split_words(*raw.run);
  if (!words) return qm::fail(chord_problem(keys, fmt::format("run: {}", words.error())));
  // Compared before substitution, so a variable that expands to `ulk` is refused. The empty check
  // comes first because the next one reads word 0.
  if (words->empty() || (*words)[0] != "ulk") {
    return qm::fail(chord_problem(keys, fmt::format("run: must start with '{}' (only the bundled ulk sidecar can run)", "ulk")));
  }
  if (raw.timeout_ms && *raw.timeout_ms == 0) return qm::fail(chord_problem(keys, "timeout_ms must be > 0"));
  std::uint32_t timeout = raw.timeout_ms.value_or(10000);
  std::vector<Segments> args;
  args.reserve(words->size());
  bool fixed = true;
  Compiled c;
  for (const std::string& word : *words) {
    auto segments = compile_template(context, keys, word, false);
    if (!segments) return qm::fail(std::move(segments).error());
    // One argument that must wait for firing keeps the whole command open, and one secret makes
    // the whole chord sensitive.
    fixed = fixed && is_static(*segments);
    c.sensitive = c.sensitive || has_provider(*segments);
    args.push_back(std::move(segments).value());
  }
  c.body_text = *raw.run;
  c.kind = ChordKind::Run;
  if (fixed) {
    output::RunArgs run;
    run.timeout_ms = timeout;
    for (const Segments& arg : args) run.args.push_back(literal_text(arg));
    output::Output out;
    out.pieces.emplace_back(std::move(run));
    c.body = body::Static{std::move(out)};
  } else {
    c.body = body::Run{std::move(args), timeout};
  }
  return c;
}

BodyResult action_body(RawChord& raw) {
  if (*raw.action != "clipboard_path") return qm::fail(chord_problem(raw.keys, fmt::format("unknown action '{}'", *raw.action)));
  Compiled c;
  c.body = body::Action{};
  c.body_text = *raw.action;
  c.kind = ChordKind::Action;
  return c;
}

}  // namespace

qm::Result<void, ConfigError> compile_chord(RawChord&& raw, const SharedText& shared_path, ChordPlace place,
                                           CompileContext& context, Chord& out) {
  const std::string& source_path = shared_path;
  if (!valid_keys(raw.keys)) return qm::fail(error_with_path(source_path, ConfigError::invalid_keys(raw.keys)));
  const std::string& keys = raw.keys;

  // Apps come first, then the `when:` conditions, in one list: two apps and a `when:` with one
  // condition give three entries. With no apps the parsed list is taken over whole.
  std::vector<when::When> conditions;
  conditions.reserve(raw.apps.size());
  for (const std::string& app : raw.apps) conditions.push_back(when::When{when::When::Kind::App, app, {}, {}});
  if (raw.when) {
    auto parsed = when::parse(*raw.when);
    if (!parsed) return qm::fail(chord_problem(keys, parsed.error()));
    if (conditions.empty()) {
      conditions = std::move(parsed).value();
    } else {
      conditions.reserve(conditions.size() + parsed->size());
      for (when::When& w : *parsed) conditions.push_back(std::move(w));
    }
  }

  // This comes before the body count, because a chord with contexts has no body of its own and
  // would fail there with a count of 0.
  if (!raw.contexts.empty()) {
    return compile_with_contexts(std::move(raw), shared_path, place.context_lines, std::move(conditions), context, out);
  }

  if (!raw.shape && (raw.color || raw.fill || raw.stroke || raw.size)) {
    return qm::fail(chord_problem(keys, "color/fill/stroke/size need `shape:`"));
  }
  // Text and shape count together, as the text of a shape is its label: both set still give 1.
  // `md:` with `file:` gives 2, no body gives 0, and both fail.
  int bodies = int(raw.text || raw.shape) + int(bool(raw.md)) + int(bool(raw.table)) + int(bool(raw.diagram)) +
               int(bool(raw.image)) + int(bool(raw.action)) + int(bool(raw.file)) + int(bool(raw.run)) +
               int(bool(raw.pipe));
  if (bodies != 1) {
    return qm::fail(chord_problem(keys, "needs exactly one of text, md, table, diagram, shape, image, action, run, file, pipe"));
  }
  if (raw.kind && !raw.file) return qm::fail(chord_problem(keys, "`kind:` only applies to `file:` chords"));

  // Shape is asked before text, because a shape may have both; the other way round its label would
  // become a plain text chord. Exactly one body is set here, so what is left at the end is an
  // action.
  BodyResult compiled = raw.shape    ? shape_body(raw, context)
                        : raw.text   ? template_body(keys, *raw.text, ChordKind::Text, context)
                        : raw.md     ? template_body(keys, *raw.md, ChordKind::Md, context)
                        : raw.table  ? template_body(keys, *raw.table, ChordKind::Table, context)
                        : raw.diagram ? diagram_body(raw)
                        : raw.image  ? image_body(raw, source_path, context)
                        : raw.file   ? file_body(raw, source_path, place.body_line, context)
                        : raw.pipe   ? pipe_body(raw, source_path, place.body_line)
                        : raw.run    ? run_body(raw, context)
                                     : action_body(raw);
  if (!compiled) return qm::fail(std::move(compiled).error());

  out.body = std::move(compiled->body);
  out.keys = std::move(raw.keys);
  out.body_text = std::move(compiled->body_text);
  out.apps = std::move(raw.apps);
  out.source_path = shared_path;
  out.when = std::move(conditions);
  out.group = std::move(raw.group);
  // Left out, `submit:` means true; compile_with_contexts fills in a branch's from the parent
  // before this default can apply.
  out.submit = raw.submit.value_or(true);
  out.sensitive = compiled->sensitive;
  out.kind = compiled->kind;
  return {};
}

}  // namespace config
