/*
 * Exercises the vault through its public functions: key derivation, sealing, unlocking, lookup,
 * naming and saving. The fixtures follow the vault's own key chain: a passphrase derives a key,
 * that key seals the data key, and the data key seals each value under its entry name. Error cases
 * run from tables and compare whole messages, so rewording an error in the vault code breaks them.
 * The save tests work on real files in a temporary directory that is removed before and after each
 * test.
 */
#include "core/vault/vault.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/vault/base64.h"
#include "core/vault/secret_provider.h"

namespace {

using vault::DataKey;
using vault::Entry;
using vault::Sealed;
using vault::Vault;
using vault::VaultError;
using vault::VaultFile;

// Fills the key with 32 consecutive byte values starting at `first`, wrapping past 255: key_of(1)
// is 01 to 20 in hex, and key_of(0xf0) runs f0 to ff and then 00 to 0f. Different starting values
// therefore give different keys.
DataKey key_of(unsigned char first) {
  std::array<unsigned char, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(first + i);
  return DataKey(bytes);
}

std::string message(const VaultError& e) { return vault::describe_error(e); }

// A vault with cheap key-derivation parameters, so that tests can unlock it quickly.
VaultFile cheap_file(std::string_view passphrase, const DataKey& data_key) {
  VaultFile f;
  // Memory, passes and lanes in that order, each at the lowest value derive_key accepts; the table
  // in the next test shows 7, 0 and 0 being refused.
  f.kdf = vault::KdfParams{8, 1, 1};
  // Eight bytes is the shortest salt that derive_key takes.
  const std::string salt = "saltsalt";
  f.salt = vault::base64_encode(vault::bytes_of(salt));
  auto kek = vault::derive_key(passphrase, vault::bytes_of(salt), f.kdf);
  // EXPECT is used here because gtest's ASSERT macros return without a value and so compile only
  // in functions returning void.
  EXPECT_TRUE(kek.ok());
  // The label is associated data: it is not stored in the result, but opening must supply the same
  // bytes. Sealing with another label would make unlock_with_passphrase fail even with the right
  // passphrase.
  auto wrapped = vault::seal(*kek, vault::bytes_of(vault::kWrappedKeyLabel), data_key.span());
  EXPECT_TRUE(wrapped.ok());
  f.wrapped_key = *wrapped;
  return f;
}

// Seals `value` with the entry name as associated data, which ties the ciphertext to that name,
// and replaces an entry already stored under it. Keep the name and the map key identical, or the
// entry can't be opened later.
void put(VaultFile& f, const DataKey& key, const std::string& name, std::string_view value, std::int64_t at = 1) {
  auto sealed = vault::seal(key, vault::bytes_of(name), vault::bytes_of(value));
  // A failed ASSERT leaves only this helper; the calling test goes on without the entry.
  ASSERT_TRUE(sealed.ok());
  f.entries[name] = Entry{at, *sealed};
}

TEST(DeriveKey, RefusesParametersBeforeAnyWork) {
  struct Case {
    vault::KdfParams params;
    std::size_t salt_size;
    std::string_view message;
  };
  // The order of the checks shows where several values are bad: {7, 0, 0} reports memory and {8,
  // 0, 0} reports time before threads. Memory must be at least 8 per lane, so 15 with two lanes
  // falls short of 16, while 7 with no lanes is still too small. In the "too many threads" row the
  // memory is ample, since 8 * 2^24 is 2^27, so only the lane limit can refuse it.
  const Case cases[] = {
      {{7, 1, 1}, 16, "memory cost is too small"},
      {{15, 1, 2}, 16, "memory cost is too small"},
      {{7, 0, 0}, 16, "memory cost is too small"},
      {{8, 0, 1}, 16, "time cost is too small"},
      {{8, 0, 0}, 16, "time cost is too small"},
      {{8, 1, 0}, 16, "not enough threads"},
      {{0xFFFFFFFFu, 1, 1u << 24}, 16, "too many threads"},
      {{8, 1, 1}, 7, "salt is too short"},
      {{8, 1, 1}, 0, "salt is too short"},
  };
  for (const auto& c : cases) {
    std::string salt(c.salt_size, 's');
    auto r = vault::derive_key("passphrase", vault::bytes_of(salt), c.params);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(message(r.error()), "vault file is not valid: " + std::string(c.message));
  }
}

TEST(DeriveKey, IsArgon2idAndTakesAnyLaneCountAndShortSalts) {
  // libsodium's Argon2id (one lane, 16-byte salt) is an independent implementation to agree with.
  const std::string pass = "correct horse battery";
  const std::string salt = "0123456789abcdef";
  unsigned char expected[32];
  // libsodium must be initialised before use. sodium_init returns 1 when that has already
  // happened, so any result that isn't negative is a success.
  ASSERT_EQ(sodium_init() >= 0, true);
  // crypto_pwhash takes memory in bytes where KdfParams counts KiB: 64 * 1024 here equals the 64
  // below, and the 2 is the number of passes in both.
  ASSERT_EQ(crypto_pwhash(expected, sizeof expected, pass.data(), pass.size(),
                          reinterpret_cast<const unsigned char*>(salt.data()), 2, 64 * 1024,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  auto ours = vault::derive_key(pass, vault::bytes_of(salt), {64, 2, 1});
  ASSERT_TRUE(ours.ok());
  EXPECT_EQ(0, std::memcmp(ours->data(), expected, 32));

  // libsodium's function can't confirm several lanes or an 8-byte salt, so these two calls show
  // just that such input is accepted and that it changes the derived key.
  auto lanes = vault::derive_key(pass, vault::bytes_of(salt), {64, 2, 4});
  auto short_salt = vault::derive_key(pass, vault::bytes_of("8 bytes!"), {64, 2, 1});
  ASSERT_TRUE(lanes.ok());
  ASSERT_TRUE(short_salt.ok());
  EXPECT_FALSE(*lanes == *ours);
  EXPECT_FALSE(*short_salt == *ours);
}

TEST(Sealing, RoundTripAndFailures) {
  const DataKey key = key_of(1);
  auto sealed = vault::seal(key, vault::bytes_of("name"), vault::bytes_of("value"));
  ASSERT_TRUE(sealed.ok());
  // A 24-byte nonce, then a ciphertext as long as the plaintext plus a 16-byte tag: 5 + 16 = 21
  // bytes for "value".
  EXPECT_EQ(vault::base64_decode(sealed->nonce)->size(), 24u);
  EXPECT_EQ(vault::base64_decode(sealed->ct)->size(), 5u + 16u);
  auto opened = vault::open_sealed(key, vault::bytes_of("name"), *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->view(), "value");
  // Sealing the same input twice must pick a new nonce, because reusing one under the same key
  // breaks the cipher's guarantees.
  auto again = vault::seal(key, vault::bytes_of("name"), vault::bytes_of("value"));
  EXPECT_NE(again->nonce, sealed->nonce);

  const std::string nonce23 = vault::base64_encode(std::vector<unsigned char>(23));
  // One byte less than the tag alone, so it can't hold even an empty plaintext.
  const std::string ct15 = vault::base64_encode(std::vector<unsigned char>(15));
  struct Case {
    std::string_view what;
    DataKey key;
    std::string_view associated;
    Sealed sealed;
    std::string_view message;
  };
  // Two kinds of failure are kept apart. Text that isn't base64, or a nonce of the wrong size,
  // means the file is not valid. Whatever fails authentication, including a ciphertext too short
  // for its tag, gets the one message for a wrong passphrase or damage. The tampered row swaps the
  // first base64 symbol for "B", or for "C" if it already was "B", so the decoded first byte is
  // sure to differ.
  const Case cases[] = {
      {"other name", key, "Name", *sealed, "wrong passphrase or damaged vault"},
      {"other key", key_of(2), "name", *sealed, "wrong passphrase or damaged vault"},
      {"nonce of 23 bytes", key, "name", {nonce23, sealed->ct}, "vault file is not valid: bad nonce"},
      {"ct of 15 bytes", key, "name", {sealed->nonce, ct15}, "wrong passphrase or damaged vault"},
      {"nonce not base64", key, "name", {"AAAA*", sealed->ct},
       "vault file is not valid: invalid base64 symbol '*' at offset 4"},
      {"ct not base64", key, "name", {sealed->nonce, "AA"}, "vault file is not valid: invalid base64 length 2"},
      {"tampered ct", key, "name", {sealed->nonce, std::string(sealed->ct[0] == 'B' ? "C" : "B") + sealed->ct.substr(1)},
       "wrong passphrase or damaged vault"},
  };
  for (const auto& c : cases) {
    auto r = vault::open_sealed(c.key, vault::bytes_of(c.associated), c.sealed);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(message(r.error()), c.message) << c.what;
  }
}

TEST(CreateAndUnlock, NewVaultOpensWithItsPassphraseOnly) {
  auto created = vault::create("correct horse");
  ASSERT_TRUE(created.ok());
  const VaultFile& f = created->file;
  EXPECT_EQ(f.version, 1u);
  // The defaults are 64 MiB (65536 KiB), three passes and one lane. Unlocking a created vault pays
  // that full cost, which is why other tests use cheap_file.
  EXPECT_EQ(f.kdf, (vault::KdfParams{65536, 3, 1}));
  EXPECT_EQ(vault::base64_decode(f.salt)->size(), 16u);
  EXPECT_TRUE(f.entries.empty());
  // A new vault belongs to no file yet; save refuses it until set_path is called.
  EXPECT_FALSE(created->path.has_value());

  auto unlocked = vault::unlock_with_passphrase(f, "correct horse");
  ASSERT_TRUE(unlocked.ok());
  EXPECT_EQ(unlocked->key, created->key);
  // Differs from the right passphrase only in the case of its last letter.
  auto wrong = vault::unlock_with_passphrase(f, "correct horsE");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(message(wrong.error()), "wrong passphrase or damaged vault");
}

TEST(CreateAndUnlock, FileFaultsAreReportedAsNotValid) {
  const DataKey key = key_of(9);
  VaultFile f = cheap_file("passphrase", key);
  // Shows that the unmodified file unlocks, so each failure below comes from the one field changed
  // in its copy.
  ASSERT_TRUE(vault::unlock_with_passphrase(f, "passphrase").ok());

  struct Case {
    std::string_view what;
    VaultFile file;
    std::string_view message;
  };
  VaultFile no_passes = f;
  no_passes.kdf.t = 0;
  VaultFile bad_salt = f;
  // Seven symbols with one "=" missing; the fault is reported at the padding, offset 6 counted
  // from zero.
  bad_salt.salt = "c2FsdA=";
  VaultFile short_salt = f;
  // Decodes without trouble to 4 bytes, so the refusal comes from the length check in derive_key
  // and not from base64.
  short_salt.salt = vault::base64_encode(vault::bytes_of("salt"));
  const Case cases[] = {
      {"t is 0", no_passes, "vault file is not valid: time cost is too small"},
      {"salt not base64", bad_salt, "vault file is not valid: invalid base64 padding at offset 6"},
      {"salt of 4 bytes", short_salt, "vault file is not valid: salt is too short"},
  };
  for (const auto& c : cases) {
    auto r = vault::unlock_with_passphrase(c.file, "passphrase");
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(message(r.error()), c.message) << c.what;
  }
}

// With a raw key there is no wrapped key to authenticate it, so open_with_key proves the key by
// opening an entry sealed with it.
TEST(OpenWithKey, AcceptsOnlyAKeyThatOpensTheFirstSealedEntry) {
  const DataKey key = key_of(1);
  VaultFile f = cheap_file("passphrase", key);
  f.entries["a"] = Entry{1, std::nullopt};  // a tombstone is skipped
  put(f, key, "b", "bee");
  put(f, key, "c", "sea");

  auto ok = vault::open_with_key(f, key.span());
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->key, key);

  std::array<unsigned char, 31> short_key{};
  const DataKey other = key_of(2);
  VaultFile empty = cheap_file("passphrase", key);
  VaultFile tombstones_only = empty;
  tombstones_only.entries["gone"] = Entry{5, std::nullopt};
  struct Case {
    std::string_view what;
    VaultFile file;
    // A span doesn't own its bytes: short_key, other and key must outlive the table.
    std::span<const unsigned char> key;
  };
  // A vault with nothing sealed refuses even its own key, since nothing there could tell a right
  // key from a wrong one.
  const Case cases[] = {
      {"31-byte key", f, short_key},
      {"another vault's key", f, other.span()},
      {"no sealed entry to test the key on", empty, key.span()},
      {"only tombstones", tombstones_only, key.span()},
  };
  for (const auto& c : cases) {
    auto r = vault::open_with_key(c.file, c.key);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(message(r.error()), "wrong passphrase or damaged vault") << c.what;
  }

  // The passphrase has already authenticated the key, so an empty vault unlocks with it.
  auto unlocked = vault::unlock_with_passphrase(empty, "passphrase");
  ASSERT_TRUE(unlocked.ok());
  EXPECT_EQ(unlocked->key, key);
}

TEST(LookupSecret, ValuesTombstonesAndMovedValues) {
  const DataKey key = key_of(3);
  VaultFile f;
  put(f, key, "a", "alpha");
  put(f, key, "empty", "");
  // These two bytes seal and open normally but are not UTF-8, so lookup refuses to return them as
  // text.
  put(f, key, "binary", "\xff\xfe");
  f.entries["removed"] = Entry{7, std::nullopt};
  put(f, key, "x", "moved");
  f.entries["moved"] = f.entries["x"];  // the sealed value of "x" moved under another name
  f.entries.erase("x");
  Vault v(f, key);

  struct Case {
    std::string_view name;
    bool ok;
    std::string_view text;
  };
  // Names are case-sensitive, and a tombstone reads exactly like a name that was never there. An
  // empty value still counts as found. "moved" exists, but was sealed with "x" as associated data,
  // so it fails authentication.
  const Case cases[] = {
      {"a", true, "alpha"},
      {"empty", true, ""},
      {"A", false, "secret A is not in the vault"},
      {"removed", false, "secret removed is not in the vault"},
      {"moved", false, "wrong passphrase or damaged vault"},
      {"x", false, "secret x is not in the vault"},
      {"binary", false, "vault file is not valid: value is not UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = vault::lookup_secret(v, c.name);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.name;
  }
}

// The expected rule is the larger of the clock and the stored time plus one. With the clock at
// 1000, 100 gives 1000, 1000 gives 1001 and 5000 gives 5001. Tombstones count as well, so
// re-adding a removed name gets a later time than its removal. At the largest int64 the value
// stays put, because adding one would overflow.
TEST(NextUpdatedAt, GrowsPerNameEvenWhenTheClockDoesNot) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::map<std::string, Entry> entries{
      {"old", Entry{100, Sealed{}}},   {"same", Entry{1000, Sealed{}}}, {"future", Entry{5000, Sealed{}}},
      {"gone", Entry{1000, std::nullopt}}, {"max", Entry{kMax, Sealed{}}},
  };
  struct Case {
    std::string_view name;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"new", 1000}, {"old", 1000}, {"same", 1001}, {"future", 5001}, {"gone", 1001}, {"max", kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::next_updated_at(entries, c.name, 1000), c.expected) << c.name;
}

TEST(RecoveryKey, SixteenGroupsOfFourHexDigits) {
  Vault v(VaultFile{}, key_of(0));
  EXPECT_EQ(vault::recovery_key(v),
            "0001-0203-0405-0607-0809-0a0b-0c0d-0e0f-1011-1213-1415-1617-1819-1a1b-1c1d-1e1f");
  Vault w(VaultFile{}, key_of(0xf0));
  EXPECT_EQ(vault::recovery_key(w).substr(0, 15), "f0f1-f2f3-f4f5-");
  // 32 bytes make 64 hex digits, and 16 groups need 15 dashes: 79 characters.
  EXPECT_EQ(vault::recovery_key(w).size(), 79u);
}

TEST(SecretNames, AllowedCharactersAndLength) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The limit is 128 characters inclusive. Spaces, slashes, "${}" and non-ASCII letters are all
  // refused.
  const Case cases[] = {
      {"", false},          {"a", true},           {"A-z_0.9", true},      {std::string(128, 'n'), true},
      {std::string(129, 'n'), false}, {"a b", false}, {"caf\xc3\xa9", false}, {"a/b", false},
      {"${x}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::is_valid_name(c.name), c.ok) << c.name;
}

class VaultSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("vault-save-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers from an aborted run are cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Gives an empty string for a file that can't be opened, so a missing file and an empty one look
  // alike here.
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir_;
};

TEST_F(VaultSave, WritesTheFileTextPrivatelyThroughATemporaryFile) {
  Vault v(VaultFile{}, key_of(1));
  v.file.salt = "c2FsdA==";
  put(v.file, v.key, "token", "s3cr3t-value");

  auto none = vault::save(v);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(message(none.error()), "vault file: vault has no path");

  const auto path = dir_ / "secrets.qmv";
  vault::set_path(v, path);
  ::umask(022);
  // Under umask 022 an ordinary new file would usually be 0644; the 0600 checked below has to come
  // from save itself.
  ASSERT_TRUE(vault::save(v).ok());
  const std::string text = read(path);
  EXPECT_EQ(text, vault::file_text(v.file));
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "secrets.qmv.tmp"));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(*vault::parse_file(text), v.file);
}

// A vault kept elsewhere and linked in stays a link; the file it leads to gets the new text.
TEST_F(VaultSave, WritesThroughASymbolicLink) {
  Vault v(VaultFile{}, key_of(1));
  std::filesystem::create_directories(dir_ / "synced");
  {
    std::ofstream(dir_ / "synced" / "secrets.qmv") << "previous";
  }
  // The target is relative, so it resolves from the directory holding the link and not from the
  // working directory.
  std::filesystem::create_symlink("synced/secrets.qmv", dir_ / "secrets.qmv");
  vault::set_path(v, dir_ / "secrets.qmv");
  ASSERT_TRUE(vault::save(v).ok());
  // Renaming a new file onto the link's own path would replace the link, so save has to write at
  // the place it points to.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "secrets.qmv"));
  EXPECT_EQ(read(dir_ / "synced" / "secrets.qmv"), vault::file_text(v.file));
}

TEST_F(VaultSave, PlantedNamesAndFailuresTouchNothingElse) {
  Vault v(VaultFile{}, key_of(1));
  const auto path = dir_ / "secrets.qmv";
  {
    std::ofstream(path) << "previous";
  }
  vault::set_path(v, path);

  // A name planted where a fixed temporary would go is neither written through nor needed.
  std::filesystem::create_directory(dir_ / "secrets.qmv.tmp");
  // This link dangles: writing through it would create "previous-victim", whose absence is checked
  // after the save.
  std::filesystem::create_symlink("previous-victim", dir_ / "secrets.qmv.qm-tmp");
  ASSERT_TRUE(vault::save(v).ok());
  EXPECT_EQ(read(path), vault::file_text(v.file));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "previous-victim"));

  // The rename is refused: the file in the way is untouched and no temporary stays behind.
  const auto folder_target = dir_ / "taken";
  // A directory at the target path makes the final rename fail after the new text has been
  // written, which exercises the clean-up.
  std::filesystem::create_directories(folder_target / "inside");
  vault::set_path(v, folder_target);
  auto r = vault::save(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(message(r.error()), "vault file: Is a directory");
  EXPECT_TRUE(std::filesystem::exists(folder_target / "inside"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, hence the sort. Comparing the full listing catches a leftover
  // temporary whatever its name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"secrets.qmv", "secrets.qmv.qm-tmp", "secrets.qmv.tmp", "taken"}));

  // save doesn't create missing parent directories.
  vault::set_path(v, dir_ / "missing" / "secrets.qmv");
  r = vault::save(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(message(r.error()), "vault file: No such file or directory");
}

}  // namespace

namespace {

TEST(VaultSecrets, LooksUpThroughTheSharedVault) {
  const DataKey key = key_of(5);
  VaultFile f;
  put(f, key, "token", "t0ken");
  auto shared = std::make_shared<const Vault>(Vault(f, key));
  // Binding the temporary to a const reference keeps it alive to the end of the test, and calls
  // through the base type go by way of the interface.
  const template_::SecretProvider& provider = vault::VaultSecrets(shared);
  auto found = provider.lookup_secret("token");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, "t0ken");
  EXPECT_EQ(provider.lookup_secret("Token").error(), "secret Token is not in the vault");
}

}  // namespace
