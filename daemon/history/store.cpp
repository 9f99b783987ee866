/*
 * Finds the history folder of a configuration file, works out its size cap, and writes and reads
 * file versions named by the hash of their bytes. open gives the root that store_snapshot and
 * read_snapshot work under; one uses sha256_hex to choose the name, the other to prove the
 * content. No store data stays in memory between calls, so the folder itself is the shared state.
 */
#include "daemon/history/store.h"

#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <system_error>

#include "core/text/utf8.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"
#include "core/sys/replace.h"
#include "daemon/history/entry.h"

namespace history {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// One leading plus is dropped, so "+8" gives 8, while "+", "++8" and "-1" give none.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: with n at
    // 1844674407370955161 a next digit of 5 just fits the 64-bit maximum and a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// canonical fails for a path that does not exist; relative_name then compares the path as written.
fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

std::uint64_t cap_from_env_value(std::optional<std::string_view> value) {
  if (!value || !utf8::is_valid(*value)) return default_cap_mib * mib;
  std::optional<std::uint64_t> n = parse_unsigned(utf8::trim(*value));
  // Zero is a number like the rest and gives a cap of 0 bytes, not the default; "8" gives 8388608.
  if (!n) return default_cap_mib * mib;
  // A count of MiB too large for a byte count means no practical cap.
  if (*n > std::numeric_limits<std::uint64_t>::max() / mib) return std::numeric_limits<std::uint64_t>::max();
  return *n * mib;
}

History open(const fs::path& config_path) {
  History h;
  // A root path (or nothing) has no parent; a bare file name has the empty parent, the current folder.
  if (config_path.empty() || !config_path.has_relative_path()) {
    h.base = ".";
  } else {
    h.base = config_path.parent_path();
  }
  // With an empty base this is plain ".history", relative to the current folder.
  h.root = h.base / ".history";
  const char* env = std::getenv("QUILLMAR_HISTORY_MAX_MB");
  h.cap = cap_from_env_value(env ? std::optional<std::string_view>(env) : std::nullopt);
  return h;
}

std::string sha256_hex(std::string_view bytes) {
  static const int sodium_ready = sodium_init();
  (void)sodium_ready;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(2 * sizeof digest, '0');
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 0xf];
  }
  return out;
}

// Upper-case digits are refused too, so an accepted text has the spelling sha256_hex gives and
// holds no slash or dot.
bool is_hash(std::string_view text) {
  if (text.size() != 64) return false;
  bool ok = true;
  for (char c : text) ok &= (c >= '0' && c <= '9') | (c >= 'a' && c <= 'f');
  return ok;
}

qm::Result<std::string> store_snapshot(const fs::path& root, std::string_view bytes, mode_t mode) {
  std::string hash = sha256_hex(bytes);
  fs::path objects = root / "objects";
  fs::path target = objects / hash;
  mode &= kMaxMode;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link under this name does not count as a stored
  // snapshot and the code goes on to write.
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // The same bytes recorded from a more private file make the snapshot as private.
    mode_t bits = st.st_mode & 07777;
    // Bits are taken away and not added: 0644 recorded again from a 0600 file becomes 0600, while
    // 0600 recorded again from a 0644 file stays as it is.
    if ((bits & ~mode) != 0) ::chmod(target.c_str(), bits & mode);
    return hash;
  }
  std::error_code ec;
  fs::create_directories(objects, ec);
  if (ec) return qm::fail(ec.message());
  auto written = sys::replace_file(target.string(), bytes, {.new_mode = mode, .keep_mode = false});
  if (!written) return qm::fail(sys::errno_text(written.error()));
  return hash;
}

qm::Result<std::optional<std::string>> read_snapshot(const fs::path& root, std::string_view hash) {
  if (hash.empty()) return std::optional<std::string>{};
  auto thinned = [&] {
    return qm::fail(fmt::format("snapshot {} was thinned by the size cap", utf8::lossy(utf8::take(hash, 12))));
  };
  // Hashes come from a log that may have been edited or synced: never let one name another file.
  if (!is_hash(hash)) return thinned();
  auto text = sys::read_file((root / "objects" / std::string(hash)).string(), kMaxSnapshotBytes);
  if (!text || !utf8::is_valid(*text)) return thinned();
  // A damaged snapshot must never be restored as if it were the version it is named after.
  if (sha256_hex(*text) != hash)
    return qm::fail(fmt::format("snapshot {} is damaged: its content does not match its hash", utf8::lossy(utf8::take(hash, 12))));
  return std::optional<std::string>(std::move(text).value());
}

std::string relative_name(const fs::path& base, const fs::path& file) {
  fs::path f = canonical_or_same(file);
  fs::path b = canonical_or_same(base);
  fs::path name;
  auto fi = f.begin();
  bool inside = true;
  // Compares whole path components, so /a/bc is not inside /a/b; with base /a/b the file /a/b/c/d
  // is named c/d.
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++fi) {
    if (fi == f.end() || *fi != *bi) {
      inside = false;
      break;
    }
  }
  if (inside) {
    for (; fi != f.end(); ++fi) name /= *fi;
  } else {
    name = f;
  }
  return utf8::lossy(name.generic_string());
}

}  // namespace history
