// Any bytes through the YAML reader and the record readers on top of it: they must answer with a
// value or a message, never crash, leak or hang, however deep the nesting or however many aliases.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config/read.h"
#include "core/yaml/read.h"
#include "core/yaml/typed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = yaml::read_document(text);
  if (doc.ok()) {
    (void)yaml::describe(*doc);
  } else {
    (void)yaml::format_error(doc.error());
  }
  // The typed records on top of it: a configuration file and a pack.
  (void)config::read_raw_file(text);
  (void)config::read_pack(text);
  return 0;
}
