// Shows an import result compactly so that table rows can spell out what is expected.
#pragma once

#include <string>
#include <vector>

#include "core/io/import.h"

namespace test_import {

// Each chord as "keys: text", or "keys [group]: text"; nothing else may be set on a chord.
inline std::vector<std::string> chords(const io::ImportResult& r) {
  std::vector<std::string> out;
  for (const auto& c : r.chords) {
    bool only_text = !c.md && !c.table && !c.diagram && !c.file && !c.pipe && !c.run && !c.action &&
                     !c.image && !c.shape && !c.when && c.apps.empty() && c.contexts.empty() && !c.submit;
    std::string row = c.keys;
    if (c.group) row += " [" + *c.group + "]";
    row += ": " + c.text.value_or("<no text>");
    if (!only_text) row += " <other fields set>";
    out.push_back(row);
  }
  return out;
}

using Lines = std::vector<std::string>;

struct Expected {
  Lines chords;
  Lines notes;
};

}  // namespace test_import

#define EXPECT_IMPORT(result, expected, label)                            \
  do {                                                                    \
    const io::ImportResult& r_ = (result);                                \
    EXPECT_EQ(test_import::chords(r_), (expected).chords) << (label);    \
    EXPECT_EQ(r_.notes, (expected).notes) << (label);                     \
  } while (0)
