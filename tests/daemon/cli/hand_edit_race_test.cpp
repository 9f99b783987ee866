// An editor saving the configuration while commands change it: every line the editor wrote must
// survive, whether it appends in place or saves a copy and renames it over the file. A command
// whose text went stale either makes its change again on the editor's text or says the file
// changed meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "tests/daemon/cli/edit_cases.h"

namespace {

constexpr int kLines = 300;
constexpr int kAddThreads = 3;
constexpr int kAddsEach = 20;
constexpr int kMaxEach = 200;

void append_in_place(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

void save_copy_over(const std::string& path, const std::string& line) {
  std::string text = qmtest::read_file(path);
  ASSERT_FALSE(text.empty());
  const std::string copy = path + ".edit~";
  std::FILE* out = std::fopen(copy.c_str(), "we");
  ASSERT_NE(out, nullptr);
  text += line;
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
  ASSERT_EQ(std::fclose(out), 0);
  ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
}

class HandEditRace : public cli_test::EditTest {
 protected:
  // Runs adds and sets beside an editor that saves one comment line every 5 ms; gives the keys of
  // those that succeeded.
  std::vector<std::string> race(const std::function<void(const std::string&, const std::string&)>& save) {
    home.write("quillmar.yml", "chords:\n  - keys: a0\n    text: first\n");
    std::atomic<bool> editing{true};
    std::thread editor([&] {
      for (int i = 0; i < kLines; ++i) {
        save(home / "quillmar.yml", "# hand " + std::to_string(i) + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // pacing of the editor, not a wait
      }
      editing = false;
    });
    std::vector<std::vector<std::string>> added(kAddThreads);
    std::vector<std::thread> adders;
    for (int t = 0; t < kAddThreads; ++t) {
      adders.emplace_back([&, t] {
        // at least kAddsEach each, and on for as long as the editor saves
        for (int i = 0; i < kAddsEach || (editing && i < kMaxEach); ++i) {
          std::string keys = "k" + std::to_string(t) + "x" + std::to_string(i);
          // add makes its change again on the editor's text; set gives up and says so
          qmtest::Outcome got = i % 2 == 0 ? run({"add", "--keys", keys, "--text", "chord " + keys})
                                           : run({"set", keys, "--text", "chord " + keys});
          if (got.code == 0) {
            added[t].push_back(keys);
          } else {
            EXPECT_NE(got.err.find("was changed by another program while this command ran"), std::string::npos) << got;
          }
        }
      });
    }
    for (std::thread& t : adders) t.join();
    editor.join();
    std::vector<std::string> all;
    for (const auto& keys : added) all.insert(all.end(), keys.begin(), keys.end());
    return all;
  }

  void expect_every_line(const std::string& text) const {
    int lost = 0;
    for (int i = 0; i < kLines; ++i) {
      if (text.find("# hand " + std::to_string(i) + "\n") == std::string::npos) ++lost;
    }
    EXPECT_EQ(lost, 0) << text;
  }
};

TEST_F(HandEditRace, LinesAppendedInPlaceSurviveAndSoDoTheChords) {
  std::vector<std::string> added = race(append_in_place);
  const std::string text = file("quillmar.yml");
  expect_every_line(text);
  // Appending never takes anything away, so every chord said to be written is in the file too.
  for (const std::string& keys : added) EXPECT_NE(text.find("keys: " + keys + "\n"), std::string::npos) << keys;
  EXPECT_GT(added.size(), 0u);
}

TEST_F(HandEditRace, CopiesRenamedOverTheFileSurvive) {
  race(save_copy_over);
  expect_every_line(file("quillmar.yml"));
}

}  // namespace
