// Long-running programs for black-box tests: the shared desktop's broker in a folder of its own,
// and the daemon started in the background with its own HOME, so that a test can signal it, kill
// it, start a second one beside it and read what it wrote. Both are killed when they go.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sys/process.h"

namespace qmtest {

// Polls `done` every 10 ms until it holds or `limit` has passed; gives its last answer.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A connection to the broker serving the desktop folder `folder`, not yet greeted; a read on it
// that waits longer than `limit` fails (a broker that does not answer fails the test instead of
// hanging it). -1 when no broker listens there.
int connect_broker(const std::string& folder, std::chrono::milliseconds limit = std::chrono::seconds(20));

// `quillmar-desktop serve` on `folder`, answering before the constructor returns.
class Broker {
 public:
  explicit Broker(std::string folder);
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  sys::Child child_;
};

// A program started without waiting for it; its streams go to the null device.
class Background {
 public:
  Background(std::string program, std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> unset = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  int pid() const { return child_.pid; }
  bool started() const { return child_.pid > 0; }
  // Sends the signal; false when it could not be sent.
  bool signal(int number) const;
  // Kills it with SIGKILL and reaps it.
  void kill_hard();
  // Whether it is still running (reaps it when it ended); its exit code once it ended.
  bool running();
  std::optional<int> exit_code() const { return code_; }

 private:
  sys::Child child_;
  bool reaped_ = false;
  std::optional<int> code_;
};

}  // namespace qmtest
