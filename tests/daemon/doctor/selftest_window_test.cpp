// The self-test's window process on a shared desktop: it comes to the front with its window key,
// reports its text through `view`, empties it on `clear`, pastes with command-V, and quits on `quit`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "daemon/doctor/selftest_report.h"
#include "tests/support/daemon.h"
#include "tests/support/desktop_broker.h"
#include "tests/support/running.h"

namespace {

class SelftestWindow : public qmtest::DesktopBrokerTest {
 protected:
  // Waits (up to 10 s) until the view satisfies `done`; gives the last view read.
  doctor::View view_until(const std::function<bool(const doctor::View&)>& done) const {
    doctor::View view;
    qmtest::wait_until([&] { return done(view = doctor::parse_view(qmtest::read_file(window / "view"))); });
    return view;
  }
  void touch(const char* name) const { std::ofstream(window / name).flush(); }

  qmtest::TempDir dir;
  std::filesystem::path window = std::filesystem::path(dir.path()) / "window";
};

TEST_F(SelftestWindow, ReportsTypedTextClearsOnRequestAndQuits) {
  std::filesystem::create_directories(window);
  qmtest::Process process = qmtest::Process::start({QM_DAEMON_BIN, "selftest-window", window.string()});
  EXPECT_TRUE(view_until([](const doctor::View& v) { return v.key; }).key);

  ASSERT_EQ(control({"type", "hi\tthere"}).code, 0);
  EXPECT_EQ(view_until([](const doctor::View& v) { return v.text == "hi\tthere"; }).text, "hi\tthere");

  touch("clear");
  EXPECT_TRUE(qmtest::wait_until([&] { return !std::filesystem::exists(window / "clear"); }));
  EXPECT_EQ(view_until([](const doctor::View& v) { return v.text.empty(); }).text, "");

  ASSERT_EQ(control({"clipboard", "pasted"}).code, 0);
  ASSERT_EQ(control({"key", "9", "--cmd"}).code, 0);  // command-V: the Edit menu's Paste
  EXPECT_EQ(view_until([](const doctor::View& v) { return v.text == "pasted"; }).text, "pasted");

  ASSERT_EQ(control({"open", "com.apple.TextEdit", "Other"}).code, 0);
  EXPECT_FALSE(view_until([](const doctor::View& v) { return !v.key; }).key);

  touch("quit");
  EXPECT_EQ(process.wait(), 0);
}

// The runner types its next chord as soon as `clear` is gone, so by then the text must be empty
// and the view must say so: a clear still to come would wipe what the chord typed.
TEST_F(SelftestWindow, ClearIsGoneOnlyOnceTheTextIsEmpty) {
  std::filesystem::create_directories(window);
  qmtest::Process process = qmtest::Process::start({QM_DAEMON_BIN, "selftest-window", window.string()});
  ASSERT_TRUE(view_until([](const doctor::View& v) { return v.key; }).key);
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(control({"type", "abc"}).code, 0);
    ASSERT_EQ(view_until([](const doctor::View& v) { return v.text == "abc"; }).text, "abc");
    touch("clear");
    // Looked for without pause, so that the view is read the moment `clear` is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (std::filesystem::exists(window / "clear", ec) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_FALSE(std::filesystem::exists(window / "clear")) << "round " << round;
    EXPECT_EQ(doctor::parse_view(qmtest::read_file(window / "view")).text, "") << "round " << round;
  }
  touch("quit");
  EXPECT_EQ(process.wait(), 0);
}

}  // namespace
