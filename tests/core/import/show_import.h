// Shows an import result compactly so that table rows can spell out what is expected.
#pragma once

#include <string>
#include <vector>

#include "core/import/import.h"

namespace test_import {

// Each chord as "keys: text", or "keys [group]: text".
inline std::vector<std::string> chords(const import_::ImportResult& r) {
  std::vector<std::string> out;
  for (const auto& c : r.chords) {
    std::string row = c.keys;
    if (c.group) row += " [" + *c.group + "]";
    row += ": " + c.text;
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
    const import_::ImportResult& r_ = (result);                                \
    EXPECT_EQ(test_import::chords(r_), (expected).chords) << (label);    \
    EXPECT_EQ(r_.notes, (expected).notes) << (label);                     \
  } while (0)
