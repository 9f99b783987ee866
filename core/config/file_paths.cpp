// Where a `file:` or `image:` body is, what kind of contents it holds, and whether it names a secret.
#include <fmt/format.h>

#include <filesystem>

#include "core/config/compile.h"
#include "core/config/file_read.h"
#include "core/sys/file.h"
#include "core/text/utf8.h"

namespace config {

namespace {

namespace fs = std::filesystem;

// The text after the last "." of the file name, when that "." is not the name's first character.
std::optional<std::string_view> file_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string resolve_file_path(const ConfigLoader& loader, const std::string& base, const std::string& value) {
  std::string expanded = expand_home(value, loader.home);
  if (!expanded.empty() && expanded[0] == '/') return expanded;
  // As fs::path's `/` joins them, without taking either apart: a separator goes between unless
  // the base is empty or already ends in one.
  if (base.empty()) return expanded;
  std::string joined;
  joined.reserve(base.size() + 1 + expanded.size());
  joined += base;
  if (base.back() != '/') joined += '/';
  joined += expanded;
  return joined;
}

std::string source_folder(const std::string& source_path) {
  fs::path parent = fs::path(source_path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

const std::string& folder_of_source(CompileContext& context, const std::string& source_path) {
  if (context.folder.empty() || context.folder_source != source_path) {
    context.folder = source_folder(source_path);
    context.folder_source = source_path;
  }
  return context.folder;
}

bool has_svg_extension(std::string_view path) {
  auto ext = file_extension(path);
  return ext && utf8::ascii_lower(*ext) == "svg";
}

FileKind file_kind_by_extension(std::string_view path) {
  auto ext = file_extension(path);
  if (!ext) return FileKind::Text;
  std::string e = utf8::ascii_lower(*ext);
  if (e == "markdown" || e == "md") return FileKind::Md;
  if (e == "csv" || e == "tsv") return FileKind::Table;
  if (e == "svg" || e == "png") return FileKind::Image;
  if (e == "mmd") return FileKind::Diagram;
  return FileKind::Text;
}

qm::Result<FileKind> parse_file_kind(const std::optional<std::string>& value, FileKind by_extension) {
  if (!value) return by_extension;
  std::string word = utf8::ascii_lower(utf8::trim(*value));
  if (word == "text") return FileKind::Text;
  if (word == "md") return FileKind::Md;
  if (word == "table") return FileKind::Table;
  if (word == "image") return FileKind::Image;
  if (word == "diagram") return FileKind::Diagram;
  return qm::fail(fmt::format("{}: '{}' is not one of {}", "kind", *value, "text | md | table | image | diagram"));
}

bool file_has_secret(const std::string& path) {
  auto bytes = sys::read_file(path, kMaxBodyFileBytes);
  if (!bytes) return false;
  return bytes->find("${secret:") != std::string::npos;
}

}  // namespace config
