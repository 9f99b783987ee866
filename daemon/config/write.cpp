#include "daemon/config/write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>

#include "core/config/file_text.h"
#include "core/sys/errno_text.h"
#include "core/sys/replace.h"
#include "daemon/history/hand_edits.h"
#include "daemon/history/record.h"
#include "daemon/history/store.h"
#include "daemon/config/tracked_files.h"

namespace edit {
namespace {

namespace fs = std::filesystem;

// A file that keeps changing under the command is given up on rather than chased for ever.
constexpr int kRedoRounds = 20;

std::string cannot_lock(const std::string& config_path, int error) {
  return fmt::format("{}: cannot lock: {}", config_path, sys::errno_text(error));
}

// This process's brief holds of the configuration's lock, wanted or taken (never destroyed).
struct BriefHolds {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  int waiting = 0;  // writers waiting for them
};

BriefHolds& brief_holds() {
  static auto* holds = new BriefHolds();
  return *holds;
}

// How long the worker waits for a brief hold before it says the configuration is busy.
constexpr auto BRIEF_WAIT = std::chrono::seconds(1);

std::string changed_meanwhile(const std::string& target) {
  return fmt::format("not changed: {} was changed by another program while this command ran; run it again", target);
}

// Puts `text` back where the command's own `ours` stands. Whatever anyone appends to the file in
// place meanwhile (to `ours` before the swap, or to the file swapped out after it) is kept on top
// of `text`; a file replaced as a whole meanwhile stays as it is.
qm::Status put_back(const std::string& target, std::string text, std::string ours) {
  for (int round = 0; round < kRedoRounds; ++round) {
    sys::Previous previous;
    auto back = sys::replace_unchanged(target, text, std::string_view(ours), &previous);
    if (!back) return qm::fail(fmt::format("{}: {}", target, sys::errno_text(back.error())));
    std::optional<std::string> now;
    if (*back) {
      now = previous.written_since(config::kMaxFileBytes);
    } else if (auto standing = config::read_text_file(target)) {
      now = std::move(*standing);
    }
    if (!now || !now->starts_with(ours)) return {};
    std::string appended = now->substr(ours.size());
    ours = *back ? text : *now;
    text += appended;
  }
  return {};
}

}  // namespace

std::string sibling_with_extension(const std::string& target, std::string_view suffix) {
  fs::path path(target);
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  // A leading dot (".hidden") starts a name, not an extension.
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return (path.parent_path() / (stem + "." + std::string(suffix))).string();
}

qm::Status write_atomic(const std::string& target, std::string_view text) {
  auto replaced = sys::replace_file(target, text);
  if (!replaced) return qm::fail(fmt::format("{}: {}", target, sys::errno_text(replaced.error())));
  return {};
}

qm::Result<sys::FileLock> lock_config(const std::string& config_path) {
  auto lock = sys::FileLock::acquire(config_path);
  if (!lock && lock.error() == ENOENT) return sys::FileLock::none();
  if (!lock) return qm::fail(cannot_lock(config_path, lock.error()));
  return std::move(*lock);
}

qm::Result<sys::FileLock> try_lock_config(const std::string& config_path) {
  const auto deadline = std::chrono::steady_clock::now() + BRIEF_WAIT;
  for (;;) {
    auto lock = sys::FileLock::try_acquire(config_path);
    if (lock) return std::move(*lock);
    if (lock.error() != EWOULDBLOCK) return qm::fail(cannot_lock(config_path, lock.error()));
    BriefHolds& holds = brief_holds();
    std::unique_lock guard(holds.mutex);
    if (holds.count == 0) return qm::fail(CONFIG_BUSY);
    ++holds.waiting;
    bool ended = holds.changed.wait_until(guard, deadline, [&] { return holds.count == 0; });
    --holds.waiting;
    if (!ended) return qm::fail(CONFIG_BUSY);
  }
}

int writers_waiting_for_brief_locks() {
  BriefHolds& holds = brief_holds();
  std::lock_guard guard(holds.mutex);
  return holds.waiting;
}

BriefLock::BriefLock(const std::string& config_path) {
  BriefHolds& holds = brief_holds();
  {
    std::lock_guard guard(holds.mutex);
    ++holds.count;
  }
  lock.emplace(lock_config(config_path));
}

BriefLock::~BriefLock() {
  // The file lock goes first, so that a writer woken below finds it free.
  lock.reset();
  BriefHolds& holds = brief_holds();
  {
    std::lock_guard guard(holds.mutex);
    --holds.count;
  }
  holds.changed.notify_all();
}

std::unique_ptr<BriefLock> lock_config_briefly(const std::string& config_path) {
  return std::make_unique<BriefLock>(config_path);
}

qm::Result<Committed> commit_write(const sys::FileLock& held, const std::string& config_path,
                                   const std::string& target, const std::optional<std::string>& old_text,
                                   const std::string& new_text, std::string_view source,
                                   std::string_view summary, const Redo& redo) {
  if (!held.holds()) return qm::fail(cannot_lock(config_path, ENOENT));
  history::History store = history::open(config_path);
  // The target is looked at too when the configuration does not read it (a pack switched off), so
  // that a hand edit of it is recorded before it is replaced.
  auto tracked = [&](const fs::path& main) {
    std::vector<fs::path> files = state::tracked_files(main);
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(target, ec);
    bool known = std::any_of(files.begin(), files.end(), [&](const fs::path& file) {
      std::error_code other;
      return fs::weakly_canonical(file, other) == real;
    });
    if (!known) files.emplace_back(target);
    return files;
  };
  sys::remove_dead_temporaries(target);
  std::optional<std::string> before = old_text;
  std::string after = new_text;
  // The text standing now, when someone else changed the file since `before` was read; the change
  // is then made again on it, or the command gives up.
  auto again_on = [&](int round) -> qm::Status {
    if (!redo || round == kRedoRounds) return qm::fail(changed_meanwhile(target));
    std::optional<std::string> now;
    if (auto text = config::read_text_file(target)) {
      now = std::move(*text);
    } else if (struct stat st {}; ::lstat(target.c_str(), &st) == 0) {
      return qm::fail(changed_meanwhile(target));
    }
    auto changed = redo(now);
    if (!changed) return qm::fail(changed.error());
    before = std::move(now);
    after = std::move(*changed);
    return {};
  };
  state::ConfigPtr config;
  for (int round = 0;; ++round) {
    // Each round records the change that stopped the one before as a hand edit of its own.
    history::check_hand_edits(store, config_path, tracked);
    std::optional<std::string_view> expected;
    if (before) expected = *before;
    sys::Previous previous;
    auto replaced = sys::replace_unchanged(target, after, expected, &previous);
    if (!replaced) return qm::fail(fmt::format("{}: {}", target, sys::errno_text(replaced.error())));
    if (!*replaced) {
      if (auto again = again_on(round); !again) return qm::fail(again.error());
      continue;
    }

    auto loaded = state::load_config_file(config_path);
    // A writer that had the file open before the swap may have written to the old file since:
    // that text is put back, never dropped with it.
    std::optional<std::string> late = previous.written_since(config::kMaxFileBytes);
    if (!loaded) {
      if (before) {
        // Put back only the command's own text: a change written on top of it since stays.
        if (auto restored = put_back(target, late ? *late : *before, after); !restored) return qm::fail(restored.error());
      } else {
        auto real = sys::link_target(target);
        std::string moved = real ? *real : target;
        (void)sys::rename_file(moved, sibling_with_extension(moved, "yml.rejected"));
      }
      return qm::fail(fmt::format("not changed (the config would not load, file left as it was): {}", loaded.error()));
    }
    if (!late) {
      config = std::move(*loaded);
      break;
    }
    if (auto back = put_back(target, *late, after); !back) return qm::fail(back.error());
    if (auto again = again_on(round); !again) return qm::fail(again.error());
  }

  Committed committed{std::move(config), {}, std::nullopt};
  std::optional<std::string_view> recorded_before;
  if (before) recorded_before = *before;
  auto entry = history::record_change(store, target, recorded_before, after, source, summary);
  if (entry) {
    committed.entry = std::move(*entry);
  } else {
    committed.unrecorded = fmt::format("{} was changed, but the history could not record it: {}", target, entry.error());
  }
  return committed;
}

}  // namespace edit
