// The Doctor window at the first start, and at every start while the keyboard permissions are
// missing, so that a new user is shown what to grant.
#pragma once

namespace ui {

// Writes the first-run marker and opens the Doctor window when it is due; nothing when
// QUILLMAR_NO_ONBOARDING is set (to any value).
void onboard();

}  // namespace ui
