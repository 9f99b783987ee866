// Hidden prompts for passphrases and secret values: the prompt is written to the controlling
// terminal and one line is read from it with echo off, so a value never shows on the screen and
// never passes through the command line or standard input.
#pragma once

#include <string_view>

#include "core/result.h"
#include "core/vault/secret_bytes.h"

namespace cli {

class Prompt {
 public:
  virtual ~Prompt() = default;
  // The line typed, without its line ending, or the system's error text (no terminal).
  virtual qm::Result<vault::SecretText> read_hidden(std::string_view prompt) = 0;
};

// Reads from /dev/tty. Echo is restored also when a signal ends the prompt.
class TerminalPrompt final : public Prompt {
 public:
  qm::Result<vault::SecretText> read_hidden(std::string_view prompt) override;
};

}  // namespace cli
