/*
 * Checks that a key store keeps one key per account, running the same steps against the in-memory
 * and the keychain store, then looks at what the keychain store alone does. The tests that open a
 * store first point QUILLMAR_DESKTOP at a directory named after the process, and remove that
 * directory before and after. The last two tests cover the raw item and the errors of a damaged
 * keychain, and how a path becomes an account name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "core/vault/key_store.h"
#include "daemon/mac/keychain.h"
#include "desktop/keychain.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The bytes count up from `first`: key32(1) is 1 to 32 and key32(2) is 2 to 33, so keys made from
// different arguments never compare equal.
Bytes key32(unsigned char first) {
  Bytes b(32);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(first + i);
  return b;
}

// The same behaviour is asked of the in-memory store and of the keychain store.
class KeyStoreBehaviour : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("key-store-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ::setenv("QUILLMAR_DESKTOP", root_.c_str(), 1);
    if (GetParam() == "memory") store_ = std::make_unique<vault::MemoryKeyStore>();
    else store_ = std::make_unique<mac::KeychainStore>();
  }
  void TearDown() override {
    ::unsetenv("QUILLMAR_DESKTOP");
    std::filesystem::remove_all(root_);
  }
  // Folds a missing key into nullopt and copies the bytes out for comparison. A failed read gives
  // nullopt too, but fails the test first, so an error cannot pass for a missing key.
  std::optional<Bytes> get(const std::string& account) {
    auto r = store_->get(account);
    EXPECT_TRUE(r.ok());
    if (!r.ok() || !r->has_value()) return std::nullopt;
    return Bytes((*r)->data(), (*r)->data() + (*r)->size());
  }

  std::filesystem::path root_;
  std::unique_ptr<vault::KeyStore> store_;
};

TEST_P(KeyStoreBehaviour, GetSetRemovePerAccount) {
  const std::string a = "/home/u/.config/quillmar/secrets.qmv";
  const std::string b = "/work/other/secrets.qmv";
  EXPECT_EQ(get(a), std::nullopt);

  ASSERT_TRUE(store_->set(a, key32(1)).ok());
  EXPECT_EQ(get(a), key32(1));
  // A second set on the same account replaces the key; it is not refused as a duplicate.
  ASSERT_TRUE(store_->set(a, key32(2)).ok());
  EXPECT_EQ(get(a), key32(2));

  ASSERT_TRUE(store_->set(b, key32(3)).ok());
  EXPECT_EQ(get(a), key32(2));
  EXPECT_EQ(get(b), key32(3));

  EXPECT_TRUE(store_->remove(a).ok());
  EXPECT_EQ(get(a), std::nullopt);
  // Removing an account that is already gone succeeds as well.
  EXPECT_TRUE(store_->remove(a).ok());
  EXPECT_EQ(get(b), key32(3));
}

INSTANTIATE_TEST_SUITE_P(Stores, KeyStoreBehaviour, ::testing::Values("memory", "keychain"));

TEST(KeychainStore, ItemsCarryTheServiceAndRawKeyAndFailuresAreReported) {
  const auto root = std::filesystem::temp_directory_path() / ("keychain-store-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  ::setenv("QUILLMAR_DESKTOP", root.c_str(), 1);
  mac::KeychainStore store;
  ASSERT_TRUE(store.set("acct", key32(7)).ok());
  Bytes raw;
  // Read past the store, straight from the desktop's keychain, so that the service name and the
  // stored bytes are checked without relying on get.
  EXPECT_EQ(desktop::keychain_find_generic_password("com.halvern.quillmar.vault", "acct", &raw), desktop::kSecSuccess);
  EXPECT_EQ(raw, key32(7));

  // A keychain that cannot be read: get reads as missing, set and remove say what failed.
  { std::ofstream(desktop::keychain_path(), std::ios::trunc) << "damaged"; }
  auto got = store.get("acct");
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->has_value());
  auto set = store.set("acct", key32(1));
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "Keychain error -36");
  auto removed = store.remove("acct");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Keychain error -36");
  ::unsetenv("QUILLMAR_DESKTOP");
  std::filesystem::remove_all(root);
}

TEST(KeyStoreAccount, IsThePathAsTextWithBadBytesReplaced) {
  EXPECT_EQ(vault::key_store_account("/a b/secrets.qmv"), "/a b/secrets.qmv");
  // The byte 0xff cannot occur in UTF-8. It becomes U+FFFD, the three bytes ef bf bd, and the rest
  // of the path stays as it was.
  EXPECT_EQ(vault::key_store_account("/x\xff/secrets.qmv"), "/x\xef\xbf\xbd/secrets.qmv");
}

}  // namespace
