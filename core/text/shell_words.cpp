/*
 * Splits a command text in one scan, gathering characters into the current word until an unquoted
 * blank ends it. Quoted and unquoted parts that touch join into one word: a'b c'"d" gives "ab cd".
 */
#include "core/text/shell_words.h"

namespace shell {

qm::Result<std::vector<std::string>> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // a word has started, even an empty one such as ''
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      // The moved-from string has an unspecified value, so it is cleared before reuse.
      word.clear();
      in_word = false;
      ++i;
    } else if (c == '\\') {
      if (i + 1 < text.size()) {
        // A backslash-newline adds nothing and starts no word: between blanks it leaves no empty
        // word, and inside a word it joins the two halves.
        if (text[i + 1] != '\n') {
          word += text[i + 1];
          in_word = true;
        }
        i += 2;
      } else {
        // A lone backslash at the very end stands for itself.
        word += c;
        in_word = true;
        ++i;
      }
    } else if (c == '\'') {
      std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return qm::fail("missing closing quote");
      word.append(text.substr(i + 1, end - i - 1));
      in_word = true;
      i = end + 1;
    } else if (c == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < text.size()) {
          char e = text[i + 1];
          if (e == '$' || e == '`' || e == '"' || e == '\\') {
            word += e;
            i += 2;
            continue;
          }
          if (e == '\n') {
            i += 2;
            continue;
          }
        }
        // Any other backslash stays, and the character after it is handled on the next turn.
        word += d;
        ++i;
      }
      if (!closed) return qm::fail("missing closing quote");
      in_word = true;
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace shell
