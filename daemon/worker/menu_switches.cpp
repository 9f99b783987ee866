#include "daemon/worker/menu_switches.h"


#include <algorithm>
#include <thread>
#include <fmt/format.h>

#include "core/config/file_text.h"
#include "daemon/config/write.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/tap.h"
#include "daemon/mac/ui.h"
#include "daemon/ui/super_label.h"
#include "daemon/state/overlay_show.h"
#include "daemon/save/include_list.h"
#include "daemon/config/packs.h"
#include "daemon/state/state.h"
#include "daemon/ui/menu.h"
#include "daemon/worker/reload.h"
#include "daemon/worker/super_line.h"

namespace worker {
namespace {

// A menu write that did not happen: a red notice and the tooltip, as every failure of the worker.
void report_failure(const std::string& text) {
  mac::ui::set_tooltip(text);
  overlay::show(overlay::msg::Notice{text});
}

// Reads the configuration, changes its text and commits it through the write transaction, like
// the command line's edits: under the configuration's lock, hand edits recorded first, the new
// file replaced atomically, put back as it was when the whole configuration would not load, and
// the change recorded with the source "app". False, after a notice, when nothing was changed. The
// worker never waits for the lock: while a command holds it the switch is refused with a notice.
template <class Change>
bool rewrite_config(Change change) {
  std::string path = state::write_default_config();
  auto lock = edit::try_lock_config(path);
  if (!lock) {
    report_failure(lock.error());
    return false;
  }
  auto before = config::read_text_file(path);
  if (!before) {
    report_failure(before.error());
    return false;
  }
  auto [after, summary] = change(*before);
  // An editor's save that lands meanwhile is kept: the switch is made again on the text it left.
  auto redo = [&](const std::optional<std::string>& now) -> qm::Result<std::string> {
    if (!now) return qm::fail(fmt::format("{}: No such file or directory", path));
    return change(*now).first;
  };
  auto committed = edit::commit_write(*lock, path, path, *before, after, "app", summary, redo);
  if (!committed) {
    report_failure(committed.error());
    return false;
  }
  if (committed->unrecorded) report_failure(*committed->unrecorded);
  return true;
}

bool reload_succeeded() {
  reload_and_report();
  state::State& state = state::get();
  std::lock_guard lock(state.last_error.mutex);
  return !state.last_error.value.has_value();
}

}  // namespace

void toggle_pack(const std::string& pack) {
  // An entry is one `include:` line; a name that would break the list is never written.
  if (pack.empty() || pack.find_first_of("\r\n") != std::string::npos) return;
  bool written = rewrite_config([&](const std::string& text) {
    std::vector<save::IncludeEntry> entries = save::read_include_list(text);
    bool enabled = std::any_of(entries.begin(), entries.end(),
                               [&](const save::IncludeEntry& e) { return e.name == pack && e.enabled; });
    return std::pair{save::set_include_entry(text, pack, !enabled),
                     fmt::format("{} pack {}", enabled ? "disable" : "enable", pack)};
  });
  if (written) reload_and_report();
}

void set_super(const std::string& combination) {
  if (std::find(::ui::SUPER_CHOICES.begin(), ::ui::SUPER_CHOICES.end(), combination) == ::ui::SUPER_CHOICES.end())
    return;
  bool written = rewrite_config([&](const std::string& text) {
    return std::pair{with_super_line(text, combination), fmt::format("set super {}", combination)};
  });
  if (!written) return;
  // The committed file loaded; a reload can still fail (a pack changed meanwhile): its notice
  // shows then, not the new key.
  if (reload_succeeded()) mac::ui::flash_status(fmt::format("Super key: {}", mac::ui::super_label(combination)));
}

void grant_permissions() {
  mac::app::request_access();
  mac::ui::open({"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"});
  try {
    std::thread([] { mac::app::tap_retry(); }).detach();
  } catch (const std::exception&) {
    // without a thread the tap is tried again at the next start
  }
}

}  // namespace worker
