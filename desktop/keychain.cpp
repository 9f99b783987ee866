#include "desktop/keychain.h"

#include "desktop/folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/json/write.h"
#include "core/vault/base64.h"
#include "core/vault/secret_bytes.h"
#include "core/sys/file.h"

namespace desktop {
namespace {

struct Item {
  std::string service;
  std::string account;
  std::vector<unsigned char> data;
};

struct Items {
  std::vector<Item> items;
  ~Items() {
    for (auto& item : items) vault::wipe(item.data.data(), item.data.size());
  }
};

// Holds the keychain's lock file for one operation, so that the daemon and command-line runs
// never interleave a read and a write.
class Lock {
 public:
  explicit Lock(const std::filesystem::path& dir) {
    fd_ = ::open((dir / "keychain.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::optional<std::string> read_text(const std::filesystem::path& file, bool& missing) {
  auto bytes = sys::read_whole_file(file.string(), {.no_follow = true});
  missing = !bytes && bytes.error() == ENOENT;
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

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
    vault::wipe(data);
    text += "}";
  }
  text += "\n]}\n";
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  vault::wipe(text);
  return ok && std::rename(tmp.c_str(), file.c_str()) == 0;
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
  std::filesystem::path dir = *made;
  Lock lock(dir);
  if (!lock.held()) return kSecIO;
  Items items;
  const auto file = dir / "keychain.json";
  if (!load(file, items)) return kSecIO;
  auto [status, write] = change(items);
  if (write && !store(file, items)) return kSecIO;
  return status;
}

}  // namespace

std::filesystem::path keychain_path() { return std::filesystem::path(desktop_folder()) / "keychain.json"; }

int keychain_find_generic_password(std::string_view service, std::string_view account, std::vector<unsigned char>* data) {
  return with_items([&](Items& items) {
    Item* item = find(items, service, account);
    if (!item) return std::pair{kSecItemNotFound, false};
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
    vault::wipe(item->data.data(), item->data.size());
    item->data = data;
    return std::pair{kSecSuccess, true};
  });
}

int keychain_delete_generic_password(std::string_view service, std::string_view account) {
  return with_items([&](Items& items) {
    for (auto it = items.items.begin(); it != items.items.end(); ++it) {
      if (it->service == service && it->account == account) {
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
    if (names)
      for (const auto& item : items.items) names->push_back({item.service, item.account});
    return std::pair{kSecSuccess, false};
  });
}

}  // namespace desktop
