/*
 * Drives the desktop layer through its public functions and reads back what it recorded: status
 * menu and icon, alerts and open panels, windows and typed keys, login items, program runs, image
 * conversion and overlay paints. Clicks and button presses queue their handlers, so tests pump the
 * main loop before checking the effects. Alerts and panels block, so an answer is queued
 * beforehand or given from a second thread. Much of this state belongs to the process and outlives
 * a test, which is why tests clear it first, close their windows or set values back.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/application.h"
#include "desktop/dialogs.h"
#include "desktop/event.h"
#include "desktop/folder.h"
#include "desktop/image.h"
#include "desktop/login_items.h"
#include "desktop/overlay_panel.h"
#include "desktop/programs.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"
#include "tests/support/running.h"

namespace {

using namespace desktop;

TEST(DesktopMenu, ClicksReachTheHandlerOnTheMainQueue) {
  status_item_create();
  status_item_set_menu({
      {.id = "status", .label = "● Active", .enabled = false},
      {.separator = true},
      {.id = "pause", .label = "Pause"},
      {.id = "packs", .label = "Packs", .submenu = {{.id = "pack:packs/a.yml", .label = "a", .checked = true}}},
  });
  std::vector<std::string> clicked;
  status_item_on_click([&](const std::string& id) { clicked.push_back(id); });

  EXPECT_TRUE(click_menu_item("pause"));
  EXPECT_TRUE(click_menu_item("pack:packs/a.yml"));  // inside a submenu
  EXPECT_FALSE(click_menu_item("status"));           // disabled
  EXPECT_FALSE(click_menu_item("packs"));            // a submenu opens, it does not act
  EXPECT_FALSE(click_menu_item("nothing"));
  EXPECT_TRUE(clicked.empty());  // nothing runs until the main queue does
  main_loop().pump();
  EXPECT_EQ(clicked, (std::vector<std::string>{"pause", "pack:packs/a.yml"}));

  EXPECT_TRUE(status_item_update("pause", [](MenuItem& m) { m.label = "Resume"; }));
  status_item_set_tooltip("quillmar — error");
  auto view = status_item_view();
  // The separator counts as an entry, so "pause" sits at index 2 and "packs" at 3.
  EXPECT_EQ(view.menu[2].label, "Resume");
  EXPECT_EQ(view.tooltip, "quillmar — error");
  EXPECT_TRUE(view.menu[3].submenu[0].checked);
}

TEST(DesktopMenu, TheIconImageMustFillItsSize) {
  status_item_create();
  struct Case {
    int width, height;
    std::size_t bytes;
    bool taken;
  };
  // A pixel takes four bytes: 36 × 36 × 4 = 5184 is taken and one byte less is not. 36 × 18 needs
  // 2592, so surplus bytes are refused too. The last two rows have matching byte counts, 0 and
  // 2000 × 1 × 4 = 8000, and are still refused, so the dimensions are judged as well.
  const Case cases[] = {
      {36, 36, 5184, true}, {36, 36, 5183, false}, {36, 18, 5184, false}, {0, 0, 0, false}, {2000, 1, 8000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(status_item_set_image({c.width, c.height, std::string(c.bytes, '\x7f'), false}), c.taken) << c.width << "x" << c.height;
  std::string warning(36 * 36 * 4, '\0');
  warning[0] = '\xff';
  ASSERT_TRUE(status_item_set_image({36, 36, warning, true}));
  EXPECT_EQ(status_item_view().image, (StatusImage{36, 36, warning, true}));  // the last image taken
}

TEST(DesktopMenu, MenuImageAndIconChangeTogether) {
  status_item_create();
  const std::string orange = [] {
    std::string rgba(36 * 36 * 4, '\0');
    // This replace takes a C string and measures it up to its first zero byte. The orange has
    // none, so four bytes replace four; a colour with a zero channel would shorten the buffer.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba.replace(i, 4, "\xeb\x8c\x14\xff");
    return rgba;
  }();
  ASSERT_TRUE(status_item_set_state({{.id = "status", .label = "⚠ Config error"}}, {36, 36, orange, false}, "warning"));
  StatusItemView view = status_item_view();
  EXPECT_EQ(view.menu, (std::vector<MenuItem>{{.id = "status", .label = "⚠ Config error"}}));
  EXPECT_EQ(view.image, (StatusImage{36, 36, orange, false}));
  EXPECT_EQ(view.icon, "warning");
  // An image that does not fill its size is refused with the rest.
  EXPECT_FALSE(status_item_set_state({{.id = "status", .label = "● Active"}}, {36, 36, "short", true}, "template"));
  // The view is read again because the earlier one was taken before the refused call, which must
  // not have changed the menu or the icon name on its own.
  view = status_item_view();
  EXPECT_EQ(view.menu[0].label, "⚠ Config error");
  EXPECT_EQ(view.icon, "warning");
}

TEST(DesktopDialogs, AWindowlessProgramGivesTheFrontBackWhenItsAlertCloses) {
  int editor = open_window({"com.example.notes", "", "Notes", "", "", ""});
  activate_ignoring_other_apps();
  EXPECT_TRUE(is_active());
  queue_alert_answer({0, "typed answer"});
  EXPECT_EQ(run_alert({"Name?", "", {"OK", "Cancel"}, Alert::Field::Text, ""}).field_text, "typed answer");
  ASSERT_TRUE(front_app());
  EXPECT_EQ(front_app()->bundle_id, "com.example.notes");

  // With a window of its own (the Doctor's), the program stays in front.
  int doctor = create_own_window("Doctor");
  queue_alert_answer({0, ""});
  run_alert({"Details", "", {"OK"}, Alert::Field::None, ""});
  EXPECT_TRUE(is_active());
  close_window(doctor);
  close_window(editor);
}

TEST(DesktopDialogs, QueuedAnswersAndSecureFields) {
  queue_alert_answer({0, "hunter2"});
  queue_alert_answer({1, ""});
  Alert unlock{"Unlock quillmar secrets", "", {"Unlock", "Cancel"}, Alert::Field::Secure, "typed"};
  // Answers are used in the order queued: button 0 with "hunter2" goes to the unlock alert, button
  // 1 to the one after it.
  auto first = run_alert(unlock);
  EXPECT_EQ(first.button, 0);
  EXPECT_EQ(first.field_text, "hunter2");
  EXPECT_EQ(run_alert({"Name?", "", {"OK", "Cancel"}, Alert::Field::Text, ""}).button, 1);
  auto shown = shown_alerts();
  ASSERT_GE(shown.size(), 2u);
  // Counted from the end, since earlier tests in the process may have left alerts in the list. The
  // unlock alert is second to last because the "Name?" alert followed it.
  EXPECT_EQ(shown[shown.size() - 2].message, "Unlock quillmar secrets");
  EXPECT_EQ(shown[shown.size() - 2].field_text, "");  // a secure field's text is never kept

  // An alert without a queued answer waits, holding its thread, until one comes.
  std::thread answer([] {
    // Polling is needed because the other thread puts the alert up at a moment this one cannot
    // know, and an answer given while none shows is refused.
    if (!qmtest::wait_until([] { return showing_alert().has_value(); })) {
      ADD_FAILURE() << "no alert showed within 10 s";
      queue_alert_answer({0, "late"});  // the waiting side still ends
      return;
    }
    EXPECT_TRUE(answer_showing_alert({0, "late"}));
    EXPECT_FALSE(answer_showing_alert({1, "twice"}));  // it has its answer already
  });
  EXPECT_EQ(run_alert({"Wait", "", {"OK"}, Alert::Field::Text, ""}).field_text, "late");
  answer.join();

  queue_open_panel_answer(std::string("/tmp/conf"));
  // A queued nullopt is an answer in itself: the second panel returns with no path instead of
  // waiting.
  queue_open_panel_answer(std::nullopt);
  EXPECT_EQ(run_open_panel("Choose"), "/tmp/conf");
  EXPECT_EQ(run_open_panel("Choose"), std::nullopt);
  EXPECT_EQ(showing_open_panel(), std::nullopt);
  EXPECT_FALSE(answer_showing_open_panel(std::string("/nowhere")));  // none shows: nothing is kept
  EXPECT_FALSE(answer_showing_alert({0, "nobody asked"}));
  // The refused alert answer must not have slipped into the queue, where it would answer a later
  // alert unasked.
  EXPECT_TRUE(queued_alert_answers().empty());

  // A panel waiting for its answer shows its message.
  std::thread choose([] {
    if (!qmtest::wait_until([] { return showing_open_panel().has_value(); })) {
      ADD_FAILURE() << "no panel showed within 10 s";
      queue_open_panel_answer(std::string("/tmp/sync"));
      return;
    }
    EXPECT_EQ(showing_open_panel(), "Folder for quillmar.yml");
    EXPECT_TRUE(answer_showing_open_panel(std::string("/tmp/sync")));
  });
  EXPECT_EQ(run_open_panel("Folder for quillmar.yml"), "/tmp/sync");
  choose.join();
}

TEST(DesktopOwnWindows, ButtonsLabelsAndKeyEquivalents) {
  int w = create_own_window("Doctor");
  EXPECT_TRUE(is_active());
  set_window_labels(w, {"Accessibility: ok"});
  int pressed = 0;
  add_window_button(w, "Recheck", 0, [&] { ++pressed; });
  EXPECT_TRUE(press_window_button(w, 0));
  EXPECT_FALSE(press_window_button(w, 5));
  main_loop().pump();
  EXPECT_EQ(pressed, 1);

  // Two buttons with one label are told apart by their tags, Return's included.
  int first = 0, second = 0;
  add_window_button(w, "Grant\u2026", 1, [&] { ++first; });
  add_window_button(w, "Grant\u2026", 2, [&] { ++second; });
  EXPECT_TRUE(press_window_button(w, 2));
  set_window_default_button(w, 1);
  EXPECT_TRUE(press_default_button(w));
  main_loop().pump();
  // Tag 2 was pressed directly and Return pressed tag 1, so each handler ran once; a lookup by
  // label could not have told the two apart.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(window_labels(w), (std::vector<std::string>{"Accessibility: ok"}));

  int pasted = 0;
  // Command-V is taken by the key equivalent and must not reach the window's text, which therefore
  // holds just the "a" typed after it.
  set_key_equivalent(u'v', kFlagCommand, [&] { ++pasted; });
  type_hardware_key(kKeyV, kFlagCommand, u"v");
  type_hardware_key(0, 0, u"a");
  flush_events();
  main_loop().pump();
  EXPECT_EQ(pasted, 1);
  EXPECT_EQ(window_text(w), "a");

  // Laid out anew, the window has only its new buttons.
  clear_window_buttons(w);
  add_window_button(w, "Try it", 1000, [] {});
  EXPECT_EQ(window_buttons(w), (std::vector<WindowButton>{{"Try it", 1000}}));
  EXPECT_FALSE(press_window_button(w, 0));
  EXPECT_FALSE(has_default_button(w));  // the default's tag names no button any more

  // A second window of its own is key until the first is made key again.
  int other = create_own_window("Try it");
  EXPECT_EQ(focused_window(own_app().pid, 50)->id, other);
  make_key_window(w);
  EXPECT_EQ(focused_window(own_app().pid, 50)->id, w);
  type_hardware_key(0, 0, u"b");
  flush_events();
  // The "b" joins the "a" from before, which shows that typing follows the key window rather than
  // the one created last.
  EXPECT_EQ(window_text(w), "ab");
  close_window(other);
  close_window(w);
}

// Gives a test its own desktop folder, named in QUILLMAR_DESKTOP and removed afterwards. SetUp
// creates neither the parent nor "desk", so the code under test has to make both levels unless the
// test does so itself.
class DesktopFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qm-desktop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    ::setenv("QUILLMAR_DESKTOP", (dir_ / "desk").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLMAR_DESKTOP");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(DesktopFolder, LoginItemsPersistInAPrivateFolder) {
  // Chooses what a later registration will lead to; it does not register anything, as the status
  // on the next line shows.
  set_login_item_outcome(LoginItemStatus::Enabled);
  EXPECT_EQ(*login_item_status(), LoginItemStatus::NotRegistered);
  ASSERT_TRUE(register_login_item().ok());
  EXPECT_EQ(*login_item_status(), LoginItemStatus::Enabled);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "desk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_ / "desk" / "login-item").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(unregister_login_item().ok());
  EXPECT_EQ(*login_item_status(), LoginItemStatus::NotRegistered);

  set_login_item_outcome(LoginItemStatus::RequiresApproval);
  ASSERT_TRUE(register_login_item().ok());
  EXPECT_EQ(*login_item_status(), LoginItemStatus::RequiresApproval);
  set_login_item_outcome(LoginItemStatus::NotFound);
  // NotFound shows through at once, although the item was registered above, and registering then
  // fails.
  EXPECT_EQ(*login_item_status(), LoginItemStatus::NotFound);
  EXPECT_FALSE(register_login_item().ok());
  // Set back so that later tests in the process start from an outcome that lets registration
  // succeed.
  set_login_item_outcome(LoginItemStatus::Enabled);
}

TEST_F(DesktopFolder, AFolderOpenToOthersIsClosed) {
  // Made in advance with open permissions, so the call has to narrow an existing folder and not
  // merely create one properly.
  std::filesystem::create_directories(dir_ / "desk");
  ::chmod((dir_ / "desk").c_str(), 0755);
  ASSERT_TRUE(ensure_desktop_folder().ok());
  struct stat st {};
  ::stat((dir_ / "desk").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DesktopPrograms, AnsweredByTheDesktop) {
  clear_program_calls();
  set_secure_input(SecureInputHolder{4242, "Terminal"});
  auto ioreg = run_program("ioreg", {"-l", "-w", "0", "-d", "1"});
  EXPECT_NE(ioreg.output.find("\"kCGSSessionSecureInputPID\"=4242"), std::string::npos);
  // The holder found by its process id is a running application with its name.
  bool named = false;
  for (const auto& app : running_apps()) named = named || (app.pid == 4242 && app.name == "Terminal");
  EXPECT_TRUE(named);
  set_secure_input(std::nullopt);
  EXPECT_EQ(run_program("ioreg", {"-l", "-w", "0", "-d", "1"}).output.find("SecureInputPID"), std::string::npos);

  set_screen_locked(true);
  EXPECT_NE(run_program("ioreg", {"-n", "Root", "-d1"}).output.find("\"IOConsoleLocked\" = Yes"), std::string::npos);
  set_screen_locked(false);
  EXPECT_NE(run_program("ioreg", {"-n", "Root", "-d1"}).output.find("\"IOConsoleLocked\" = No"), std::string::npos);

  EXPECT_TRUE(run_program("open", {"-t", "/tmp/quillmar.yml"}).started);
  EXPECT_TRUE(run_program("launchctl", {"bootout", "gui/501", "/x.plist"}).started);
  EXPECT_FALSE(run_program("rm", {"-rf", "/"}).started);
  auto calls = program_calls();
  // Four ioreg runs, then open, launchctl and rm make seven, so index 4 is the open call. The
  // refused rm is recorded as well.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[4], (ProgramCall{"open", {"-t", "/tmp/quillmar.yml"}}));

  auto marker = std::filesystem::temp_directory_path() / ("qm-open-" + std::to_string(::getpid()));
  // A marker left over from an earlier process with the same id would make the wait below succeed
  // without touch having run.
  std::filesystem::remove(marker);
  auto run = run_program("open", {"-n", "/usr/bin/touch", "--args", marker.string()});
  EXPECT_EQ(run.exit_code, 0);
  // The exit code is there before touch is sure to have created the file, hence the wait.
  EXPECT_TRUE(qmtest::wait_until([&] { return std::filesystem::exists(marker); })) << marker;
  std::filesystem::remove(marker);
}

TEST(DesktopPrograms, OpenTakesItsFileAfterTheEndOfOptions) {
  auto file = std::filesystem::temp_directory_path() / ("qm-open-dashed-" + std::to_string(::getpid()) + ".yml");
  { std::ofstream(file) << "chords: []\n"; }
  EXPECT_EQ(run_program("open", {"-t", "--", file.string()}).exit_code, 0);
  std::optional<std::string> text;
  // The file's window is found by its title, the bare file name; text stays unset if no window
  // matches, and the comparison then fails.
  for (const auto& window : all_windows())
    if (window.title == file.filename().string()) text = window_text(window.id);
  EXPECT_EQ(text, "chords: []\n");
  std::filesystem::remove(file);
}

TEST(DesktopImage, SvgBecomesPngOfItsOwnSize) {
  auto png = render_svg_to_png(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"><rect width=\"40\" height=\"30\" fill=\"#1e1e1e\"/></svg>");
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Reads four bytes as a big-endian number, as PNG stores them. The cast to unsigned char stops
  // bytes from 0x80 up from being sign-extended. Width starts at 16, after the 8-byte signature,
  // the 4-byte chunk length and the 4-byte chunk type, and height ends at byte 23, hence the size
  // check above.
  auto be32 = [&](std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>((*png)[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  };
  EXPECT_EQ(be32(16), 40u);  // IHDR width
  EXPECT_EQ(be32(20), 30u);  // IHDR height
  EXPECT_FALSE(render_svg_to_png("not an svg"));
  EXPECT_FALSE(render_svg_to_png(""));
}

TEST(DesktopImage, TiffBecomesPngOfItsOwnSize) {
  // Width 3 and height 2 differ, so a swap of the two would be noticed below.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
  gdk_pixbuf_fill(pixbuf, 0xff8000ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "tiff", nullptr, nullptr));
  std::string tiff(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);

  auto png = tiff_to_png(tiff);
  ASSERT_TRUE(png);
  ASSERT_GE(png->size(), 24u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t((*png)[at])) << 24) | (std::uint32_t(std::uint8_t((*png)[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t((*png)[at + 2])) << 8) | std::uint32_t(std::uint8_t((*png)[at + 3]));
  };
  EXPECT_EQ(be32(16), 3u);  // IHDR width
  EXPECT_EQ(be32(20), 2u);  // IHDR height
  EXPECT_FALSE(tiff_to_png("not a tiff"));
  EXPECT_FALSE(tiff_to_png(""));
}

TEST(DesktopOverlay, PaintsAreKept) {
  overlay_clear_paints();
  overlay_paint({"⌘⌥ ab", "#ffffff", "#000000cc", {10, 20, 80, 24}});
  EXPECT_TRUE(overlay_visible());
  overlay_hide();
  EXPECT_FALSE(overlay_visible());
  // Hiding ends the visibility but keeps the record of what was painted.
  ASSERT_EQ(overlay_paints().size(), 1u);
  EXPECT_EQ(overlay_paints()[0].text, "⌘⌥ ab");
  EXPECT_EQ(screens().size(), 1u);
  EXPECT_EQ(main_screen_visible_frame(), (Rect{0, 0, 1440, 876}));
  set_screens({});
  EXPECT_FALSE(main_screen_visible_frame());
  // Puts a screen back, since the empty list would otherwise stay in force for later tests in the
  // process.
  set_screens({Rect{0, 0, 1440, 900}});
}

}  // namespace
