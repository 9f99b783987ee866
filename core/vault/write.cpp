// Writer of the vault file text. Written by hand rather than through the generic JSON writer
// because the file keeps its keys in field order, not sorted.
#include <fmt/format.h>

#include "core/json/write.h"
#include "core/vault/file.h"

namespace vault {
namespace {

// Two spaces per level.
void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Stops right after the colon and space, so the caller appends the value on the same line.
void key(std::string& out, int level, std::string_view name) {
  indent(out, level);
  json::append_string(out, name);
  out += ": ";
}

// The level is that of the line holding the opening brace: fields go one deeper and the closing
// brace lines up with it. No comma or newline follows, as that depends on what the caller writes
// next.
void sealed(std::string& out, int level, const Sealed& value) {
  out += "{\n";
  key(out, level + 1, "nonce");
  json::append_string(out, value.nonce);
  out += ",\n";
  key(out, level + 1, "ct");
  json::append_string(out, value.ct);
  out += '\n';
  indent(out, level);
  out += '}';
}

}  // namespace

std::string file_text(const VaultFile& file) {
  std::string out = "{\n";
  key(out, 1, "version");
  out += fmt::format("{},\n", file.version);
  key(out, 1, "kdf");
  out += "{\n";
  key(out, 2, "m_kib");
  out += fmt::format("{},\n", file.kdf.m_kib);
  key(out, 2, "t");
  out += fmt::format("{},\n", file.kdf.t);
  key(out, 2, "p");
  out += fmt::format("{}\n", file.kdf.p);
  indent(out, 1);
  out += "},\n";
  key(out, 1, "salt");
  json::append_string(out, file.salt);
  out += ",\n";
  key(out, 1, "wrapped_key");
  sealed(out, 1, file.wrapped_key);
  out += ",\n";
  key(out, 1, "entries");
  // An empty map stays on one line as a bare pair of braces.
  if (file.entries.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    bool first = true;
    for (const auto& [name, entry] : file.entries) {
      // The separator is written before each entry but the first, so no comma trails the last one,
      // which JSON forbids.
      if (!first) out += ",\n";
      first = false;
      key(out, 2, name);
      out += "{\n";
      key(out, 3, "updated_at");
      out += fmt::format("{}", entry.updated_at);
      // The comma after updated_at belongs to this branch: an entry without a sealed value ends at
      // its time.
      if (entry.sealed) {
        out += ",\n";
        key(out, 3, "sealed");
        sealed(out, 3, *entry.sealed);
      }
      out += '\n';
      indent(out, 2);
      out += '}';
    }
    out += '\n';
    indent(out, 1);
    out += '}';
  }
  // The text ends at the brace, with no final newline.
  out += "\n}";
  return out;
}

}  // namespace vault
