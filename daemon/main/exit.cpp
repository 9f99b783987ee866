/*
 * Ends the process without exit handlers or static destructors, after flushing the stdio buffers
 * that _exit would drop.
 */
#include "daemon/main/exit.h"

#include <cstdio>
#include <unistd.h>

namespace main_ {

void exit_from_thread(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace main_
