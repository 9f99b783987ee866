/*
 * Builds per-user paths by joining text onto the home folder, without checking that anything
 * exists.
 */
#include "daemon/config/paths.h"

#include "core/config/home.h"

namespace state {

std::string home_dir() { return config::home_dir().value_or("/"); }

std::string join_path(std::string_view base, std::string_view rest) {
  std::string out(base);
  // Both "/" and an empty base give "/x" for "x", so an empty base becomes absolute.
  if (out.empty() || out.back() != '/') out += '/';
  out += rest;
  return out;
}

std::string expand_tilde(std::string_view text) {
  if (text == "~") return home_dir();
  if (text.starts_with("~/")) return join_path(home_dir(), text.substr(2));
  return std::string(text);
}

std::string config_dir_file_path() {
  return join_path(home_dir(), "Library/Application Support/quillmar/config-dir");
}

}  // namespace state
