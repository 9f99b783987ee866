// The Doctor's facts that only the desktop knows: the three permissions and the Secure Input
// holder. The rest of the facts is gathered in daemon/doctor/gather.h.
#pragma once

#include "daemon/doctor/facts.h"

namespace mac::doctor {

// Connects to the desktop's broker (when one serves), which the facts are read from.
void connect_desktop();

// Refreshes the three permissions and the Secure Input holder in place. With Secure Input on it
// asks `ioreg` for the holder, waiting at most 2 s.
void probe_permissions(::doctor::Facts& facts);

}  // namespace mac::doctor
