/*
 * Turns the clipboard into typed paths, with files taking precedence over an image. File paths are
 * quoted one by one and joined; an image is first written to a free name in the configured folder,
 * its name expanded from a template, and then that path is quoted. Typing is the last step on both
 * ways, so a failure before it leaves nothing typed.
 */
#include "daemon/fire/clipboard_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/config/quote.h"
#include "core/template/expand.h"
#include "core/text/utf8.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/selection.h"
#include "daemon/fire/fire_context.h"
#include "daemon/fire/perform.h"

namespace worker {

namespace {

bool exists(const std::string& path) {
  // lstat looks at the link itself, so a dangling symbolic link also counts as taken.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.ends_with('/') ? folder + name : folder + "/" + name;
}

qm::Result<mac::worker::Performed> type_paths(const std::string& text) {
  if (!mac::inject::type_text(text)) return qm::fail(mac::worker::POST_FAILED);
  return mac::worker::Performed{utf8::count(text), "clipboard_path"};
}

}  // namespace

std::string free_image_path(const std::string& folder, const std::string& name) {
  std::string path = join(folder, name);
  if (!exists(path)) return path;
  auto dot = name.rfind('.');
  // A leading dot is part of the stem: ".png" becomes ".png-1", while "a.b.png" becomes
  // "a.b-1.png".
  bool has_ext = dot != std::string::npos && dot != 0;
  std::string stem = has_ext ? name.substr(0, dot) : name;
  std::string ext = has_ext ? name.substr(dot) : std::string();
  for (unsigned n = 1;; ++n) {
    path = join(folder, fmt::format("{}-{}{}", stem, n, ext));
    if (!exists(path)) return path;
  }
}

qm::Result<mac::worker::Performed> perform_clipboard_path(const std::map<std::string, std::string>& env,
                                                          const config::Config& config, keys::AppClass app_class) {
  config::EscapeMode mode = config.clipboard_path.escape;
  if (mode == config::EscapeMode::Auto) {
    // Auto quotes for a shell only in a terminal; elsewhere the path goes out unquoted. An
    // explicit mode is kept for both.
    mode = app_class == keys::AppClass::Terminal ? config::EscapeMode::Posix : config::EscapeMode::None;
  }
  mac::pasteboard::PasteContent content = mac::worker::user_content();
  if (auto* files = std::get_if<mac::pasteboard::Files>(&content)) {
    std::string sep = config.clipboard_path.multi == config::MultiMode::Space ? " " : "\n";
    std::string text;
    for (const std::string& path : files->paths) {
      auto quoted = config::escape_path(path, mode);
      // One path that cannot be quoted drops the whole list, since typing waits until the loop is
      // done.
      if (!quoted) return qm::fail(quoted.error());
      if (!text.empty()) text += sep;
      text += *quoted;
    }
    return type_paths(text);
  }
  auto* image = std::get_if<mac::pasteboard::Image>(&content);
  if (!image) return qm::fail("clipboard has no file or image");

  const std::string& folder = config.clipboard_path.folder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return qm::fail(ec.message());
  FireContext context(env);
  bool reads_secret = false;
  for (const template_::Segment& segment : config.clipboard_path.name)
    reads_secret = reads_secret || std::holds_alternative<template_::Provider>(segment);
  // The vault is opened only when the name template has a provider segment; otherwise the pointer
  // is null.
  auto secrets = chord_secrets(reads_secret);
  std::string name;
  for (const template_::Segment& segment : config.clipboard_path.name) {
    auto piece = template_::expand_segment(secrets.get(), segment, context);
    if (!piece) return qm::fail(piece.error().message());
    name += *piece;
  }
  std::string path = free_image_path(folder, name);
  FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) return qm::fail(std::strerror(errno));
  bool written = std::fwrite(image->png.data(), 1, image->png.size(), file) == image->png.size();
  // errno is kept before fclose can overwrite it. Buffered bytes may fail only at the close, so
  // its result counts too, but a write error that came first is the one reported.
  int write_err = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_err = errno;
  }
  if (!written) return qm::fail(std::strerror(write_err));
  auto quoted = config::escape_path(path, mode);
  if (!quoted) return qm::fail(quoted.error());
  return type_paths(*quoted);
}

}  // namespace worker
