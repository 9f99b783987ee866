/*
 * The switch is the mere existence of an empty file: turning it on writes the file, turning it off
 * removes it, and a file already absent counts as success.
 */
#include "desktop/folder.h"
#include "desktop/keychain.h"

#include <unistd.h>

#include <cerrno>

namespace desktop {

namespace {

std::string fault_path() { return desktop_folder() + "/keychain-fail"; }

}  // namespace

bool keychain_failing() { return ::access(fault_path().c_str(), F_OK) == 0; }

bool set_keychain_failing(bool failing) {
  if (!ensure_desktop_folder()) return false;
  if (failing) return write_private_file(fault_path(), "").ok();
  return ::unlink(fault_path().c_str()) == 0 || errno == ENOENT;
}

}  // namespace desktop
