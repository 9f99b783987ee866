// CommandReply: what a configuration command answers when it succeeds — a JSON object for agents
// and scripts, and a text for people. The printer picks one of the two.
#pragma once

#include <optional>
#include <string>

#include "core/json/write.h"

namespace cli {

struct CommandReply {
  json::Object json;  // always holds "ok"
  // When not empty, the whole pretty JSON reply, written as it was built (a long listing makes no
  // tree); printed in place of `json`.
  std::string json_text;
  std::string text;   // lines joined by "\n", without a final one; may be empty
  // Something the user must know although the command did its work (the change is written but not
  // recorded): printed on standard error after the reply, and as "warning" in the JSON.
  std::optional<std::string> warning;
};

// How a command line ends: the reply (or the failure) printed as text or pretty JSON, and the exit
// status (0 for a reply, 1 for a failure).
int print_reply(const CommandReply& reply, bool json_mode);
int print_failure(const std::string& message, bool json_mode);

}  // namespace cli
