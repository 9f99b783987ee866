/*
 * Starts helper programs in the background and kills and reaps them when the object that owns them
 * goes. Broker uses wait_until and connect_broker to hold its constructor until the socket accepts
 * a connection, for at most ten seconds, while Background returns as soon as the program is
 * spawned. Background's running() and kill_hard() share `reaped_`: whichever collects the child
 * first sets it, and neither waits on that pid again.
 */
#include "tests/support/running.h"

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qmtest {
namespace {

bool broker_answers(const std::string& folder) {
  int fd = connect_broker(folder);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int connect_broker(const std::string& folder, std::chrono::milliseconds limit) {
  std::string path = folder + "/broker.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A timeval wants whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
  timeval wait{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the deadline is looked at, so `done` runs at least once even with a limit of
    // zero.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Broker::Broker(std::string folder) : folder_(std::move(folder)) {
  sys::Command command;
  command.program = QM_DESKTOP_BIN;
  command.args = {"serve"};
  command.env_set = {{"QUILLMAR_DESKTOP", folder_}};
  auto child = sys::spawn(command);
  if (child) child_ = *child;
  wait_until([&] { return broker_answers(folder_); });
}

Broker::~Broker() {
  if (child_.pid <= 0) return;
  ::kill(child_.pid, SIGKILL);
  sys::wait(child_);
}

Background::Background(std::string program, std::vector<std::string> args,
                       std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> unset) {
  sys::Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  command.env_set = std::move(env);
  command.env_unset = std::move(unset);
  auto child = sys::spawn(command);
  if (child) child_ = *child;
}

Background::~Background() {
  if (child_.pid > 0 && !reaped_) kill_hard();
}

bool Background::signal(int number) const { return child_.pid > 0 && ::kill(child_.pid, number) == 0; }

void Background::kill_hard() {
  if (child_.pid <= 0 || reaped_) return;
  ::kill(child_.pid, SIGKILL);
  auto status = sys::wait(child_);
  reaped_ = true;
  if (status) code_ = status->code;
}

bool Background::running() {
  if (child_.pid <= 0 || reaped_) return false;
  int status = 0;
  // WNOHANG gives 0 while the child still runs; once it has ended, this same call reaps it.
  pid_t r = ::waitpid(child_.pid, &status, WNOHANG);
  if (r == 0) return true;
  reaped_ = true;
  // A child ended by a signal has no exit status, so `code_` stays empty for it.
  if (r == child_.pid && WIFEXITED(status)) code_ = WEXITSTATUS(status);
  return false;
}

}  // namespace qmtest
