// The self-test's window process on a shared desktop: it comes to the front with its window key,
// reports its text through `view`, empties it on `clear`, pastes with command-V, and quits on `quit`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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
  EXPECT_EQ(view_until([](const doctor::View& v) { return v.text.empty(); }).text, "");
  EXPECT_FALSE(std::filesystem::exists(window / "clear"));

  ASSERT_EQ(control({"clipboard", "pasted"}).code, 0);
  ASSERT_EQ(control({"key", "9", "--cmd"}).code, 0);  // command-V: the Edit menu's Paste
  EXPECT_EQ(view_until([](const doctor::View& v) { return v.text == "pasted"; }).text, "pasted");

  ASSERT_EQ(control({"open", "com.apple.TextEdit", "Other"}).code, 0);
  EXPECT_FALSE(view_until([](const doctor::View& v) { return !v.key; }).key);

  touch("quit");
  EXPECT_EQ(process.wait(), 0);
}

}  // namespace
