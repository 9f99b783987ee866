// The broker's requests beyond its core table: the hardware keyboard, Secure Input notices, the
// focus lock, window contents for Accessibility, dialogs answered while they show, the status
// item's image and the system programs. Each takes the asking process and the request's members
// and gives the answer; a malformed request throws and is answered with the error.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "desktop/accessibility.h"
#include "desktop/broker/wire.h"
#include "desktop/status_item.h"

namespace desktop::broker {

// The process that asked: its id (the kernel's word) and a way to push to it later, which fails
// once it has gone.
struct Asker {
  int pid = 0;
  std::function<bool(const wire::Json&)> push;
};

using Request = std::function<wire::Json(const Asker&, const wire::Json&)>;
const std::map<std::string, Request>& desktop_requests();

// Accessibility values on the wire.
wire::Json ax_value_json(const AxValue& value);
AxValue ax_value_from(const wire::Json& j);

// The status item's image on the wire (null when none is set).
wire::Json status_image_json(const StatusImage& image);

// The pages of an open_window request (the core table's handler reads them here).
std::vector<WebArea> open_window_web_areas(const wire::Json& request);

}  // namespace desktop::broker
