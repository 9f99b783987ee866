/*
 * Checks that a parsed template without placeholders becomes output pieces in the same order, one
 * for each segment.
 */
#include "core/template/static_output.h"

#include <gtest/gtest.h>

#include "core/template/parse.h"

namespace {

using output::Piece;
using template_::KeyCode;

TEST(StaticOutput, OnePiecePerSegment) {
  const std::pair<std::string, std::vector<Piece>> cases[] = {
      {"", {}},
      {"Hi{enter}{delay:50}", {Piece{std::string("Hi")}, Piece{KeyCode::Enter}, Piece{output::Delay{50}}}},
      {"a{tab}{tab}b", {Piece{std::string("a")}, Piece{KeyCode::Tab}, Piece{KeyCode::Tab}, Piece{std::string("b")}}},
  };
  for (const auto& [text, want] : cases) {
    // Keys are parsed here, so the two tabs arrive as separate segments and must stay two pieces.
    EXPECT_EQ(config::static_output(*template_::parse(text, true)), want) << text;
  }
}

}  // namespace
