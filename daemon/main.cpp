// quillmar-daemon: the daemon and the command-line tool in one executable.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon/base/panic.h"
#include "daemon/log/send.h"
#include "daemon/main/entry.h"

int main(int argc, char** argv) {
  main_::install_panic_hook(log_::send_panic);
  // A file-size limit (ulimit -f) then fails a write with EFBIG, which is reported and whose
  // temporary is removed, instead of killing the process in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  main_::run_thread_body("main", [&] { code = main_::main(args); });
  std::fflush(stdout);
  return code;
}
