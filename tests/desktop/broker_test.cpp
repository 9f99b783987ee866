// The shared desktop across processes: a key event posted by one process passes another process's
// tap and lands in a third process's window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "desktop/broker/wire.h"
#include "desktop/event.h"
#include "tests/support/desktop_broker.h"
#include "tests/support/running.h"

namespace {

// Runs a program to its end; gives its exit status and what it wrote on both outputs.
std::pair<int, std::string> run(const std::vector<std::string>& argv) {
  auto c = qmtest::Process::start(argv, true);
  std::string out = c.all();
  return {c.wait(), out};
}

std::string control(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QM_DESKTOP_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  auto c = qmtest::Process::start(argv);
  std::string out = c.all();
  c.wait();
  return out;
}

// A broker of its own in a fresh desktop folder for one test.
struct BrokerFixture : ::testing::Test {
  std::filesystem::path folder;
  qmtest::Process broker;
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("qm-broker-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ::setenv("QUILLMAR_DESKTOP", folder.c_str(), 1);
    broker = qmtest::Process::start({QM_DESKTOP_BIN, "serve"});
    // The socket file exists a moment before the broker listens on it.
    int fd = -1;
    ASSERT_TRUE(qmtest::wait_until([&] { return (fd = raw_connect()) >= 0; })) << "no broker answers in " << folder;
    ::close(fd);
  }
  void TearDown() override {
    broker.kill();
    ::unsetenv("QUILLMAR_DESKTOP");
    std::filesystem::remove_all(folder);
  }
  // A connection that speaks the wire directly, as a faulty or hostile client would.
  int raw_connect() { return qmtest::connect_broker(folder.string()); }
  // A raw connection that has said hello, as every process must before its first request.
  int hello_connect() {
    int fd = raw_connect();
    if (fd < 0) return fd;
    send_raw(fd, R"({"op":"hello","id":1,"version":)" + std::to_string(desktop::wire::kVersion) + "}");
    auto answer = desktop::wire::receive(fd);
    EXPECT_TRUE(answer && answer->contains("result")) << (answer ? answer->dump() : "no answer");
    return fd;
  }
  static void send_raw(int fd, const std::string& body) {
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    frame += body;
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }
};

using DesktopBroker = BrokerFixture;

// The window's process takes its keys on its own main queue, after the typing has been routed:
// read its text until it shows what is expected, or until the deadline has passed.
std::string window_text_when(const std::string& id, const std::string& expected) {
  std::string text;
  qmtest::wait_until([&] { return (text = control({"text", id})) == expected; });
  return text;
}

// `show` once it satisfies `done`, or as it is at the deadline.
std::string shown_when(const std::function<bool(const std::string&)>& done) {
  std::string shown;
  qmtest::wait_until([&] { return done(shown = control({"show"})); });
  return shown;
}
bool holds(const std::string& shown, const std::string& text) { return shown.find(text) != std::string::npos; }

TEST_F(DesktopBroker, PostedKeysPassAnotherProcessTapIntoAThirdProcessWindow) {
  const std::string probe = std::string(QM_BINARY_DIR) + "/desktop_probe";
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(folder / "broker.sock").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto window = qmtest::Process::start({probe, "window", "Target"});
  std::string ready = window.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  std::string id = ready.substr(6);
  auto swallower = qmtest::Process::start({probe, "swallow", "xz"});
  ASSERT_EQ(swallower.line(), "ready");

  control({"type", "xyzzy!"});
  EXPECT_EQ(window_text_when(id, "yy!"), "yy!");
  EXPECT_NE(control({"show"}).find("front: Probe (com.example.probe"), std::string::npos);

  // When the tapping process goes, its tap goes with it.
  const std::string swallower_tap = "(pid " + std::to_string(swallower.pid) + "): session";
  swallower.kill();
  std::string shown = shown_when([&](const std::string& s) { return !holds(s, swallower_tap); });
  ASSERT_EQ(shown.find(swallower_tap), std::string::npos) << shown;
  control({"type", "xz"});
  EXPECT_EQ(window_text_when(id, "yy!xz"), "yy!xz");

  window.kill();
}

TEST_F(DesktopBroker, MalformedRequestsAreAnsweredWithErrorsAndServingGoesOn) {
  int fd = hello_connect();
  ASSERT_GE(fd, 0);
  // Each row: a request and whether it must be refused.
  const std::vector<std::pair<std::string, bool>> rows = {
      {R"({"op":5,"id":1})", true},                                            // op not a text
      {R"({"op":"nonsense","id":2})", true},                                   // unknown op
      {R"({"op":"set_permission","id":3,"permission":1000,"granted":false})", true},  // out of range
      {R"({"op":"set_permission","id":4,"permission":"all"})", true},          // wrong type
      {R"({"op":"post_event","id":5})", true},                                 // no event
      {R"({"op":"post_event","id":6,"event":{"type":4000000000}})", false},    // a type no tap masks
      {R"({"op":"create_tap","id":7,"location":9})", true},
      {R"({"op":"tap_reply","rid":"x"})", false},                              // no answer at all
      {R"({"op":"preflight","id":8,"permission":0})", false},
  };
  for (const auto& [request, refused] : rows) send_raw(fd, request);
  for (const auto& [request, refused] : rows) {
    if (request.find("tap_reply") != std::string::npos) continue;
    auto reply = desktop::wire::receive(fd);
    ASSERT_TRUE(reply) << request;
    EXPECT_EQ(reply->contains("error"), refused) << request << " → " << reply->dump();
  }
  ::close(fd);
  // The broker still serves, and the permission table was not written past its end.
  EXPECT_NE(control({"show"}).find("secure input: off"), std::string::npos);
  EXPECT_EQ(control({"set", "accessibility", "on"}), "");
}

TEST_F(DesktopBroker, ATapChannelJoinsOnlyItsOwnProcessTapAndOnlyOnce) {
  ASSERT_EQ(control({"set", "accessibility", "on"}), "");
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  send_raw(fd, R"({"op":"hello","id":1,"version":)" + std::to_string(desktop::wire::kVersion) + "}");
  auto hello = desktop::wire::receive(fd);
  ASSERT_TRUE(hello && hello->contains("result")) << (hello ? hello->dump() : "no answer");
  auto serial = (*hello)["result"].value("channel", std::uint64_t{0});
  ASSERT_NE(serial, 0u) << hello->dump();
  send_raw(fd, R"({"op":"create_tap","id":2,"location":1,"placement":0,"options":0,"mask":1024})");
  auto created = desktop::wire::receive(fd);
  ASSERT_TRUE(created && (*created)["result"].is_number_unsigned()) << (created ? created->dump() : "no answer");
  auto tap = (*created)["result"].get<std::uint64_t>();
  // A channel's hello; true when it was taken (answered), false when the broker closed it.
  auto join = [&](std::uint64_t which, const std::string& tap_member) {
    int channel = raw_connect();
    if (channel < 0) return false;
    send_raw(channel, R"({"op":"hello","id":1,"version":)" + std::to_string(desktop::wire::kVersion) +
                          R"(,"tap_channel":)" + std::to_string(which) + tap_member + "}");
    auto answer = desktop::wire::receive(channel);
    ::close(channel);
    return answer && answer->contains("result");
  };
  const std::string its_tap = R"(,"tap":)" + std::to_string(tap);
  // Another process may not take this connection's taps.
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) ::_exit(join(serial, its_tap) ? 1 : 0);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process joined the connection's tap channel";
  // Each row: the connection and the tap named, and whether the channel is taken.
  const std::vector<std::tuple<std::uint64_t, std::string, bool>> rows = {
      {serial + 1000, its_tap, false},                                  // no such connection
      {serial, R"(,"tap":)" + std::to_string(tap + 1000), false},      // no such tap of it
      {serial, "", false},                                              // no tap named
      {serial, its_tap, true},
      {serial, its_tap, false},  // it has one already
  };
  for (const auto& [which, tap_member, taken] : rows) EXPECT_EQ(join(which, tap_member), taken) << which << tap_member;
  // The connection itself goes on serving; a tap of another process is not bound here.
  send_raw(fd, R"({"op":"preflight","id":3,"permission":0})");
  auto answer = desktop::wire::receive(fd);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->contains("result")) << answer->dump();
  send_raw(fd, R"({"op":"bind_tap","id":4,"tap":)" + std::to_string(tap + 1000) + "}");
  answer = desktop::wire::receive(fd);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->contains("error")) << answer->dump();
  ::close(fd);
}

TEST_F(DesktopBroker, ATapWithoutAChannelSeesNothingUntilBoundThenGetsItsEventsOverTheConnection) {
  ASSERT_EQ(control({"set", "accessibility", "on"}), "");
  int fd = hello_connect();
  ASSERT_GE(fd, 0);
  send_raw(fd, R"({"op":"create_tap","id":2,"location":1,"placement":0,"options":0,"mask":1024})");
  auto created = desktop::wire::receive(fd);
  ASSERT_TRUE(created && (*created)["result"].is_number_unsigned()) << (created ? created->dump() : "no answer");
  const std::string tap = std::to_string((*created)["result"].get<std::uint64_t>());
  send_raw(fd, R"({"op":"enable_tap","id":3,"tap":)" + tap + R"(,"enabled":true})");
  ASSERT_TRUE(desktop::wire::receive(fd));
  control({"type", "a"});  // enabled but not bound yet: the tap sees nothing
  send_raw(fd, R"({"op":"flush_events","id":6})");
  ASSERT_TRUE(desktop::wire::receive(fd));
  send_raw(fd, R"({"op":"bind_tap","id":4,"tap":)" + tap + "}");
  auto bound = desktop::wire::receive(fd);
  ASSERT_TRUE(bound && bound->contains("result")) << (bound ? bound->dump() : "no answer");
  control({"type", "b"});
  // The first event pushed to the tap is the key typed after it was bound.
  desktop::wire::Reader frames;
  std::optional<desktop::wire::EventFrame> pushed;
  ASSERT_TRUE(qmtest::wait_until([&] {
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) frames.consume(buffer, static_cast<std::size_t>(n));
    while (auto in = frames.next())
      if (in->event && in->event->kind == desktop::wire::EventFrame::Kind::TapPush) {
        pushed = in->event;
        return true;
      }
    return false;
  }));
  EXPECT_EQ(pushed->event.text, u"b");
  ::close(fd);
}

// What a raw connection receives, taken message by message as a test looks for them.
struct Inbox {
  int fd = -1;
  desktop::wire::Reader frames;
  // Messages read while looking for another: the desktop may answer a question before it pushes
  // an event sent earlier, so nothing read is dropped.
  std::deque<desktop::wire::Incoming> held;
  // The first message that `want` accepts, among those held or yet to come; fails with what came
  // instead.
  std::optional<desktop::wire::Incoming> next(const std::function<bool(const desktop::wire::Incoming&)>& want) {
    std::optional<desktop::wire::Incoming> found;
    std::size_t looked = 0;  // held messages looked at already
    bool ok = qmtest::wait_until([&] {
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) frames.consume(buffer, static_cast<std::size_t>(n));
      while (auto in = frames.next()) held.push_back(std::move(*in));
      for (; looked < held.size(); ++looked) {
        if (want(held[looked])) {
          found = std::move(held[looked]);
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(looked));
          return true;
        }
      }
      return false;
    });
    std::string seen;
    for (const auto& in : held) seen += in.event ? std::string(" [event frame]") : " " + in.head.dump();
    EXPECT_TRUE(ok) << "saw:" << seen;
    return found;
  }
  std::optional<desktop::wire::Incoming> answer_to(int id) {
    return next([id](const desktop::wire::Incoming& in) { return !in.event && in.head.value("id", 0) == id; });
  }
  // The next event pushed to a tap: its request id and the event.
  std::optional<std::pair<std::uint64_t, desktop::Event>> tap_push() {
    auto in = next([](const desktop::wire::Incoming& in) {
      return (in.event && in.event->kind == desktop::wire::EventFrame::Kind::TapPush) || in.head.value("push", "") == "tap";
    });
    if (!in) return std::nullopt;
    if (in->event) return std::pair{in->event->rid, in->event->event};
    return std::pair{in->head.value("rid", std::uint64_t{0}), desktop::wire::event_from(in->head["event"])};
  }
};

// A frame as the wire carries it: the body's length, then the body.
std::string frame_of(const std::string& body) {
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
  return frame + body;
}

std::string post_key(const std::u16string& text) {
  desktop::Event key;
  key.type = desktop::kKeyDown;
  key.text = text;
  return frame_of(R"({"op":"post_event","location":1,"event":)" + desktop::wire::to_json(key).dump() + "}");
}

// A raw connection with an active tap of its own (by default for key-downs), bound to the
// connection (its events and its answers go over the connection itself); gives the tap's number.
std::string own_tap(Inbox& inbox, std::uint64_t mask = desktop::event_mask_bit(desktop::kKeyDown)) {
  BrokerFixture::send_raw(inbox.fd, R"({"op":"create_tap","id":2,"location":1,"placement":0,"options":0,"mask":)" +
                                        std::to_string(mask) + "}");
  auto created = inbox.answer_to(2);
  if (!created || !created->head["result"].is_number_unsigned()) return "";
  const std::string tap = std::to_string(created->head["result"].get<std::uint64_t>());
  BrokerFixture::send_raw(inbox.fd, R"({"op":"enable_tap","id":3,"tap":)" + tap + R"(,"enabled":true})");
  BrokerFixture::send_raw(inbox.fd, R"({"op":"bind_tap","id":4,"tap":)" + tap + "}");
  return inbox.answer_to(3) && inbox.answer_to(4) ? tap : "";
}

// A process posts keys that pass its own tap, and the tap asks the desktop something before it
// answers (here over the process's one connection): the questions, sent with the keys or while a
// key waits, are answered in the meantime, and the tap sees every key in the order posted and
// decides what reaches the window.
TEST_F(DesktopBroker, APostersOwnTapCanAskTheDesktopBeforeItAnswers) {
  ASSERT_EQ(control({"set", "accessibility", "on"}), "");
  ASSERT_EQ(control({"set", "post", "on"}), "");
  auto window = qmtest::Process::start({std::string(QM_BINARY_DIR) + "/desktop_probe", "window", "Target"});
  std::string ready = window.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  const std::string id = ready.substr(6);
  Inbox inbox{hello_connect()};
  ASSERT_GE(inbox.fd, 0);
  control({"type", "x"});  // the desktop has routed keys before (its router is running)
  ASSERT_EQ(window_text_when(id, "x"), "x");
  const std::string tap = own_tap(inbox);
  ASSERT_NE(tap, "");
  auto ask = [&](int question) {
    return R"({"op":"is_tap_enabled","id":)" + std::to_string(question) + R"(,"tap":)" + tap + "}";
  };
  auto still_enabled = [&](int question) {
    auto answer = inbox.answer_to(question);
    return answer && answer->head["result"] == true;
  };
  auto reply = [&](std::uint64_t rid, const std::optional<std::u16string>& text) {
    std::string body = R"({"op":"tap_reply","rid":)" + std::to_string(rid);
    if (text) {
      desktop::Event key;
      key.type = desktop::kKeyDown;
      key.text = *text;
      body += R"(,"event":)" + desktop::wire::to_json(key).dump();
    }
    send_raw(inbox.fd, body + "}");
  };

  // Three keys and a question in one write: the question is read with the keys.
  std::string burst = post_key(u"a") + post_key(u"b") + post_key(u"c") + frame_of(ask(8));
  ASSERT_EQ(::send(inbox.fd, burst.data(), burst.size(), MSG_NOSIGNAL), static_cast<ssize_t>(burst.size()));
  auto a = inbox.tap_push();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->second.text, u"a");
  EXPECT_TRUE(still_enabled(8)) << "the question sent with the keys waited for the tap's own answer";
  send_raw(inbox.fd, ask(9));
  EXPECT_TRUE(still_enabled(9)) << "the question sent while the key waited waited for the tap's own answer";
  reply(a->first, u"a");  // passes unchanged
  auto b = inbox.tap_push();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second.text, u"b");
  reply(b->first, std::nullopt);  // swallowed
  auto c = inbox.tap_push();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second.text, u"c");
  reply(c->first, u"d");  // replaced
  // A key posted once the others are done takes the same way.
  std::string later = post_key(u"e");
  ASSERT_EQ(::send(inbox.fd, later.data(), later.size(), MSG_NOSIGNAL), static_cast<ssize_t>(later.size()));
  auto e = inbox.tap_push();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->second.text, u"e");
  send_raw(inbox.fd, ask(10));
  EXPECT_TRUE(still_enabled(10)) << "the question about the later key waited for the tap's own answer";
  reply(e->first, u"e");

  EXPECT_EQ(window_text_when(id, "xade"), "xade");
  send_raw(inbox.fd, ask(7));
  EXPECT_TRUE(still_enabled(7)) << "the tap was disabled: its answers were not read in time";
  ::close(inbox.fd);
  window.kill();
}

// The thread routing one process's posts may come to another process's key on its way to a tap of
// the first: that tap asks the desktop before it answers, as in the test above, and is answered.
// Here A's key-up waits for B's tap while B posts a key-down that only A's tap sees.
TEST_F(DesktopBroker, AKeyOfAnotherProcessOnItsWayToThePostersOwnTapLetsThatTapAsk) {
  ASSERT_EQ(control({"set", "accessibility", "on"}), "");
  ASSERT_EQ(control({"set", "post", "on"}), "");
  ASSERT_EQ(control({"set", "tap-timeout", "600000"}), "");  // a question left unread fails the wait below
  Inbox a{hello_connect()}, b{hello_connect()};
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  // A's tap sees key-downs, B's key-ups.
  const std::string tap_a = own_tap(a);
  ASSERT_NE(tap_a, "");
  ASSERT_NE(own_tap(b, desktop::event_mask_bit(desktop::kKeyUp)), "");
  auto reply = [&](Inbox& inbox, const std::pair<std::uint64_t, desktop::Event>& pushed) {
    send_raw(inbox.fd, R"({"op":"tap_reply","rid":)" + std::to_string(pushed.first) + R"(,"event":)" +
                           desktop::wire::to_json(pushed.second).dump() + "}");
  };

  desktop::Event up;
  up.type = desktop::kKeyUp;
  up.text = u"u";
  send_raw(a.fd, R"({"op":"post_event","location":1,"event":)" + desktop::wire::to_json(up).dump() + "}");
  auto held = b.tap_push();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->second.text, u"u");
  std::string down = post_key(u"k");
  ASSERT_EQ(::send(b.fd, down.data(), down.size(), MSG_NOSIGNAL), static_cast<ssize_t>(down.size()));
  reply(b, *held);
  auto seen = a.tap_push();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->second.text, u"k");
  send_raw(a.fd, R"({"op":"is_tap_enabled","id":8,"tap":)" + tap_a + "}");
  auto asked = a.answer_to(8);
  ASSERT_TRUE(asked) << "A's question waited for A's own tap's answer";
  EXPECT_EQ(asked->head["result"], true);
  reply(a, *seen);
  send_raw(a.fd, R"({"op":"flush_events","id":9})");
  EXPECT_TRUE(a.answer_to(9));
  ::close(a.fd);
  ::close(b.fd);
}

// A process whose keys pass its own tap goes, while the tap holds a key or after it answered: a
// held key passes on as if answered, the broker's threads reading that connection end, and the
// desktop goes on routing.
TEST_F(DesktopBroker, AProcessThatGoesWhileItsOwnTapHoldsAKeyLetsTheKeyPassAndLeavesNoReaderBehind) {
  ASSERT_EQ(control({"set", "accessibility", "on"}), "");
  ASSERT_EQ(control({"set", "post", "on"}), "");
  ASSERT_EQ(control({"set", "tap-timeout", "600000"}), "");  // only the process's going ends a wait
  auto window = qmtest::Process::start({std::string(QM_BINARY_DIR) + "/desktop_probe", "window", "Target"});
  std::string ready = window.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  const std::string id = ready.substr(6);
  // The broker's threads that read connections, by name.
  auto readers = [&] {
    std::map<std::string, int> named;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(broker.pid) + "/task", gone)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("qm-desk-conn", 0) == 0) ++named[name];
    }
    std::string out;
    for (const auto& [name, count] : named) out += name + " x" + std::to_string(count) + " ";
    return out;
  };
  const std::string window_only = "qm-desk-conn x1 ";  // the window process's connection
  std::string seen;
  EXPECT_TRUE(qmtest::wait_until([&] { return (seen = readers()) == window_only; })) << seen;

  struct Row {
    const char* what;
    std::u16string keys;  // each passes the tap; all but the last are answered before the process goes
    std::string window;   // the window's text afterwards
  };
  const std::vector<Row> rows = {
      {"while the tap holds its first key", u"a", "a"},
      {"while the tap holds a later key", u"bc", "abc"},
      {"after the tap answered", u"d", "abcd"},
  };
  for (const auto& row : rows) {
    Inbox inbox{hello_connect()};
    ASSERT_GE(inbox.fd, 0);
    ASSERT_NE(own_tap(inbox), "") << row.what;
    bool answer_last = row.keys == u"d";
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      std::string key = post_key(row.keys.substr(i, 1));
      ASSERT_EQ(::send(inbox.fd, key.data(), key.size(), MSG_NOSIGNAL), static_cast<ssize_t>(key.size()));
      auto pushed = inbox.tap_push();
      ASSERT_TRUE(pushed) << row.what;
      if (i + 1 < row.keys.size() || answer_last) send_raw(inbox.fd, R"({"op":"tap_reply","rid":)" + std::to_string(pushed->first) +
                                                                        R"(,"event":)" + desktop::wire::to_json(pushed->second).dump() + "}");
    }
    if (answer_last) window_text_when(id, row.window);  // the process goes once its key is through
    ::close(inbox.fd);
    EXPECT_EQ(window_text_when(id, row.window), row.window) << row.what;
    EXPECT_TRUE(qmtest::wait_until([&] { return (seen = readers()) == window_only; })) << row.what << ": " << seen;
  }
  control({"type", "e"});
  EXPECT_EQ(window_text_when(id, "abcde"), "abcde");
  window.kill();
}

TEST_F(DesktopBroker, AProcessThatLeavesMidDialogTakesNoAnswerMeantForAnother) {
  int first = hello_connect();
  ASSERT_GE(first, 0);
  send_raw(first, R"({"op":"run_alert","id":2,"alert":{"message":"Unlock","buttons":["OK","Cancel"]}})");
  std::string shown = shown_when([](const std::string& s) { return holds(s, "dialog: \"Unlock\""); });
  ASSERT_TRUE(holds(shown, "dialog: \"Unlock\"")) << shown;
  ::close(first);
  shown = shown_when([](const std::string& s) { return !holds(s, "dialog:"); });
  EXPECT_FALSE(holds(shown, "dialog:")) << shown;

  // A newer connection (likely given the same descriptor number) gets only its own answers, and
  // the answer it queues goes to its own dialog.
  int second = hello_connect();
  ASSERT_GE(second, 0);
  send_raw(second, R"({"op":"queue_alert_answer","id":2,"button":1,"field_text":"pw"})");
  auto queued = desktop::wire::receive(second);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->dump(), R"({"id":2,"result":true})");
  send_raw(second, R"({"op":"run_alert","id":3,"alert":{"message":"Prompt","buttons":["OK","Cancel"]}})");
  auto answered = desktop::wire::receive(second);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->dump(), R"({"id":3,"result":{"button":1,"field_text":"pw"}})");
  ::close(second);
}

TEST_F(DesktopBroker, AProcessOwnWindowIsItsOwnAndGoesWithIt) {
  const std::string probe = std::string(QM_BINARY_DIR) + "/desktop_probe";
  control({"show"});  // another process of the program has been on the desktop
  auto own = qmtest::Process::start({probe, "own", "quillmar selftest"});
  std::string ready = own.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  EXPECT_EQ(ready.substr(ready.size() - 2), " 1") << "the window process is not the active application";
  std::string id = ready.substr(6, ready.find(' ', 6) - 6);
  std::string shown = control({"show"});
  EXPECT_NE(shown.find("window " + id + ": quillmar selftest"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  window " + id + " (pid " + std::to_string(own.pid) + "): \"quillmar selftest\""), std::string::npos) << shown;

  own.kill();
  shown = shown_when([](const std::string& s) { return holds(s, "front: none"); });
  EXPECT_TRUE(holds(shown, "front: none")) << shown;
  EXPECT_EQ(control({"text", id}), "");  // the window is gone
}

TEST_F(DesktopBroker, TheStatusItemAndOverlayGoWithTheirProcess) {
  auto menu = qmtest::Process::start({std::string(QM_BINARY_DIR) + "/desktop_probe", "menu", "Quit quillmar"});
  ASSERT_EQ(menu.line(), "ready");
  std::string shown = control({"show"});
  EXPECT_NE(shown.find("[quit] Quit quillmar"), std::string::npos) << shown;
  EXPECT_NE(shown.find("overlay: visible"), std::string::npos) << shown;

  menu.kill();
  shown = shown_when([](const std::string& s) { return !holds(s, "status item:"); });
  EXPECT_EQ(shown.find("status item:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("overlay: hidden"), std::string::npos) << shown;
}

TEST_F(DesktopBroker, TheStatusItemTakesItsMenuImageAndIconInOneRequest) {
  int fd = hello_connect();
  ASSERT_GE(fd, 0);
  std::string red(36 * 36 * 4, '\0');
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = '\xff';
  const std::string image = R"({"width":36,"height":36,"rgba":")" + desktop::wire::to_base64(red) + R"(","template":false})";
  const std::string menu = R"([{"id":"status","label":"⚠ broken","enabled":false}])";
  // Each row: a request and whether it must be refused; a refused one changes nothing.
  const std::vector<std::pair<std::string, bool>> rows = {
      {R"({"op":"si_create","id":2})", false},
      {R"({"op":"si_set_state","id":3,"menu":)" + menu + R"(,"icon":"warning"})", true},             // no image
      {R"({"op":"si_set_state","id":4,"image":)" + image + R"(,"icon":"warning"})", true},           // no menu
      {R"({"op":"si_set_state","id":5,"menu":)" + menu + R"(,"image":{"width":36,"height":36,"rgba":"%%","template":false},"icon":"warning"})", true},
      {R"({"op":"si_set_state","id":6,"menu":)" + menu + R"(,"image":)" + image + R"(,"icon":"warning"})", false},
  };
  for (const auto& [request, refused] : rows) {
    send_raw(fd, request);
    auto reply = desktop::wire::receive(fd);
    ASSERT_TRUE(reply) << request;
    EXPECT_EQ(reply->contains("error"), refused) << request << " → " << reply->dump();
  }
  // An image that does not fill its size is answered false and changes nothing either.
  send_raw(fd, R"({"op":"si_set_state","id":7,"menu":[],"image":{"width":36,"height":36,"rgba":"AAAA","template":true},"icon":"template"})");
  auto reply = desktop::wire::receive(fd);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value("result", desktop::wire::Json()), desktop::wire::Json(false)) << reply->dump();

  // The status item lives while its process's connection does.
  std::string shown = control({"show"});
  EXPECT_NE(shown.find("status item: icon warning"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  [status] \u26a0 broken (disabled)\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  image: 36\u00d736 coloured, #ff0000\n"), std::string::npos) << shown;
  ::close(fd);
}

TEST_F(DesktopBroker, RequestsBeforeAHelloOfThisProtocolAreRefused) {
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  // Each row: a request and its answer's result, or null when it must be refused.
  const std::vector<std::pair<std::string, desktop::wire::Json>> rows = {
      {R"({"op":"front_app","id":1})", nullptr},
      {R"({"op":"hello","id":2})", nullptr},
      {R"({"op":"hello","id":3,"version":99})", nullptr},
      {R"({"op":"set_permission","id":4,"permission":0,"granted":false})", nullptr},
      {R"({"op":"hello","id":5,"version":)" + std::to_string(desktop::wire::kVersion) + "}",
       {{"version", desktop::wire::kVersion}, {"pid", broker.pid}}},
      {R"({"op":"preflight","id":6,"permission":0})", true},  // the refused request changed nothing
  };
  for (const auto& [request, result] : rows) {
    send_raw(fd, request);
    auto reply = desktop::wire::receive(fd);
    ASSERT_TRUE(reply) << request;
    auto got = reply->value("result", desktop::wire::Json());
    if (got.is_object()) got.erase("channel");  // the connection's number, for its tap channel
    if (result.is_null()) EXPECT_TRUE(reply->contains("error")) << request << " → " << reply->dump();
    else EXPECT_EQ(got, result) << request << " → " << reply->dump();
  }
  ::close(fd);
}

TEST_F(DesktopBroker, HostileMessagesFailAloneAndTheConnectionGoesOn) {
  int fd = hello_connect();
  ASSERT_GE(fd, 0);
  std::string deep = R"({"op":"si_set_menu","id":10,"menu":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  struct Row {
    const char* what;
    std::string bytes;  // whole frames
  };
  auto frame = [](const std::string& body) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    return out + body;
  };
  const std::vector<Row> rows = {
      {"invalid JSON", frame(R"({"op":"preflight",)")},
      {"a 200 KB menu nested 100,000 deep", frame(deep)},
      {"a head past its bound", frame(std::string(desktop::wire::kMaxHead + 1, ' '))},
      {"flags of 1e300", frame(R"({"op":"post_event","id":11,"event":{"flags":1e300}})")},
      {"a time-out of 1e300 ms", frame(R"({"op":"set_tap_timeout_ms","id":12,"ms":1e300})")},
      {"a window past int", frame(R"({"op":"window_text","id":13,"window":4294967296})")},
      {"a request that is not an object", frame("[1,2,3]")},
      {"a one-way request that fails", frame(R"({"op":"post_event","event":{"keycode":-1}})")},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(::send(fd, row.bytes.data(), row.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(row.bytes.size())) << row.what;
    auto refusal = desktop::wire::receive(fd);
    ASSERT_TRUE(refusal) << row.what;
    EXPECT_TRUE(refusal->contains("error")) << row.what << " → " << refusal->dump();
    // The same connection still serves.
    send_raw(fd, R"({"op":"preflight","id":99,"permission":0})");
    auto answer = desktop::wire::receive(fd);
    ASSERT_TRUE(answer) << row.what;
    EXPECT_EQ(answer->dump(), R"({"id":99,"result":true})") << row.what;
  }
  ::close(fd);
  EXPECT_NE(control({"show"}).find("secure input: off"), std::string::npos);
}

TEST_F(DesktopBroker, AClientKilledMidMessageLeavesTheBrokerServing) {
  // A raw client that stops halfway through a frame, and one that stops inside a frame's header.
  for (std::string partial : {std::string("\x00\x04\x00\x00{\"op\":\"pb_wr", 16), std::string("\x10\x00", 2)}) {
    int fd = hello_connect();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    ::close(fd);
  }
  // A real process killed while it is busy with the broker.
  auto window = qmtest::Process::start({std::string(QM_BINARY_DIR) + "/desktop_probe", "window", "Busy"});
  ASSERT_EQ(window.line().rfind("ready ", 0), 0u);
  control({"type", "abc"});
  window.kill();
  EXPECT_EQ(control({"clipboard", "still here"}), "");
  EXPECT_EQ(control({"clipboard"}), "still here");
}

TEST_F(DesktopBroker, EachProcessKnowsWhichDesktopItUsesQuietlyAndALostBrokerEndsIt) {
  const std::string probe = std::string(QM_BINARY_DIR) + "/desktop_probe";
  auto [status, said] = run({probe, "which", "-"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said.rfind("shared\nusing the shared desktop in " + folder.string() + " (broker pid ", 0), 0u) << said;

  // Joining the shared desktop says nothing on standard error: the first line is the probe's own.
  auto window = qmtest::Process::start({probe, "window", "Orphan"}, true);
  ASSERT_EQ(window.line().rfind("ready ", 0), 0u);
  broker.kill();
  // One line on standard error, then the process ends on its own.
  EXPECT_EQ(window.all(), "desktop_probe: the desktop broker in " + folder.string() + " went away; ending\n");
  EXPECT_EQ(window.wait(), 1);

  // No broker: a process that may run alone says so; one that must have a broker ends.
  auto [alone, alone_said] = run({probe, "which", "-"});
  EXPECT_EQ(alone, 0);
  EXPECT_EQ(alone_said.rfind("own\nusing an in-process desktop (no broker in " + folder.string() + ": ", 0), 0u) << alone_said;
  EXPECT_EQ(std::count(alone_said.begin(), alone_said.end(), '\n'), 2) << alone_said;
  ::setenv("QUILLMAR_DESKTOP_REQUIRE_BROKER", "1", 1);
  auto [required, required_said] = run({probe, "which", "-"});
  ::unsetenv("QUILLMAR_DESKTOP_REQUIRE_BROKER");
  EXPECT_EQ(required, 1);
  EXPECT_EQ(required_said.rfind("desktop_probe: no desktop broker answers in " + folder.string(), 0), 0u) << required_said;
  EXPECT_EQ(std::count(required_said.begin(), required_said.end(), '\n'), 1) << required_said;
  auto [tool, tool_said] = run({QM_DESKTOP_BIN, "show"});
  EXPECT_EQ(tool, 1);
  EXPECT_NE(tool_said.find("start one with: quillmar-desktop serve"), std::string::npos) << tool_said;
}

TEST_F(DesktopBroker, TheClipboardCarriesTextThroughBinaryFrames) {
  for (const std::string& text : std::vector<std::string>{"héllo ✓", "", "line\nbreak\ttab", std::string(100000, 'x')}) {
    EXPECT_EQ(control({"clipboard", text}), "");
    EXPECT_EQ(control({"clipboard"}), text);
  }
}

TEST_F(DesktopBroker, ATapOfAnotherProcessTooSlowIsDisabledAndTold) {
  ASSERT_EQ(control({"set", "tap-timeout", "100"}), "");
  std::string id = control({"open", "com.example.editor", "Notes"});
  id.pop_back();
  auto slow = qmtest::Process::start({std::string(QM_BINARY_DIR) + "/desktop_probe", "slow", "400"});
  ASSERT_EQ(slow.line(), "ready");
  control({"type", "a"});
  EXPECT_EQ(slow.line(), "key");
  EXPECT_EQ(slow.line(), "disabled by timeout");
  // The key went on unchanged after the time-out; the disabled tap sees no more keys.
  control({"type", "b"});
  EXPECT_EQ(window_text_when(id, "ab"), "ab");
  ::kill(slow.pid, SIGKILL);
  EXPECT_EQ(slow.all(), "");
  slow.wait();
}

TEST_F(DesktopBroker, ConnectionsPastTheCapAreTurnedAwayAndServingGoesOn) {
  std::vector<int> held;
  std::optional<desktop::wire::Json> refusal;
  // The cap is 64; connections closed by the set-up may still be counted for a moment.
  for (int i = 0; i < 80 && !refusal; ++i) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    // A connection turned away may be closed before its hello is sent: the refusal is read anyway.
    desktop::wire::send(fd, {{"op", "hello"}, {"id", 1}, {"version", desktop::wire::kVersion}});
    auto answer = desktop::wire::receive(fd);
    ASSERT_TRUE(answer);
    if (answer->contains("error")) refusal = answer;
  }
  ASSERT_TRUE(refusal) << "no connection was turned away";
  EXPECT_GE(held.size(), 64u);
  EXPECT_NE(refusal->value("error", "").find("serves 64 processes already"), std::string::npos) << refusal->dump();
  for (int fd : held) ::close(fd);
  // Serving goes on once the turned-away connections are gone.
  std::string shown = shown_when([](const std::string& s) { return holds(s, "secure input"); });
  EXPECT_NE(shown.find("secure input: off"), std::string::npos) << shown;
}

}  // namespace
