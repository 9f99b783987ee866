/*
 * Runs the desktop keychain calls against a real file: items are added, found, changed and
 * deleted, then permission bits and a damaged file are checked. The calls take no path, so the
 * fixture steers them through QUILLMAR_DESKTOP to a folder under the temp directory, which is made
 * anew before a test and removed after it. Outcomes are read from status codes, the bytes handed
 * back and the file itself.
 */
#include "desktop/keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Bytes = std::vector<unsigned char>;

class Keychain : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; tests within one process
    // share the name, which is why leftovers are removed first.
    root_ = std::filesystem::temp_directory_path() / ("keychain-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("QUILLMAR_DESKTOP", (root_ / "desk").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLMAR_DESKTOP");
    std::filesystem::remove_all(root_);
  }
  static unsigned mode(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  std::filesystem::path root_;
};

TEST_F(Keychain, ItemsByServiceAndAccount) {
  // Zero bytes at the front and in the middle, and 255, would be lost or altered if secrets were
  // handled as C strings or text.
  const Bytes one{1, 2, 3}, two{0, 255, 0, 7};
  Bytes got;
  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "acct", &got), desktop::kSecItemNotFound);
  EXPECT_EQ(desktop::keychain_modify_generic_password("svc", "acct", one), desktop::kSecItemNotFound);
  EXPECT_EQ(desktop::keychain_delete_generic_password("svc", "acct"), desktop::kSecItemNotFound);

  EXPECT_EQ(desktop::keychain_add_generic_password("svc", "acct", one), desktop::kSecSuccess);
  EXPECT_EQ(desktop::keychain_add_generic_password("svc", "acct", two), desktop::kSecDuplicateItem);
  EXPECT_EQ(desktop::keychain_add_generic_password("other", "acct", two), desktop::kSecSuccess);
  EXPECT_EQ(desktop::keychain_add_generic_password("svc", "/p\xc3\xa9/\"x\"\n", two), desktop::kSecSuccess);

  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "acct", &got), desktop::kSecSuccess);
  // The refused second add must have left the first value in place.
  EXPECT_EQ(got, one);
  EXPECT_EQ(desktop::keychain_modify_generic_password("svc", "acct", two), desktop::kSecSuccess);
  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "acct", &got), desktop::kSecSuccess);
  EXPECT_EQ(got, two);
  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "/p\xc3\xa9/\"x\"\n", &got), desktop::kSecSuccess);
  EXPECT_EQ(got, two);

  EXPECT_EQ(desktop::keychain_delete_generic_password("svc", "acct"), desktop::kSecSuccess);
  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "acct", nullptr), desktop::kSecItemNotFound);
  EXPECT_EQ(desktop::keychain_find_generic_password("other", "acct", nullptr), desktop::kSecSuccess);
}

TEST_F(Keychain, KeptInAPrivateFileInAPrivateFolder) {
  ::umask(022);
  // With umask 022, default creation modes would give 0755 and 0644, so the modes expected below
  // have to be set on purpose.
  ASSERT_EQ(desktop::keychain_add_generic_password("svc", "acct", Bytes{9}), desktop::kSecSuccess);
  EXPECT_EQ(desktop::keychain_path(), root_ / "desk" / "keychain.json");
  EXPECT_EQ(mode(root_ / "desk"), 0700u);
  EXPECT_EQ(mode(desktop::keychain_path()), 0600u);

  // A folder opened up by someone is narrowed again at the next use.
  ::chmod((root_ / "desk").c_str(), 0755);
  ASSERT_EQ(desktop::keychain_find_generic_password("svc", "acct", nullptr), desktop::kSecSuccess);
  EXPECT_EQ(mode(root_ / "desk"), 0700u);

  // Without QUILLMAR_DESKTOP the keychain lies under HOME, outside any configuration folder.
  ::unsetenv("QUILLMAR_DESKTOP");
  const char* old_home = std::getenv("HOME");
  // Copied because the setenv call that follows may invalidate the pointer from getenv.
  std::string saved = old_home ? old_home : "";
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  EXPECT_EQ(desktop::keychain_path(), root_ / "home/.local/share/quillmar-desktop/keychain.json");
  ASSERT_EQ(desktop::keychain_add_generic_password("svc", "acct", Bytes{1}), desktop::kSecSuccess);
  EXPECT_EQ(mode(root_ / "home/.local/share/quillmar-desktop"), 0700u);
  EXPECT_EQ(mode(desktop::keychain_path()), 0600u);
  if (old_home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
}

TEST_F(Keychain, AnUnreadableFileIsAnErrorNotAnEmptyKeychain) {
  ASSERT_EQ(desktop::keychain_add_generic_password("svc", "acct", Bytes{9}), desktop::kSecSuccess);
  {
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before the calls read it.
    std::ofstream(desktop::keychain_path(), std::ios::trunc) << "{not json";
  }
  EXPECT_EQ(desktop::keychain_find_generic_password("svc", "acct", nullptr), desktop::kSecIO);
  EXPECT_EQ(desktop::keychain_add_generic_password("svc", "new", Bytes{1}), desktop::kSecIO);
  std::stringstream ss;
  ss << std::ifstream(desktop::keychain_path()).rdbuf();
  // An add that started over from an empty keychain would have wiped out the damaged contents.
  EXPECT_EQ(ss.str(), "{not json");
}

}  // namespace
