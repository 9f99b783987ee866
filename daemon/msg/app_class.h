// The kinds of front application that take synthetic input differently (see keys/app_class.h for
// how an application is classed and what each kind changes).
#pragma once

#include <cstdint>

namespace keys {

enum class AppClass : std::uint8_t { Terminal = 0, Office = 1, Excel = 2, Other = 3 };

}  // namespace keys
