/*
 * Checks Base64 in both directions against known pairs, and the exact message for text that is not
 * in canonical form. Two small helpers convert between the strings in the tables and the byte
 * types of the codec.
 */
#include "core/vault/base64.h"

#include <gtest/gtest.h>

namespace {

std::string decoded(std::string_view text) {
  auto r = vault::base64_decode(text);
  // A failure is recorded without ending the test, and the caller then gets an empty string.
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r ? std::string(r->view()) : std::string();
}

std::string encoded(std::string_view bytes) { return vault::base64_encode(vault::bytes_of(bytes)); }

TEST(Base64, RoundTripsTheStandardVectors) {
  struct Case {
    std::string_view bytes, text;
  };
  // The last pair covers `+` and `/`, the two symbols outside letters and digits.
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x3e\x3f", "//4+Pw=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoded(c.bytes), c.text);
    EXPECT_EQ(decoded(c.text), c.bytes);
  }
}

TEST(Base64, RefusesAnythingButTheCanonicalForm) {
  struct Case {
    std::string_view text, message;
  };
  // Bits left over before the padding must be zero. In `Zh==` the `h` has the value 33, binary
  // 100001, whose low four bits are unused and not zero; `Zg==` with 32 passes. A bad symbol is
  // reported ahead of a wrong length: `Zm9v\n` has five characters, yet the message names offset
  // 4.
  const Case cases[] = {
      {"Zg", "invalid base64 length 2"},
      {"Zm9vY", "invalid base64 length 5"},
      {"Zg=", "invalid base64 padding at offset 2"},
      {"Z===", "invalid base64 padding at offset 1"},
      {"Zg==Zg==", "invalid base64 padding at offset 2"},
      {"Zg=a", "invalid base64 padding at offset 2"},
      {"Zh==", "invalid base64 trailing bits at offset 1"},
      {"Zm9=", "invalid base64 trailing bits at offset 2"},
      {"Zm9v YmFy", "invalid base64 symbol ' ' at offset 4"},
      {"Zm9v\n", "invalid base64 symbol 0x0a at offset 4"},
      {"Zm9-", "invalid base64 symbol '-' at offset 3"},
      {"Zm9_", "invalid base64 symbol '_' at offset 3"},
  };
  for (const auto& c : cases) {
    auto r = vault::base64_decode(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

}  // namespace
