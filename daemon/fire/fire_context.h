// FireContext: what expanding one fired chord may ask of the daemon. Everything is gathered before
// evaluation (the clipboard's text, the prompts' answers, the captured text), so evaluation itself
// never waits on the desktop.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/template/context.h"

namespace worker {

class FireContext : public template_::Context {
 public:
  explicit FireContext(const std::map<std::string, std::string>& env_file);

  std::optional<std::string> env(const std::string& name) override { return env_.env(name); }
  std::optional<std::string> clipboard() override { return clipboard_text; }
  template_::LocalTime now() override { return template_::local_now(); }
  // The answer of the first prompt asked with exactly this text.
  std::optional<std::string> input(const std::string& prompt) override;
  // What was captured before evaluation, whichever kind the body asks for.
  std::optional<template_::Captured> capture(bool) override { return captured; }

  std::vector<std::pair<std::string, std::string>> answers;
  std::optional<std::string> clipboard_text;
  std::optional<template_::Captured> captured;

 private:
  template_::EnvContext env_;
};

}  // namespace worker
