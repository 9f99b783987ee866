// The system's description of an errno value, the one wording every message about a failed system
// call uses ("No such file or directory").
#pragma once

#include <string>

namespace sys {

std::string errno_text(int error);

}  // namespace sys
