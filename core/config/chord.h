// Chord: one chord of the configuration, compiled and ready to fire. The compiler validates a
// chord item and prepares everything it can in advance (a body with nothing left to resolve
// becomes ready pieces); the daemon looks chords up by keys, evaluates their bodies and performs
// the output. A Chord never changes once compiled; only a `file:` body's cache slot fills later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/shared_text.h"
#include "core/diagram/model.h"
#include "core/diagram/shapes.h"
#include "core/output.h"
#include "core/pipe/filter.h"
#include "core/pipe/source.h"
#include "core/template/expand_vars.h"
#include "core/template/segment.h"
#include "core/when/when.h"

namespace config {

using VarSegments = template_::VarSegments;

// What kind of chord it is, for listings (`chord_kind_name`) and the daemon's special cases.
enum class ChordKind : std::uint8_t {
  Text = 0,
  Md = 1,
  Table = 2,
  Diagram = 3,
  Other = 4,  // shapes and rows of shapes
  Image = 5,
  Action = 6,
  Run = 7,
};

// "text", "md", "table", "diagram", "other", "image", "action" or "run".
const char* chord_kind_name(ChordKind kind);

using ShapeColours = diagram::ShapeColours;

// The kind of a `file:` body's contents.
enum class FileKind : std::uint8_t { Text, Md, Table, Diagram, Image };

// The slot in which a `file:` body keeps what it last made of its file (file_body.h).
struct FileCacheSlot;

// The kinds of a chord's body, in this order.
namespace body {

// Ready pieces: everything the compiler or the file loader could prepare in advance.
struct Static {
  output::Output output;
};
struct Text {
  template_::Segments segments;
};
struct Md {
  template_::Segments segments;
};
struct Table {
  template_::Segments segments;
};
// A shape whose label needs the moment of firing. The colours are shared and kept out of line
// (here and in ShapeRow): every chord's body is as large as its largest kind.
struct Shape {
  std::optional<diagram::ShapeSize> size;
  std::string name;
  std::shared_ptr<const ShapeColours> colours;
  template_::Segments label;
};
// A diagram or image that could not be made; firing reports the reason.
struct Disabled {
  std::string reason;
};
// A daemon action; its name is the chord's body_text.
struct Action {};
// A sidecar run whose arguments need the moment of firing: one template per word.
struct Run {
  std::vector<template_::Segments> args;
  std::uint32_t timeout_ms = 0;
};
// A row of `count` shapes labelled with the captured words (the built-in shape chords).
struct ShapeRow {
  std::shared_ptr<const ShapeColours> colours;
  std::size_t count = 0;
  diagram::NodeShape shape_kind = diagram::NodeShape::Rect;
};
// A file read when the chord fires.
struct File {
  std::string path;
  std::shared_ptr<const VarSegments> vars;  // the configuration's expanded variables
  std::shared_ptr<FileCacheSlot> cache_slot;
  FileKind kind = FileKind::Text;
};
// The branches are the chord's `contexts`.
struct Contexts {};
struct Pipe {
  std::vector<const pipe_::Filter*> stages;  // rows of pipe_::FILTERS
  pipe_::PipeSource source = pipe_::PipeSource::Clipboard;
};

}  // namespace body

using ChordBody = std::variant<body::Static, body::Text, body::Md, body::Table, body::Shape, body::Disabled,
                               body::Action, body::Run, body::ShapeRow, body::File, body::Contexts, body::Pipe>;

struct ChordContext;

struct Chord {
  ChordBody body;
  std::string keys;
  std::string body_text;  // the body as written, for previews and listings
  std::vector<std::string> apps;
  SharedText source_path;  // one copy per file; "<built-in>" for the built-in shape chords
  std::vector<when::When> when;  // one App per `apps:` entry, then `when:`; empty: everywhere
  std::vector<ChordContext> contexts;
  std::optional<std::string> group;
  bool submit = true;
  bool sensitive = false;  // the body holds a `${secret:…}`
  ChordKind kind = ChordKind::Text;
};

// One `contexts:` branch, compiled as a chord of its own with the parent's keys.
struct ChordContext {
  Chord chord;
  std::vector<when::When> when;  // empty for the default branch
  std::size_t line = 0;          // of the branch's item, 0 when unknown
  bool is_default = false;
};

}  // namespace config
