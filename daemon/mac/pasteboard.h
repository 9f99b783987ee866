// The program's whole access to the general pasteboard. Every operation may be called from any
// thread: the work runs on the main thread, directly when the caller is already there, otherwise
// the caller waits for the main thread to run it (so the main thread must never wait for a thread
// that is inside one of these calls).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "daemon/msg/paste_snapshot.h"
#include "daemon/msg/paste_types.h"

namespace mac::pasteboard {

std::int64_t change_count();
// The plain text ("public.utf8-plain-text"), none when there is none.
std::optional<std::string> text();
keys::PasteSnapshot snapshot();
// How many times the program itself has written the pasteboard (counted before each write starts).
std::uint64_t own_writes();
// Writes the snapshot back as the user's own content (no marker types); no items clears.
void restore_snapshot(const keys::PasteSnapshot& snapshot);
// Clears the pasteboard and writes ONE item holding the pairs followed by the two transient
// marker types with empty data; gives the change count after the write. The pairs' bytes are
// moved into the item (a picture may be megabytes).
std::int64_t put_items(std::vector<keys::TypedBytes> pairs);

// What the clipboard holds for the clipboard-path action.
struct Files {
  std::vector<std::string> paths;
};
struct Image {
  std::string png;
};
struct Nothing {};
using PasteContent = std::variant<Files, Image, Nothing>;

// Files when any item has a file URL (all of them, in item order); else the first item's PNG, or
// its TIFF converted to PNG; else Nothing.
PasteContent read_content();

// PNG bytes of an image (SVG) at its own size, none when it cannot be drawn. Runs on the caller's
// thread.
std::optional<std::string> render_png(std::string_view bytes);

}  // namespace mac::pasteboard

namespace mac::worker {

// Puts of the user's clipboard back that are still to come: counted from before a paste writes the
// pasteboard until its snapshot is back (or dropped because someone wrote since), and while a late
// answer to command-C is watched for. Ending the process waits for them, so it never leaves the
// clipboard holding what the program pasted.
class PendingRestore {
 public:
  // None once the process is ending: nothing more may be written to the user's clipboard then.
  static std::optional<PendingRestore> begin();
  // Counted also while the process is ending: a restore that follows a write already made.
  static PendingRestore follow_up();
  PendingRestore(PendingRestore&& other) noexcept : held_(other.held_) { other.held_ = false; }
  PendingRestore& operator=(PendingRestore&&) = delete;
  ~PendingRestore();

 private:
  PendingRestore() = default;
  bool held_ = true;
};

// Stops further pastes and waits until no restore is still to come, at most `limit`; gives
// whether none is left.
bool finish_restores(std::chrono::milliseconds limit);

// Thread body: after the delay, writes the snapshot back only when the pasteboard's change count
// still equals `count` (nobody wrote since our own write); the snapshot is wiped either way.
void restore_later(keys::PasteSnapshot snapshot, int delay_ms, std::int64_t count);
// Starts restore_later on a new detached thread.
void spawn_restore(keys::PasteSnapshot snapshot, int delay_ms, std::int64_t count);

// The user's clipboard at this change count: while the program's own paste written at that count
// waits for its restore, what the restore puts back; otherwise what the pasteboard holds.
keys::PasteSnapshot user_snapshot(std::int64_t count);
// The plain text of the user's clipboard, read the same way; none when there is none.
std::optional<std::string> user_text();
// The files or picture of the user's clipboard, read the same way.
pasteboard::PasteContent user_content();

// At chord start: keeps the parked snapshot when its count is still current, else parks a fresh
// one (the snapshot is taken with the slot's mutex held).
void park_snapshot();
// Empties the slot and gives what it held.
std::optional<keys::ParkedSnapshot> take_parked_snapshot();

}  // namespace mac::worker
