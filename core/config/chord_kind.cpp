// The names of chord kinds in listings.
#include "core/config/chord.h"

namespace config {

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
  // Reached only by a value that is no enumerator. With no default label, compilers can warn when
  // a new kind lacks a case.
  return "other";
}

}  // namespace config
