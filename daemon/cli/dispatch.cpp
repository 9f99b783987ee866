#include "daemon/cli/dispatch.h"

#include <filesystem>
#include <fmt/format.h>
#include <vector>

#include "daemon/config/paths.h"

namespace cli {

namespace fs = std::filesystem;

std::string resolve_target_path(const std::string& config_path, const std::optional<std::string>& value) {
  if (!value) return config_path;
  std::string path = state::expand_tilde(*value);
  if (!path.empty() && path[0] == '/') return path;
  fs::path config(config_path);
  // A bare file name has an empty parent (the value stays relative to the working folder); a path
  // without any parent, such as "/", uses ".".
  fs::path parent = config.relative_path().empty() ? fs::path(".") : config.parent_path();
  return (parent / path).string();
}

bool same_file(const std::string& a, const std::string& b) {
  // Components without the empty one a trailing slash leaves, so "a/b/" and "a//b" equal "a/b".
  auto components = [](const std::string& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    std::vector<std::string> parts;
    for (const fs::path& part : ec ? fs::path(path) : real) {
      if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
  };
  return components(a) == components(b);
}

std::optional<std::string> first_option(const CliArgs& args, std::string_view name) {
  for (const auto& [option, value] : args.options) {
    if (option == name) return value;
  }
  return std::nullopt;
}

std::string not_loaded(const std::string& error) {
  return fmt::format("{} (run `quillmar check` and fix it first)", error);
}

}  // namespace cli
