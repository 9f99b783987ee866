// Readable segments in test failures, and short constructors for tables of expected segments.
#pragma once

#include <ostream>
#include <string>

#include "core/template/segment.h"

namespace template_ {

// `std::visit` picks the overload for the kind held by the segment. A kind added to `Segment`
// needs an overload here, or this stops compiling.
inline std::string show(const Segment& s) {
  struct Show {
    std::string operator()(const Text& x) const { return "Text(" + x.text + ")"; }
    // Keys print as the number of their enum value, so a failure message has to be matched against
    // `KeyCode`.
    std::string operator()(const Key& x) const { return "Key(" + std::to_string(static_cast<int>(x.code)) + ")"; }
    std::string operator()(const Delay& x) const { return "Delay(" + std::to_string(x.ms) + ")"; }
    std::string operator()(const Env& x) const { return "Env(" + x.name + ")"; }
    std::string operator()(const Provider& x) const { return "Provider(" + x.name + ", " + x.arg + ")"; }
    std::string operator()(const Date& x) const { return "Date(" + x.pattern + ")"; }
    std::string operator()(const Clipboard&) const { return "Clipboard"; }
    std::string operator()(const Capture& x) const { return x.last ? "Capture(last)" : "Capture(selection)"; }
    std::string operator()(const Input& x) const { return "Input(" + x.prompt + ")"; }
    std::string operator()(const Var& x) const { return "Var(" + x.name + ")"; }
  };
  return std::visit(Show{}, s);
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the segment types. Elsewhere failures would fall back to the default printing.
inline void PrintTo(const Segments& list, std::ostream* os) {
  *os << "[";
  for (std::size_t i = 0; i < list.size(); ++i) *os << (i ? ", " : "") << show(list[i]);
  *os << "]";
}

}  // namespace template_

namespace seg {
using namespace template_;
// These constructors return `Segment` rather than the concrete kind, so a braced list can mix
// them, as in `{T("a"), K(KeyCode::Tab)}`.
inline Segment T(std::string s) { return Text{std::move(s)}; }
inline Segment K(KeyCode c) { return Key{c}; }
inline Segment D(std::uint32_t ms) { return Delay{ms}; }
inline Segment E(std::string name) { return Env{std::move(name)}; }
inline Segment P(std::string name, std::string arg) { return Provider{std::move(name), std::move(arg)}; }
inline Segment Dt(std::string pattern) { return Date{std::move(pattern)}; }
inline Segment Clip() { return Clipboard{}; }
// Selection and last capture are one type told apart by its flag: false here, true in the next
// function.
inline Segment Sel() { return Capture{false}; }
inline Segment Last() { return Capture{true}; }
inline Segment In(std::string prompt) { return Input{std::move(prompt)}; }
inline Segment V(std::string name) { return Var{std::move(name)}; }
}  // namespace seg
