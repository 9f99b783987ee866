/*
 * Flushes all open output streams first, because _exit skips that.
 */
#include "daemon/base/exit.h"

#include <unistd.h>

#include <cstdio>

namespace main_ {

void exit_from_thread(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace main_
