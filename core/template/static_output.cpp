#include "core/template/static_output.h"

namespace config {

std::vector<output::Piece> static_output(const template_::Segments& segments) {
  std::vector<output::Piece> pieces;
  pieces.reserve(segments.size());
  for (const template_::Segment& segment : segments) {
    if (const auto* text = std::get_if<template_::Text>(&segment)) {
      pieces.emplace_back(text->text);
    } else if (const auto* key = std::get_if<template_::Key>(&segment)) {
      pieces.emplace_back(key->code);
    } else if (const auto* delay = std::get_if<template_::Delay>(&segment)) {
      pieces.emplace_back(output::Delay{delay->ms});
    }
  }
  return pieces;
}

}  // namespace config
