#include "daemon/history/store.h"

#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "core/text/utf8.h"
#include "daemon/history/files.h"

namespace history {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

std::uint64_t cap_from_env_value(std::optional<std::string_view> value) {
  if (!value || !utf8::is_valid(*value)) return default_cap_mib * mib;
  std::optional<std::uint64_t> n = parse_unsigned(utf8::trim(*value));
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

bool is_hash(std::string_view text) {
  if (text.size() != 64) return false;
  bool ok = true;
  for (char c : text) ok &= (c >= '0' && c <= '9') | (c >= 'a' && c <= 'f');
  return ok;
}

qm::Result<std::string> store_snapshot(const fs::path& root, std::string_view bytes) {
  std::string hash = sha256_hex(bytes);
  fs::path objects = root / "objects";
  fs::path target = objects / hash;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return hash;
  std::error_code ec;
  fs::create_directories(objects, ec);
  if (ec) return qm::fail(ec.message());
  // A temporary name of this writer's own: writers of the same bytes at the same moment (two
  // hand-edit checks) would otherwise truncate each other's file, and the later rename would fail.
  static std::atomic<std::uint64_t> writes{0};
  fs::path tmp = objects / fmt::format("{}.{}-{}.tmp", hash, ::getpid(), writes.fetch_add(1));
  qm::Status written = files::replace_via(tmp, target, bytes);
  if (!written) return qm::fail(written.error());
  return hash;
}

qm::Result<std::optional<std::string>> read_snapshot(const fs::path& root, std::string_view hash) {
  if (hash.empty()) return std::optional<std::string>{};
  auto thinned = [&] {
    return qm::fail(fmt::format("snapshot {} was thinned by the size cap", utf8::lossy(utf8::take(hash, 12))));
  };
  // Hashes come from a log that may have been edited or synced: never let one name another file.
  if (!is_hash(hash)) return thinned();
  qm::Result<std::string> text = files::read_all(root / "objects" / std::string(hash), files::kMaxSnapshotBytes);
  if (!text || !utf8::is_valid(*text)) return thinned();
  return std::optional<std::string>(std::move(text).value());
}

std::string relative_name(const fs::path& base, const fs::path& file) {
  fs::path f = canonical_or_same(file);
  fs::path b = canonical_or_same(base);
  fs::path name;
  auto fi = f.begin();
  bool inside = true;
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
