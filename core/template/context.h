// The expansion context: what expanding a fired chord's placeholders asks of its caller. The
// daemon answers from what it gathered before evaluation; EnvContext knows only the environment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/template/date.h"

namespace template_ {

// The text a chord works on.
struct Captured {
  bool from_typed = false;  // from the recently typed characters rather than the selection
  std::string text;
  bool operator==(const Captured&) const = default;
};

class Context {
 public:
  virtual ~Context() = default;
  virtual std::optional<std::string> env(const std::string& name) = 0;
  virtual std::optional<std::string> clipboard() = 0;
  virtual LocalTime now() = 0;
  // None when the user cancelled the prompt.
  virtual std::optional<std::string> input(const std::string& prompt) = 0;
  virtual std::optional<Captured> capture(bool last) = 0;
};

// Environment only: the process environment first, then the variables of the `env` file.
class EnvContext : public Context {
 public:
  EnvContext() = default;
  explicit EnvContext(std::map<std::string, std::string, std::less<>> env) : env_map(std::move(env)) {}

  // A process variable wins when it is set and valid UTF-8; otherwise the `env` file's value.
  std::optional<std::string> env(const std::string& name) override;
  std::optional<std::string> clipboard() override { return std::nullopt; }
  LocalTime now() override { return local_now(); }
  std::optional<std::string> input(const std::string&) override { return std::nullopt; }
  std::optional<Captured> capture(bool) override { return std::nullopt; }

  // Variables read from the configuration folder's `env` file; empty where none is read.
  std::map<std::string, std::string, std::less<>> env_map;
};

}  // namespace template_
