#include "daemon/edit/secret.h"

#include <gtest/gtest.h>

namespace {

const char* const REFUSED =
    "this looks like a password/token: never put secret values in quillmar.yml. Ask the user to run "
    "`quillmar secret set NAME` and use ${secret:NAME} in the chord.";

TEST(LooksLikeSecret, LongWordsWithSpreadOutCharacters) {
  struct Case { std::string word; bool secret; };
  const Case cases[] = {
      {"Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", true},  // random 32-character token
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},   // entropy 0
      {"abcdefghijkabcdefghijk", false},           // 11 distinct twice each: about 3.46 bits
      {"abcdefghijklabcdefghijkl", true},          // 12 distinct twice each: about 3.58 bits
      {"abcdefghijklmnopqrs", false},              // 19 bytes: too short whatever its entropy
      {"   abcdefghijklmnopqrs   ", false},        // blanks around do not count towards the length
      {"abcdefghijklmnopqrst", true},              // 20 distinct characters: log2(20) bits
      {"abcdefghij klmnopqrstuvwxyz", false},      // white space inside
      {"abcdefghij\u00a0klmnopqrstuvwxyz", false}, // no-break space is white space too
      {"abcdefghijklmnopabcdefghijklmnop", true},  // 16 distinct twice each: 4 bits
      // 8 distinct characters give at most 3 bits however long the word
      {"abcdefghabcdefghabcdefghabcdefgh", false},
      // the length limit counts bytes: 14 characters in 26 bytes are long enough
      {"\u3042\u3044\u3046\u3048\u304a\u304babcdefgh", true},
  };
  for (const auto& c : cases) EXPECT_EQ(edit::looks_like_secret(c.word), c.secret) << c.word;
}

TEST(RefuseSecretBody, SplitsAtWhiteSpaceAndSeparators) {
  struct Case { std::string body; bool refused; };
  const Case cases[] = {
      {"my token is Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE thanks", true},
      {"Xk9f2LmQ7pR4 tZ8wB3nV6yH1 sD5gJ0cE", false},  // parts shorter than 20 bytes
      {"a|Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", true},
      {"a;Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE;b", true},
      {"a,Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", true},
      {"line one\nXk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", true},
      {"Best regards,\nAnn", false},
      {"", false},
      {",,;;||", false},
  };
  for (const auto& c : cases) {
    qm::Status got = edit::refuse_secret_body(c.body);
    EXPECT_EQ(!got.ok(), c.refused) << c.body;
    if (!got.ok()) {
      EXPECT_EQ(got.error(), REFUSED);
    }
  }
}

}  // namespace
