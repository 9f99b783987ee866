// Where a pipe's input comes from: the clipboard, the selection, or the text typed just before the
// chord.
#pragma once

#include <cstdint>

namespace pipe_ {

enum class PipeSource : std::uint8_t {
  Clipboard = 0,
  Selection = 1,
  Last = 2,
};

}  // namespace pipe_
