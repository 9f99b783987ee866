// What the desktop answers for the Doctor's permission facts: the three permissions, whether Secure
// Input is on, the system registry listing and the running applications' names. What they mean is
// worked out in daemon/doctor/gather.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mac::doctor {

struct PermissionAnswers {
  bool accessibility = false;  // both Accessibility and posting events
  bool input_monitoring = false;
  bool screen_recording = false;
  bool secure_input = false;
};

// Connects to the desktop's broker (when one serves), which the answers are read from.
void connect_desktop();

// Connects, then asks for the three permissions and whether Secure Input is on.
PermissionAnswers read_permissions();

// The system registry listing (`ioreg -l -w 0 -d 1`) as text, waiting at most 2 s; none when it
// gives no answer.
std::optional<std::string> registry_listing();

// The name of the running application with this process id (empty when it has none); none when
// no running application has it.
std::optional<std::string> running_app_name(std::int32_t pid);

}  // namespace mac::doctor
