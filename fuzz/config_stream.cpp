// Any bytes as the items of a `chords:` list, read twice: as the list arrives in events (the fast
// path nearly every file takes) and, behind a `!!seq` tag, through the tree of values. Whenever the
// first text's list is one the event reader takes, the two readings must give the same records or
// the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/read.h"
#include "core/yaml/events.h"

namespace {

// Whether the text's first value (under the `chords:` key the harness writes) is an untagged
// list: the tag then marks exactly that list; otherwise the two texts need not mean the same.
bool untagged_list_first(const std::string& text) {
  yaml::Events events(text);
  for (yaml_event_type_t expected : {YAML_STREAM_START_EVENT, YAML_DOCUMENT_START_EVENT, YAML_MAPPING_START_EVENT,
                                     YAML_SCALAR_EVENT}) {
    if (!events.next() || events.type() != expected) return false;
  }
  return events.next() && events.type() == YAML_SEQUENCE_START_EVENT &&
         events.event().data.sequence_start.tag == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string items(reinterpret_cast<const char*>(data), size);
  std::string plain = "chords:\n" + items;
  if (!untagged_list_first(plain)) return 0;
  auto streamed = config::read_raw_file(plain);
  auto tree = config::read_raw_file("chords: !!seq\n" + items);
  if (streamed.ok() != tree.ok()) std::abort();
  if (!streamed.ok()) {
    if (streamed.error() != tree.error()) std::abort();
    return 0;
  }
  if (streamed->chords != tree->chords) std::abort();
  return 0;
}
