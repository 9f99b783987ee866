// Pipe stages and the rich-text renderers over arbitrary text. The first byte picks the mode: its
// high bit renders the text directly as markdown and as a CSV table; otherwise its low two bits give
// up to three stages, named by the next bytes, that run over the rest.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/pipe/csv.h"
#include "core/pipe/markdown.h"
#include "core/pipe/run.h"
#include "core/pipe/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 0x80) {
    (void)pipe_::render_markdown(rest);
    (void)pipe_::render_table_text(rest);
    return 0;
  }
  std::size_t count = mode & 0x03;
  if (rest.size() < count) return 0;
  std::vector<const pipe_::Filter*> stages;
  for (std::size_t i = 0; i < count; ++i)
    stages.push_back(&pipe_::FILTERS[static_cast<std::uint8_t>(rest[i]) % pipe_::FILTERS.size()]);
  rest.remove_prefix(count);
  (void)pipe_::run(rest, stages);
  return 0;
}
