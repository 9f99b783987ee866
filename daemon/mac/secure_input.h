// Whether Secure Input is on now (a password field somewhere keeps keys from every event tap).
#pragma once

namespace mac::app {

bool secure_input_on();

}  // namespace mac::app
