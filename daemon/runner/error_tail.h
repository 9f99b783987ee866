// The end of a sidecar's error output. A sidecar may write without limit while it runs; only the
// last 2000 characters ever reach the user, so only the bytes that can hold them are kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

inline constexpr std::size_t ERROR_TAIL_CHARS = 2000;

class ErrorTail {
 public:
  void append(std::string_view bytes);
  // The kept bytes read as UTF-8 (bad sequences replaced), cut to their last 2000 characters and
  // trimmed of white space at both ends.
  std::string text() const;

 private:
  std::string kept_;
};

}  // namespace runner
