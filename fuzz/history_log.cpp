// Reads arbitrary bytes as a change log. Every entry read must agree with what a plain JSON reading
// of its line gives, carry only sound hashes and file names, and read back the same once stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "daemon/history/entry.h"
#include "daemon/history/store.h"

namespace {

// Aborts instead of using assert, so the checks also hold in a build with NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

void agrees_with_plain_reading(std::string_view line, const history::Entry& e) {
  // A line may hold an array of seven values in fixed order or an object with named keys. A parse
  // failure throws and, uncaught, ends the run too, so parse_line must not accept what this parser
  // refuses.
  nlohmann::json j = nlohmann::json::parse(line.begin(), line.end());
  if (j.is_array()) {
    check(j.size() == 7 && j[0].get<std::uint64_t>() == e.id && j[1] == e.at && j[2] == e.file &&
          j[3] == e.source && j[4] == e.summary && j[5] == e.before_hash && j[6] == e.after_hash);
  } else {
    check(j.at("id").get<std::uint64_t>() == e.id && j.at("at") == e.at && j.at("file") == e.file &&
          j.at("source") == e.source && j.at("summary") == e.summary && j.at("before_hash") == e.before_hash &&
          j.at("after_hash") == e.after_hash);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view log(reinterpret_cast<const char*>(data), size);
  // Position for the second reading, in which parse_entry goes over the log again once the line
  // loop is done.
  std::size_t pos = 0;
  for (std::size_t start = 0; start < log.size();) {
    std::size_t nl = log.find('\n', start);
    std::string_view line = log.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // The carriage return is dropped only before a newline; a last line without one keeps it.
    if (!line.empty() && nl != std::string_view::npos && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<history::Entry> e = history::parse_line(line)) {
      // An empty hash is allowed; anything else must pass is_hash.
      check(e->before_hash.empty() || history::is_hash(e->before_hash));
      check(e->after_hash.empty() || history::is_hash(e->after_hash));
      check(e->file != ".." && e->file.rfind("../", 0) != 0 && e->file.find("/../") == std::string::npos);
      agrees_with_plain_reading(line, *e);
      check(history::parse_line(history::entry_line(*e)) == e);
    }
    start = nl == std::string_view::npos ? log.size() : nl + 1;
  }
  while (history::parse_entry(log, pos)) check(pos <= log.size());
  return 0;
}
