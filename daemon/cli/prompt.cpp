#include "daemon/cli/prompt.h"
#include "core/sys/errno_text.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

namespace cli {
namespace {

volatile std::sig_atomic_t g_caught = 0;

extern "C" void note_signal(int sig) { g_caught = sig; }


bool write_all(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Signals that would end the process while echo is off: caught for the time of the read, so that
// the terminal is restored before the signal takes its usual course.
constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

qm::Result<vault::SecretText> TerminalPrompt::read_hidden(std::string_view prompt) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return qm::fail(sys::errno_text(errno));
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    int err = errno;
    ::close(fd);
    return qm::fail(sys::errno_text(err));
  }
  std::array<struct sigaction, kSignals.size()> previous{};
  struct sigaction catcher{};
  catcher.sa_handler = note_signal;
  sigemptyset(&catcher.sa_mask);
  catcher.sa_flags = 0;  // no SA_RESTART: the read below returns EINTR
  g_caught = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &catcher, &previous[i]);

  // Echo goes off before the prompt shows, so nothing typed in answer to it is ever echoed; input
  // typed ahead is kept, not flushed.
  termios hidden = saved;
  hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
  hidden.c_lflag |= ECHONL;
  ::tcsetattr(fd, TCSANOW, &hidden);

  // Grown by hand so that no copy of the typed text is left behind in a freed buffer.
  std::string line;
  line.reserve(256);
  int err = write_all(fd, prompt) ? 0 : errno;
  while (err == 0) {
    if (g_caught != 0) {
      err = EINTR;
      break;
    }
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR && g_caught == 0) continue;
      err = errno;
      break;
    }
    if (n == 0 || c == '\n') break;
    if (line.size() == line.capacity()) {
      std::string bigger;
      bigger.reserve(line.capacity() * 2);
      bigger = line;
      vault::wipe(line);
      line.swap(bigger);
    }
    line.push_back(c);
  }

  ::tcsetattr(fd, TCSANOW, &saved);
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  ::close(fd);
  if (g_caught != 0) {
    vault::wipe(line);
    ::raise(g_caught);
  }
  if (err != 0) {
    vault::wipe(line);
    return qm::fail(sys::errno_text(err));
  }
  if (!line.empty() && line.back() == '\r') {
    line.back() = '\0';
    line.pop_back();
  }
  return vault::SecretText(std::move(line));
}

}  // namespace cli
