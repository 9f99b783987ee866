// Writing commands of every kind run at once on one configuration: each must land, none may undo
// another's change, and the history gets exactly one entry per command.
#include <set>
#include <thread>

#include "tests/daemon/cli/edit_cases.h"

namespace {

// Builds four rounds of set, rm, var set and import commands, runs each command in its own thread,
// and joins them all before checking anything. The checks then read the result through `list`,
// `vars` and the history, so a lost update shows up as a missing name, a surviving r chord or a
// wrong entry count.
class MixedWriters : public cli_test::EditTest {};

TEST_F(MixedWriters, MixedWritingCommandsAllLand) {
  constexpr int kEach = 4;
  std::string main = "chords:\n";
  for (int i = 1; i <= kEach; ++i) main += "  - keys: r" + std::to_string(i) + "\n    text: old\n";
  main += "vars:\n  me: Ann\n";
  home.write("quillmar.yml", main);
  ASSERT_EQ(run({"history"}).code, 0);  // the baseline, before the race

  std::vector<std::vector<std::string>> commands;
  // Round 1 touches s1, r1, v1 and i1, and no other command uses those names, so every order of
  // execution must give the same final set.
  for (int i = 1; i <= kEach; ++i) {
    std::string n = std::to_string(i);
    home.write("in" + n + ".csv", "keys,text\ni" + n + ",imported " + n + "\n");
    commands.push_back({"set", "s" + n, "--text", "set " + n});
    commands.push_back({"rm", "r" + n});
    commands.push_back({"var", "set", "v" + n, "value " + n});
    commands.push_back({"import", "csv", home / ("in" + n + ".csv")});
  }
  // Sized before the threads start, so each one writes its own element without a lock or a
  // reallocation.
  std::vector<qmtest::Outcome> outcomes(commands.size());
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while threads run.
  for (std::size_t i = 0; i < commands.size(); ++i)
    threads.emplace_back([&, i] { outcomes[i] = run(commands[i]); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(outcomes[i].code, 0) << cli_test::joined(commands[i]) << "\n" << outcomes[i];

  qmtest::Outcome listed = run({"list", "--json"});
  ASSERT_EQ(listed.code, 0) << listed;
  qmtest::Outcome vars = run({"vars"});
  std::string text = file("quillmar.yml");
  for (int i = 1; i <= kEach; ++i) {
    std::string n = std::to_string(i);
    EXPECT_NE(listed.out.find("\"keys\": \"s" + n + "\""), std::string::npos) << text;
    EXPECT_NE(listed.out.find("\"keys\": \"i" + n + "\""), std::string::npos) << text;
    EXPECT_EQ(listed.out.find("\"keys\": \"r" + n + "\""), std::string::npos) << text;
    EXPECT_NE(vars.out.find("v" + n + " = value " + n), std::string::npos) << text;
  }

  std::vector<std::string> entries = program_history();
  EXPECT_EQ(entries.size(), commands.size()) << text;
  // A set drops duplicates, so two writers that took the same id would make it smaller than the
  // list of entries.
  std::set<std::uint64_t> ids;
  for (const auto& e : std::vector<history::Entry>(history::read_entries(home / ".history").value())) ids.insert(e.id);
  EXPECT_EQ(ids.size(), history::read_entries(home / ".history").value().size());
}

}  // namespace
