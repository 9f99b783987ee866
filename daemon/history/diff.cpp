#include "daemon/history/diff.h"

#include <cstdint>

namespace history {

namespace {

// Lines end at "\n" (a "\r" before it dropped); a text ending in "\n" has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::string marked(char marker, std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out += marker;
  out += line;
  return out;
}

}  // namespace

std::vector<std::string> line_diff(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> a_all = split_lines(old_text);
  const std::vector<std::string_view> b_all = split_lines(new_text);
  std::size_t head = 0;
  while (head < a_all.size() && head < b_all.size() && a_all[head] == b_all[head]) ++head;
  std::size_t tail = 0;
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

  if (n != 0 && m > max_diff_cells / n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(marked('-', a[i]));
    for (std::size_t j = 0; j < m; ++j) out.push_back(marked('+', b[j]));
  } else {
    // t[i][j]: length of the longest common subsequence of a[i..] and b[j..].
    const std::size_t w = m + 1;
    std::vector<std::uint32_t> t((n + 1) * w, 0);
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        std::uint32_t down = t[(i + 1) * w + j];
        std::uint32_t right = t[i * w + j + 1];
        t[i * w + j] = a[i] == b[j] ? t[(i + 1) * w + j + 1] + 1 : (down >= right ? down : right);
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[i] == b[j]) {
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
