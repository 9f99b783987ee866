#include "daemon/fire/body_needs.h"

#include <algorithm>

#include "core/config/file_body.h"
#include "core/config/render.h"

namespace worker {

namespace {

// The body the evaluation will see: a `file:` body's contents when they load (a file that does
// not load fails the evaluation anyway and needs nothing).
template <class F>
auto with_body(const config::Chord& chord, F&& f) {
  if (const auto* file = std::get_if<config::body::File>(&chord.body)) {
    auto loaded = config::load_file_body(*file, chord.keys);
    if (loaded) return f(*loaded->body);
    return f(config::ChordBody{config::body::Static{}});
  }
  return f(chord.body);
}

}  // namespace

bool needs_clipboard(const config::Chord& chord) {
  return with_body(chord, [](const config::ChordBody& body) {
    if (const auto* pipe = std::get_if<config::body::Pipe>(&body)) return pipe->source == pipe_::PipeSource::Clipboard;
    for (const template_::Segments* items : config::body_items(body)) {
      for (const template_::Segment& segment : *items) {
        if (std::holds_alternative<template_::Clipboard>(segment)) return true;
      }
    }
    return false;
  });
}

std::vector<std::string> chord_prompts(const config::Chord& chord) {
  return with_body(chord, [](const config::ChordBody& body) {
    std::vector<std::string> prompts;
    for (const template_::Segments* items : config::body_items(body)) {
      for (const template_::Segment& segment : *items) {
        const auto* input = std::get_if<template_::Input>(&segment);
        if (input && std::find(prompts.begin(), prompts.end(), input->prompt) == prompts.end())
          prompts.push_back(input->prompt);
      }
    }
    return prompts;
  });
}

}  // namespace worker
