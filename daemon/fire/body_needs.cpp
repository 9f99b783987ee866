/*
 * Both functions walk the placeholders of the compiled body without expanding them, so they can
 * run before any input is gathered.
 */
#include "daemon/fire/body_needs.h"

#include <algorithm>

namespace worker {

bool needs_clipboard(const config::ReadyBody& ready) {
  // A pipe is decided by its source alone and returns here.
  if (const auto* pipe = std::get_if<config::body::Pipe>(ready.body)) return pipe->source == pipe_::PipeSource::Clipboard;
  for (const template_::Segments* items : config::body_items(*ready.body)) {
    for (const template_::Segment& segment : *items) {
      if (std::holds_alternative<template_::Clipboard>(segment)) return true;
    }
  }
  return false;
}

std::vector<std::string> chord_prompts(const config::ReadyBody& ready) {
  std::vector<std::string> prompts;
  for (const template_::Segments* items : config::body_items(*ready.body)) {
    for (const template_::Segment& segment : *items) {
      const auto* input = std::get_if<template_::Input>(&segment);
      // Prompts A, B, A give A, B; FireContext::input then finds the one answer for both places.
      if (input && std::find(prompts.begin(), prompts.end(), input->prompt) == prompts.end())
        prompts.push_back(input->prompt);
    }
  }
  return prompts;
}

}  // namespace worker
