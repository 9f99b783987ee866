// The control tool against a broker of its own, with other processes on the same desktop: what
// taps in another process see of the hardware, Secure Input pushed to clients, dialogs answered
// only while they show, the system programs, browser windows, login items and the keychain.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "desktop/broker/wire.h"
#include "desktop/keychain.h"
#include "desktop/login_items.h"
#include "tests/support/desktop_broker.h"

namespace {

using qmtest::DesktopBrokerTest;

// keys, flags changes, left mouse
constexpr const char* kWatchMask = "7170";  // (1<<10)|(1<<11)|(1<<12)|(1<<1)

// The id that `show` gives the window titled `title`, or empty.
std::string window_id(const std::string& shown, const std::string& title) {
  // Windows are found by their quoted title after a closing parenthesis, and the first match wins.
  // The search then goes back to the nearest "window " before it, skips those 7 characters and
  // takes everything up to the next space as the id. A title that is not listed gives an empty
  // string, which a caller would pass on as an empty argument.
  auto quoted = shown.find("): \"" + title + "\"");
  if (quoted == std::string::npos) return "";
  auto start = shown.rfind("window ", quoted) + 7;
  return shown.substr(start, shown.find(' ', start) - start);
}

// The watcher prints one line for each event its tap sees: type, flags, keycode, text ("-" when
// there is none) and whether Secure Input is on. Lines are read strictly in order, so an event
// that should not have come makes the next comparison fail, even where no line checks for its
// absence.
TEST_F(DesktopBrokerTest, HeldModifiersTheMouseAndTapNoticesReachAnotherProcessTap) {
  auto watch = probe({"watch", kWatchMask});
  std::string ready = watch.line();
  // rfind with position 0 can match only at the very start, so this is a prefix test. The rest of
  // the line, after the 6 characters of "ready ", is the tap's id, needed further down for
  // tap-disable.
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  std::string tap = ready.substr(6);

  EXPECT_EQ(control({"flags", "cmd", "alt"}).code, 0);
  // Each modifier goes down as an event of its own, carrying the flags held after it: command
  // alone is 1048576 (1<<20), then option adds 524288 (1<<19), which makes 1572864. Keycodes 55
  // and 58 are the left command and option keys.
  EXPECT_EQ(watch.line(), "12 1048576 55 - 0");
  EXPECT_EQ(watch.line(), "12 1572864 58 - 0");
  EXPECT_NE(control({"show"}).out.find("held flags: cmd alt"), std::string::npos);
  control({"type", "k"});
  // Typing sends a key-down (10) and a key-up (11), and both carry the modifiers still held from
  // the earlier `flags` call.
  EXPECT_EQ(watch.line(), "10 1572864 40 k 0");
  EXPECT_EQ(watch.line(), "11 1572864 40 k 0");
  // A repeat is a key-down with no key-up after it. Were there one, the next line read below would
  // be type 11 instead of the flags change.
  control({"key", "40", "--repeat"});
  EXPECT_EQ(watch.line(), "10 1572864 40 k 0");
  // With no names, `flags` lets go of everything held. Command comes up first and leaves 524288
  // for option, then option comes up and leaves 0.
  control({"flags"});
  EXPECT_EQ(watch.line(), "12 524288 55 - 0");
  EXPECT_EQ(watch.line(), "12 0 58 - 0");

  // A click on a window brings it to the front after the tap has seen the click.
  std::string first = control({"open", "com.example.one", "One"}).out;
  // The second window is opened so that the first is no longer in front; otherwise the click below
  // would have nothing to change.
  control({"open", "com.example.two", "Two"});
  // The printed id ends with a line break, which must go before the id can serve as an argument or
  // as part of an expected text.
  first.pop_back();
  EXPECT_EQ(control({"mouse", "left", first}).code, 0);
  EXPECT_EQ(watch.line(), "1 0 0 - 0");
  EXPECT_NE(control({"show"}).out.find("window " + first + ": One"), std::string::npos);

  // The two notices are event types at the top of the 32-bit range, 0xFFFFFFFF for user input and
  // 0xFFFFFFFE for a time-out. They have no bit in the watch mask and reach the tap all the same,
  // with the other fields zero or empty.
  for (auto [cause, type] : {std::pair{"user", "4294967295"}, std::pair{"timeout", "4294967294"}}) {
    EXPECT_EQ(control({"tap-disable", tap, cause}).code, 0);
    EXPECT_EQ(watch.line(), std::string(type) + " 0 0 - 0");
    EXPECT_NE(control({"show"}).out.find("tap " + tap + " (pid " + std::to_string(watch.pid) + "): session active, disabled"),
              std::string::npos);
  }
  watch.kill();
}

// The last field of each watcher line follows Secure Input, which is switched here by one process
// and observed in another. Keys sent while it is on must leave no line at all in the watcher.
TEST_F(DesktopBrokerTest, SecureInputIsPushedAndKeepsKeysFromOtherProcessesTaps) {
  auto watch = probe({"watch", kWatchMask});
  ASSERT_EQ(watch.line().rfind("ready ", 0), 0u);
  // `key` without further switches sends just the key-down, so one line is read for it. Keycode 0
  // types "a" and keycode 1, used at the end, types "s".
  control({"key", "0"});
  EXPECT_EQ(watch.line(), "10 0 0 a 0");

  EXPECT_EQ(control({"set", "secure-input", "1", "--name", "loginwindow"}).code, 0);
  control({"type", "z"});            // withheld from the watching process
  control({"key", "56"});            // a modifier is not
  // This being the next line read is what proves that "z" was withheld: its key-down would have
  // come first. 131072 is 1<<17, the shift flag, and 56 is the left shift key.
  EXPECT_EQ(watch.line(), "12 131072 56 - 1");  // and the watcher knows Secure Input is on
  control({"key", "56", "--up"});
  EXPECT_EQ(watch.line(), "12 0 56 - 1");
  EXPECT_EQ(control({"set", "secure-input", "off"}).code, 0);
  control({"key", "1"});
  EXPECT_EQ(watch.line(), "10 0 1 s 0");
  watch.kill();
}

// The raw connection plays a client program that puts up dialogs, while the tool plays the person
// answering them. Buttons are numbered from 1 on the tool's command line but from 0 in the reply
// to the client.
TEST_F(DesktopBrokerTest, DialogAnswersBelongToTheDialogShowing) {
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(control({"answer", "1"}).code, 1);  // nothing shows: refused, not queued for later
  EXPECT_EQ(control({"show"}).out.find("queued answer"), std::string::npos);

  // Sent without waiting for the reply, because none comes until the dialog is answered further
  // down; a call that waited here would block the test for good.
  desktop::wire::send(fd, desktop::wire::Json::parse(
                              R"({"op":"run_alert","id":7,"alert":{"message":"Unlock quillmar secrets",)"
                              R"("informative":"Vault passphrase for secrets.qmv.","buttons":["Unlock","Cancel"],"field":2}})"));
  // The broker takes up the alert in its own time after the send, so the listing is asked for
  // until a dialog appears in it.
  std::string shown = show_until("dialog:");
  EXPECT_NE(shown.find("dialog: \"Unlock quillmar secrets\" [Unlock, Cancel], secure field"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  informative: \"Vault passphrase for secrets.qmv.\""), std::string::npos) << shown;

  // An answer queued for the next dialog waits for it; the one showing goes on waiting.
  EXPECT_EQ(control({"answer", "--next", "2", "later"}).code, 0);
  shown = control({"show"}).out;
  EXPECT_NE(shown.find("queued answer: button 2, text of 5 bytes"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("later"), std::string::npos);  // a queued text is never shown
  EXPECT_NE(shown.find("dialog:"), std::string::npos);

  // The label picks the first button, which the reply reports as 0. The queued answer must not be
  // used up here, or the client would receive button 1 with "later".
  EXPECT_EQ(control({"answer", "Unlock", "hunter2"}).code, 0);
  auto reply = desktop::wire::receive(fd);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(), R"({"id":7,"result":{"button":0,"field_text":"hunter2"}})");
  // This call can wait for its reply, since the queued answer is given as soon as the dialog
  // begins: number 2 becomes button 1, with the text "later".
  EXPECT_EQ(request(fd, R"({"op":"run_alert","id":8,"alert":{"message":"Next","buttons":["OK","Cancel"]}})"),
            R"({"button":1,"field_text":"later"})");

  EXPECT_EQ(control({"choose", "/tmp"}).code, 1);
  // Queued without a path, the choice stands for cancelling, so the next open panel returns null
  // instead of a folder. Without --next the same command fails while no panel is showing, as the
  // line before checks.
  EXPECT_EQ(control({"choose", "--next"}).code, 0);
  EXPECT_EQ(request(fd, R"({"op":"run_open_panel","id":9,"message":"Folder"})"), "null");  // cancelled
  ::close(fd);
}

// Buttons are named as `show` lists them: by label when exactly one button reads so, or by their
// number counted from 1; anything else is refused and the dialog keeps waiting.
TEST_F(DesktopBrokerTest, DialogButtonsAreNamedByLabelOrByTheirNumberFromOne) {
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  desktop::wire::send(fd, desktop::wire::Json::parse(
                              R"({"op":"run_alert","id":3,"alert":{"message":"Keys",)"
                              R"("buttons":["Grant\u2026","Grant\u2026","Cancel"]}})"));
  std::string shown = show_until("dialog:");
  EXPECT_NE(shown.find("dialog: \"Keys\" [Grant\u2026, Grant\u2026, Cancel], no field"), std::string::npos) << shown;

  struct Case {
    const char* button;
    int code;
  };
  const Case refused[] = {
      {"Grant\u2026", 1},  // two buttons read so
      {"Later", 1},        // none does
      {"4", 1},            // past the last
      {"0", 1},            // numbers count from 1
  };
  for (const auto& c : refused) {
    auto run = control({"answer", c.button});
    EXPECT_EQ(run.code, c.code) << c.button;
    EXPECT_FALSE(run.err.empty()) << c.button;
  }
  EXPECT_NE(control({"show"}).out.find("dialog: \"Keys\""), std::string::npos);  // still waiting
  // The number reaches a button whose label is ambiguous: 2 is the second "Grant…", reported as 1
  // counting from 0.
  EXPECT_EQ(control({"answer", "2"}).code, 0);
  auto reply = desktop::wire::receive(fd);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->dump(), R"({"id":3,"result":{"button":1,"field_text":""}})");

  // A queued label finds its button when the next dialog begins.
  EXPECT_EQ(control({"answer", "--next", "Cancel"}).code, 0);
  // The label is kept as text, since the buttons of the coming dialog are not yet known. "Cancel"
  // was third in the dialog above but is second in the next one, so the reply of 1 shows that it
  // is looked up there.
  EXPECT_NE(control({"show"}).out.find("queued answer: button \"Cancel\", text of 0 bytes"), std::string::npos);
  EXPECT_EQ(request(fd, R"({"op":"run_alert","id":4,"alert":{"message":"Next","buttons":["OK","Cancel"]}})"),
            R"({"button":1,"field_text":""})");
  ::close(fd);
}

// The client asks the broker to run `open` and `osascript`, and the results show up as windows and
// as a list of the programs run. The script runs last and activates Terminal, which is why
// Terminal is expected in front.
TEST_F(DesktopBrokerTest, SystemProgramsRunInTheBrokerAndOpenTheirWindows) {
  std::string file = (folder / "quillmar.yml").string();
  std::filesystem::create_directories(folder);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before `open` reads the file.
  std::ofstream(file) << "chords: []\n";
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  desktop::wire::Json open_t{{"op", "run_program"}, {"id", 1}, {"name", "open"}, {"args", {"-t", file}}};
  EXPECT_EQ(request(fd, open_t.dump()), R"({"error":"","exit_code":0,"output":"","started":true})");
  desktop::wire::Json settings{{"op", "run_program"}, {"id", 2}, {"name", "open"},
                               {"args", {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}}};
  request(fd, settings.dump());
  // After C++ unescaping, the script holds \"y\" inside an AppleScript string, so the command for
  // Terminal contains plain quotes around y. The listing of the window title puts the backslashes
  // back.
  desktop::wire::Json script{{"op", "run_program"}, {"id", 3}, {"name", "osascript"},
                             {"args", {"-e", "tell application \"Terminal\" to do script \"vim '/x/q \\\"y\\\".yml'\"", "-e",
                                       "tell application \"Terminal\" to activate"}}};
  request(fd, script.dump());

  std::string shown = control({"show"}).out;
  EXPECT_NE(shown.find("front: Terminal (com.apple.Terminal"), std::string::npos) << shown;
  EXPECT_NE(shown.find("): \"vim '/x/q \\\"y\\\".yml'\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("): \"System Settings\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("): \"quillmar.yml\" document file://" + file), std::string::npos) << shown;
  EXPECT_EQ(control({"text", window_id(shown, "quillmar.yml")}).out, "chords: []\n");

  std::string programs = control({"show", "--programs"}).out;
  // Programs are listed in the order they ran, with each argument quoted again: a quote gains a
  // backslash and a backslash is doubled. The two characters \" inside the script therefore appear
  // as the four characters \\\".
  EXPECT_EQ(programs, "open \"-t\" \"" + file + "\"\n"
                      "open \"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility\"\n"
                      "osascript \"-e\" \"tell application \\\"Terminal\\\" to do script \\\"vim '/x/q \\\\\\\"y\\\\\\\".yml'\\\"\" "
                      "\"-e\" \"tell application \\\"Terminal\\\" to activate\"\n");
  ::close(fd);
}

TEST_F(DesktopBrokerTest, TheToolsCommandsSayNothingOnStandardErrorAboutTheDesktop) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // empty: not compared
  };
  // The cases run in order against one broker, so the second reads back the clipboard that the
  // first has set. It is compared exactly: the tool adds no line break to the text.
  const Case cases[] = {
      {{"clipboard", "hello"}, ""},
      {{"clipboard"}, "hello"},
      {{"open", "com.apple.TextEdit", "Notes"}, ""},
      {{"show"}, ""},
      {{"set", "accessibility", "on"}, ""},
      {{"flags"}, ""},
      {{"keychain", "ls"}, ""},
  };
  for (const Case& c : cases) {
    qmtest::ControlRun ran = control(c.args);
    EXPECT_EQ(ran.code, 0) << c.args[0];
    EXPECT_EQ(ran.err, "") << c.args[0];
    if (!c.out.empty()) {
      EXPECT_EQ(ran.out, c.out) << c.args[0];
    }
  }
}

TEST_F(DesktopBrokerTest, BrowserWindowsCaretAndSlowApplications) {
  // Each address after --web becomes one web area, with an optional size after a last colon. The
  // port in the third address is not mistaken for a size, and that area gets 800×600. The window
  // itself takes the address of the first area.
  std::string id = control({"open", "com.google.Chrome", "Docs", "--web", "https://docs.example/a:1200x800",
                            "https://ads.example/b:300x250", "http://localhost:8080"}).out;
  id.pop_back();
  std::string shown = control({"show"}).out;
  EXPECT_NE(shown.find("window " + id + ": Docs <https://docs.example/a>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("    web area <https://docs.example/a> 1200×800\n"
                       "    web area <https://ads.example/b> 300×250\n"
                       "    web area <http://localhost:8080> 800×600\n"),
            std::string::npos)
      << shown;

  // Navigating changes the window's address and that of its first web area together, while the
  // area keeps its size of 1200×800.
  EXPECT_EQ(control({"navigate", id, "https://docs.example/c"}).code, 0);
  EXPECT_EQ(control({"retitle", id, "Other tab"}).code, 0);
  control({"type", "hi"});
  // The arguments are a start and a length, listed as 0+1. This leaves the "h" of "hi" selected,
  // so a key that did get through later would replace it and give "xi".
  control({"select", id, "0", "1"});
  shown = control({"show"}).out;
  EXPECT_NE(shown.find("window " + id + ": Other tab <https://docs.example/c>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("web area <https://docs.example/c> 1200×800"), std::string::npos) << shown;
  EXPECT_NE(shown.find("selection: 0+1\n"), std::string::npos) << shown;

  EXPECT_EQ(control({"caret", "none"}).code, 0);
  control({"type", "x"});  // the focus takes no typing
  shown = control({"show"}).out;
  EXPECT_NE(shown.find("text: \"hi\"\ncaret: none"), std::string::npos) << shown;
  EXPECT_EQ(control({"navigate", "999", "https://x.example"}).code, 1);

  int fd = raw_connect();
  // The process id is cut out of the listing: whatever stands between the first "pid " and the
  // closing parenthesis after it.
  auto pid = shown.substr(shown.find("pid ") + 4);
  pid = pid.substr(0, pid.find(')'));
  EXPECT_EQ(control({"ax-slow", pid, "80"}).code, 0);
  // The delay was set through the tool and is read back over another connection, so it is held by
  // the broker for the application with that process id.
  EXPECT_EQ(request(fd, R"({"op":"app_response_ms","id":1,"pid":)" + pid + "}"), "80");
  ::close(fd);
}

// The tool changes the settings, and this test process calls the same functions an application
// would, so each check shows that both see one state in the broker.
TEST_F(DesktopBrokerTest, LoginItemOutcomeAndKeychainSwitchesReachEveryProcess) {
  EXPECT_EQ(control({"login-item", "outcome", "requires-approval"}).code, 0);
  // Registering succeeds even when approval is still needed; only the status read afterwards tells
  // the two apart.
  ASSERT_TRUE(desktop::register_login_item().ok());  // this process, after the tool said so
  EXPECT_EQ(*desktop::login_item_status(), desktop::LoginItemStatus::RequiresApproval);
  EXPECT_EQ(control({"login-item", "approve"}).code, 0);
  EXPECT_EQ(*desktop::login_item_status(), desktop::LoginItemStatus::Enabled);
  EXPECT_EQ(control({"login-item", "approve"}).code, 1);  // nothing waits any more
  EXPECT_EQ(control({"login-item", "outcome", "not-found"}).code, 0);
  EXPECT_EQ(*desktop::login_item_status(), desktop::LoginItemStatus::NotFound);

  ASSERT_EQ(desktop::keychain_add_generic_password("quillmar", "vault-key", {1, 2, 3}), desktop::kSecSuccess);
  // Service and account are listed with a tab between them, and the stored bytes are not printed.
  EXPECT_EQ(control({"keychain", "ls"}).out, "quillmar\tvault-key\n");
  // While this switch is on, both this process's lookup and the tool's own listing fail. The item
  // itself is untouched and is found again once the switch is off.
  EXPECT_EQ(control({"keychain", "fail", "on"}).code, 0);
  EXPECT_EQ(desktop::keychain_find_generic_password("quillmar", "vault-key", nullptr), desktop::kSecIO);
  EXPECT_EQ(control({"keychain", "ls"}).code, 1);
  EXPECT_EQ(control({"keychain", "fail", "off"}).code, 0);
  EXPECT_EQ(desktop::keychain_find_generic_password("quillmar", "vault-key", nullptr), desktop::kSecSuccess);
  EXPECT_EQ(control({"keychain", "rm", "quillmar", "vault-key"}).code, 0);
  EXPECT_EQ(desktop::keychain_find_generic_password("quillmar", "vault-key", nullptr), desktop::kSecItemNotFound);
  // Removing an item that is already gone is reported as a failure, not as success with nothing
  // done.
  EXPECT_EQ(control({"keychain", "rm", "quillmar", "vault-key"}).code, 1);
}

TEST_F(DesktopBrokerTest, TheToolRefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // All cases share one broker and run in this order, so settings made by earlier rows stay in
  // force. Exit code 1 is a request that was understood but refused, while 2 also covers unknown
  // commands, missing arguments and arguments too many.
  const Case cases[] = {
      {{"set", "listen", "yes"}, 1},          // only on or off
      {{"set", "listen", "on"}, 0},
      {{"set", "nothing", "on"}, 2},
      {{"set", "screens", "1440x900,1920x1080"}, 0},
      {{"set", "screens", "wide"}, 1},
      {{"set", "screens", "none"}, 0},
      {{"set", "tap-timeout", "0"}, 1},
      {{"set", "focus-lock", "abc"}, 1},
      {{"tap-disable", "99999", "user"}, 1},
      {{"tap-disable", "1", "later"}, 1},
      {{"key", "300"}, 1},
      {{"flags", "hyper"}, 1},
      {{"mouse", "middle"}, 1},
      {{"mouse", "left", "999"}, 1},
      {{"login-item", "outcome", "maybe"}, 2},
      {{"keychain", "fail", "maybe"}, 2},
      {{"caret", "maybe"}, 2},
      {{"bogus"}, 2},
      {{"open", "com.example.only-bundle"}, 2},
      // An argument the tool does not know is a usage error, never ignored.
      {{"clipboard", "--x"}, 2},
      {{"clipboard", "one", "two"}, 2},
      {{"show", "--bogus"}, 2},
      {{"answer", "--later", "1"}, 2},
      {{"type", "a", "b"}, 2},
      {{"set", "listen", "on", "--name", "x"}, 2},
      {{"press", "1", "2", "3"}, 2},
      {{"serve", "--x"}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(control(c.args).code, c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  // The last accepted value is the one in force; the refused "wide" before it left nothing behind.
  EXPECT_NE(control({"show"}).out.find("screens: none"), std::string::npos);

  // The usage text names every command and every switch of `set`.
  std::string usage = control({}).err;
  // Two spaces before and one after make each name match as a whole entry. Without the space after
  // it, "key" would be satisfied by "keychain".
  for (const char* name : {"serve", "show", "open", "type", "key", "flags", "mouse", "tap-disable", "text", "close", "select",
                           "navigate", "retitle", "caret", "ax-slow", "clipboard", "click", "answer", "choose", "press",
                           "login-item", "keychain", "set", "accessibility", "listen", "post", "screen-capture",
                           "grant-on-request", "screen-locked", "tap-timeout", "secure-input", "focus-lock", "screens"})
    EXPECT_NE(usage.find(std::string("  ") + name + " "), std::string::npos) << name;
}

TEST_F(DesktopBrokerTest, TheStatusItemImageIsShown) {
  auto menu = probe({"menu", "Quit quillmar"});
  // The probe reports ready before the listing is asked for; earlier than that, its status item
  // might not be there yet.
  ASSERT_EQ(menu.line(), "ready");
  std::string shown = control({"show"}).out;
  EXPECT_NE(shown.find("  image: 36×36 template, #000000\n"), std::string::npos) << shown;
  menu.kill();
}

}  // namespace
