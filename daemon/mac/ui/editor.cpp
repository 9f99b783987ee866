// Opening files for the user: the configuration in the user's editor, the event log and the packs
// folder, through the desktop's `open` and `osascript` (never a program of this machine that
// happens to share the name). The daemon never waits for what it starts.
#include <pthread.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "core/sys/process.h"
#include "core/text/utf8.h"
#include "daemon/mac/ui.h"
#include "daemon/ui/editor.h"
#include "desktop/programs.h"

namespace mac::ui {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Starts the editor's own program; false when it cannot be started. It is reaped when it ends.
bool start_direct(const ::ui::DirectEditor& editor) {
  sys::Command command;
  command.program = editor.program;
  command.args = editor.args;
  command.search_path = editor.program.find('/') == std::string::npos;
  auto child = sys::spawn(command);
  if (!child) return false;
  try {
    std::thread([pid = child->pid] {
      pthread_setname_np(pthread_self(), "qm-editor");
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::exception&) {
    // without its reaper the editor still runs; it stays a zombie once it ends
  }
  return true;
}

}  // namespace

void open(std::vector<std::string> args) { desktop::run_program("open", args); }

void edit_config() {
  std::string path = utf8::lossy(daemon_links().config_to_edit());
  ::ui::EditorLaunch launch = ::ui::editor_launch(::ui::editor_text(env("VISUAL"), env("EDITOR")), path);
  if (auto* plain = std::get_if<::ui::DefaultEditor>(&launch)) {
    open(plain->open_args);
  } else if (auto* terminal = std::get_if<::ui::TerminalEditor>(&launch)) {
    desktop::run_program("osascript", terminal->osascript_args);
  } else {
    auto& direct = std::get<::ui::DirectEditor>(launch);
    if (!start_direct(direct)) open(direct.fallback_open_args);
  }
}

}  // namespace mac::ui
