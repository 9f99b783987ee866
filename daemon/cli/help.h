// The texts the program prints about its own command line: the help, the one-line usage for
// agents and the usage line of a usage error.
#pragma once

#include <string>

namespace main_ {

// `help`: every line, each ending with a newline.
const std::string& help_text();

// `help agent`, and the error of a configuration command that is not known; no newline.
extern const char* const AGENT_USAGE;

// The line of a usage error; no newline.
extern const char* const USAGE_LINE;

}  // namespace main_
