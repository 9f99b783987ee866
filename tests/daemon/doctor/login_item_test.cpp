// Start at login as plain code: the service's numbers and where the executable runs, the status
// texts, and which older start-up files are ours to remove.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "daemon/doctor/legacy_autostart.h"
#include "daemon/doctor/login_item.h"
#include "tests/support/daemon.h"

namespace {

using doctor::LoginItemStatus;

TEST(LoginItem, ServiceNumbersAndTheBundleCheck) {
  struct Case {
    long code;
    const char* exe;
    LoginItemStatus status;
  };
  // Codes 0, 1 and 2 decide alone, even for an executable outside a bundle. With 3 the path
  // decides: inside an .app bundle at Contents/MacOS the item is merely Off, elsewhere it is
  // Unavailable. The .app ending may be in either letter case, but Contents and MacOS have to
  // match exactly. An empty path is treated as outside a bundle.
  const Case cases[] = {
      {0, "/x/quillmar-daemon", LoginItemStatus::Off},
      {1, "/x/quillmar-daemon", LoginItemStatus::On},
      {2, "/x/quillmar-daemon", LoginItemStatus::WaitingApproval},
      {3, "/Applications/quillmar.app/Contents/MacOS/quillmar-daemon", LoginItemStatus::Off},
      {3, "/Applications/quillmar.APP/Contents/MacOS/quillmar-daemon", LoginItemStatus::Off},
      {3, "/Applications/quillmar.app/contents/MacOS/quillmar-daemon", LoginItemStatus::Unavailable},
      {3, "/Applications/quillmar.app/Contents/macos/quillmar-daemon", LoginItemStatus::Unavailable},
      {3, "/Applications/quillmar/Contents/MacOS/quillmar-daemon", LoginItemStatus::Unavailable},
      {7, "/home/u/build/quillmar-daemon", LoginItemStatus::Unavailable},
      {3, "", LoginItemStatus::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(doctor::status_from_service(c.code, c.exe), c.status);
  }
  EXPECT_STREQ(doctor::login_item_text(LoginItemStatus::Off), "off");
  EXPECT_STREQ(doctor::login_item_text(LoginItemStatus::On), "on");
  EXPECT_STREQ(doctor::login_item_text(LoginItemStatus::WaitingApproval),
               "registered, waiting for approval in System Settings \u2192 General \u2192 Login Items");
  EXPECT_STREQ(doctor::login_item_text(LoginItemStatus::Unavailable), "unavailable (run from quillmar.app)");
}

TEST(LoginItem, OnlyTheProductsOwnAgentNamesMatch) {
  struct Case {
    const char* name;
    bool ours;
  };
  // After the product name there has to be a dot, and the name has to end in .plist. That lets a
  // further part such as ".agent" through but stops "quillmarx" and "quillmar-old", whose next
  // character is not a dot.
  const Case cases[] = {
      {"com.halvern.quillmar.plist", true},
      {"com.halvern.quillmar.agent.plist", true},
      {"com.halvern.quillmar.plist.bak", false},
      {"com.halvern.quillmarx.plist", false},      // another product sharing the letters
      {"com.halvern.quillmar-old.plist", false},
      {"com.halvern.quill.plist", false},
      {"org.other.plist", false},
      {"com.halvern.quillmar.\xff.plist", false},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(doctor::is_legacy_agent_name(c.name), c.ours) << c.name;
}

TEST(LoginItem, RemovesTheDesktopFileAndOurAgentsInPathOrder) {
  qmtest::TempDir home;
  home.write(".config/autostart/quillmar.desktop", "x");
  // The z file is written first, so the sorted order expected below cannot come from the order of
  // creation.
  home.write("Library/LaunchAgents/com.halvern.quillmar.z.plist", "x");
  home.write("Library/LaunchAgents/com.halvern.quillmar.plist", "x");
  home.write("Library/LaunchAgents/com.halvern.quillmarx.plist", "x");
  home.write("Library/LaunchAgents/com.halvern.quillmar.plist.bak", "x");
  std::vector<std::string> booted;
  std::size_t removed =
      doctor::remove_legacy_autostart(home.path(), [&](const std::string& path) { booted.push_back(path); });
  // Three files go but the callback runs twice: the desktop file is counted without being passed
  // to it, since only launch agents are handed over.
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(booted, (std::vector<std::string>{home / "Library/LaunchAgents/com.halvern.quillmar.plist",
                                              home / "Library/LaunchAgents/com.halvern.quillmar.z.plist"}));
  EXPECT_FALSE(std::filesystem::exists(home / ".config/autostart/quillmar.desktop"));
  // Names that merely resemble ours survive, which matters because removal cannot be undone.
  EXPECT_TRUE(std::filesystem::exists(home / "Library/LaunchAgents/com.halvern.quillmarx.plist"));
  EXPECT_TRUE(std::filesystem::exists(home / "Library/LaunchAgents/com.halvern.quillmar.plist.bak"));
  // A second run finds nothing left. It has to return 0 without calling back, and the callback
  // fails the test if it is reached.
  EXPECT_EQ(doctor::remove_legacy_autostart(home.path(), [&](const std::string&) { ADD_FAILURE(); }), 0u);
}

}  // namespace
