#include "daemon/mac/pasteboard.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <mutex>
#include <thread>

#include "core/sys/clock.h"
#include "desktop/image.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"

namespace mac::pasteboard {

namespace {

// Counted before each of the program's own writes, so that whoever sees the change count move can
// tell whether the program itself may have moved it.
std::atomic<std::uint64_t> own_write_count{0};

// Runs the work on the main thread and gives its result.
template <class F>
auto on_main(F&& work) -> decltype(work()) {
  if (desktop::is_main_thread()) return work();
  std::optional<decltype(work())> slot;
  desktop::post_main_and_wait([&] { slot.emplace(work()); });
  return std::move(*slot);
}

template <class F>
void on_main_void(F&& work) {
  if (desktop::is_main_thread()) {
    work();
    return;
  }
  desktop::post_main_and_wait(work);
}

desktop::PasteItem make_item(const std::vector<std::pair<std::string, std::string>>& pairs) {
  desktop::PasteItem item;
  for (const auto& [type, bytes] : pairs) item.representations.emplace_back(type, bytes);
  return item;
}

// Main thread only.
std::int64_t write_items(std::vector<desktop::PasteItem> items) {
  ++own_write_count;
  desktop::pasteboard_clear();
  return desktop::pasteboard_write(std::move(items));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file-system path of a file URL ("file:///a%20b" is "/a b"); none for other URLs.
std::optional<std::string> file_url_path(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  url.remove_prefix(scheme.size());
  if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
  if (url.empty() || url.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && hex_value(url[i + 1]) >= 0 && hex_value(url[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2])));
      i += 2;
    } else {
      path.push_back(url[i]);
    }
  }
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::int64_t change_count() {
  return on_main([] { return desktop::pasteboard_change_count(); });
}

std::optional<std::string> text() {
  return on_main([]() -> std::optional<std::string> {
    auto items = desktop::pasteboard_items();
    for (const auto& item : items)
      if (const auto* t = item.find(keys::TYPE_PLAIN)) return *t;
    return std::nullopt;
  });
}

keys::PasteSnapshot snapshot() {
  return on_main([] {
    keys::PasteSnapshot snap;
    for (auto& item : desktop::pasteboard_items()) snap.items.push_back(std::move(item.representations));
    return snap;
  });
}

std::uint64_t own_writes() { return own_write_count.load(); }

void restore_snapshot(const keys::PasteSnapshot& snap) {
  on_main_void([&] {
    if (snap.items.empty()) {
      ++own_write_count;
      desktop::pasteboard_clear();
      return;
    }
    std::vector<desktop::PasteItem> items;
    for (const auto& pairs : snap.items) items.push_back(make_item(pairs));
    write_items(std::move(items));
  });
}

namespace {

desktop::PasteItem marked_item(std::vector<keys::TypedBytes> pairs) {
  desktop::PasteItem item{std::move(pairs)};
  item.representations.emplace_back(keys::TYPE_TRANSIENT, "");
  item.representations.emplace_back(keys::TYPE_AUTO_GENERATED, "");
  return item;
}

}  // namespace

std::int64_t put_items(std::vector<keys::TypedBytes> pairs) {
  std::vector<desktop::PasteItem> items;
  items.push_back(marked_item(std::move(pairs)));
  return on_main([&] { return write_items(std::move(items)); });
}

namespace {

// What the clipboard-path action finds in these items.
PasteContent content_of(const std::vector<desktop::PasteItem>& items) {
  if (items.empty()) return Nothing{};
  Files files;
  for (const auto& item : items)
    if (const auto* url = item.find(desktop::kTypeFileUrl))
      if (auto path = file_url_path(*url)) files.paths.push_back(std::move(*path));
  if (!files.paths.empty()) return files;
  for (const auto& item : items) {
    if (const auto* png = item.find(desktop::kTypePng)) return Image{*png};
    if (const auto* tiff = item.find("public.tiff"))
      if (auto png = desktop::tiff_to_png(*tiff)) return Image{std::move(*png)};
  }
  return Nothing{};
}

}  // namespace

PasteContent read_content() {
  return on_main([]() -> PasteContent { return content_of(desktop::pasteboard_items()); });
}

std::optional<std::string> render_png(std::string_view bytes) { return desktop::render_svg_to_png(bytes); }

}  // namespace mac::pasteboard

namespace mac::worker {

namespace {

struct PendingSnapshot {
  std::mutex mutex;
  std::optional<keys::ParkedSnapshot> slot;
};

PendingSnapshot& pending() {
  static auto* p = new PendingSnapshot();
  return *p;
}

struct Restores {
  std::mutex mutex;
  std::condition_variable none_left;
  int pending = 0;
  bool ending = false;
};

Restores& restores() {
  static auto* r = new Restores();
  return *r;
}

// While a paste's restore is still to come, the pasteboard holds the program's paste and the
// user's clipboard is the snapshot that restore will put back: the change count the paste wrote
// and a copy of that snapshot. A second chord in that time reads and keeps this, not the paste.
struct DueBack {
  std::mutex mutex;
  std::optional<std::int64_t> count;
  keys::PasteSnapshot snapshot;
};

DueBack& due_back() {
  static auto* d = new DueBack();
  return *d;
}

void expect_back(const keys::PasteSnapshot& snapshot, std::int64_t count) {
  auto& d = due_back();
  std::lock_guard lock(d.mutex);
  d.snapshot.items = snapshot.items;
  d.count = count;
}

void back_done(std::int64_t count) {
  auto& d = due_back();
  std::lock_guard lock(d.mutex);
  if (d.count != count) return;
  d.count.reset();
  d.snapshot.wipe();
}

}  // namespace

namespace {

// Calls `use` with the items a restore will put back, while the pasteboard's change count is
// still `count`, the one that restore's paste wrote; false when no restore stands for it.
template <class Use>
bool with_due_back(std::int64_t count, Use use) {
  auto& d = due_back();
  std::lock_guard lock(d.mutex);
  if (d.count != count) return false;
  use(d.snapshot.items);
  return true;
}

}  // namespace

keys::PasteSnapshot user_snapshot(std::int64_t count) {
  keys::PasteSnapshot copy;
  if (with_due_back(count, [&](const auto& items) { copy.items = items; })) return copy;
  return pasteboard::snapshot();
}

pasteboard::PasteContent user_content() {
  std::vector<desktop::PasteItem> items;
  bool due = with_due_back(pasteboard::change_count(), [&](const auto& due_items) {
    for (const auto& pairs : due_items) items.push_back(desktop::PasteItem{pairs});
  });
  return due ? pasteboard::content_of(items) : pasteboard::read_content();
}

std::optional<std::string> user_text() {
  std::optional<std::string> text;
  bool due = with_due_back(pasteboard::change_count(), [&](const auto& items) {
    for (const auto& item : items)
      for (const auto& [type, bytes] : item)
        if (!text && type == keys::TYPE_PLAIN) text = bytes;
  });
  return due ? text : pasteboard::text();
}

std::optional<PendingRestore> PendingRestore::begin() {
  auto& r = restores();
  std::lock_guard lock(r.mutex);
  if (r.ending) return std::nullopt;
  ++r.pending;
  return PendingRestore();
}

PendingRestore PendingRestore::follow_up() {
  auto& r = restores();
  std::lock_guard lock(r.mutex);
  ++r.pending;
  return PendingRestore();
}

PendingRestore::~PendingRestore() {
  if (!held_) return;
  auto& r = restores();
  std::lock_guard lock(r.mutex);
  if (--r.pending == 0) r.none_left.notify_all();
}

bool finish_restores(std::chrono::milliseconds limit) {
  auto& r = restores();
  std::unique_lock lock(r.mutex);
  r.ending = true;
  return r.none_left.wait_for(lock, limit, [&] { return r.pending == 0; });
}

void restore_later(keys::PasteSnapshot snapshot, int delay_ms, std::int64_t count) {
  sys::sleep_for(std::chrono::milliseconds(delay_ms));
  // Checked and written in one main-thread job, so no write can slip between the two.
  desktop::post_main_and_wait([&] {
    if (desktop::pasteboard_change_count() == count) pasteboard::restore_snapshot(snapshot);
  });
  snapshot.wipe();
}

void spawn_restore(keys::PasteSnapshot snapshot, int delay_ms, std::int64_t count) {
  expect_back(snapshot, count);
  auto shared = std::make_shared<keys::PasteSnapshot>(std::move(snapshot));
  auto ticket = std::make_shared<PendingRestore>(PendingRestore::follow_up());
  try {
    std::thread([shared, ticket, delay_ms, count] {
      pthread_setname_np(pthread_self(), "qm-restore");
      restore_later(std::move(*shared), delay_ms, count);
      back_done(count);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the clipboard still comes back, the caller waits for it.
    restore_later(std::move(*shared), delay_ms, count);
    back_done(count);
  }
}

void park_snapshot() {
  std::int64_t count = pasteboard::change_count();
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  if (p.slot && p.slot->count == count) return;
  p.slot.reset();
  p.slot.emplace(keys::ParkedSnapshot{count, user_snapshot(count)});
}

std::optional<keys::ParkedSnapshot> take_parked_snapshot() {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  std::optional<keys::ParkedSnapshot> taken = std::move(p.slot);
  p.slot.reset();
  return taken;
}

}  // namespace mac::worker
