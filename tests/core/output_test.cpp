/*
 * Checks that an output piece behaves as a plain value although its rich payload is stored outside
 * the piece. Copies must own separate payloads, equality must look at the contents, and moves must
 * hand the payload over while leaving the source usable.
 */
#include "core/output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using output::Delay;
using output::KeyCode;
using output::Output;
using output::Piece;
using output::Rich;
using output::RichPayload;

// Throws std::bad_variant_access if the piece is not rich. The reference points into the payload
// the piece owns, so it must not outlive it.
const RichPayload& payload_of(const Piece& piece) { return *std::get<Rich>(piece); }

TEST(OutputPiece, CopiesOwnTheirPayload) {
  Output original{{std::string("Best regards,"), KeyCode::Enter, RichPayload{.plain = "hi", .html = "<b>hi</b>"}}};

  Output copied = original;
  // If the copy shared its payload, this write would change the original as well.
  std::get<Rich>(copied.pieces[2])->html = "<i>changed</i>";
  EXPECT_EQ(payload_of(original.pieces[2]), (RichPayload{.plain = "hi", .html = "<b>hi</b>"}));
  EXPECT_NE(copied, original);

  // Assigning over a piece that already holds a payload replaces it and shares nothing.
  Output assigned{{RichPayload{.svg = "<svg/>"}}};
  assigned = original;
  std::get<Rich>(assigned.pieces[2])->plain.reset();
  EXPECT_EQ(payload_of(original.pieces[2]).plain, "hi");
  EXPECT_EQ(payload_of(assigned.pieces[2]), (RichPayload{.html = "<b>hi</b>"}));
}

// Payloads are compared by their fields, so two separate ones can be equal. A field that is
// present but empty differs from an absent one. Each pair is compared in both directions.
TEST(OutputPiece, EqualityComparesPayloads) {
  struct Case {
    const char* name;
    Piece a;
    Piece b;
    bool equal;
  };
  const Case cases[] = {
      {"same fields, separate payloads", RichPayload{.plain = "p", .tsv = "a\tb"}, RichPayload{.plain = "p", .tsv = "a\tb"},
       true},
      {"both empty", RichPayload{}, RichPayload{}, true},
      {"one field differs", RichPayload{.plain = "p", .png = "PNG"}, RichPayload{.plain = "p", .png = "PNH"}, false},
      {"empty field against absent field", RichPayload{.html = ""}, RichPayload{}, false},
      {"rich against text of the same words", RichPayload{.plain = "hi"}, std::string("hi"), false},
      {"rich against a delay", RichPayload{}, Delay{0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

TEST(OutputPiece, MovedFromRichStaysUsable) {
  Piece source = RichPayload{.plain = "moved", .excalidraw = "{}"};
  // A moved-from variant keeps its alternative, so source still holds a Rich, now without its
  // payload.
  Piece target = std::move(source);
  EXPECT_EQ(payload_of(target), (RichPayload{.plain = "moved", .excalidraw = "{}"}));

  // The moved-from box reads as an empty payload, copies as one, and takes a write.
  ASSERT_TRUE(std::holds_alternative<Rich>(source));
  EXPECT_EQ(payload_of(source), RichPayload{});
  Piece copy_of_moved = source;
  EXPECT_EQ(copy_of_moved, Piece(RichPayload{}));
  std::get<Rich>(source)->plain = "written";
  EXPECT_EQ(payload_of(source).plain, "written");

  // Assigned a new value, text or rich, and destroyed at scope end.
  Piece again = RichPayload{.rtf = "{\\rtf1}"};
  Piece spare = std::move(again);
  // Switching to text destroys the moved-from box, which must work without a payload.
  again = std::string("text");
  EXPECT_EQ(again, Piece(std::string("text")));
  Piece last = RichPayload{.tsv = "x"};
  Piece taken = std::move(last);
  last = RichPayload{.svg = "<svg/>"};
  EXPECT_EQ(payload_of(last), (RichPayload{.svg = "<svg/>"}));
  Rich box = RichPayload{.plain = "a"};
  Rich other = std::move(box);
  // Copy assignment into a moved-from box has to give it a payload again rather than write through
  // the missing one.
  box = other;
  EXPECT_EQ(box->plain, "a");
}

TEST(OutputPiece, PiecesAreSmallAndMoveWithoutCopyingPayloads) {
  // Keeps the many optional fields of a payload from making every text or key piece larger.
  EXPECT_LE(sizeof(Piece), 48u);

  // Growing a list of pieces moves each payload rather than copying it: the payload stays put.
  std::vector<Piece> pieces;
  pieces.emplace_back(RichPayload{.html = "<p>kept</p>"});
  const RichPayload* before = &payload_of(pieces[0]);
  // A hundred more pieces make the vector reallocate. It moves elements only if their move
  // constructor cannot throw, and otherwise copies them, which would change the payload's address.
  for (int i = 0; i < 100; ++i) pieces.emplace_back(std::string("t"));
  EXPECT_EQ(&payload_of(pieces[0]), before);
  EXPECT_EQ(payload_of(pieces[0]).html, "<p>kept</p>");
}

}  // namespace
