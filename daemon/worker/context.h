// WorkerContext: the worker thread's own state, handed with every message: the save-chord flow's
// pending body and keys, and the `env` file's fallback values for environment variables.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace worker {

struct WorkerContext {
  std::optional<std::string> save_body;
  std::optional<std::string> replace_keys;
  std::map<std::string, std::string> env;
};

}  // namespace worker
