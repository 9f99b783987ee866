// A stand-in for the sidecar `ulk` in tests (the real sidecar is not part of this project). Tests
// put it on PATH under the name `ulk`. Its arguments are steps, done in order:
//   --version            print "ulk-stub 1.0" on standard output
//   sleep MS             sleep
//   err TEXT             write TEXT on standard error
//   err-fill N           write N lines of 99 'e' characters and a line feed on standard error
//   write FILE TEXT      write TEXT into FILE (replacing it)
//   env NAME FILE        write the variable's value (or "<unset>") into FILE
//   spawn-sleeper FILE   start a child that sleeps 30 s and write its process id into FILE
//   kill-self            end by SIGKILL
//   exit N               end with exit code N
// Anything else is ignored; with no `exit` step it ends with 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void write_file(const char* path, const std::string& text) {
  if (FILE* f = std::fopen(path, "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : ""; };
    if (step == "--version") {
      std::printf("ulk-stub 1.0\n");
      std::fflush(stdout);
    } else if (step == "sleep") {
      ::usleep(static_cast<useconds_t>(std::atoi(arg(1))) * 1000);
      i += 1;
    } else if (step == "err") {
      std::fputs(arg(1), stderr);
      i += 1;
    } else if (step == "err-fill") {
      std::string line(99, 'e');
      line += '\n';
      for (int n = std::atoi(arg(1)); n > 0; --n) std::fputs(line.c_str(), stderr);
      i += 1;
    } else if (step == "write") {
      write_file(arg(1), arg(2));
      i += 2;
    } else if (step == "env") {
      const char* value = std::getenv(arg(1));
      write_file(arg(2), value ? value : "<unset>");
      i += 2;
    } else if (step == "spawn-sleeper") {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::sleep(30);
        ::_exit(0);
      }
      write_file(arg(1), std::to_string(pid));
      i += 1;
    } else if (step == "kill-self") {
      std::fflush(nullptr);
      ::raise(SIGKILL);
    } else if (step == "exit") {
      std::fflush(nullptr);
      return std::atoi(arg(1));
    }
  }
  return 0;
}
