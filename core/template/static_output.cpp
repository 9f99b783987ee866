/*
 * Turns segments into output pieces in one ordered pass, with one template serving both the
 * copying and the moving overload.
 */
#include "core/template/static_output.h"

#include <type_traits>
#include <utility>

namespace config {

namespace {

// `Segments` is template_::Segments, const or not: texts are moved only out of the latter.
template <typename Segments>
std::vector<output::Piece> pieces_of(Segments& segments) {
  std::vector<output::Piece> pieces;
  // An upper bound, since a segment gives at most one piece.
  pieces.reserve(segments.size());
  for (auto& segment : segments) {
    if (auto* text = std::get_if<template_::Text>(&segment)) {
      if constexpr (std::is_const_v<Segments>) {
        pieces.emplace_back(text->text);
      } else {
        pieces.emplace_back(std::move(text->text));
      }
    } else if (const auto* key = std::get_if<template_::Key>(&segment)) {
      pieces.emplace_back(key->code);
    } else if (const auto* delay = std::get_if<template_::Delay>(&segment)) {
      pieces.emplace_back(output::Delay{delay->ms});
    }
  }
  return pieces;
}

}  // namespace

std::vector<output::Piece> static_output(const template_::Segments& segments) { return pieces_of(segments); }

// A named rvalue reference is a non-const lvalue, so the template deduces a non-const type and
// moves; the caller's texts are left in a moved-from state.
std::vector<output::Piece> static_output(template_::Segments&& segments) { return pieces_of(segments); }

}  // namespace config
