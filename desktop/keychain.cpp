/*
 * Every operation reads the whole item file into memory, works on that list and, if it changed
 * something, writes the whole list back, all under one file lock. The operations are passed to a
 * shared step as callables that return a status and a write flag, so a lookup or a listing leaves
 * the file untouched. Service and account must both match for an item to be found.
 */
#include "desktop/keychain.h"

#include "desktop/folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/json/write.h"
#include "core/vault/base64.h"
#include "core/vault/secret_bytes.h"
#include "core/sys/file.h"
#include "core/sys/lock.h"
#include "core/sys/replace.h"

namespace desktop {
namespace {

struct Item {
  std::string service;
  std::string account;
  std::vector<unsigned char> data;
};

struct Items {
  std::vector<Item> items;
  // Overwrites the loaded passwords however the operation ends; freeing the vectors alone would
  // leave the bytes in memory.
  ~Items() {
    for (auto& item : items) vault::wipe(item.data.data(), item.data.size());
  }
};

// The keychain holds a few keys; anything larger is not ours.
constexpr std::size_t kMaxKeychainBytes = 1u << 20;

std::optional<std::string> read_text(const std::filesystem::path& file, bool& missing) {
  auto bytes = sys::read_file(file.string(), kMaxKeychainBytes, {.no_follow = true});
  // Only a file that does not exist counts as missing. Any other read error must stay an error, or
  // the next add would replace an unreadable keychain with a single item.
  missing = !bytes && bytes.error().kind == sys::ReadError::Kind::System && bytes.error().code == ENOENT;
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// A missing file is an empty keychain and succeeds. One malformed item fails the whole load, and
// `out` may then hold the items before it, so it must not be stored.
bool load(const std::filesystem::path& file, Items& out) {
  bool missing = false;
  auto text = read_text(file, missing);
  if (!text) return missing;
  try {
    auto doc = nlohmann::json::parse(*text);
    for (const auto& j : doc.at("items")) {
      auto data = vault::base64_decode(j.at("data").get<std::string>());
      if (!data) return false;
      out.items.push_back(Item{j.at("service").get<std::string>(), j.at("account").get<std::string>(),
                               std::vector<unsigned char>(data->data(), data->data() + data->size())});
    }
  } catch (const std::exception&) {
    vault::wipe(*text);
    return false;
  }
  vault::wipe(*text);
  return true;
}

// Builds the text by hand in the layout that load parses: an `items` array of objects with the
// data in base64. An empty list gives an empty array, which loads as no items.
bool store(const std::filesystem::path& file, const Items& items) {
  std::string text = "{\"items\": [";
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    const Item& item = items.items[i];
    text += i == 0 ? "\n" : ",\n";
    text += "  {\"service\": ";
    json::append_string(text, item.service);
    text += ", \"account\": ";
    json::append_string(text, item.account);
    text += ", \"data\": ";
    std::string data = vault::base64_encode(item.data);
    json::append_string(text, data);
    // Base64 is only an encoding, so this copy reveals as much as the password itself and is wiped
    // too.
    vault::wipe(data);
    text += "}";
  }
  text += "\n]}\n";
  bool ok = sys::replace_file(file.string(), text, {.new_mode = 0600, .keep_mode = false, .follow_links = false}).ok();
  vault::wipe(text);
  return ok;
}

Item* find(Items& items, std::string_view service, std::string_view account) {
  for (auto& item : items.items) {
    if (item.service == service && item.account == account) return &item;
  }
  return nullptr;
}

// Runs one operation on the loaded items under the lock; `change` returns a status and whether the
// items are to be written back.
template <class Change>
int with_items(Change change) {
  auto made = ensure_desktop_folder();
  if (!made || keychain_failing()) return kSecIO;
  const auto file = std::filesystem::path(*made) / "keychain.json";
  // The daemon and command-line runs never interleave a read and a write.
  auto lock = sys::FileLock::acquire(file.string());
  if (!lock) return kSecIO;
  Items items;
  // Stopping here keeps a list that was only partly read from being written back.
  if (!load(file, items)) return kSecIO;
  auto [status, write] = change(items);
  // A failed write replaces the operation's own status, so an add or delete reports success only
  // once it is stored.
  if (write && !store(file, items)) return kSecIO;
  return status;
}

}  // namespace

std::filesystem::path keychain_path() { return std::filesystem::path(desktop_folder()) / "keychain.json"; }

int keychain_find_generic_password(std::string_view service, std::string_view account, std::vector<unsigned char>* data) {
  return with_items([&](Items& items) {
    Item* item = find(items, service, account);
    if (!item) return std::pair{kSecItemNotFound, false};
    // This copy outlives the wiping of the loaded items; it belongs to the caller.
    if (data) *data = item->data;
    return std::pair{kSecSuccess, false};
  });
}

int keychain_add_generic_password(std::string_view service, std::string_view account,
                                  const std::vector<unsigned char>& data) {
  return with_items([&](Items& items) {
    if (find(items, service, account)) return std::pair{kSecDuplicateItem, false};
    items.items.push_back(Item{std::string(service), std::string(account), data});
    return std::pair{kSecSuccess, true};
  });
}

int keychain_modify_generic_password(std::string_view service, std::string_view account,
                                     const std::vector<unsigned char>& data) {
  return with_items([&](Items& items) {
    Item* item = find(items, service, account);
    if (!item) return std::pair{kSecItemNotFound, false};
    // Wiped before the assignment, which may free the old buffer or overwrite only part of it.
    vault::wipe(item->data.data(), item->data.size());
    item->data = data;
    return std::pair{kSecSuccess, true};
  });
}

int keychain_delete_generic_password(std::string_view service, std::string_view account) {
  return with_items([&](Items& items) {
    for (auto it = items.items.begin(); it != items.items.end(); ++it) {
      if (it->service == service && it->account == account) {
        // Wiped before erase, which moves the later items down over this one. The loop returns at
        // once because erase invalidates `it`.
        vault::wipe(it->data.data(), it->data.size());
        items.items.erase(it);
        return std::pair{kSecSuccess, true};
      }
    }
    return std::pair{kSecItemNotFound, false};
  });
}

int keychain_list(std::vector<KeychainItemName>* names) {
  return with_items([&](Items& items) {
    // Names are appended, so whatever the caller's vector already holds stays in front.
    if (names)
      for (const auto& item : items.items) names->push_back({item.service, item.account});
    return std::pair{kSecSuccess, false};
  });
}

}  // namespace desktop
