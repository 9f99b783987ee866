/*
 * Asks the system anew on each call and keeps no state.
 */
#include "daemon/mac/secure_input.h"

#include "desktop/system.h"

namespace mac::app {

bool secure_input_on() { return desktop::secure_input_enabled(); }

}  // namespace mac::app
