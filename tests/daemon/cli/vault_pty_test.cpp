// Black-box tests of the vault commands: the real binary on a pseudo-terminal, answering its hidden
// prompts the way a person would, with standard output and error captured apart from the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "tests/support/daemon.h"

namespace {

using qmtest::read_file;
using qmtest::TempDir;

struct Exchange {
  std::string prompt;  // what the terminal shows
  std::string answer;  // typed after it, followed by Return
};

// What one run left behind. The streams are kept apart so that a test can tell a prompt on the
// terminal from a message on standard error.
struct TerminalRun {
  std::string terminal;  // everything the terminal showed
  std::string out;
  std::string err;
  // Stays -1 when the fork fails, and is -1 too when a signal ended the program.
  int code = -1;
  std::vector<std::string> unanswered;  // prompts that never came
};

// Lets a failing check print the whole run with `<< created`, which is often the one way to see
// which prompt went wrong.
std::ostream& operator<<(std::ostream& os, const TerminalRun& r) {
  return os << "exit " << r.code << "\n--- terminal ---\n" << r.terminal << "\n--- stdout ---\n" << r.out
            << "--- stderr ---\n" << r.err;
}

// Each test gets its own empty home, so its first `secret set` finds no vault; the runs within one
// test share that home and build on each other.
class VaultTerminal : public ::testing::Test {
 protected:
  // Starts the program on a new pseudo-terminal, types each answer once its prompt has appeared,
  // and returns when the program has ended or 60 seconds have passed. The dialogue is matched in
  // order: a prompt that never comes holds back the answers after it.
  TerminalRun run(const std::vector<std::string>& args, std::vector<Exchange> dialogue) {
    // The captures lie outside home, so the walk through home in expect_nowhere meets the
    // program's own files and not these.
    const std::string out_path = scratch / "stdout";
    const std::string err_path = scratch / "stderr";
    // This is the program's whole environment; nothing is inherited, so the HOME and configuration
    // of whoever runs the tests play no part.
    std::vector<std::string> env_text = {"HOME=" + home.path(), "TZ=UTC", "QUILLMAR_CONFIG=" + home.path() + "/quillmar.yml",
                                         "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // argv holds pointers into these strings, so the list must be complete before they are taken:
    // a later insertion could move the strings. execve needs the null pointer at the end.
    std::vector<std::string> argv_text = {QM_DAEMON_BIN};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      // The pseudo-terminal stays the controlling terminal and standard input (an open slave keeps
      // the master from seeing a hang-up); standard output and error go to files.
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // 126 tells that a capture file could not be opened, 127 that the program could not be
      // started. _exit keeps the forked copy of the test from running the parent's exit handlers.
      if (out < 0 || err < 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    TerminalRun r;
    if (pid < 0) return r;

    // `next` is the first exchange not yet answered. `searched` is the offset just past the last
    // prompt found, so a prompt that comes twice is not matched twice at the same place.
    std::size_t next = 0, searched = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        break;
      }
      // The wait is cut into steps of 100 ms so that the deadline is also checked while the
      // program is silent.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the program has ended
      r.terminal.append(buf, static_cast<std::size_t>(n));
      // One read may bring several prompts, hence the loop. A prompt split over two reads is found
      // as well, because the search runs over all the text gathered so far.
      while (next < dialogue.size()) {
        std::size_t at = r.terminal.find(dialogue[next].prompt, searched);
        if (at == std::string::npos) break;
        searched = at + dialogue[next].prompt.size();
        std::string line = dialogue[next].answer + "\n";
        EXPECT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ++next;
      }
    }
    // Reaping the program before the captures are read means that they are complete by then.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    // Exchanges never reached are reported rather than failed here, since some tests look at
    // `unanswered` and others stop a dialogue early.
    for (; next < dialogue.size(); ++next) r.unanswered.push_back(dialogue[next].prompt);
    return r;
  }

  // Nothing the program showed, printed or stored may hold a secret value or a passphrase.
  void expect_nowhere(const std::vector<std::string>& secrets, const std::vector<TerminalRun>& runs) {
    // Gathers the three streams of each run and every regular file under home, which takes in the
    // vault, the history and the keychain file.
    std::vector<std::string> places;
    for (const auto& r : runs) places.insert(places.end(), {r.terminal, r.out, r.err});
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path())) {
      if (e.is_regular_file()) places.push_back(read_file(e.path()));
    }
    // This is a plain substring search: it finds a value written as it is, not one that was
    // encoded first.
    for (const auto& s : secrets) {
      for (const auto& text : places) EXPECT_EQ(text.find(s), std::string::npos) << s;
    }
  }

  TempDir home;
  TempDir scratch;
};

const std::string kPass = "tr0ub4dor&3-passphrase";
const std::string kValue = "sk-live-0123456789abcdef";

TEST_F(VaultTerminal, CreateListRemoveWithoutShowingValues) {
  auto created = run({"secret", "set", "api.key"},
                     {{"New vault passphrase: ", kPass}, {"Repeat passphrase: ", kPass},
                      {"Value for api.key (hidden): ", kValue}});
  // The later steps need this vault, so the test stops here if it was not created.
  ASSERT_EQ(created.code, 0) << created;
  EXPECT_TRUE(created.unanswered.empty()) << created;
  // The recovery key is one group of four hex digits and fifteen more, 64 digits in all. It
  // differs from run to run, so only its shape can be checked.
  const std::regex expected_err(
      "No vault yet: creating " + home.path() + "/secrets\\.qmv\\.\n"
      "If you forget this passphrase the secrets cannot be recovered\\.\n"
      "Recovery key \\(print it, keep it offline\\): [0-9a-f]{4}(-[0-9a-f]{4}){15}\n"
      "saved api\\.key; use it as \\$\\{secret:api\\.key\\}\n");
  EXPECT_TRUE(std::regex_match(created.err, expected_err)) << created;
  EXPECT_EQ(created.out, "");
  struct stat st{};
  ASSERT_EQ(::stat((home / "secrets.qmv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The kept key opens the vault: only the value is asked for.
  auto second = run({"password", "set", "Zeta"}, {{"Value for Zeta (hidden): ", "zeta-value-42"}});
  ASSERT_EQ(second.code, 0) << second;
  EXPECT_EQ(second.err, "saved Zeta; use it as ${secret:Zeta}\n");
  EXPECT_EQ(second.terminal.find("passphrase"), std::string::npos) << second;

  // An empty value is accepted, and the name is listed below like the others.
  auto third = run({"secret", "set", "b_2"}, {{"Value for b_2 (hidden): ", ""}});
  ASSERT_EQ(third.code, 0) << third;

  auto listed = run({"secret", "ls"}, {});
  EXPECT_EQ(listed.code, 0) << listed;
  // Names come in byte order, not alphabetical order: "Z" (0x5A) sorts before "a" (0x61).
  EXPECT_EQ(listed.out, "Zeta\napi.key\nb_2\n");
  EXPECT_EQ(listed.err, "");

  auto removed = run({"password", "rm", "api.key"}, {});
  EXPECT_EQ(removed.code, 0) << removed;
  EXPECT_EQ(removed.out + removed.err, "");
  // Removing a name twice is an error, so a script can tell that nothing was removed.
  auto again = run({"secret", "rm", "api.key"}, {});
  EXPECT_EQ(again.code, 1) << again;
  EXPECT_EQ(again.err, "quillmar: api.key is not in the vault\n");
  EXPECT_EQ(run({"password", "ls"}, {}).out, "Zeta\nb_2\n");

  const std::string history = read_file(home / ".history/history.ndjson");
  EXPECT_NE(history.find("\"summary\":\"set secret api.key (value not stored)\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"summary\":\"remove secret api.key\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"source\":\"cli\""), std::string::npos) << history;

  expect_nowhere({kPass, kValue, "zeta-value-42"}, {created, second, third, listed, removed, again});
}

TEST_F(VaultTerminal, BadNamesAndFailedPrompts) {
  // The name is judged after the last prompt: all three are answered, then the command refuses and
  // leaves no vault file.
  auto spaced = run({"secret", "set", "my key"},
                    {{"New vault passphrase: ", kPass}, {"Repeat passphrase: ", kPass},
                     {"Value for my key (hidden): ", kValue}});
  EXPECT_EQ(spaced.code, 1) << spaced;
  EXPECT_TRUE(spaced.unanswered.empty()) << spaced;
  EXPECT_TRUE(spaced.err.ends_with("quillmar: invalid secret name 'my key': use A-Z a-z 0-9 _ - .\n")) << spaced;
  EXPECT_FALSE(std::filesystem::exists(home / "secrets.qmv"));

  auto short_pass = run({"secret", "set", "x"}, {{"New vault passphrase: ", "short"}});
  EXPECT_EQ(short_pass.code, 1) << short_pass;
  EXPECT_TRUE(short_pass.err.ends_with("quillmar: passphrase must be at least 8 characters\n")) << short_pass;
  // Five characters are refused at once, before the passphrase is asked for a second time.
  EXPECT_EQ(short_pass.terminal.find("Repeat"), std::string::npos);

  auto differ = run({"secret", "set", "x"}, {{"New vault passphrase: ", kPass}, {"Repeat passphrase: ", kPass + "!"}});
  EXPECT_EQ(differ.code, 1) << differ;
  EXPECT_TRUE(differ.err.ends_with("quillmar: passphrases differ\n")) << differ;

  // With no vault there is nothing to unlock, so no prompt shows and no vault is created just to
  // look for a name.
  auto no_vault_rm = run({"secret", "rm", "x"}, {});
  EXPECT_EQ(no_vault_rm.code, 1);
  EXPECT_EQ(no_vault_rm.err, "quillmar: x is not in the vault\n");
  EXPECT_EQ(no_vault_rm.terminal, "");
  EXPECT_FALSE(std::filesystem::exists(home / "secrets.qmv"));

  expect_nowhere({kPass, kValue}, {spaced, short_pass, differ});
}

TEST_F(VaultTerminal, UnlockAndLock) {
  auto created = run({"secret", "set", "a"},
                     {{"New vault passphrase: ", kPass}, {"Repeat passphrase: ", kPass}, {"Value for a (hidden): ", kValue}});
  ASSERT_EQ(created.code, 0) << created;

  auto locked = run({"lock"}, {});
  EXPECT_EQ(locked.code, 0) << locked;
  EXPECT_EQ(locked.out + locked.err + locked.terminal, "");

  // Locked: the next change asks for the passphrase again.
  auto asks = run({"secret", "set", "b"}, {{"Vault passphrase: ", kPass}, {"Value for b (hidden): ", "bee-value"}});
  ASSERT_EQ(asks.code, 0) << asks;
  EXPECT_TRUE(asks.unanswered.empty()) << asks;
  // Answering the passphrase for b kept the key again, so the vault must be locked anew before
  // `unlock` is tried.
  ASSERT_EQ(run({"lock"}, {}).code, 0);

  auto wrong = run({"unlock"}, {{"Vault passphrase: ", "not-the-passphrase"}});
  EXPECT_EQ(wrong.code, 1) << wrong;
  EXPECT_EQ(wrong.err, "quillmar: wrong passphrase or damaged vault\n");
  // Still locked after a wrong passphrase.
  auto still = run({"secret", "set", "c"}, {{"Vault passphrase: ", kPass}, {"Value for c (hidden): ", "c-value"}});
  ASSERT_EQ(still.code, 0) << still;
  ASSERT_EQ(run({"lock"}, {}).code, 0);

  auto unlocked = run({"unlock"}, {{"Vault passphrase: ", kPass}});
  EXPECT_EQ(unlocked.code, 0) << unlocked;
  EXPECT_EQ(unlocked.err, "unlocked on this device\n");
  auto opens = run({"secret", "set", "d"}, {{"Value for d (hidden): ", "d-value"}});
  ASSERT_EQ(opens.code, 0) << opens;
  EXPECT_EQ(opens.terminal.find("Vault passphrase"), std::string::npos) << opens;

  // The key is kept outside the configuration folder, in the desktop's private keychain file.
  struct stat st{};
  // Only the owner may read or write this file, because the key in it opens the vault without a
  // passphrase.
  ASSERT_EQ(::stat((home / ".quillmar-desktop/keychain.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  expect_nowhere({kPass, kValue, "bee-value", "not-the-passphrase"}, {created, asks, wrong, still, unlocked, opens});
}

// Wrong forms end with code 2 and the usage text, unlike the refusals above, which end with 1. The
// last one shows that `secret set` takes no --json.
TEST_F(VaultTerminal, CommandLinesThatAreNotVaultForms) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"secret"}, {"secret", "set"}, {"password", "ls", "x"}, {"secret", "get", "x"}, {"unlock", "now"},
           {"lock", "now"}, {"secret", "set", "a", "--json"}}) {
    auto r = run(args, {});
    EXPECT_EQ(r.code, 2) << r;
    EXPECT_TRUE(r.err.starts_with("quillmar-daemon [run] [--config PATH]")) << r;
  }
}

}  // namespace
