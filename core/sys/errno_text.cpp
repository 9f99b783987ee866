#include "core/sys/errno_text.h"

#include <system_error>

namespace sys {

// generic_category is thread-safe where strerror is not.
std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace sys
