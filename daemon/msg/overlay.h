// What the overlay near the caret shows next. Each kind has its own text and hide delay; the
// painter on the main thread turns the latest pending message into the panel's content.
#pragma once

#include <string>
#include <variant>

namespace overlay {

namespace msg {
struct Hide {};
struct Typing {
  std::string keys;
};
struct Preview {
  std::string keys;
  std::string text;
};
struct Done {};
struct NoChord {
  std::string keys;
};
struct Notice {
  std::string text;
};
struct SavePrompt {
  std::string text;
};
struct Running {
  std::string keys;
};
struct RunDone {
  std::string keys;
  std::string detail;
  bool ok = false;
};
}  // namespace msg

using OverlayMsg = std::variant<msg::Hide, msg::Typing, msg::Preview, msg::Done, msg::NoChord, msg::Notice,
                                msg::SavePrompt, msg::Running, msg::RunDone>;

}  // namespace overlay
