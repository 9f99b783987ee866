#include "daemon/cli/vault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

#include "core/text/utf8.h"
#include "daemon/history/entry.h"
#include "daemon/history/store.h"
#include "daemon/mac/keychain.h"
#include "daemon/state/unlock.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"
#include "core/sys/replace.h"
#include "core/vault/file.h"

namespace cli {
namespace {

std::string account_of(const std::string& config_path) { return vault::key_store_account(vault_path(config_path)); }

qm::Result<vault::SecretText> ask(VaultIo& io, std::string_view prompt) {
  io.err.flush();
  io.out.flush();
  return io.prompt.read_hidden(prompt);
}

// A vault opened before the vault's lock was taken, with what it took to open it.
struct Opened {
  vault::Vault vault;
  bool created = false;                         // new here, not yet saved
  std::optional<vault::SecretText> passphrase;  // when one was asked for
};

qm::Result<Opened> create_vault(const std::string& config_path, VaultIo& io) {
  const auto path = vault_path(config_path);
  io.err << fmt::format("No vault yet: creating {}.", path.string()) << '\n'
         << "If you forget this passphrase the secrets cannot be recovered." << '\n';
  auto first = ask(io, "New vault passphrase: ");
  if (!first) return qm::fail(first.error());
  if (utf8::count(first->view()) < 8) return qm::fail("passphrase must be at least 8 characters");
  auto second = ask(io, "Repeat passphrase: ");
  if (!second) return qm::fail(second.error());
  if (first->view() != second->view()) return qm::fail("passphrases differ");
  auto created = vault::create(first->view());
  if (!created) return qm::fail(vault::describe_error(created.error()));
  vault::set_path(*created, path);
  io.err << fmt::format("Recovery key (print it, keep it offline): {}", vault::recovery_key(*created)) << '\n';
  return Opened{std::move(*created), true, std::move(*first)};
}

qm::Result<Opened> open_vault(const std::string& config_path, vault::VaultFile file, VaultIo& io) {
  const auto path = vault_path(config_path);
  const std::string account = vault::key_store_account(path);
  // A kept key that is missing, unreadable or stale is passed over silently: the passphrase decides.
  if (auto kept = io.keys.get(account); kept && *kept) {
    if (auto opened = vault::open_with_key(file, (*kept)->span()); opened) {
      vault::set_path(*opened, path);
      return Opened{std::move(*opened), false, std::nullopt};
    }
  }
  auto passphrase = ask(io, "Vault passphrase: ");
  if (!passphrase) return qm::fail(passphrase.error());
  auto opened = vault::unlock_with_passphrase(std::move(file), passphrase->view());
  if (!opened) return qm::fail(vault::describe_error(opened.error()));
  (void)io.keys.set(account, opened->key.span());
  vault::set_path(*opened, path);
  return Opened{std::move(*opened), false, std::move(*passphrase)};
}

qm::Result<Opened> open_or_create(const std::string& config_path, VaultIo& io) {
  auto file = read_vault_file(vault_path(config_path));
  if (!file) return qm::fail(file.error());
  if (*file) return open_vault(config_path, std::move(**file), io);
  return create_vault(config_path, io);
}

// The vault as it is now, read again once its lock is held: the prompts were answered without the
// lock, so another command may have changed it meanwhile, and its change must be kept. The key
// that opened it before must still be its key (or the passphrase given must open it).
qm::Result<vault::Vault> reread_locked(const std::string& config_path, Opened opened, VaultIo& io) {
  const auto path = vault_path(config_path);
  auto file = read_vault_file(path);
  if (!file) return qm::fail(file.error());
  if (!*file) {
    if (opened.created) return std::move(opened.vault);
    return qm::fail(fmt::format("{} was removed meanwhile; nothing changed", path.string()));
  }
  vault::VaultFile& now = **file;
  const bool same_key = now.salt == opened.vault.file.salt && now.wrapped_key == opened.vault.file.wrapped_key;
  if (same_key || vault::open_with_key(now, opened.vault.key.span())) {
    vault::Vault current(std::move(now), opened.vault.key);
    vault::set_path(current, path);
    return current;
  }
  // Another command created the vault meanwhile: the passphrase given here may still open it.
  if (opened.passphrase) {
    if (auto reopened = vault::unlock_with_passphrase(std::move(now), opened.passphrase->view())) {
      (void)io.keys.set(vault::key_store_account(path), reopened->key.span());
      vault::set_path(*reopened, path);
      return std::move(*reopened);
    }
  }
  return qm::fail(fmt::format("{} was replaced by another command meanwhile; nothing changed", path.string()));
}

}  // namespace

std::filesystem::path vault_path(const std::string& config_path) {
  return std::filesystem::path(config_path).replace_filename("secrets.qmv");
}

qm::Result<std::optional<vault::VaultFile>> read_vault_file(const std::filesystem::path& path) {
  auto text = sys::read_file(path.string(), vault::kMaxFileBytes);
  if (!text) {
    if (text.error().kind == sys::ReadError::Kind::System && text.error().code == ENOENT) {
      return std::optional<vault::VaultFile>();
    }
    return qm::fail(sys::read_error_text(text.error()));
  }
  auto file = vault::parse_file(*text);
  if (!file) return qm::fail(vault::describe_error(file.error()));
  return std::optional<vault::VaultFile>(std::move(*file));
}

qm::Result<vault::Vault> open_or_create_vault(const std::string& config_path, VaultIo& io) {
  auto opened = open_or_create(config_path, io);
  if (!opened) return qm::fail(opened.error());
  // Not keeping the key only means that the next run asks for the passphrase again.
  if (opened->created) (void)io.keys.set(account_of(config_path), opened->vault.key.span());
  return std::move(opened->vault);
}

qm::Result<sys::FileLock> lock_vault(const std::string& config_path) {
  const std::string path = vault_path(config_path).string();
  auto lock = sys::FileLock::acquire(path);
  if (!lock) return qm::fail(fmt::format("{}: cannot lock: {}", path, sys::errno_text(lock.error())));
  // A killed writer's temporary keeps sealed values of secrets that may have been removed since.
  sys::remove_dead_temporaries(path);
  return std::move(*lock);
}

qm::Status record_vault_change(const std::string& config_path, const std::string& summary) {
  history::History h = history::open(config_path);
  // The log is no easier to read than the vault it speaks of.
  struct stat st {};
  const mode_t mode = ::stat(vault_path(config_path).c_str(), &st) == 0 ? st.st_mode & history::kMaxMode : 0600;
  history::Entry entry;
  entry.file = history::relative_name(h.base, vault_path(config_path));
  entry.source = "cli";
  entry.summary = summary;
  auto appended = history::append_entry(h.root, std::move(entry), mode);
  if (!appended) return qm::fail(appended.error());
  return {};
}

qm::Status record_secret_set(const std::string& config_path, const std::string& name) {
  return record_vault_change(config_path, fmt::format("set secret {} (value not stored)", name));
}

qm::Status record_secret_removed(const std::string& config_path, const std::string& name) {
  return record_vault_change(config_path, fmt::format("remove secret {}", name));
}

namespace {

// The vault is saved by then: a history that cannot record it is told, but does not make the
// command fail (running it again would change the vault twice).
void warn_unrecorded(const std::string& config_path, const qm::Status& recorded, VaultIo& io) {
  if (recorded) return;
  io.err << fmt::format("quillmar: {} was changed, but the history could not record it: {}",
                        vault_path(config_path).string(), recorded.error())
         << '\n';
}

}  // namespace

// Every prompt is answered before the vault's lock is taken, so a command waiting for its user
// never holds up another; the vault is read again under the lock and changed as it is then.
qm::Status secret_set(const std::string& config_path, const std::string& name, VaultIo& io) {
  auto opened = open_or_create(config_path, io);
  if (!opened) return qm::fail(opened.error());
  // The value is read before the name is judged, as the prompt order promises.
  auto value = ask(io, fmt::format("Value for {} (hidden): ", name));
  if (!value) return qm::fail(value.error());
  if (!vault::is_valid_name(name)) return qm::fail(vault::describe_error(vault::VaultError::bad_name(name)));

  auto lock = lock_vault(config_path);
  if (!lock) return qm::fail(lock.error());
  const bool created = opened->created;
  auto current = reread_locked(config_path, std::move(*opened), io);
  if (!current) return qm::fail(current.error());
  vault::Vault& v = *current;
  auto sealed = vault::seal(v.key, vault::bytes_of(name), vault::bytes_of(value->view()));
  if (!sealed) return qm::fail(vault::describe_error(sealed.error()));
  const std::int64_t at = vault::next_updated_at(v.file.entries, name);
  v.file.entries[name] = vault::Entry{at, std::move(*sealed)};
  if (auto saved = vault::save(v); !saved) return qm::fail(vault::describe_error(saved.error()));
  // A new vault's key is kept once the vault is there: never a key for a file that was not written.
  if (created) (void)io.keys.set(account_of(config_path), v.key.span());
  io.err << fmt::format("saved {0}; use it as ${{secret:{0}}}", name) << '\n';
  warn_unrecorded(config_path, record_secret_set(config_path, name), io);
  return {};
}

qm::Status secret_rm(const std::string& config_path, const std::string& name, VaultIo& io) {
  const std::string absent = fmt::format("{} is not in the vault", name);
  // Without a vault there is nothing to remove: no vault is created just to say so.
  auto file = read_vault_file(vault_path(config_path));
  if (!file) return qm::fail(file.error());
  if (!*file) return qm::fail(absent);
  auto opened = open_vault(config_path, std::move(**file), io);
  if (!opened) return qm::fail(opened.error());

  auto lock = lock_vault(config_path);
  if (!lock) return qm::fail(lock.error());
  auto current = reread_locked(config_path, std::move(*opened), io);
  if (!current) return qm::fail(current.error());
  vault::Vault& v = *current;
  auto it = v.file.entries.find(name);
  if (it == v.file.entries.end() || !it->second.sealed) return qm::fail(absent);
  it->second = vault::Entry{vault::next_updated_at(v.file.entries, name), std::nullopt};
  if (auto saved = vault::save(v); !saved) return qm::fail(vault::describe_error(saved.error()));
  warn_unrecorded(config_path, record_secret_removed(config_path, name), io);
  return {};
}

qm::Status secret_ls(const std::string& config_path, VaultIo& io) {
  auto file = read_vault_file(vault_path(config_path));
  if (!file) return qm::fail(file.error());
  if (!*file) return {};
  for (const auto& [name, entry] : (*file)->entries) {
    if (entry.sealed) io.out << name << '\n';
  }
  return {};
}

qm::Status unlock_command(const std::string& config_path, VaultIo& io) {
  auto passphrase = ask(io, "Vault passphrase: ");
  if (!passphrase) return qm::fail(passphrase.error());
  auto opened = state::unlock_vault(io.keys, vault_path(config_path), passphrase->view());
  if (!opened) return qm::fail(opened.error());
  io.err << "unlocked on this device" << '\n';
  return {};
}

qm::Status lock_command(const std::string& config_path, vault::KeyStore& keys) {
  return keys.remove(account_of(config_path));
}

std::optional<int> run_vault_command(const std::string& config_path, const std::vector<std::string>& args) {
  const std::size_t count = args.size();
  if (count == 0) return std::nullopt;
  const std::string& first = args[0];
  const bool secret = first == "secret" || first == "password";
  const std::string second = count > 1 ? args[1] : "";
  const bool form = (first == "unlock" && count == 1) || (first == "lock" && count == 1) ||
                    (secret && count == 2 && second == "ls") ||
                    (secret && count == 3 && (second == "set" || second == "rm"));
  if (!form) return std::nullopt;

  mac::KeychainStore keys;
  TerminalPrompt prompt;
  VaultIo io{keys, prompt, std::cout, std::cerr};
  qm::Status status;
  if (first == "unlock") status = unlock_command(config_path, io);
  else if (first == "lock") status = lock_command(config_path, keys);
  else if (second == "ls") status = secret_ls(config_path, io);
  else if (second == "set") status = secret_set(config_path, args[2], io);
  else status = secret_rm(config_path, args[2], io);
  std::cout.flush();
  if (!status) {
    std::cerr << fmt::format("quillmar: {}", status.error()) << '\n';
    std::cerr.flush();
    return 1;
  }
  return 0;
}

}  // namespace cli
