// The vault commands driven through their functions, with an in-memory key store and scripted
// answers to the hidden prompts.
#include "daemon/cli/vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "daemon/history/entry.h"
#include "tests/support/daemon.h"

namespace {

using qmtest::read_file;

constexpr std::string_view kValue = "hunter2-very-secret-value";

// Stands in for the terminal: it notes each prompt and hands out prepared answers in order.
class ScriptedPrompt final : public cli::Prompt {
 public:
  // The prompt is noted before anything can fail, so `asked` also holds the one that got no
  // answer.
  qm::Result<vault::SecretText> read_hidden(std::string_view prompt) override {
    asked.emplace_back(prompt);
    if (while_asked && prompt == while_asked->first) {
      // The hook is moved out and cleared before it is called, so the same prompt showing again
      // does not start it a second time.
      auto meanwhile = std::move(while_asked->second);
      while_asked.reset();
      meanwhile();
    }
    // Running out of answers acts like a missing terminal. The tests expect this text back
    // unchanged as the command's error, which also shows up a command that asks more than was
    // planned.
    if (answers.empty()) return qm::fail("No such device or address");
    std::string answer = answers.front();
    answers.pop_front();
    return vault::SecretText(std::move(answer));
  }
  std::deque<std::string> answers;
  std::vector<std::string> asked;
  // Runs once while this prompt is showing, before it is answered: what another process does
  // meanwhile.
  std::optional<std::pair<std::string, std::function<void()>>> while_asked;
};

// Runs the commands inside the test process. The key store and the home folder last for the whole
// test, so a key kept by one command is there for the next; the prompt and both output streams
// start afresh with each command.
class VaultCommands : public ::testing::Test {
 protected:
  // Runs one command with these answers; gives its status.
  qm::Status run(const std::function<qm::Status(cli::VaultIo&)>& command, std::deque<std::string> answers,
                 std::optional<std::pair<std::string, std::function<void()>>> while_asked = std::nullopt) {
    // A new prompt and emptied streams mean that `prompt.asked`, `out` and `err` describe the
    // latest command alone.
    prompt = ScriptedPrompt();
    prompt.answers = std::move(answers);
    prompt.while_asked = std::move(while_asked);
    out.str("");
    err.str("");
    cli::VaultIo io{keys, prompt, out, err};
    return command(io);
  }
  // Answers go in the order of the prompts: the passphrase, its repetition for a new vault, then
  // the value. With a kept key the value is the only one.
  qm::Status set(const std::string& name, std::deque<std::string> answers) {
    return run([&](cli::VaultIo& io) { return cli::secret_set(config, name, io); }, std::move(answers));
  }
  qm::Status rm(const std::string& name, std::deque<std::string> answers = {}) {
    return run([&](cli::VaultIo& io) { return cli::secret_rm(config, name, io); }, std::move(answers));
  }
  // This goes through run() as well, so it wipes `err` and `prompt.asked`; check those of an
  // earlier command before calling it.
  std::string ls() {
    auto status = run([&](cli::VaultIo& io) { return cli::secret_ls(config, io); }, {});
    EXPECT_TRUE(status.ok());
    return out.str();
  }
  // Reads the vault as stored, without a key: names, times and sealed values can be seen, plain
  // values cannot. A file that does not parse fails the test and gives an empty vault.
  vault::VaultFile file() const {
    auto f = vault::parse_file(read_file(vault_path));
    EXPECT_TRUE(f.ok());
    return f ? *f : vault::VaultFile{};
  }
  // Gives each history entry as "source: summary", for example "cli: remove secret a".
  std::vector<std::string> summaries() const {
    std::vector<std::string> s;
    // The entries are copied into a vector that the loop itself keeps alive, since the result they
    // come from may be destroyed before the first pass.
    for (const auto& e : std::vector<history::Entry>(history::read_entries(home.path() + "/.history").value())) s.push_back(e.source + ": " + e.summary);
    return s;
  }
  // Creates the vault with a first secret.
  void create_with(const std::string& name) {
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next line.
    ASSERT_TRUE(set(name, {"correct horse", "correct horse", std::string(kValue)}).ok()) << err.str();
  }

  qmtest::TempDir home;
  // Both paths are built from `home`, so they must be declared after it. A test may point `config`
  // at another folder, but `vault_path` does not follow, and neither does file().
  std::string config = home / "quillmar.yml";
  std::string vault_path = home / "secrets.qmv";
  vault::MemoryKeyStore keys;
  ScriptedPrompt prompt;
  std::ostringstream out, err;
};

TEST_F(VaultCommands, FirstSetCreatesTheVaultAndRecordsOnlyTheName) {
  ::umask(022);
  create_with("api.token");
  EXPECT_EQ(prompt.asked,
            (std::vector<std::string>{"New vault passphrase: ", "Repeat passphrase: ", "Value for api.token (hidden): "}));
  const std::regex expected(
      "No vault yet: creating " + home.path() + "/secrets\\.qmv\\.\n"
      "If you forget this passphrase the secrets cannot be recovered\\.\n"
      "Recovery key \\(print it, keep it offline\\): [0-9a-f]{4}(-[0-9a-f]{4}){15}\n"
      "saved api\\.token; use it as \\$\\{secret:api\\.token\\}\n");
  EXPECT_TRUE(std::regex_match(err.str(), expected)) << err.str();
  EXPECT_EQ(out.str(), "");

  struct stat st{};
  // Under the umask of 022 a file made with the usual 0666 would end up as 0644, so 0600 shows
  // that the mode was asked for.
  ASSERT_EQ(::stat(vault_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = read_file(vault_path);
  EXPECT_EQ(text.find(kValue), std::string::npos);
  EXPECT_EQ(text.find("correct horse"), std::string::npos);

  // The key was kept: the vault opens with it and gives the value back.
  auto kept = keys.get(vault::key_store_account(vault_path));
  // There are two layers to check: the store can fail, or it can work and hold no key for this
  // account.
  ASSERT_TRUE(kept.ok() && kept->has_value());
  auto opened = vault::open_with_key(file(), (*kept)->span());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*vault::lookup_secret(*opened, "api.token"), kValue);
  // The recovery key printed is the data key.
  EXPECT_NE(err.str().find(vault::recovery_key(*opened)), std::string::npos);

  auto entries = history::read_entries(home.path() + "/.history").value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file, "secrets.qmv");
  EXPECT_EQ(entries[0].source, "cli");
  EXPECT_EQ(entries[0].summary, "set secret api.token (value not stored)");
  // The hashes stay empty for a vault, so the history holds not even a fingerprint of its
  // contents.
  EXPECT_EQ(entries[0].before_hash, "");
  EXPECT_EQ(entries[0].after_hash, "");
  // Entries could be in order while some other file in the history folder holds the value, so
  // every file there is searched.
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.path() + "/.history")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(read_file(e.path()).find(kValue), std::string::npos) << e.path();
    }
  }
}

TEST_F(VaultCommands, TheKeptKeyOpensTheVaultUntilLock) {
  create_with("a");
  const std::int64_t first_at = file().entries.at("a").updated_at;

  ASSERT_TRUE(set("a", {"second"}).ok()) << err.str();
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Value for a (hidden): "}));
  EXPECT_EQ(err.str(), "saved a; use it as ${secret:a}\n");
  // The time must grow strictly, even when two changes follow each other at once.
  EXPECT_GT(file().entries.at("a").updated_at, first_at);

  ASSERT_TRUE(cli::lock_command(config, keys).ok());
  EXPECT_EQ(keys.size(), 0u);
  ASSERT_TRUE(cli::lock_command(config, keys).ok());  // nothing left to forget

  // The one answer given is the passphrase. Had the value been asked for next, the error would be
  // "No such device or address", so the passphrase is checked before the value prompt.
  auto wrong = set("b", {"not the passphrase"});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "wrong passphrase or damaged vault");
  // A passphrase that failed must leave no key behind.
  EXPECT_EQ(keys.size(), 0u);

  ASSERT_TRUE(set("b", {"correct horse", "bee"}).ok()) << err.str();
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Vault passphrase: ", "Value for b (hidden): "}));
  // Giving the right passphrase keeps the key again without a separate `unlock`.
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_EQ(ls(), "a\nb\n");
}

TEST_F(VaultCommands, AStaleKeptKeyIsPassedOverForThePassphrase) {
  create_with("a");
  const std::string account = vault::key_store_account(vault_path);
  // These are 32 bytes, as many as the 64 hex digits of the recovery key stand for, so the key
  // fails on its content and not on its length.
  std::vector<unsigned char> other(32, 7);
  ASSERT_TRUE(keys.set(account, other).ok());
  ASSERT_TRUE(set("b", {"correct horse", "bee"}).ok()) << err.str();
  EXPECT_EQ(prompt.asked.front(), "Vault passphrase: ");
  // The stale key has been replaced: the store now holds one that opens the vault.
  auto kept = keys.get(account);
  EXPECT_TRUE(vault::open_with_key(file(), (*kept)->span()).ok());
}

TEST_F(VaultCommands, SetRefusals) {
  struct Case {
    std::string name;
    std::deque<std::string> answers;
    std::string message;
    std::vector<std::string> asked;
  };
  // One character more than the longest name accepted, which is 128.
  const std::string long_name(129, 'n');
  // The second passphrase is four characters of two bytes each: eight bytes, yet still too short,
  // because characters are counted. The rows with a bad name show the value being asked for before
  // the name is refused, and the last row fails at the value after both passphrase prompts went
  // well.
  const Case cases[] = {
      {"x", {"1234567"}, "passphrase must be at least 8 characters", {"New vault passphrase: "}},
      {"x", {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, "passphrase must be at least 8 characters", {"New vault passphrase: "}},
      {"x", {"12345678", "12345679"}, "passphrases differ", {"New vault passphrase: ", "Repeat passphrase: "}},
      {"x", {}, "No such device or address", {"New vault passphrase: "}},
      {"has space", {"12345678", "12345678", "v"}, "invalid secret name 'has space': use A-Z a-z 0-9 _ - .",
       {"New vault passphrase: ", "Repeat passphrase: ", "Value for has space (hidden): "}},
      {long_name, {"12345678", "12345678", "v"}, "invalid secret name '" + long_name + "': use A-Z a-z 0-9 _ - .",
       {"New vault passphrase: ", "Repeat passphrase: ", "Value for " + long_name + " (hidden): "}},
      {"x", {"12345678", "12345678"}, "No such device or address",
       {"New vault passphrase: ", "Repeat passphrase: ", "Value for x (hidden): "}},
  };
  for (const auto& c : cases) {
    auto status = set(c.name, c.answers);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.error(), c.message);
    EXPECT_EQ(prompt.asked, c.asked) << c.message;
    // No refusal may leave a vault behind. The next row depends on it too, since each expects to
    // be asked for a new passphrase.
    EXPECT_FALSE(std::filesystem::exists(vault_path)) << c.message;
    EXPECT_TRUE(summaries().empty());
  }
  // Eight characters in sixteen bytes are enough; a 128-character name is accepted.
  ASSERT_TRUE(set(std::string(128, 'n'), {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
                                          "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", ""})
                  .ok())
      << err.str();
  // The value stored was empty, and the name is listed all the same.
  EXPECT_EQ(ls(), std::string(128, 'n') + "\n");
}

TEST_F(VaultCommands, RemoveLeavesATombstoneOnce) {
  // Without a vault the answer comes with no prompt, and neither a vault file nor a key is
  // created.
  auto none = rm("a");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "a is not in the vault");
  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_FALSE(std::filesystem::exists(vault_path));
  EXPECT_EQ(keys.size(), 0u);

  create_with("a");
  ASSERT_TRUE(set("b", {"bee"}).ok());
  const std::int64_t set_at = file().entries.at("a").updated_at;
  ASSERT_TRUE(rm("a").ok()) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(), "");
  // The entry stays in the file after removal, without its sealed value and with a newer time; the
  // listing and a second `rm` treat it as absent.
  const vault::Entry tomb = file().entries.at("a");
  EXPECT_FALSE(tomb.sealed.has_value());
  EXPECT_GT(tomb.updated_at, set_at);
  EXPECT_EQ(ls(), "b\n");

  auto again = rm("a");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a is not in the vault");
  auto unknown = rm("zzz");
  EXPECT_EQ(unknown.error(), "zzz is not in the vault");

  // Setting a removed name brings it back.
  ASSERT_TRUE(set("a", {"again"}).ok());
  EXPECT_EQ(ls(), "a\nb\n");
  // Four changes give four entries: the three refused removals in this test left no trace in the
  // history.
  EXPECT_EQ(summaries(), (std::vector<std::string>{"cli: set secret a (value not stored)",
                                                   "cli: set secret b (value not stored)", "cli: remove secret a",
                                                   "cli: set secret a (value not stored)"}));
}

TEST_F(VaultCommands, ListNeedsNoKeyAndReportsBadFiles) {
  // A missing vault lists as empty and is no error.
  EXPECT_EQ(ls(), "");
  qmtest::TempDir other;
  other.write("secrets.qmv", R"({"version": 1, "kdf": [8, 1, 1], "salt": "", "wrapped_key": ["", ""],
    "entries": {"b": [2, ["n", "c"]], "B": [1, ["n", "c"]], "a": [3, null], "_": [4, ["n", "c"]]}})");
  config = other / "quillmar.yml";
  // Byte order again: "B" is 0x42, "_" is 0x5F and "b" is 0x62. The name "a" has null where the
  // others have a sealed pair, so it counts as removed and is left out.
  EXPECT_EQ(ls(), "B\n_\nb\n");
  EXPECT_TRUE(prompt.asked.empty());

  other.write("secrets.qmv", "{\"version\": 1,}");
  // The plus turns each lambda into a plain function pointer, which gives the three one type to
  // loop over. No answers are supplied, so a command that prompted before reading the file would
  // fail with another message.
  for (auto command : {+[](const std::string& c, cli::VaultIo& io) { return cli::secret_ls(c, io); },
                       +[](const std::string& c, cli::VaultIo& io) { return cli::secret_set(c, "x", io); },
                       +[](const std::string& c, cli::VaultIo& io) { return cli::secret_rm(c, "x", io); }}) {
    auto status = run([&](cli::VaultIo& io) { return command(config, io); }, {});
    ASSERT_FALSE(status.ok());
    // In {"version": 1,} the comma is character 14 and the brace after it character 15; the error
    // points at the brace.
    EXPECT_EQ(status.error(), "vault file is not valid: trailing comma at line 1 column 15");
  }
  // A folder takes the vault's place here, so the error is that of the failed read.
  other.mkdir("dir/secrets.qmv");
  config = other / "dir/quillmar.yml";
  auto status = run([&](cli::VaultIo& io) { return cli::secret_ls(config, io); }, {});
  EXPECT_EQ(status.error(), "Is a directory");
}

// A vault file that is not a regular file is refused at once, by every command, with nothing else
// touched: no FIFO is waited on, /dev/zero is not read until memory runs out.
TEST_F(VaultCommands, VaultThatIsNotARegularFileIsRefusedWithoutWaiting) {
  struct Case { std::string name; std::function<void(const std::string&)> make; };
  const Case cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const Case& c : cases) {
    qmtest::TempDir dir;
    config = dir / "quillmar.yml";
    c.make(dir / "secrets.qmv");
    for (auto command : {+[](const std::string& p, cli::VaultIo& io) { return cli::secret_ls(p, io); },
                         +[](const std::string& p, cli::VaultIo& io) { return cli::secret_set(p, "x", io); },
                         +[](const std::string& p, cli::VaultIo& io) { return cli::secret_rm(p, "x", io); }}) {
      // Enough answers are ready for a whole first `secret set`, so a command that did prompt
      // would get further and be caught by the check of `prompt.asked`.
      auto status = run([&](cli::VaultIo& io) { return command(config, io); }, {"correct horse", "correct horse", "v"});
      ASSERT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.error(), "not a regular file") << c.name;
      EXPECT_TRUE(prompt.asked.empty()) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".history")) << c.name;
    EXPECT_EQ(keys.size(), 0u) << c.name;
  }
}

// Processes that set secrets in one vault at the same moment each keep the others' secrets: the
// vault's lock covers read, change, save and the history entry.
TEST_F(VaultCommands, ConcurrentSetsKeepEverySecret) {
  // The vault must exist before the forks: each child then inherits a copy of the store that
  // already holds the key.
  create_with("first");
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ends with _exit, so the rest of the test and the fixture's teardown run in the
    // parent alone. Its exit code is the only thing the parent learns from it.
    if (pid == 0) {
      // The kept key opens the vault, so only the value is asked for.
      auto status = set("s" + std::to_string(i), {"value " + std::to_string(i)});
      ::_exit(status.ok() ? 0 : 1);
    }
    children.push_back(pid);
  }
  // All children must have ended before the vault is read, or a secret still being saved would
  // look lost.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto kept = keys.get(vault::key_store_account(vault_path));
  ASSERT_TRUE(kept.ok() && kept->has_value());
  auto opened = vault::open_with_key(file(), (*kept)->span());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*vault::lookup_secret(*opened, "first"), kValue);
  for (int i = 0; i < kProcesses; ++i) {
    auto value = vault::lookup_secret(*opened, "s" + std::to_string(i));
    ASSERT_TRUE(value.ok()) << "s" << i << ": " << value.error();
    EXPECT_EQ(*value, "value " + std::to_string(i));
  }
  // The children finish in any order, so both lists are sorted before they are compared: nine
  // entries, one for "first" and one for each child.
  std::vector<std::string> got = summaries();
  std::sort(got.begin(), got.end());
  std::vector<std::string> expected = {"cli: set secret first (value not stored)"};
  for (int i = 0; i < kProcesses; ++i) expected.push_back("cli: set secret s" + std::to_string(i) + " (value not stored)");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// A command waiting at one of its prompts holds up no other vault command, and what the other
// one changed meanwhile is kept: the vault is read again once the prompts are answered.
TEST_F(VaultCommands, ACommandAtItsPromptHoldsUpNoOther) {
  // What the waiting command finds: no vault at all, a vault whose key is kept, or a vault that
  // needs its passphrase.
  enum class Start { NoVault, Unlocked, Locked };
  struct Other {
    std::string name;
    std::deque<std::string> answers;
  };
  struct Case {
    std::string what;
    Start start;
    bool remove;  // `secret rm` of `name`, else `secret set` of `name` to "waited"
    std::string name;
    std::deque<std::string> answers;
    std::string waiting_at;
    Other other;  // a `secret set` run in another process while the prompt shows
    std::string error;  // empty: succeeds
    std::string listed;
  };
  // In the fourth row both commands choose the same passphrase, so the first goes on with the
  // vault the other made and both secrets stay. In the fifth row "battery staple" does not fit the
  // vault made with "correct horse", so the first command gives up and only b is listed.
  const Case cases[] = {
      {"set, waiting for the value", Start::Unlocked, false, "a", {"waited"}, "Value for a (hidden): ",
       {"b", {"bee"}}, "", "a\nb\nfirst\n"},
      {"set, waiting for the passphrase", Start::Locked, false, "a", {"correct horse", "waited"},
       "Vault passphrase: ", {"b", {"correct horse", "bee"}}, "", "a\nb\nfirst\n"},
      {"rm, waiting for the passphrase", Start::Locked, true, "first", {"correct horse"}, "Vault passphrase: ",
       {"b", {"correct horse", "bee"}}, "", "b\n"},
      {"two first sets with one passphrase", Start::NoVault, false, "a",
       {"correct horse", "correct horse", "waited"}, "Repeat passphrase: ",
       {"b", {"correct horse", "correct horse", "bee"}}, "", "a\nb\n"},
      {"two first sets with two passphrases", Start::NoVault, false, "a",
       {"battery staple", "battery staple", "waited"}, "Value for a (hidden): ",
       {"b", {"correct horse", "correct horse", "bee"}},
       "{home}/secrets.qmv was replaced by another command meanwhile; nothing changed", "b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts without a vault and without a key, whatever the row before it left behind.
    std::filesystem::remove(vault_path);
    keys.remove(vault::key_store_account(vault_path));
    if (c.start != Start::NoVault) create_with("first");
    if (c.start == Start::Locked) {
      ASSERT_TRUE(cli::lock_command(config, keys).ok());
    }

    bool other_done = false;
    // This runs inside read_hidden, while the command under test is stopped at its prompt. It must
    // therefore work in another process, as a second command would, and with a prompt and streams
    // of its own, since those of the fixture are in use.
    auto meanwhile = [&] {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ScriptedPrompt own;
        own.answers = c.other.answers;
        std::ostringstream own_out, own_err;
        cli::VaultIo io{keys, own, own_out, own_err};
        ::_exit(cli::secret_set(config, c.other.name, io).ok() ? 0 : 1);
      }
      // If the waiting command held the vault's lock, the other would never end. Polling with a
      // deadline turns that into a failed check after ten seconds instead of a test that hangs.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int status = 0;
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &status, 0);
          // Returning here leaves `other_done` false, which the check after the command reports.
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      other_done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    auto command = [&](cli::VaultIo& io) {
      return c.remove ? cli::secret_rm(config, c.name, io) : cli::secret_set(config, c.name, io);
    };
    auto status = run(command, c.answers, std::make_pair(c.waiting_at, std::function<void()>(meanwhile)));
    EXPECT_TRUE(other_done) << "the other command did not finish while " << c.waiting_at << " showed";
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      ASSERT_FALSE(status.ok());
      // The message names the full path, which differs in each run, so the table writes {home} for
      // it.
      EXPECT_EQ(status.error(), std::regex_replace(c.error, std::regex("\\{home\\}"), home.path()));
    }
    EXPECT_EQ(ls(), c.listed);
    // "correct horse" opens the surviving vault in every row, the fifth included, where it is the
    // other command's vault.
    auto opened = vault::unlock_with_passphrase(file(), "correct horse");
    ASSERT_TRUE(opened.ok());
    auto value_of = [&](const std::string& name) {
      auto value = vault::lookup_secret(*opened, name);
      // A failed lookup gives its error text, so that the comparison below shows the reason.
      return value ? *value : value.error();
    };
    EXPECT_EQ(value_of("b"), "bee");
    auto kept = keys.get(vault::key_store_account(vault_path));
    ASSERT_TRUE(kept.ok());
    if (!c.error.empty()) {
      // The other command kept its key in the child's copy of the store, so a key found here could
      // only come from the command that failed.
      EXPECT_FALSE(kept->has_value()) << "a key kept for a vault that was never written";
      continue;
    }
    if (!c.remove) {
      EXPECT_EQ(value_of(c.name), "waited");
    }
    // The key kept is the vault's as it is now.
    ASSERT_TRUE(kept->has_value());
    EXPECT_TRUE(vault::open_with_key(file(), (*kept)->span()).ok());
  }
}

TEST_F(VaultCommands, Unlock) {
  auto unlock = [&](std::deque<std::string> answers) {
    return run([&](cli::VaultIo& io) { return cli::unlock_command(config, io); }, std::move(answers));
  };
  // There is no vault to unlock, so the error is that of the missing file, although an answer is
  // ready.
  auto missing = unlock({"whatever1"});
  EXPECT_EQ(missing.error(), "No such file or directory");

  create_with("a");
  ASSERT_TRUE(cli::lock_command(config, keys).ok());

  auto wrong = unlock({"wrong passphrase"});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "wrong passphrase or damaged vault");
  EXPECT_EQ(keys.size(), 0u);

  // The store now refuses to save a key. The passphrase is right, so the error shown must be the
  // store's own; clearing it afterwards lets the next unlock succeed.
  keys.fail_set_with("Keychain error -25308");
  auto refused = unlock({"correct horse"});
  EXPECT_EQ(refused.error(), "Keychain error -25308");
  keys.fail_set_with(std::nullopt);

  ASSERT_TRUE(unlock({"correct horse"}).ok());
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Vault passphrase: "}));
  EXPECT_EQ(err.str(), "unlocked on this device\n");
  EXPECT_EQ(keys.size(), 1u);
  ASSERT_TRUE(set("b", {"bee"}).ok());
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Value for b (hidden): "}));
}

// The vault is saved before the history is written: a history that cannot record the change is
// told, but the command succeeds, since running it again would change the vault twice.
TEST_F(VaultCommands, AHistoryFailureComesAfterTheSaveAndIsOnlyAWarning) {
  // A plain file stands where the history folder belongs, so nothing can be opened beneath it and
  // the system answers "Not a directory".
  home.write(".history", "not a folder");
  const std::string warning = "quillmar: " + vault_path + " was changed, but the history could not record it: ";
  auto status = set("a", {"correct horse", "correct horse", "v"});
  ASSERT_TRUE(status.ok()) << status.error();
  // Only the end is compared, because the notes about the new vault and its recovery key come
  // first. The warning follows the "saved" line, as the save was already done.
  EXPECT_TRUE(err.str().ends_with("saved a; use it as ${secret:a}\n" + warning + "Not a directory\n")) << err.str();
  EXPECT_EQ(ls(), "a\n");
  status = rm("a");
  ASSERT_TRUE(status.ok()) << status.error();
  // `secret rm` prints nothing of its own, so the warning is all there is.
  EXPECT_EQ(err.str(), warning + "Not a directory\n");
  EXPECT_EQ(ls(), "");
}

// A writer killed while saving left a temporary that still holds sealed values: it goes at the next
// save, and a temporary of a writer that still runs stays.
TEST_F(VaultCommands, TemporariesOfKilledWritersGoAtTheNextSave) {
  create_with("a");
  // A child that has ended and been waited for gives a process number that no longer belongs to a
  // running process.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = vault_path + "." + std::to_string(child) + "-0.tmp";
  // The parent of the test process is still running, so its number marks a writer at work. The
  // number in the file's name is what tells the two temporaries apart.
  const std::string live = vault_path + "." + std::to_string(::getppid()) + "-0.tmp";
  home.write("secrets.qmv." + std::to_string(child) + "-0.tmp", read_file(vault_path));
  home.write("secrets.qmv." + std::to_string(::getppid()) + "-0.tmp", "x");
  // Removing a secret saves the vault too, so it clears leftovers just as `secret set` would.
  ASSERT_TRUE(rm("a").ok()) << err.str();
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
}

}  // namespace
