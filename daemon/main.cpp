// quillmar-daemon: the daemon and the command-line tool in one executable.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("quillmar-daemon " QM_VERSION "\n", stdout);
  return 0;
}
