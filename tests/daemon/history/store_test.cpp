/*
 * Covers the layer under the log: where a store lies, how large it may grow, how file versions are
 * kept, and how files are named in entries. A version is stored in the objects folder under the
 * SHA-256 of its bytes, so the hash serves as file name, as key for reading back, and as check on
 * the content. Most tests work on real files in a temporary folder, and one starts several
 * processes to store the same bytes together. The tests that change the environment or the current
 * folder reset it, because that state is shared by the whole process.
 */
#include "daemon/history/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/daemon/history/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using history_test::TempDir;

constexpr std::uint64_t MiB = 1 << 20;

TEST(HistoryOpen, BaseIsTheParentAsWritten) {
  struct Case {
    const char* config;
    const char* base;
    const char* root;
  };
  // The base is worked out from the text of the path, so these folders need not exist and a
  // relative path stays relative. A bare file name gives an empty base, while the root path and an
  // empty path fall back to a dot.
  const Case cases[] = {
      {"/home/u/.config/quillmar/quillmar.yml", "/home/u/.config/quillmar", "/home/u/.config/quillmar/.history"},
      {"conf/quillmar.yml", "conf", "conf/.history"},
      {"quillmar.yml", "", ".history"},
      {"/", ".", "./.history"},
      {"", ".", "./.history"},
  };
  for (const Case& c : cases) {
    history::History h = history::open(c.config);
    EXPECT_EQ(h.base, fs::path(c.base)) << c.config;
    EXPECT_EQ(h.root, fs::path(c.root)) << c.config;
  }
}

TEST(HistoryOpen, CapFromEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uint64_t cap;
  };
  // White space around the number and a single plus sign are accepted; other unreadable values
  // give the default of 50 MiB. Zero is a real cap and not a request for the default. The two
  // largest values end differently: 2^64 cannot be read as a number and gives the default, while
  // 2^44 can be read but overflows when turned into bytes, so it means no cap.
  const Case cases[] = {
      {nullptr, 50 * MiB},
      {"20", 20 * MiB},
      {"  20 ", 20 * MiB},
      {"\t20\n", 20 * MiB},
      {"+20", 20 * MiB},
      {"0", 0},
      {"-5", 50 * MiB},
      {"20MB", 50 * MiB},
      {"", 50 * MiB},
      {"+", 50 * MiB},
      {"++5", 50 * MiB},
      {"2 0", 50 * MiB},
      {"\xff", 50 * MiB},
      {"18446744073709551616", 50 * MiB},  // not a 64-bit number
      {"17592186043415", 17592186043415 * MiB},
      {"17592186044416", UINT64_MAX},  // 2^44 MiB: no byte count holds it; no practical cap
  };
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv("QUILLMAR_HISTORY_MAX_MB", c.value, 1);
    } else {
      ::unsetenv("QUILLMAR_HISTORY_MAX_MB");
    }
    // The variable is read again at each open, so a changed value takes effect without a restart.
    EXPECT_EQ(history::open("/x/quillmar.yml").cap, c.cap) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("QUILLMAR_HISTORY_MAX_MB");
}

TEST(HistorySnapshot, Sha256Hex) {
  // These are the well-known digests of the empty string and "abc". They anchor the other tests,
  // which compute their expected names with sha256_hex itself.
  EXPECT_EQ(history::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(history::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HistorySnapshot, StoresOnceUnderItsHash) {
  TempDir dir;
  fs::path root = dir / ".history";
  auto first = history::store_snapshot(root, "abc");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  fs::path object = root / "objects" / *first;
  EXPECT_EQ(dir.read(".history/objects/" + *first), "abc");

  // A second store of the same bytes leaves the existing file alone.
  struct stat before {};
  // The inode and the mode set below act as markers: writing a new file and renaming it over the
  // old one would change the inode and lose the 0400 mode.
  ASSERT_EQ(::stat(object.c_str(), &before), 0);
  ::chmod(object.c_str(), 0400);
  auto second = history::store_snapshot(root, "abc");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, *first);
  struct stat after {};
  ASSERT_EQ(::stat(object.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0400u);
  // A single folder entry also shows that no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "objects"), fs::directory_iterator()), 1);
}

// Two hand-edit checks at the same moment store the same version: every writer must succeed and
// leave the one complete object, with no temporary file behind.
TEST(HistorySnapshot, WritersOfTheSameBytesAtOnceAllSucceed) {
  constexpr int writers = 4;
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    const fs::path root = dir / ".history";
    // At just over 1 MiB a write takes long enough for the writers to overlap, and the round
    // number gives each round its own hash.
    const std::string bytes = std::string(1 << 20, 'v') + std::to_string(round);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child closes its copy of the write end so that the gate opens when the parent closes
      // its own. It ends through _exit, which leaves the parent's temporary folder alone.
      if (pid == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 0) ::_exit(2);  // released when the parent closes its end
        ::_exit(history::store_snapshot(root, bytes).ok() ? 0 : 1);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    int failed = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // A child killed by a signal counts as failed too, not just one that returns a non-zero
      // status.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "round " << round;
    EXPECT_EQ(dir.read(".history/objects/" + history::sha256_hex(bytes)), bytes) << "round " << round;
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "objects"), fs::directory_iterator()), 1) << "round " << round;
  }
}

TEST(HistorySnapshot, WriteFailureGivesTheSystemError) {
  TempDir dir;
  dir.write("blocked", "a file where the store folder should be");
  auto r = history::store_snapshot(dir / "blocked", "abc");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory");
}

TEST(HistorySnapshot, ReadBack) {
  TempDir dir;
  fs::path root = dir / ".history";
  ASSERT_TRUE(history::store_snapshot(root, "version one\n").ok());
  const std::string missing = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // The name is a well-formed hash, but the content is not UTF-8 and does not match it either. The
  // expected error is the thinned one, so the text check takes precedence over the hash check.
  const std::string latin1 = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  dir.write(".history/objects/" + latin1, "caf\xe9");
  // This file really exists at the place ../../outside leads to from the objects folder. An error
  // for that name therefore shows that the form of the hash is checked, and not merely that no
  // file was found.
  dir.write("outside", "not a snapshot");
  // a snapshot whose bytes were changed after it was stored
  const std::string damaged = history::sha256_hex("version two\n");
  dir.write(".history/objects/" + damaged, "version 2\n");

  struct Case {
    std::string hash;
    std::optional<std::string> text;  // none with error: the error
    const char* error;
  };
  // An empty hash stands for no version, so it succeeds without text instead of failing. Messages
  // show at most 12 characters of the hash: ../../outside loses its last letter, while abc is
  // shown whole.
  const Case cases[] = {
      {"", std::nullopt, nullptr},
      {history::sha256_hex("version one\n"), "version one\n", nullptr},
      {missing, std::nullopt, "snapshot 0123456789ab was thinned by the size cap"},
      {latin1, std::nullopt, "snapshot fedcba987654 was thinned by the size cap"},
      {"abc", std::nullopt, "snapshot abc was thinned by the size cap"},
      {"../../outside", std::nullopt, "snapshot ../../outsid was thinned by the size cap"},
      {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", std::nullopt,
       "snapshot 0123456789AB was thinned by the size cap"},
  };
  // Case holds a bare pointer to its error text, so this string has to outlive the vector that
  // refers to it.
  const std::string damaged_error = "snapshot " + damaged.substr(0, 12) + " is damaged: its content does not match its hash";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({damaged, std::nullopt, damaged_error.c_str()});
  for (const Case& c : all) {
    auto r = history::read_snapshot(root, c.hash);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.hash;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << c.hash << ": " << r.error();
      EXPECT_EQ(*r, c.text) << c.hash;
    }
  }
}

TEST(HistoryRelativeName, InsideRelativeOutsideWhole) {
  TempDir dir;
  dir.write("cfg/quillmar.yml", "");
  dir.write("cfg/packs/work.yml", "");
  dir.write("elsewhere/other.yml", "");
  fs::create_directory_symlink(dir / "cfg", dir / "link");
  // The temporary folder may itself be reached through a symbolic link, so names outside the base
  // are expected in canonical form.
  const fs::path real = fs::canonical(dir.path);

  struct Case {
    fs::path base;
    fs::path file;
    std::string name;
  };
  // Both sides are resolved before they are compared, so a file reached through the link gets the
  // same name as one reached directly. The comparison goes by whole path components: cfgx starts
  // with the letters of cfg but is not inside it. A byte that is not UTF-8 is replaced, as in log
  // entries.
  const Case cases[] = {
      {dir / "cfg", dir / "cfg/quillmar.yml", "quillmar.yml"},
      {dir / "cfg", dir / "cfg/packs/work.yml", "packs/work.yml"},
      {dir / "cfg", dir / "cfg/packs/../quillmar.yml", "quillmar.yml"},
      {dir / "link", dir / "cfg/packs/work.yml", "packs/work.yml"},
      {dir / "cfg", dir / "link/quillmar.yml", "quillmar.yml"},
      {dir / "cfg", dir / "elsewhere/other.yml", (real / "elsewhere/other.yml").string()},
      {dir / "cfg", "no/such/file.yml", "no/such/file.yml"},  // cannot be made canonical: kept
      {dir / "cfg", dir / "cfgx/a.yml", (dir / "cfgx/a.yml").string()},  // a prefix by bytes only
      {dir / "cfg", dir / "cfg/caf\xe9.yml", "caf\xef\xbf\xbd.yml"},
  };
  for (const Case& c : cases) EXPECT_EQ(history::relative_name(c.base, c.file), c.name) << c.file;
}

TEST(HistoryRelativeName, BareFileNameGivesTheWholePath) {
  TempDir dir;
  dir.write("quillmar.yml", "");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path);
  history::History h = history::open("quillmar.yml");
  std::string name = history::relative_name(h.base, "quillmar.yml");
  // The old folder is restored before the checks and before dir goes away, so later tests do not
  // run in a folder that may be gone.
  fs::current_path(cwd);
  EXPECT_EQ(h.root, fs::path(".history"));
  // The base is empty here, so the file gets its whole path although it lies right beside the
  // store. Opened through a full path, the same file would be named quillmar.yml.
  EXPECT_EQ(name, (fs::canonical(dir.path) / "quillmar.yml").string());
}

}  // namespace
