/*
 * Compares two texts line by line and returns marked lines in reading order. Common lines at both
 * ends are stripped first. The differing middle is numbered, a table of common subsequence lengths
 * is filled from its end, and a walk from its start turns that table into kept, removed and added
 * lines.
 */
#include "daemon/history/diff.h"

#include <cstdint>
#include <unordered_map>

#include "core/text/lines.h"

namespace history {

namespace {

std::string marked(char marker, std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out += marker;
  out += line;
  return out;
}

}  // namespace

std::vector<std::string> line_diff(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> a_all = lines::split(old_text);
  const std::vector<std::string_view> b_all = lines::split(new_text);
  std::size_t head = 0;
  while (head < a_all.size() && head < b_all.size() && a_all[head] == b_all[head]) ++head;
  std::size_t tail = 0;
  // Head lines are left out of the tail count: with two equal lines in the old text and one in the
  // new, head is 1 and tail stays 0, so no line is counted twice and n and m cannot wrap below
  // zero.
  while (tail < a_all.size() - head && tail < b_all.size() - head &&
         a_all[a_all.size() - 1 - tail] == b_all[b_all.size() - 1 - tail]) {
    ++tail;
  }
  const std::string_view* a = a_all.data() + head;
  const std::string_view* b = b_all.data() + head;
  const std::size_t n = a_all.size() - head - tail;
  const std::size_t m = b_all.size() - head - tail;

  std::vector<std::string> out;
  out.reserve(a_all.size() + m);
  for (std::size_t i = 0; i < head; ++i) out.push_back(marked(' ', a_all[i]));

  // Dividing instead of multiplying keeps the size test from overflowing: with n = 2000 the limit
  // is m = 2000, and 2001 new lines skip the table.
  if (n != 0 && m > max_diff_cells / n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(marked('-', a[i]));
    for (std::size_t j = 0; j < m; ++j) out.push_back(marked('+', b[j]));
  } else {
    // Equal lines get equal numbers, so that filling the table compares numbers, not texts.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(n + m);
    auto number = [&](std::string_view line) {
      // emplace leaves an existing key alone, so a repeated line gets its first number back.
      return numbers.emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    std::vector<std::uint32_t> an(n);
    std::vector<std::uint32_t> bn(m);
    for (std::size_t i = 0; i < n; ++i) an[i] = number(a[i]);
    for (std::size_t j = 0; j < m; ++j) bn[j] = number(b[j]);

    // t[i][j]: length of the longest common subsequence of a[i..] and b[j..].
    const std::size_t w = m + 1;
    // The extra row and column stay zero: past either end nothing is in common, so the loops need
    // no edge test.
    std::vector<std::uint32_t> t((n + 1) * w, 0);
    for (std::size_t i = n; i-- > 0;) {
      std::uint32_t* row = &t[i * w];
      const std::uint32_t* below = &t[(i + 1) * w];
      for (std::size_t j = m; j-- > 0;) {
        std::uint32_t down = below[j];
        std::uint32_t right = row[j + 1];
        row[j] = an[i] == bn[j] ? below[j + 1] + 1 : (down >= right ? down : right);
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && an[i] == bn[j]) {
        out.push_back(marked(' ', a[i]));
        ++i;
        ++j;
      } else if (j == m) {
        out.push_back(marked('-', a[i++]));
      } else if (i == n) {
        out.push_back(marked('+', b[j++]));
      } else if (t[(i + 1) * w + j] >= t[i * w + j + 1]) {
        // Removal before addition when both keep the common part equally long.
        out.push_back(marked('-', a[i++]));
      } else {
        out.push_back(marked('+', b[j++]));
      }
    }
  }

  for (std::size_t k = a_all.size() - tail; k < a_all.size(); ++k) out.push_back(marked(' ', a_all[k]));
  return out;
}

}  // namespace history
